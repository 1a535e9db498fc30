// Starts the game in a terminal that a desktop opened for it alone (the
// menu entry's Terminal=true), and keeps that terminal on screen once the
// story is over, until the player presses a key: otherwise the terminal
// closes with the game, before its ending could be read. Of its own it only
// names the terminal's window and, when it waits, says how to close it; it
// exits with the game's status (128 + the signal's number if a signal ended
// the game, as a shell tells it), so that the game itself is exactly what it
// is when started from a shell.
//
//   play_in_terminal GAME

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "window_text.hpp"

namespace {

// Writes all of `text` to `fd`, as far as it will go; a terminal that has
// gone takes nothing, and there is nobody left to tell.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

// The xterm control sequence that names the window (and its icon), which
// every terminal emulator a desktop opens understands.
void name_the_terminal() {
    if (::isatty(STDOUT_FILENO) == 0) {
        return;
    }
    const std::string sequence = "\x1b]0;" + std::string{kestrawn::window_text::title} + "\x07";
    write_all(STDOUT_FILENO, sequence);
}

// Runs `game` with this process's streams; its exit status, or 101 (the
// game's own status for a failure) with a report if it could not be run.
int play(char* game) {
    const pid_t child = ::fork();
    if (child < 0) {
        // One thread: strerror's shared buffer is safe here.
        std::fprintf(stderr, "kestrawn: cannot start %s: %s\n", game,
                     std::strerror(errno));  // NOLINT(concurrency-mt-unsafe)
        return 101;
    }
    if (child == 0) {
        char* arguments[] = {game, nullptr};
        ::execv(game, arguments);
        std::fprintf(stderr, "kestrawn: cannot start %s: %s\n", game,
                     std::strerror(errno));  // NOLINT(concurrency-mt-unsafe)
        ::_exit(101);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return 101;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The terminal's settings from before the wait, put back by the signal
// handler too if a signal (the terminal closing its window, a kill) ends the
// launcher during it.
termios settings_before_the_wait{};

constexpr std::array<int, 4> ending_signals{SIGHUP, SIGINT, SIGQUIT, SIGTERM};

extern "C" void restore_and_end(int signal_number) {
    // Only calls that are safe in a signal handler.
    static_cast<void>(::tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_the_wait));
    static_cast<void>(::signal(signal_number, SIG_DFL));
    static_cast<void>(::raise(signal_number));
}

// Waits for a key (or the end of input, or the terminal going away), with
// the terminal out of line mode and without echo, so that any key at all
// ends it at once; a modifier alone sends nothing to a terminal, so it does
// not count. Keys typed ahead while the story was told are dropped first,
// so that they do not close the terminal before its ending has been read;
// then it says how to close it. The terminal's settings are put back
// afterwards.
void wait_for_a_key() {
    if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &settings_before_the_wait) != 0) {
        return;
    }
    struct sigaction restoring {};
    restoring.sa_handler = restore_and_end;
    ::sigemptyset(&restoring.sa_mask);
    for (const int signal_number : ending_signals) {
        ::sigaddset(&restoring.sa_mask, signal_number);
    }
    for (const int signal_number : ending_signals) {
        ::sigaction(signal_number, &restoring, nullptr);
    }
    termios waiting = settings_before_the_wait;
    // No line editing, echo or signal keys: Ctrl+C and Ctrl+D are keys too.
    waiting.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    // Nor does Ctrl+S or Ctrl+Q go to flow control.
    waiting.c_iflag &= ~static_cast<tcflag_t>(IXON);
    waiting.c_cc[VMIN] = 1;
    waiting.c_cc[VTIME] = 0;
    static_cast<void>(::tcsetattr(STDIN_FILENO, TCSAFLUSH, &waiting));
    static_cast<void>(::tcflush(STDIN_FILENO, TCIFLUSH));
    write_all(STDOUT_FILENO, kestrawn::window_text::closing_text);
    char key = 0;
    // A byte is a key; 0 is the end of input; an error other than an
    // interruption is a terminal that has gone (EIO, ENXIO after a hangup).
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    static_cast<void>(::tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_the_wait));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: play_in_terminal GAME\n", stderr);
        return 2;
    }
    name_the_terminal();
    const int status = play(argv[1]);
    wait_for_a_key();
    return status;
}
