#pragma once

// The pieces every driver uses to start a program and hear from it: POSIX
// descriptors, scratch files, and waiting for the program to end. A failure
// of the runner's own system calls is thrown, so that the case fails there.

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace kestrawn::e2e {

/// What a run of the game left behind.
struct run_result {
    int status = -1;  // the exit status, or minus the signal that killed it
    std::string out;  // from the pipe, or what the file holds afterwards
    std::string err;
};

/// Throws the failure of the call named by `what`, with errno's message.
[[noreturn]] void fail(const std::string& what);

/// `argv` as execvp takes it: pointers into the strings, then a null.
std::vector<char*> c_arguments(const std::vector<std::string>& argv);

/// The runner's environment with `assignment` ("NAME=value") in place of
/// any NAME it has: made before fork, since between fork and exec only calls
/// that are safe in a child may be made.
std::vector<std::string> environment_with(std::string_view assignment);

/// Closes `fd` if it is open, and marks it closed.
void close_if_open(int& fd);

void set_nonblocking(int fd);

/// A name for mkstemp or mkdtemp: `stem` and six X's in the temporary
/// folder, TMPDIR's or /tmp.
std::string scratch_pattern(std::string_view stem);

/// A new empty file, unlinked at once so nothing is left behind.
int scratch_file();

/// A new empty directory, removed with all it holds when this ends.
class scratch_directory {
public:
    scratch_directory();
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    scratch_directory(scratch_directory&&) = delete;
    scratch_directory& operator=(scratch_directory&&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// Writes all of `bytes` to `fd`, which blocks until they are taken.
void write_all(int fd, std::string_view bytes, const std::string& what);

/// Everything `fd` holds, from its start.
std::string file_contents(int fd);

/// A descriptor that becomes readable when the process ends. Waiting on it,
/// rather than on the end of the output pipes, matters under Wine: its helper
/// processes inherit the pipes and keep them open for seconds after the game
/// itself has gone.
int exit_watch(pid_t pid);

/// Reads what `fd` has now into `into`; marks `open` false at its end or on
/// an error other than "not now".
void append_available(int fd, std::string& into, bool& open);

/// Takes what is left in `fd` without waiting for more.
void drain(int fd, std::string& into);

/// Waits for `pid` to end: its exit status, or minus the signal that killed it.
int wait_for_exit(pid_t pid);

}  // namespace kestrawn::e2e
