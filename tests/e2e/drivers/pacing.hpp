#pragma once

// Plays the game at its slowest, so that its input always arrives late and
// its reader is slow: a driver for streams that are left non-blocking.

#include <sys/types.h>
#include <string>

#include "drivers/child_process.hpp"

namespace kestrawn::e2e {

/// The runner's ends of a started game's standard streams.
struct paced_game {
    pid_t pid = -1;
    int exit_watch = -1;  // readable once the game has ended
    int input = -1;       // taken over: closed once all input is given
    int output = -1;
    int error = -1;
};

/// One look at a time, and only while the game is asleep, either a little of
/// its output is taken or, when it has written all it had, the next line of
/// `input` is given. So every read it makes waits for input and every large
/// write waits for room. Returns once the game has ended, with all it wrote.
void pace_the_game(paced_game game, const std::string& input, run_result& result);

}  // namespace kestrawn::e2e
