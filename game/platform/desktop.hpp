#pragma once

// Whether the game's window was opened for it alone, and keeping that window
// on screen once the story is over. A player who starts the game from a
// desktop (on Windows: a double-click in Explorer, a shortcut, the Run box)
// gets a console window that closes the moment the process ends, before the
// ending could be read. A terminal the player opened, a pipe or a file is
// left exactly as it is.

#include <cstddef>
#include <string_view>

namespace kestrawn::platform {

/// Whether the window was opened for the game by a desktop. Asked once, at
/// start, before any other program could join the game's console.
bool window_opened_for_the_game();

/// Gives the window opened for the game the name `title` (UTF-8), in
/// place of the path of the executable.
void name_the_window(std::string_view title);

/// Keeps the window on screen until the player presses a key (any key but a
/// modifier alone). Keys typed before the call are dropped first; then
/// `closing_text` (UTF-8) is written to the window, telling the player how to
/// close it.
void keep_window_until_a_key(std::string_view closing_text);

/// The rule, apart from the system calls that feed it: Explorer started the
/// game (`parent_image`, the parent's executable file name, in any case),
/// and the game is the only process on its console, which Explorer made for
/// it. Being alone is not enough: under Wine, started from a terminal, the
/// game is alone on its console too.
bool opened_by_the_desktop(std::u16string_view parent_image, std::size_t processes_on_console);

}  // namespace kestrawn::platform
