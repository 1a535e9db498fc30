// On POSIX systems the game never waits: a desktop's menu entry starts it
// through a launcher that keeps the terminal open once the story is over.

#include "platform/desktop.hpp"

namespace kestrawn::platform {

bool window_opened_for_the_game() { return false; }

void keep_window_until_a_key() {}

}  // namespace kestrawn::platform
