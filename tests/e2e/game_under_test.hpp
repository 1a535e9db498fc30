#pragma once

// The game that the end-to-end cases run, and the helpers they have for it,
// as the runner's command line names them.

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
/// GoogleTest has taken its flags:
///
///   [--windows | --emulated] [--getrandom-rig HELPER] [--console-typist HELPER]
///   [--nowait-pipes HELPER] -- COMMAND...
///
/// Nothing, if they are not that or name no command.
std::optional<game_under_test> game_under_test_from(std::span<char* const> arguments);

/// How the runner is called, for when its arguments are wrong.
extern const char* const game_under_test_usage;

}  // namespace kestrawn::e2e
