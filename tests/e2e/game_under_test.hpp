#pragma once

// The game that the end-to-end cases run, and the helpers they have for it,
// as the runner's command line names them: read from it once, before any
// case runs, and seen by the cases through tested_game().

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrawn::e2e {

/// How the game is started and what can be done to it.
struct game_under_test {
    /// Its command line: the executable, Wine and kestrawn.exe, or qemu-user
    /// and the executable of another machine.
    std::vector<std::string> command;
    /// The Windows build, run under Wine.
    bool windows = false;
    /// Run by qemu-user, which needs more address space than a limit on it
    /// leaves, and shows its own system calls rather than the game's.
    bool emulated = false;
    /// A helper that rigs getrandom for the program it starts: it makes the
    /// call fail ("deny"), or fill its buffer with a chosen value ("fill").
    std::optional<std::string> getrandom_rig;
    /// The Windows helper that types at a Wine console for the game.
    std::optional<std::string> console_typist;
    /// The Windows helper that starts the game on pipes in PIPE_NOWAIT mode.
    std::optional<std::string> nowait_pipes;
};

/// Reads the runner's own arguments, what is left of its command line once
/// GoogleTest has taken its flags, into the game that the cases test:
///
///   [--windows | --emulated] [--getrandom-rig HELPER] [--console-typist HELPER]
///   [--nowait-pipes HELPER] -- COMMAND...
///
/// False, and no game to test, if they are not that or name no command.
bool read_tested_game(std::span<char* const> arguments);

/// The game the runner was given, once read_tested_game has read it: the
/// cases see it through this, and the drivers only what a case hands them.
const game_under_test& tested_game();

/// How the runner is called, for when its arguments are wrong.
extern const char* const game_under_test_usage;

}  // namespace kestrawn::e2e
