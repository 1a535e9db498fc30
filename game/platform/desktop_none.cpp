// On POSIX systems the game never waits: a desktop's menu entry starts it
// through a launcher that keeps the terminal open once the story is over.
// Nor in a browser: the page has its own title and stays as it is.

#include "platform/desktop.hpp"

namespace kestrawn::platform {

bool window_opened_for_the_game() { return false; }

void name_the_window(std::string_view /*title*/) {}

void keep_window_until_a_key(std::string_view /*closing_text*/) {}

}  // namespace kestrawn::platform
