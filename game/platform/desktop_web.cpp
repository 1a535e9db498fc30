// In a browser there is no window to keep or name: the page has its own
// title, stays as it is once the story is over, with the ending on screen,
// and offers another game itself.

#include "platform/desktop.hpp"

namespace kestrawn::platform {

bool window_opened_for_the_game() { return false; }

void name_the_window(std::string_view /*title*/) {}

void keep_window_until_a_key(std::string_view /*closing_line*/) {}

}  // namespace kestrawn::platform
