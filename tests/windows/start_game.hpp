#pragma once

// How the Windows test programs start the game and hear from it: pipes of
// which only the game's end is inherited, the game started on the standard
// handles it is given (or as Explorer starts it, on none), and the wait for
// its end.

#include <windows.h>

#include <optional>

namespace kestrawn::windows_test {

/// A pipe between a test program and the game it starts.
struct game_pipe {
    HANDLE game_end = nullptr;  // inherited by the game
    HANDLE own_end = nullptr;   // the test program's, never inherited
};

enum class pipe_direction { to_game, from_game };

/// A pipe that the game reads (`to_game`) or writes (`from_game`), with a
/// buffer of `size` bytes (0: the system's choice); nothing if it cannot be
/// made, with GetLastError's reason.
std::optional<game_pipe> make_game_pipe(pipe_direction direction, DWORD size = 0);

/// How the game is started. With any standard handle given, it is started on
/// the three (each of which must then be inheritable) and inherits what is
/// inheritable; with none, it inherits nothing, as from Explorer.
struct game_start {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    bool new_console = false;  // a console of its own, in a window of its own
};

/// Starts the executable at `game_path`, with its path as its command line;
/// its process handle, or null with GetLastError's reason.
HANDLE start_game(const wchar_t* game_path, const game_start& how);

/// The exit status that exit_status_of gives a game it had to end.
constexpr int status_when_not_finished = 124;

/// Waits for the game to end, for at most `patience_ms`, and closes its
/// handle: its exit status, or status_when_not_finished when it had to be
/// ended at the bound.
int exit_status_of(HANDLE game, DWORD patience_ms = INFINITE);

}  // namespace kestrawn::windows_test
