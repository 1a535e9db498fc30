#include "drivers/pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "drivers/child_process.hpp"

namespace kestrawn::e2e {

namespace {

// In the child, between fork and exec: makes the terminal at `slave_path`
// the controlling terminal of a session of its own, 24 rows by 80 columns,
// and its standard streams (standard input from `input` when that is a
// pipe's end), then runs the program. Only calls that are safe in a child.
[[noreturn]] void become_the_program_on(const char* slave_path, int input, bool nonblocking, char* const* argv,
                                        char* const* environment) {
    ::setsid();
    const int slave = ::open(slave_path, O_RDWR);
    if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) {
        ::_exit(126);
    }
    const winsize size{24, 80, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);
    for (int target = 0; target < 3; ++target) {
        ::dup2(target == 0 && input >= 0 ? input : slave, target);
    }
    if (slave > 2) {
        ::close(slave);
    }
    // One open terminal behind all three descriptors: the flag is on all.
    if (nonblocking && ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK) != 0) {
        ::_exit(126);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execvpe(argv[0], argv, environment);
    ::_exit(127);
}

}  // namespace

terminal_session::terminal_session(const std::vector<std::string>& argv, const std::optional<std::string>& piped_input,
                                   bool nonblocking) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        fail("posix_openpt");
    }
    const std::string slave_path = ::ptsname(master_);  // NOLINT(concurrency-mt-unsafe)
    const auto arguments = c_arguments(argv);
    // A terminal says what it is, and Wine's console needs to know.
    const auto environment = environment_with("TERM=xterm");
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
        become_the_program_on(slave_path.c_str(), input[0], nonblocking, arguments.data(), environment_pointers.data());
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
