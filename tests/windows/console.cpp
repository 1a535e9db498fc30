/*
 * Wraps the Win32 console calls for opening a buffer, building a key record and turning screen
 * cells into UTF-8, keeping no state between calls; the caller closes the handle.
 */
#include "console.hpp"

namespace kestrawn::windows_test {

HANDLE open_console(console_buffer buffer, inherited inheritance) {
    // With bInheritHandle TRUE, a child started with handle inheritance can use this handle too.
    SECURITY_ATTRIBUTES for_the_game{sizeof for_the_game, nullptr, TRUE};
    return ::CreateFileW(buffer == console_buffer::input ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE,
                         inheritance == inherited::by_the_game ? &for_the_game : nullptr, OPEN_EXISTING, 0, nullptr);
}

INPUT_RECORD key_event(WORD virtual_key, char16_t unit, DWORD modifiers, bool down) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    // Callers pass 0 for plain characters, which `unit` alone then carries.
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.wVirtualScanCode = 0;
    record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(unit);
    record.Event.KeyEvent.dwControlKeyState = modifiers;
    return record;
}

std::wstring screen_rows(HANDLE screen, SHORT width, SHORT rows) {
    std::wstring row(static_cast<std::size_t>(width), L' ');
    std::wstring cells;
    for (SHORT y = 0; y < rows; ++y) {
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(width), COORD{0, y}, &read);
        // `row` is reused, so the view stops at `read` to keep out an earlier row's cells. A row
        // of "ab" and three blanks adds "ab\n", a blank one just "\n".
        std::wstring_view text{row.data(), read};
        while (!text.empty() && text.back() == L' ') {
            text.remove_suffix(1);
        }
        cells.append(text);
        cells.push_back(L'\n');
    }
    return cells;
}

std::string utf8_of(std::wstring_view text) {
    // This call only measures: U+20AC alone gives 3. The explicit size means no terminating null
    // is counted.
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

}  // namespace kestrawn::windows_test
