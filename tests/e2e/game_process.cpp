#include "game_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace kestrawn::e2e {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));  // NOLINT(concurrency-mt-unsafe)
}

std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> pointers(argv.size() + 1, nullptr);
    std::transform(argv.begin(), argv.end(), pointers.begin(),
                   [](const std::string& argument) { return const_cast<char*>(argument.c_str()); });
    return pointers;
}

void close_if_open(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A new empty file, unlinked at once so nothing is left behind.
int scratch_file() {
    char path[] = "/tmp/kestrawn-e2e-XXXXXX";
    const int fd = ::mkostemp(path, O_CLOEXEC);
    if (fd < 0) {
        fail("mkostemp");
    }
    ::unlink(path);
    return fd;
}

// Writes all of `bytes` to `fd`, which blocks until they are taken.
void write_all(int fd, std::string_view bytes, const std::string& what) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno != EINTR) {
            fail("write to " + what);
        }
        bytes.remove_prefix(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
}

// A file that holds `bytes`, read from its start.
int file_holding(const std::string& bytes) {
    const int fd = scratch_file();
    write_all(fd, bytes, "the input file");
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// Everything `fd` holds, from its start.
std::string file_contents(int fd) {
    std::string contents;
    std::array<char, 65536> chunk{};
    for (off_t at = 0;;) {
        const ssize_t count = ::pread(fd, chunk.data(), chunk.size(), at);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail("read the output file");
        }
        if (count == 0) {
            return contents;
        }
        contents.append(chunk.data(), static_cast<std::size_t>(count));
        at += count;
    }
}

// A descriptor that becomes readable when the process ends. Waiting on it,
// rather than on the end of the output pipes, matters under Wine: its helper
// processes inherit the pipes and keep them open for seconds after the game
// itself has gone.
int exit_watch(pid_t pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        fail("pidfd_open");
    }
    return fd;
}

// Takes what is left in `fd` without waiting for more.
void drain(int fd, std::string& into) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    bool open = true;
    while (open) {
        std::array<char, 65536> chunk{};
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count > 0) {
            into.append(chunk.data(), static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            open = false;
        }
    }
}

// Waits for `pid` to end: its exit status, or minus the signal that killed it.
int wait_for_exit(pid_t pid) {
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? -WTERMSIG(wait_status) : -1;
}

void append_available(int fd, std::string& into, bool& open) {
    std::array<char, 65536> chunk{};
    const ssize_t count = ::read(fd, chunk.data(), chunk.size());
    if (count > 0) {
        into.append(chunk.data(), static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        open = false;
    }
}

void set_nonblocking(int fd) {
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        fail("fcntl O_NONBLOCK");
    }
}

// Whether `pid` is asleep in the kernel, as the game is only while it waits
// for one of its streams: the state letter in /proc/PID/stat, after the
// command name in parentheses.
bool is_asleep(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::array<char, 512> stat{};
    const ssize_t count = ::read(fd, stat.data(), stat.size() - 1);
    ::close(fd);
    const std::string_view text{stat.data(), count > 0 ? static_cast<std::size_t>(count) : 0};
    const std::size_t name_end = text.rfind(')');
    return name_end != std::string_view::npos && text.substr(name_end).starts_with(") S");
}

// Waits until the game sleeps on one of its streams or has ended; true if
// it has ended. Polling the exit watch briefly is only a pause between
// looks, never a deadline.
bool wait_until_asleep_or_ended(pid_t pid, int exit_watch_fd) {
    for (;;) {
        pollfd watched{exit_watch_fd, POLLIN, 0};
        if (::poll(&watched, 1, 1) > 0) {
            return true;
        }
        if (is_asleep(pid)) {
            return false;
        }
    }
}

// Plays the game at its slowest: one look at a time, and only while it is
// asleep, either a little of its output is taken or, when it has written
// all it had, the next line of input is given. So every read it makes
// waits for input and every large write waits for room.
void pace_the_game(pid_t pid, int exited, int in_writer, const std::string& input, int out_reader, int err_reader,
                   run_result& result) {
    set_nonblocking(out_reader);
    set_nonblocking(err_reader);
    std::size_t given = 0;
    bool out_open = true;
    bool err_open = true;
    while (!wait_until_asleep_or_ended(pid, exited)) {
        if (err_open) {
            append_available(err_reader, result.err, err_open);
        }
        std::array<char, 1000> chunk{};
        const ssize_t count = out_open ? ::read(out_reader, chunk.data(), chunk.size()) : -1;
        if (count > 0) {
            result.out.append(chunk.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count == 0) {
            out_open = false;
        }
        if (in_writer < 0) {
            continue;
        }
        const std::size_t line_end = input.find('\n', given);
        const std::size_t next = line_end == std::string::npos ? input.size() : line_end + 1;
        write_all(in_writer, std::string_view{input}.substr(given, next - given), "the game's input");
        given = next;
        if (given == input.size()) {
            close_if_open(in_writer);
        }
    }
    close_if_open(in_writer);
    drain(out_reader, result.out);
    drain(err_reader, result.err);
}

}  // namespace

game_command& the_game() {
    static game_command command;
    return command;
}

std::optional<std::string>& console_typist() {
    static std::optional<std::string> helper;
    return helper;
}

std::optional<std::string>& nowait_pipes() {
    static std::optional<std::string> helper;
    return helper;
}

std::optional<std::string>& getrandom_rig() {
    static std::optional<std::string> helper;
    return helper;
}

run_result run_game(const run_options& options) {
    std::vector<std::string> argv = options.command;
    if (argv.empty()) {
        argv = options.wrapper;
        argv.insert(argv.end(), the_game().argv.begin(), the_game().argv.end());
        argv.insert(argv.end(), options.extra_arguments.begin(), options.extra_arguments.end());
    }

    int child_in = -1;
    int in_writer = -1;
    int child_out = -1;
    int out_reader = -1;
    int out_file = -1;
    std::array<int, 2> ends{};
    switch (options.input) {
    case input_kind::pipe:
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
            fail("pipe");
        }
        child_in = ends[0];
        in_writer = ends[1];
        if (options.nonblocking_input) {
            // The game's end only: the two ends of a pipe are opened apart.
            set_nonblocking(child_in);
        }
        break;
    case input_kind::file: child_in = file_holding(options.input_bytes); break;
    case input_kind::directory: child_in = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC); break;
    case input_kind::closed: break;
    }
    switch (options.output) {
    case output_kind::pipe:
    case output_kind::reader_gone:
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
            fail("pipe");
        }
        out_reader = ends[0];
        child_out = ends[1];
        if (options.small_output_pipe && ::fcntl(child_out, F_SETPIPE_SZ, 4096) < 0) {
            fail("F_SETPIPE_SZ");
        }
        if (options.nonblocking_output) {
            set_nonblocking(child_out);
        }
        if (options.output == output_kind::reader_gone) {
            close_if_open(out_reader);
        }
        break;
    case output_kind::full_device: child_out = ::open("/dev/full", O_WRONLY | O_CLOEXEC); break;
    case output_kind::size_limited_file:
        out_file = scratch_file();
        child_out = ::fcntl(out_file, F_DUPFD_CLOEXEC, 3);
        break;
    case output_kind::closed: break;
    }
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        fail("pipe");
    }
    int err_reader = ends[0];
    int child_err = ends[1];

    const auto arguments = c_arguments(argv);
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        // The game must cope with a vanished reader by itself: give it the
        // default SIGPIPE action, whatever the test runner chose for itself.
        ::signal(SIGPIPE, SIG_DFL);
        if (options.output == output_kind::size_limited_file) {
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(126);
            }
        }
        if (options.address_space_limit > 0) {
            const rlimit limit{options.address_space_limit, options.address_space_limit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                ::_exit(126);
            }
        }
        const std::array<int, 3> wanted{child_in, child_out, child_err};
        for (int target = 0; target < 3; ++target) {
            const int fd = wanted[static_cast<std::size_t>(target)];
            if (fd < 0) {
                ::close(target);
            } else if (::dup2(fd, target) < 0) {
                ::_exit(126);
            }
        }
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    close_if_open(child_in);
    close_if_open(child_out);
    close_if_open(child_err);

    run_result result;
    if (options.paced) {
        const int exited = exit_watch(pid);
        pace_the_game(pid, exited, in_writer, options.input_bytes, out_reader, err_reader, result);
        ::close(exited);
        close_if_open(out_reader);
        close_if_open(err_reader);
        result.status = wait_for_exit(pid);
        return result;
    }
    std::size_t written = 0;
    if (in_writer >= 0 && options.input_bytes.empty()) {
        close_if_open(in_writer);
    }
    bool out_open = out_reader >= 0;
    bool err_open = true;
    int exited = exit_watch(pid);
    for (;;) {
        std::array<pollfd, 4> watched{{{in_writer, POLLOUT, 0},
                                       {out_open ? out_reader : -1, POLLIN, 0},
                                       {err_open ? err_reader : -1, POLLIN, 0},
                                       {exited, POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        if (in_writer >= 0 && (watched[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const std::size_t size = std::min<std::size_t>(options.input_bytes.size() - written, 65536);
            const ssize_t count = ::write(in_writer, options.input_bytes.data() + written, size);
            if (count > 0) {
                written += static_cast<std::size_t>(count);
            }
            // The game may stop before it has read everything: that is no error.
            if ((count < 0 && errno != EINTR && errno != EAGAIN) || written == options.input_bytes.size()) {
                close_if_open(in_writer);
            }
        }
        if (out_open && watched[1].revents != 0) {
            append_available(out_reader, result.out, out_open);
        }
        if (err_open && watched[2].revents != 0) {
            append_available(err_reader, result.err, err_open);
        }
        if (watched[3].revents != 0) {
            // Everything the game wrote is in the pipes by now.
            if (out_open) {
                drain(out_reader, result.out);
            }
            drain(err_reader, result.err);
            break;
        }
    }
    close_if_open(exited);
    close_if_open(in_writer);
    close_if_open(out_reader);
    close_if_open(err_reader);
    result.status = wait_for_exit(pid);
    if (out_file >= 0) {
        result.out = file_contents(out_file);
        close_if_open(out_file);
    }
    return result;
}

std::string windows_path(const std::string& path) {
    std::string converted = "Z:" + path;
    std::replace(converted.begin(), converted.end(), '/', '\\');
    return converted;
}

namespace {

void put_word(std::string& into, std::uint32_t value) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
        into.push_back(static_cast<char>((value >> shift) & 0xFFU));
    }
}

// The typist's plan: the prompt it counts, then each piece.
std::string typing_plan(const std::vector<typed_piece>& pieces, const std::string& prompt) {
    std::string plan;
    put_word(plan, static_cast<std::uint32_t>(prompt.size()));
    plan += prompt;
    plan.append((4 - prompt.size() % 4) % 4, '\0');
    for (const auto& piece : pieces) {
        put_word(plan, piece.after_prompts);
        put_word(plan, static_cast<std::uint32_t>(piece.keys.size()));
        for (const char16_t unit : piece.keys) {
            plan.push_back(static_cast<char>(unit & 0xFFU));
            plan.push_back(static_cast<char>(unit >> 8U));
        }
    }
    return plan;
}

void write_whole_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("open " + path);
    }
    write_all(fd, bytes, path);
    ::close(fd);
}

std::string whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string contents = file_contents(fd);
    ::close(fd);
    return contents;
}

}  // namespace

namespace {

// A directory for the typist's files, removed with them at the end.
class typist_files {
public:
    typist_files() {
        if (::mkdtemp(directory_.data()) == nullptr) {
            fail("mkdtemp");
        }
    }
    typist_files(const typist_files&) = delete;
    typist_files& operator=(const typist_files&) = delete;
    ~typist_files() {
        for (const char* name : {"in", "out", "err"}) {
            ::unlink(path(name).c_str());
        }
        ::rmdir(directory_.c_str());
    }

    [[nodiscard]] std::string path(const char* name) const { return directory_ + "/" + name; }

    // Runs the typist under Wine on a terminal of its own, so that it has a
    // console, with these of its files and the game; returns its status.
    [[nodiscard]] int run(const std::string& mode, const std::vector<const char*>& files) const {
        std::vector<std::string> argv{"wine", *console_typist()};
        if (!mode.empty()) {
            argv.push_back(mode);
        }
        std::transform(files.begin(), files.end(), std::back_inserter(argv),
                       [this](const char* name) { return windows_path(path(name)); });
        argv.push_back(windows_path(the_game().argv.back()));
        terminal_session session{argv};
        return session.finish();
    }

private:
    std::string directory_ = "/tmp/kestrawn-console-XXXXXX";
};

}  // namespace

run_result run_typed_at_console(const std::vector<typed_piece>& pieces, const std::string& prompt) {
    const typist_files files;
    write_whole_file(files.path("in"), typing_plan(pieces, prompt));
    run_result result;
    result.status = files.run("", {"in", "out", "err"});
    result.out = whole_file(files.path("out"));
    result.err = whole_file(files.path("err"));
    return result;
}

run_result run_onto_console_screen(const std::string& input_bytes) {
    const typist_files files;
    write_whole_file(files.path("in"), input_bytes);
    run_result result;
    result.status = files.run("--screen", {"in", "out"});
    result.out = whole_file(files.path("out"));
    return result;
}

terminal_session::terminal_session(const std::vector<std::string>& argv, const std::optional<std::string>& piped_input,
                                   bool nonblocking) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        fail("posix_openpt");
    }
    const std::string slave_path = ::ptsname(master_);  // NOLINT(concurrency-mt-unsafe)
    const winsize size{24, 80, 0, 0};
    const auto arguments = c_arguments(argv);
    // A terminal says what it is, and Wine's console needs to know. The
    // environment is made here: between fork and exec only calls that are
    // safe in a child may be made.
    std::vector<std::string> environment{"TERM=xterm"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view{*variable}.substr(0, 5) != "TERM=") {
            environment.emplace_back(*variable);
        }
    }
    const auto environment_pointers = c_arguments(environment);
    std::array<int, 2> input{-1, -1};
    if (piped_input && ::pipe2(input.data(), O_CLOEXEC) != 0) {
        fail("pipe");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        ::setsid();
        const int slave = ::open(slave_path.c_str(), O_RDWR);
        if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) {
            ::_exit(126);
        }
        ::ioctl(slave, TIOCSWINSZ, &size);
        for (int target = 0; target < 3; ++target) {
            ::dup2(target == 0 && input[0] >= 0 ? input[0] : slave, target);
        }
        if (slave > 2) {
            ::close(slave);
        }
        // One open terminal behind all three descriptors: the flag is on all.
        if (nonblocking && ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK) != 0) {
            ::_exit(126);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execvpe(arguments[0], arguments.data(), environment_pointers.data());
        ::_exit(127);
    }
    exited_ = exit_watch(pid_);
    close_if_open(input[0]);
    if (piped_input) {
        // Small enough for the pipe to hold: written at once, then ended.
        write_all(input[1], *piped_input, "the game's input");
        close_if_open(input[1]);
    }
}

terminal_session::~terminal_session() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    close_if_open(master_);
    close_if_open(exited_);
}

bool terminal_session::wait_for(const std::string& text, std::size_t from, std::chrono::seconds patience) {
    for (;;) {
        if (screen_text().find(text, from) != std::string::npos) {
            return true;
        }
        if (ended_) {
            return false;
        }
        std::array<pollfd, 2> watched{{{master_, POLLIN, 0}, {exited_, POLLIN, 0}}};
        const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(patience.count() * 1000));
        if (ready == 0) {
            return false;
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        if ((watched[0].revents & POLLIN) == 0 && watched[1].revents != 0) {
            // The program has ended and the screen holds all it wrote.
            ended_ = true;
            continue;
        }
        std::array<char, 4096> chunk{};
        const ssize_t count = ::read(master_, chunk.data(), chunk.size());
        if (count > 0) {
            raw_.append(chunk.data(), static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            // EIO: every process holding the terminal has gone.
            ended_ = true;
        }
    }
}

bool terminal_session::wait_for_raw_mode(std::chrono::seconds patience) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < give_up) {
        termios settings{};
        if (::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ICANON) == 0) {
            return true;
        }
        // Keep reading meanwhile, so the program never blocks on output.
        if (ended_) {
            return false;
        }
        pollfd watched{master_, POLLIN, 0};
        if (::poll(&watched, 1, 20) > 0) {
            std::array<char, 4096> chunk{};
            const ssize_t count = ::read(master_, chunk.data(), chunk.size());
            if (count > 0) {
                raw_.append(chunk.data(), static_cast<std::size_t>(count));
            }
        }
    }
    return false;
}

// Not const: typing changes what the terminal holds, if not this object.
void terminal_session::type(const std::string& keys) {  // NOLINT(readability-make-member-function-const)
    write_all(master_, keys, "the terminal");
}

int terminal_session::finish() {
    // Read on to the end, so that the program never blocks on a full terminal.
    while (!ended_ && wait_for("\x01\x02 never shown", 0)) {
    }
    if (!ended_) {
        // It went quiet without ending: stop it, and let the status say so.
        ::kill(pid_, SIGKILL);
    }
    const int status = wait_for_exit(pid_);
    pid_ = -1;
    return status;
}

std::string terminal_session::screen_text() const {
    std::string text;
    text.reserve(raw_.size());
    for (std::size_t at = 0; at < raw_.size(); ++at) {
        const char c = raw_[at];
        if (c == '\x1b' && at + 1 < raw_.size()) {
            const char kind = raw_[++at];
            if (kind == '[') {
                // CSI: parameters, then one final byte from @ to ~.
                while (at + 1 < raw_.size() && (raw_[at + 1] < '@' || raw_[at + 1] > '~')) {
                    ++at;
                }
                ++at;
            } else if (kind == ']') {
                // OSC: up to BEL or ESC backslash.
                while (at + 1 < raw_.size() && raw_[at + 1] != '\x07' && raw_[at + 1] != '\x1b') {
                    ++at;
                }
                ++at;
                if (at < raw_.size() && raw_[at] == '\x1b') {
                    ++at;
                }
            }
            continue;
        }
        if (c != '\r') {
            text.push_back(c);
        }
    }
    return text;
}

}  // namespace kestrawn::e2e
