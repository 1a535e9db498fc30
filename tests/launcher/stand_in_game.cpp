// Stands in for the game when the menu entry's launcher is tested: it says
// which launcher started it, then ends as the test asks through the
// environment (the launcher passes its own on), since the launcher gives it
// no arguments:
//   STAND_IN_ENDING=exit:N      exits with status N
//   STAND_IN_ENDING=signal:N    is killed by signal N
//   STAND_IN_ENDING=type-ahead  waits until a whole line has been typed
//                               ahead at its terminal, leaves it unread
//                               there, and exits with status 0

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char* asked = std::getenv("STAND_IN_ENDING");  // NOLINT(concurrency-mt-unsafe)
    const std::string ending = asked == nullptr ? "exit:0" : asked;
    std::printf("stand-in game of launcher %ld, ending by %s\n", static_cast<long>(::getppid()), ending.c_str());
    std::fflush(stdout);
    if (ending == "type-ahead") {
        // At a terminal in line mode, input is readable only once a line is
        // complete: then the keys are in the terminal's queue, before the
        // launcher's wait begins.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        while (::poll(&input, 1, -1) < 0) {
        }
        return 0;
    }
    const int number = std::atoi(ending.substr(ending.find(':') + 1).c_str());
    if (ending.starts_with("signal:")) {
        std::signal(number, SIG_DFL);
        ::kill(::getpid(), number);
    }
    return number;
}
