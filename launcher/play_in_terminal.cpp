// Starts the game in a terminal that a desktop opened for it alone (the
// menu entry's Terminal=true), and keeps that terminal on screen once the
// story is over, until the player presses Enter: otherwise the terminal
// closes with the game, before its ending could be read. It writes nothing
// of its own and exits with the game's status, so that the game itself is
// exactly what it is when started from a shell.
//
//   play_in_terminal GAME

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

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

// Waits for Enter (or the end of input, or the terminal going away). Lines
// typed ahead while the story was told are dropped first, so that they do
// not close the terminal before its ending has been read.
void wait_for_enter() {
    if (::isatty(STDIN_FILENO) == 0) {
        return;
    }
    static_cast<void>(::tcflush(STDIN_FILENO, TCIFLUSH));
    char key = 0;
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, &key, 1);
        if (count == 0 || (count < 0 && errno != EINTR) || (count == 1 && key == '\n')) {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: play_in_terminal GAME\n", stderr);
        return 2;
    }
    const int status = play(argv[1]);
    wait_for_enter();
    return status;
}
