// Starts a program whose getrandom(2) is rigged, so that what the game does
// with the system's generator can be seen from the outside:
//
//   getrandom_rig deny PROGRAM [ARGUMENT...]
//       getrandom fails with ENOSYS, as on a kernel that lacks it;
//   getrandom_rig fill VALUE PROGRAM [ARGUMENT...]
//       getrandom fills every buffer with the four little-endian bytes of
//       VALUE, over and over, so that the game draws a known secret; but
//       each call is first interrupted (EINTR), as by a signal, and is
//       filled only when it is made again.
//
// The filling is done by this process, which stays behind as the program's
// parent and answers each getrandom through a seccomp listener: it writes
// the bytes into the program's memory and returns as the call would. It then
// exits as the program did.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

#if defined(__x86_64__)
constexpr unsigned this_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned this_architecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture constant for this machine"
#endif

int usage() {
    std::fputs(
        "usage: getrandom_rig deny PROGRAM [ARGUMENT...]\n"
        "       getrandom_rig fill VALUE PROGRAM [ARGUMENT...]\n",
        stderr);
    return 2;
}

// A filter that gives every getrandom call `action`, and lets all else be.
sock_fprog getrandom_filter(unsigned action, std::array<sock_filter, 7>& filter) {
    filter = {{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, this_architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, action),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    }};
    return sock_fprog{static_cast<unsigned short>(filter.size()), filter.data()};
}

int deny(char** program) {
    std::array<sock_filter, 7> filter{};
    sock_fprog rules = getrandom_filter(SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA), filter);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &rules) != 0) {
        std::perror("getrandom_rig: seccomp");
        return 2;
    }
    execvp(program[0], program);
    std::perror("getrandom_rig: exec");
    return 127;
}

// Writes the repeated pattern into `length` bytes at `address` in `pid`.
// No allocation: this process is under the filter too, and must never call
// getrandom itself, which the C library's allocator may do when it starts.
bool fill_memory(pid_t pid, std::uint64_t address, std::uint64_t length,
                 const std::array<unsigned char, 256>& pattern) {
    std::array<char, 32> path{};
    std::snprintf(path.data(), path.size(), "/proc/%d/mem", static_cast<int>(pid));
    const int memory = open(path.data(), O_WRONLY | O_CLOEXEC);
    if (memory < 0) {
        return false;
    }
    bool filled = true;
    for (std::uint64_t done = 0; done < length && filled;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, pattern.size()));
        const ssize_t count = pwrite(memory, pattern.data(), piece, static_cast<off_t>(address + done));
        filled = count > 0;
        done += filled ? static_cast<std::uint64_t>(count) : 0;
    }
    close(memory);
    return filled;
}

// Answers the program's getrandom calls until it has ended. (The listener
// itself never hangs up: this process is under the filter too.)
void answer_calls(int listener, int program_exit, const std::array<unsigned char, 256>& pattern) {
    // The last call interrupted: when the same call comes again, it is a retry.
    std::array<std::uint64_t, 4> interrupted{};
    for (;;) {
        std::array<pollfd, 2> watched{{{listener, POLLIN, 0}, {program_exit, POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((watched[0].revents & POLLIN) == 0) {
            return;  // the program has ended, or the listener failed
        }
        seccomp_notif call{};
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
            continue;  // the caller died meanwhile
        }
        seccomp_notif_resp answer{};
        answer.id = call.id;
        const std::uint64_t length = call.data.args[1];
        const std::array<std::uint64_t, 4> this_call{call.pid, call.data.args[0], length, call.data.args[2]};
        if (this_call != interrupted) {
            interrupted = this_call;
            answer.error = -EINTR;
        } else if (fill_memory(static_cast<pid_t>(call.pid), call.data.args[0], length, pattern)) {
            answer.val = static_cast<std::int64_t>(length);
        } else {
            answer.error = -EFAULT;
        }
        static_cast<void>(ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer));
    }
}

int fill(std::string_view value_text, char** program) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(value_text.data(), &end, 10);
    if (end == value_text.data() || *end != '\0' || value > 0xFFFFFFFFUL) {
        return usage();
    }
    std::array<unsigned char, 256> pattern{};
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        pattern[at] = static_cast<unsigned char>(value >> (8U * (at % 4)));
    }
    std::array<sock_filter, 7> filter{};
    sock_fprog rules = getrandom_filter(SECCOMP_RET_USER_NOTIF, filter);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        std::perror("getrandom_rig: no_new_privs");
        return 2;
    }
    const int listener =
        static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &rules));
    if (listener < 0) {
        std::perror("getrandom_rig: seccomp listener");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("getrandom_rig: fork");
        return 2;
    }
    if (child == 0) {
        close(listener);
        execvp(program[0], program);
        std::perror("getrandom_rig: exec");
        _exit(127);
    }
    const int program_exit = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (program_exit < 0) {
        std::perror("getrandom_rig: pidfd_open");
        return 2;
    }
    answer_calls(listener, program_exit, pattern);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("getrandom_rig: waitpid");
            return 2;
        }
    }
    if (WIFSIGNALED(status)) {
        // End as the program did, so the test sees the same signal.
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "deny" && argc > 2) {
        return deny(argv + 2);
    }
    if (mode == "fill" && argc > 3) {
        return fill(argv[2], argv + 3);
    }
    return usage();
}
