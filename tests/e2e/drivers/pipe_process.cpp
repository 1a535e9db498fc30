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

// A file that holds `bytes`, read from its start.
int file_holding(const std::string& bytes) {
    const int fd = scratch_file();
    write_all(fd, bytes, "the input file");
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

run_result run_process(const std::vector<std::string>& argv, const run_options& options) {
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
    // Under a file-size limit no file that the game writes can be whole, and
    // a coverage build writes its counters beside its objects as it ends:
    // cut short, they would spoil what every later run adds to them. Such a
    // game's counters go to a scratch directory instead (GCOV_PREFIX, which
    // any other build ignores), thrown away with only its own run's counts.
    std::optional<scratch_directory> counters;
    if (options.output == output_kind::size_limited_file) {
        counters.emplace();
    }
    const auto environment =
        counters ? environment_with("GCOV_PREFIX=" + counters->path()) : std::vector<std::string>{};
    const auto environment_pointers = c_arguments(environment);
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
        ::execvpe(arguments[0], arguments.data(), environment.empty() ? environ : environment_pointers.data());
        ::_exit(127);
    }
    close_if_open(child_in);
    close_if_open(child_out);
    close_if_open(child_err);

    run_result result;
    if (options.paced) {
        const int exited = exit_watch(pid);
        pace_the_game({pid, exited, in_writer, out_reader, err_reader}, options.input_bytes, result);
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

}  // namespace kestrawn::e2e
