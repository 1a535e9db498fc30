// The POSIX standard streams against a real pipe, with a signal whose
// handler is installed without SA_RESTART, so that a blocked write or read
// comes back early: cut short after part of its bytes, or with EINTR.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "line_input.hpp"
#include "platform/streams.hpp"

namespace kestrawn::platform {
namespace {

std::atomic<int> interruptions{0};

extern "C" void count_interruption(int /*signal*/) { interruptions.fetch_add(1); }

// SIGUSR1, counted, for as long as the object lives.
class interrupting_signal {
public:
    interrupting_signal() {
        struct sigaction action {};
        action.sa_handler = count_interruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the blocked call returns
        sigaction(SIGUSR1, &action, &previous_);
    }
    interrupting_signal(const interrupting_signal&) = delete;
    interrupting_signal& operator=(const interrupting_signal&) = delete;
    ~interrupting_signal() { sigaction(SIGUSR1, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

// A standard descriptor pointed at another file for as long as the object lives.
class redirected_descriptor {
public:
    redirected_descriptor(int standard, int replacement) : standard_(standard), saved_(dup(standard)) {
        dup2(replacement, standard_);
    }
    redirected_descriptor(const redirected_descriptor&) = delete;
    redirected_descriptor& operator=(const redirected_descriptor&) = delete;
    ~redirected_descriptor() {
        dup2(saved_, standard_);
        close(saved_);
    }

private:
    int standard_;
    int saved_;
};

struct pipe_ends {
    pipe_ends() {
        if (pipe(ends.data()) != 0) {
            ends = {-1, -1};
        }
    }
    pipe_ends(const pipe_ends&) = delete;
    pipe_ends& operator=(const pipe_ends&) = delete;
    ~pipe_ends() {
        close_writer();
        if (ends[0] >= 0) {
            close(ends[0]);
        }
    }
    void close_writer() {
        if (ends[1] >= 0) {
            close(ends[1]);
            ends[1] = -1;
        }
    }
    std::array<int, 2> ends{};
};

// The system call that poll(2) makes: poll itself where the machine has
// one, ppoll on those that have only that (arm64, for one).
#ifdef SYS_poll
constexpr long poll_call = SYS_poll;
#else
constexpr long poll_call = SYS_ppoll;
#endif

// Whether thread `tid` of this process is blocked in system call `number`.
bool blocked_in(pid_t tid, long number) {
    std::ifstream file{"/proc/self/task/" + std::to_string(tid) + "/syscall"};
    long current = -1;
    return static_cast<bool>(file >> current) && current == number;
}

// A thread under test: its id, for /proc, and whether it has finished.
struct watched_thread {
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::thread thread;

    template <typename Work>
    explicit watched_thread(Work work)
        : thread{[this, work] {
              tid = gettid();
              work();
              done = true;
          }} {}
    watched_thread(const watched_thread&) = delete;
    watched_thread& operator=(const watched_thread&) = delete;
    ~watched_thread() { join(); }

    void join() {
        if (thread.joinable()) {
            thread.join();
        }
    }

    // Waits for the thread to block in system call `number`, sends it the
    // signal, and waits for the handler to have run: the call has then come
    // back early. False if the thread finished instead.
    bool interrupt_when_blocked_in(long number) {
        while (!done && (tid == 0 || !blocked_in(tid, number))) {
            std::this_thread::yield();
        }
        if (done) {
            return false;
        }
        const int before = interruptions;
        pthread_kill(thread.native_handle(), SIGUSR1);
        while (interruptions == before) {
            std::this_thread::yield();
        }
        return true;
    }
};

// qemu-user shows in /proc the system calls it makes itself, under the host's
// numbers, so a thread's blocking call cannot be watched there. The tests
// read this before they start any thread.
bool under_an_emulator() {
    return std::getenv("KESTRAWN_UNDER_EMULATOR") != nullptr;  // NOLINT(concurrency-mt-unsafe)
}

#define SKIP_UNDER_AN_EMULATOR()                                                                       \
    if (under_an_emulator()) {                                                                         \
        GTEST_SKIP() << "under an emulator, /proc shows its system calls, not the blocked call's own"; \
    }

// Ignores SIGPIPE for as long as the object lives, so that a writer whose
// reader has gone gets EPIPE instead of ending the test program.
class ignored_sigpipe {
public:
    ignored_sigpipe() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
    ignored_sigpipe(const ignored_sigpipe&) = delete;
    ignored_sigpipe& operator=(const ignored_sigpipe&) = delete;
    ~ignored_sigpipe() { std::signal(SIGPIPE, previous_); }

private:
    void (*previous_)(int);
};

TEST(posix_streams, an_interrupted_write_goes_on_where_it_stopped) {
    SKIP_UNDER_AN_EMULATOR();
    // More than a pipe holds, each byte telling its place, so that a lost or
    // doubled piece shows.
    std::string bytes(1U << 20U, '\0');
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        bytes[at] = static_cast<char>('a' + (at * 7) % 23);
    }
    const interrupting_signal signal;
    const ignored_sigpipe no_sigpipe;
    pipe_ends pipe;
    std::string received;
    bool succeeded = false;
    std::array<bool, 2> interrupted{};
    {
        std::optional<redirected_descriptor> out{std::in_place, STDOUT_FILENO, pipe.ends[1]};
        watched_thread writer{[&] { succeeded = standard_output().write(bytes).has_value(); }};
        // The first write fills the pipe and blocks: interrupted, it returns
        // the part it moved. The next moves nothing before it blocks:
        // interrupted, it fails with EINTR.
        interrupted = {writer.interrupt_when_blocked_in(SYS_write), writer.interrupt_when_blocked_in(SYS_write)};
        // Only now is the pipe read: to its end, or until it has given more
        // than was written, when the writer is left without a reader.
        std::thread reader{[&] {
            std::array<char, 65536> chunk{};
            ssize_t count = 0;
            while (received.size() <= bytes.size() && (count = read(pipe.ends[0], chunk.data(), chunk.size())) > 0) {
                received.append(chunk.data(), static_cast<std::size_t>(count));
            }
            close(pipe.ends[0]);
            pipe.ends[0] = -1;
        }};
        writer.join();
        out.reset();          // descriptor 1 is the test program's own again
        pipe.close_writer();  // and the reader sees the end
        reader.join();
    }
    EXPECT_EQ(interrupted, (std::array<bool, 2>{true, true}));
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << "the bytes came out of order, lost or doubled";
}

TEST(posix_streams, an_interrupted_read_is_tried_again_and_loses_nothing) {
    SKIP_UNDER_AN_EMULATOR();
    const interrupting_signal signal;
    pipe_ends pipe;
    std::array<std::string, 2> lines;
    std::array<bool, 2> read_ok{};
    std::array<bool, 2> interrupted{};
    {
        const redirected_descriptor in{STDIN_FILENO, pipe.ends[0]};
        watched_thread reader{[&] {
            line_reader input{standard_input()};
            for (std::size_t at = 0; at < lines.size(); ++at) {
                input_line line;
                read_ok[at] = input.read_line(line).has_value();
                lines[at] = line.text();
            }
        }};
        // At the start of a line, and again in the middle of one.
        interrupted[0] = reader.interrupt_when_blocked_in(SYS_read);
        EXPECT_EQ(write(pipe.ends[1], "417\n41", 6), 6);
        interrupted[1] = reader.interrupt_when_blocked_in(SYS_read);
        EXPECT_EQ(write(pipe.ends[1], "8\n", 2), 2);
        pipe.close_writer();
    }
    EXPECT_EQ(interrupted, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(read_ok, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(lines, (std::array<std::string, 2>{"417\n", "418\n"}));
}

// A pipe left non-blocking and full: the writer waits in poll, which a
// signal cuts short; the wait is taken up again and nothing is lost.
TEST(posix_streams, an_interrupted_wait_for_room_in_a_nonblocking_output_is_taken_up_again) {
    SKIP_UNDER_AN_EMULATOR();
    const std::string bytes(1U << 18U, 'k');
    const interrupting_signal signal;
    pipe_ends pipe;
    ASSERT_EQ(fcntl(pipe.ends[1], F_SETFL, fcntl(pipe.ends[1], F_GETFL) | O_NONBLOCK), 0);
    std::string received;
    bool succeeded = false;
    bool interrupted = false;
    {
        std::optional<redirected_descriptor> out{std::in_place, STDOUT_FILENO, pipe.ends[1]};
        watched_thread writer{[&] { succeeded = standard_output().write(bytes).has_value(); }};
        interrupted = writer.interrupt_when_blocked_in(poll_call);
        std::thread reader{[&] {
            std::array<char, 65536> chunk{};
            ssize_t count = 0;
            while (received.size() < bytes.size() && (count = read(pipe.ends[0], chunk.data(), chunk.size())) > 0) {
                received.append(chunk.data(), static_cast<std::size_t>(count));
            }
        }};
        writer.join();
        out.reset();          // descriptor 1 is the test program's own again
        pipe.close_writer();  // and the reader sees the end
        reader.join();
    }
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(received == bytes) << "got " << received.size() << " of " << bytes.size() << " bytes";
}

// What each errno becomes: the kind a report names, and the system's own
// text with its number. The texts are the C library's, the same on every
// machine; the numbers are not (MIPS, for one, has ENOSYS 89 and EDQUOT
// 1133), so each is the machine's own, from <cerrno>.
struct errno_case {
    const char* name;
    int code;
    error_kind kind;
    const char* text;
    friend void PrintTo(const errno_case& c, std::ostream* out) { *out << c.name; }
};

class errno_kinds : public ::testing::TestWithParam<errno_case> {};

TEST_P(errno_kinds, map_to_the_kind_and_the_system_description) {
    const io_error error = io_error::from_os(GetParam().code);
    EXPECT_EQ(error.kind, GetParam().kind);
    EXPECT_EQ(error.describe(), std::string{GetParam().text} + " (os error " + std::to_string(GetParam().code) + ")");
}

INSTANTIATE_TEST_SUITE_P(
    errors, errno_kinds,
    ::testing::Values(errno_case{"EINTR", EINTR, error_kind::interrupted, "Interrupted system call"},
                      errno_case{"EPIPE", EPIPE, error_kind::broken_pipe, "Broken pipe"},
                      errno_case{"EACCES", EACCES, error_kind::permission_denied, "Permission denied"},
                      errno_case{"EPERM", EPERM, error_kind::permission_denied, "Operation not permitted"},
                      errno_case{"EISDIR", EISDIR, error_kind::is_a_directory, "Is a directory"},
                      errno_case{"ENOSPC", ENOSPC, error_kind::storage_full, "No space left on device"},
                      errno_case{"EDQUOT", EDQUOT, error_kind::storage_full, "Disk quota exceeded"},
                      errno_case{"ENOMEM", ENOMEM, error_kind::out_of_memory, "Cannot allocate memory"},
                      errno_case{"ENOSYS", ENOSYS, error_kind::unsupported, "Function not implemented"},
                      errno_case{"EOPNOTSUPP", EOPNOTSUPP, error_kind::unsupported, "Operation not supported"},
                      errno_case{"EIO", EIO, error_kind::other, "Input/output error"}),
    [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace kestrawn::platform
