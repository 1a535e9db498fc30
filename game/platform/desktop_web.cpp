// In a browser there is no window to keep: the page stays as it is once the
// story is over, with the ending on screen, and offers another game itself.

#include "platform/desktop.hpp"

namespace kestrawn::platform {

bool window_opened_for_the_game() { return false; }

void keep_window_until_a_key() {}

}  // namespace kestrawn::platform
