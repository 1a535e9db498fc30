#pragma once

// What a window opened for the game alone says, outside the story: the
// Windows console a desktop opens for it, and the terminal that the Linux
// menu entry's launcher runs it in. Both say it in the same words.

#include <string_view>

namespace kestrawn::window_text {

/// The window's name while the game runs, in place of the executable's path.
/// A name, not a line: it has no line feed.
inline constexpr std::string_view title = "Kestrawn";

/// Written once the story (or its failure report) is over, while the window
/// waits for a key to close: a blank line, so that it stands apart from the
/// story's last words, then the line itself, ending with its line feed.
inline constexpr std::string_view closing_text = "\npress any key to close this window\n";

}  // namespace kestrawn::window_text
