// Standard streams on POSIX: file descriptors 0, 1 and 2, used directly so
// that every write the game makes is exactly one write(2) call.

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/streams.hpp"

namespace kestrawn::platform {

namespace {

// Linux moves at most this much in one read or write; asking for more is not
// an error, but keeping under it keeps the byte counts in ssize_t.
constexpr std::size_t largest_transfer = 0x7ffff000;

// A descriptor that another program left non-blocking (O_NONBLOCK belongs to
// the open file, which the game shares with its parent) answers "not now"
// with EAGAIN. That is no failure: wait until it is ready and go on, as a
// blocking descriptor would have. The flag stays as it was found, since the
// parent may rely on it.
bool is_not_ready(int error) {
    // On Linux the two are one value; POSIX allows them to differ.
    return error == EAGAIN || error == EWOULDBLOCK;  // NOLINT(misc-redundant-expression)
}

// Waits, without spinning, until `fd` is ready for `events`; a hang-up or an
// error on it counts as ready, for the next read or write to report.
io_result<void> wait_until_ready(int fd, short events) {
    pollfd watched{fd, events, 0};
    while (::poll(&watched, 1, -1) < 0) {
        if (errno != EINTR) {
            return failure{io_error::from_os(errno)};
        }
    }
    return {};
}

class descriptor_source final : public byte_source {
public:
    explicit descriptor_source(int fd) : fd_(fd) {}

    io_result<std::size_t> read(std::span<char> into) override {
        for (;;) {
            const ssize_t count = ::read(fd_, into.data(), std::min(into.size(), largest_transfer));
            if (count >= 0) {
                return static_cast<std::size_t>(count);
            }
            // A closed standard input is no failure: there is simply nothing to read.
            if (errno == EBADF) {
                return std::size_t{0};
            }
            if (!is_not_ready(errno)) {
                return failure{io_error::from_os(errno)};
            }
            if (auto ready = wait_until_ready(fd_, POLLIN); !ready) {
                return failure{ready.error()};
            }
        }
    }

private:
    int fd_;
};

class descriptor_sink final : public byte_sink {
public:
    explicit descriptor_sink(int fd) : fd_(fd) {}

    io_result<void> write(std::string_view bytes) override {
        while (!bytes.empty() && !closed_) {
            const ssize_t count = ::write(fd_, bytes.data(), std::min(bytes.size(), largest_transfer));
            if (count > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(count));
            } else if (count == 0) {
                return failure{io_error::custom(error_kind::other, "failed to write whole buffer")};
            } else if (errno == EBADF) {
                // A closed descriptor is a sink that takes everything; stop
                // asking the system so the rest of the run costs nothing.
                closed_ = true;
            } else if (is_not_ready(errno)) {
                if (auto ready = wait_until_ready(fd_, POLLOUT); !ready) {
                    return ready;
                }
            } else if (errno != EINTR) {
                return failure{io_error::from_os(errno)};
            }
        }
        return {};
    }

private:
    int fd_;
    bool closed_ = false;
};

}  // namespace

void prepare_standard_streams() {
    // Without this a reader that has gone away kills the process with
    // SIGPIPE; ignored, the write fails with EPIPE and is reported.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
}

byte_source& standard_input() {
    static descriptor_source source{STDIN_FILENO};
    return source;
}

byte_sink& standard_output() {
    static descriptor_sink sink{STDOUT_FILENO};
    return sink;
}

byte_sink& standard_error() {
    static descriptor_sink sink{STDERR_FILENO};
    return sink;
}

}  // namespace kestrawn::platform
