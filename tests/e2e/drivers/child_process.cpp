/*
 * Wraps the POSIX calls that the drivers need to build a program's arguments and environment, hold
 * its files and collect its output and exit status. The functions share no state: descriptors and
 * process ids pass through the caller, who closes what it is given. A system call that cannot go
 * on ends in a throw through one common helper, while an interrupted read, write or wait is tried
 * again.
 */
#include "drivers/child_process.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kestrawn::e2e {

// Reads errno as it stands, so it has to be called before anything else can change it.
void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));  // NOLINT(concurrency-mt-unsafe)
}

// The pointers borrow from argv, which must outlive them unchanged; an empty argv gives just the
// null.
std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> pointers(argv.size() + 1, nullptr);
    std::transform(argv.begin(), argv.end(), pointers.begin(),
                   [](const std::string& argument) { return const_cast<char*>(argument.c_str()); });
    return pointers;
}

std::vector<std::string> environment_with(std::string_view assignment) {
    // The name keeps its '=', so "A=1" replaces "A=0" but leaves "AB=2" alone. The assignment must
    // hold an '=': without one, npos + 1 wraps to 0 and the empty name matches every variable.
    const std::string_view name = assignment.substr(0, assignment.find('=') + 1);
    std::vector<std::string> environment{std::string{assignment}};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!std::string_view{*variable}.starts_with(name)) {
            environment.emplace_back(*variable);
        }
    }
    return environment;
}

void close_if_open(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        // A second call then does nothing, rather than closing a number that may since belong to
        // another file.
        fd = -1;
    }
}

void set_nonblocking(int fd) {
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        fail("fcntl O_NONBLOCK");
    }
}

std::string scratch_pattern(std::string_view stem) {
    // The test command gives its run a temporary folder of its own, which
    // it removes at the end, with whatever a case cut short left there.
    const char* const folder = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): the cases run on one thread
    // An unset, empty or relative TMPDIR falls back to /tmp.
    std::string pattern = folder != nullptr && *folder == '/' ? folder : "/tmp";
    pattern += '/';
    pattern += stem;
    pattern += "-XXXXXX";
    return pattern;
}

int scratch_file() {
    std::string path = scratch_pattern("kestrawn-e2e");
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("mkostemp " + path);
    }
    ::unlink(path.c_str());
    return fd;
}

scratch_directory::scratch_directory() {
    std::string pattern = scratch_pattern("kestrawn-e2e");
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp " + pattern);
    }
    // By now mkdtemp has replaced the X's with the real name.
    path_ = pattern;
}

scratch_directory::~scratch_directory() {
    std::error_code ignored;  // what cannot be removed is left in the temporary folder, which is for that
    std::filesystem::remove_all(path_, ignored);
}

void write_all(int fd, std::string_view bytes, const std::string& what) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno != EINTR) {
            fail("write to " + what);
        }
        // A short write leaves the rest for the next turn; an interrupted one removes nothing and
        // is repeated.
        bytes.remove_prefix(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
}

std::string file_contents(int fd) {
    std::string contents;
    std::array<char, 65536> chunk{};
    // Reading by position ignores the file offset, which a duplicated descriptor shares and
    // writing has moved.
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

int exit_watch(pid_t pid) {
    // The child must not have been waited for yet, or its number could name another process.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        fail("pidfd_open");
    }
    return fd;
}

// Reads once, so a blocking descriptor should have been polled first.
void append_available(int fd, std::string& into, bool& open) {
    std::array<char, 65536> chunk{};
    const ssize_t count = ::read(fd, chunk.data(), chunk.size());
    if (count > 0) {
        into.append(chunk.data(), static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        open = false;
    }
}

// Unlike append_available, stops at EAGAIN too, since a write end held elsewhere would put off the
// end of file.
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

int wait_for_exit(pid_t pid) {
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    // An exit with 3 gives 3, and a death by SIGKILL gives -9.
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? -WTERMSIG(wait_status) : -1;
}

}  // namespace kestrawn::e2e
