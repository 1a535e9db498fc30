#include "drivers/pipe_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <optional>

#include "drivers/pacing.hpp"

namespace kestrawn::e2e {

namespace {

// A pipe whose ends are closed in the program that the run starts, which
// is handed only the ends it is meant to have, as its standard streams.
std::array<int, 2> close_on_exec_pipe() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        fail("pipe");
    }
    return ends;
}

// A file that holds `bytes`, read from its start.
int file_holding(const std::string& bytes) {
    const int fd = scratch_file();
    write_all(fd, bytes, "the input file");
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

/// One run of a program, in its steps: its standard streams staged as the
/// options ask, the program started on them under its limits, its pipes
/// pumped (or paced) until it ends, and its exit status collected.
class pipe_run {
public:
    explicit pipe_run(const run_options& options) : options_{options} {
        stage_input();
        stage_output();
        stage_error();
    }
    pipe_run(const pipe_run&) = delete;
    pipe_run& operator=(const pipe_run&) = delete;
    pipe_run(pipe_run&&) = delete;
    pipe_run& operator=(pipe_run&&) = delete;
    ~pipe_run() {
        for (int* fd :
             {&child_in_, &child_out_, &child_err_, &in_writer_, &out_reader_, &err_reader_, &out_file_, &exited_}) {
            close_if_open(*fd);
        }
    }

    void start(const std::vector<std::string>& argv);
    void pump(run_result& result);
    void pace(run_result& result);
    void finish(run_result& result);

private:
    void stage_input();
    void stage_output();
    void stage_error();
    [[nodiscard]] bool apply_limits() const;
    [[noreturn]] void become_the_program(char* const* argv, char* const* environment) const;
    void give_input();
    bool take_output(const std::array<pollfd, 4>& watched, run_result& result);

    const run_options& options_;
    // The program's ends, -1 for a stream it is started without; closed
    // here once it has them.
    int child_in_ = -1;
    int child_out_ = -1;
    int child_err_ = -1;
    // The runner's ends.
    int in_writer_ = -1;
    int out_reader_ = -1;
    int err_reader_ = -1;
    int out_file_ = -1;
    std::optional<scratch_directory> counters_;
    pid_t pid_ = -1;
    int exited_ = -1;
    std::size_t written_ = 0;
    bool out_open_ = false;
    bool err_open_ = true;
};

void pipe_run::stage_input() {
    switch (options_.input) {
    case input_kind::pipe: {
        const auto ends = close_on_exec_pipe();
        child_in_ = ends[0];
        in_writer_ = ends[1];
        if (options_.nonblocking_input) {
            // The game's end only: the two ends of a pipe are opened apart.
            set_nonblocking(child_in_);
        }
        break;
    }
    case input_kind::file: child_in_ = file_holding(options_.input_bytes); break;
    case input_kind::directory: child_in_ = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC); break;
    case input_kind::closed: break;
    }
}

void pipe_run::stage_output() {
    switch (options_.output) {
    case output_kind::pipe:
    case output_kind::reader_gone: {
        const auto ends = close_on_exec_pipe();
        out_reader_ = ends[0];
        child_out_ = ends[1];
        if (options_.small_output_pipe && ::fcntl(child_out_, F_SETPIPE_SZ, 4096) < 0) {
            fail("F_SETPIPE_SZ");
        }
        if (options_.nonblocking_output) {
            set_nonblocking(child_out_);
        }
        if (options_.output == output_kind::reader_gone) {
            close_if_open(out_reader_);
        }
        break;
    }
    case output_kind::full_device: child_out_ = ::open("/dev/full", O_WRONLY | O_CLOEXEC); break;
    case output_kind::size_limited_file:
        out_file_ = scratch_file();
        child_out_ = ::fcntl(out_file_, F_DUPFD_CLOEXEC, 3);
        break;
    case output_kind::closed: break;
    }
    out_open_ = out_reader_ >= 0;
}

void pipe_run::stage_error() {
    const auto ends = close_on_exec_pipe();
    err_reader_ = ends[0];
    child_err_ = ends[1];
}

void pipe_run::start(const std::vector<std::string>& argv) {
    const auto arguments = c_arguments(argv);
    // Under a file-size limit no file that the game writes can be whole, and
    // a coverage build writes its counters beside its objects as it ends:
    // cut short, they would spoil what every later run adds to them. Such a
    // game's counters go to a scratch directory instead (GCOV_PREFIX, which
    // any other build ignores), thrown away with only its own run's counts.
    if (options_.output == output_kind::size_limited_file) {
        counters_.emplace();
    }
    const auto environment =
        counters_ ? environment_with("GCOV_PREFIX=" + counters_->path()) : std::vector<std::string>{};
    const auto environment_pointers = c_arguments(environment);
    pid_ = ::fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        become_the_program(arguments.data(), environment.empty() ? environ : environment_pointers.data());
    }
    close_if_open(child_in_);
    close_if_open(child_out_);
    close_if_open(child_err_);
    exited_ = exit_watch(pid_);
}

// Between fork and exec: only calls that are safe in a child.
bool pipe_run::apply_limits() const {
    if (options_.output == output_kind::size_limited_file) {
        const rlimit limit{options_.file_size_limit, options_.file_size_limit};
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
    }
    if (options_.address_space_limit > 0) {
        const rlimit limit{options_.address_space_limit, options_.address_space_limit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return false;
        }
    }
    return true;
}

void pipe_run::become_the_program(char* const* argv, char* const* environment) const {
    // The game must cope with a vanished reader by itself: give it the
    // default SIGPIPE action, whatever the test runner chose for itself.
    ::signal(SIGPIPE, SIG_DFL);
    if (!apply_limits()) {
        ::_exit(126);
    }
    const std::array<int, 3> wanted{child_in_, child_out_, child_err_};
    for (int target = 0; target < 3; ++target) {
        const int fd = wanted[static_cast<std::size_t>(target)];
        if (fd < 0) {
            ::close(target);
        } else if (::dup2(fd, target) < 0) {
            ::_exit(126);
        }
    }
    ::execvpe(argv[0], argv, environment);
    ::_exit(127);
}

void pipe_run::pace(run_result& result) {
    pace_the_game({pid_, exited_, in_writer_, out_reader_, err_reader_}, options_.input_bytes, result);
    in_writer_ = -1;  // the pacing driver has closed it
}

void pipe_run::pump(run_result& result) {
    if (options_.input_bytes.empty()) {
        close_if_open(in_writer_);
    }
    for (bool ended = false; !ended;) {
        std::array<pollfd, 4> watched{{{in_writer_, POLLOUT, 0},
                                       {out_open_ ? out_reader_ : -1, POLLIN, 0},
                                       {err_open_ ? err_reader_ : -1, POLLIN, 0},
                                       {exited_, POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        if (in_writer_ >= 0 && (watched[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            give_input();
        }
        ended = take_output(watched, result);
    }
}

void pipe_run::give_input() {
    const std::string& input = options_.input_bytes;
    const std::size_t size = std::min<std::size_t>(input.size() - written_, 65536);
    const ssize_t count = ::write(in_writer_, input.data() + written_, size);
    if (count > 0) {
        written_ += static_cast<std::size_t>(count);
    }
    // The game may stop before it has read everything: that is no error.
    if ((count < 0 && errno != EINTR && errno != EAGAIN) || written_ == input.size()) {
        close_if_open(in_writer_);
    }
}

// Takes what the program has written, as `watched` says it may; true once
// it has ended, with everything it wrote taken.
bool pipe_run::take_output(const std::array<pollfd, 4>& watched, run_result& result) {
    if (out_open_ && watched[1].revents != 0) {
        append_available(out_reader_, result.out, out_open_);
    }
    if (err_open_ && watched[2].revents != 0) {
        append_available(err_reader_, result.err, err_open_);
    }
    if (watched[3].revents == 0) {
        return false;
    }
    // Everything the game wrote is in the pipes by now.
    if (out_open_) {
        drain(out_reader_, result.out);
    }
    drain(err_reader_, result.err);
    return true;
}

void pipe_run::finish(run_result& result) {
    close_if_open(exited_);
    close_if_open(in_writer_);
    close_if_open(out_reader_);
    close_if_open(err_reader_);
    result.status = wait_for_exit(pid_);
    if (out_file_ >= 0) {
        result.out = file_contents(out_file_);
        close_if_open(out_file_);
    }
}

}  // namespace

run_result run_process(const std::vector<std::string>& argv, const run_options& options) {
    pipe_run run{options};
    run.start(argv);
    run_result result;
    if (options.paced) {
        run.pace(result);
    } else {
        run.pump(result);
    }
    run.finish(result);
    return result;
}

}  // namespace kestrawn::e2e
