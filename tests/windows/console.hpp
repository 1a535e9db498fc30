#pragma once

// What the Windows test programs that type at a console or read its screen
// share: the console's own buffers, a key as an input event, and what the
// screen shows as UTF-8.

#include <windows.h>

#include <string>
#include <string_view>

namespace kestrawn::windows_test {

enum class console_buffer { input, screen };
enum class inherited { no, by_the_game };

/// This program's console's input buffer (CONIN$) or active screen buffer
/// (CONOUT$), for reading and writing, and for the game it starts too if
/// `inherited` says so. INVALID_HANDLE_VALUE if there is none.
HANDLE open_console(console_buffer buffer, inherited inheritance = inherited::no);

/// A key going down or up, carrying `unit`.
INPUT_RECORD key_event(WORD virtual_key, char16_t unit, DWORD modifiers, bool down);

/// The text of the top `rows` rows of `screen`, `width` cells each, every
/// row without its trailing blanks and ended by a line feed.
std::wstring screen_rows(HANDLE screen, SHORT width, SHORT rows);

/// `text` in UTF-8.
std::string utf8_of(std::wstring_view text);

}  // namespace kestrawn::windows_test
