// Reads what the console window of a running kestrawn.exe shows: joins that
// console for a moment, copies the text of its screen buffer, row by row, as
// UTF-8 into the file OUT, and leaves it again, so that the window lives
// exactly as long as the game. For the tests in real windows, which look
// there for the ending while the window is kept on screen. Then it prints
// how many input events wait in the console, unread: read after the screen,
// so that a screen showing the closing line and no events waiting tells that
// the game dropped the keys typed ahead before it said how to close.
//
//   console_screen OUT
//   console_screen --type KEYS
//
// With --type it types KEYS into the console instead, all in one write, so
// that they are all there before the game's read returns: UTF-16 units,
// where \r stands for Enter and \uXXXX for any unit (a lone surrogate, say).
//
// Exits with 0 once OUT is written or KEYS typed, 1 if no kestrawn.exe runs,
// and 125 on another error.

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"

namespace {

using kestrawn::windows_test::console_buffer;
using kestrawn::windows_test::key_event;
using kestrawn::windows_test::open_console;

DWORD find_game() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD game = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more != 0 && game == 0;
         more = ::Process32NextW(snapshot, &entry)) {
        if (::lstrcmpiW(entry.szExeFile, L"kestrawn.exe") == 0) {
            game = entry.th32ProcessID;
        }
    }
    ::CloseHandle(snapshot);
    return game;
}

std::wstring screen_text() {
    const HANDLE screen = open_console(console_buffer::screen);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || ::GetConsoleScreenBufferInfo(screen, &info) == 0) {
        return {};
    }
    std::wstring cells = kestrawn::windows_test::screen_rows(screen, info.dwSize.X, info.dwSize.Y);
    ::CloseHandle(screen);
    return cells;
}

// The units KEYS stands for.
std::u16string units_of(std::wstring_view keys) {
    std::u16string units;
    for (std::size_t at = 0; at < keys.size(); ++at) {
        if (keys[at] == L'\\' && at + 1 < keys.size() && keys[at + 1] == L'r') {
            units.push_back(u'\r');
            ++at;
        } else if (keys[at] == L'\\' && at + 5 < keys.size() && keys[at + 1] == L'u') {
            units.push_back(
                static_cast<char16_t>(std::wcstoul(std::wstring{keys.substr(at + 2, 4)}.c_str(), nullptr, 16)));
            at += 5;
        } else {
            units.push_back(static_cast<char16_t>(keys[at]));
        }
    }
    return units;
}

int type_keys(std::wstring_view keys) {
    std::vector<INPUT_RECORD> records;
    for (const char16_t unit : units_of(keys)) {
        const WORD virtual_key = unit == u'\r' ? VK_RETURN : 0;
        records.push_back(key_event(virtual_key, unit, 0, true));
        records.push_back(key_event(virtual_key, unit, 0, false));
    }
    const HANDLE input = open_console(console_buffer::input);
    DWORD written = 0;
    const bool typed = input != INVALID_HANDLE_VALUE &&
                       ::WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written) != 0 &&
                       written == records.size();
    return typed ? 0 : 125;
}

DWORD events_waiting() {
    const HANDLE input = open_console(console_buffer::input);
    DWORD events = 0;
    if (input == INVALID_HANDLE_VALUE || ::GetNumberOfConsoleInputEvents(input, &events) == 0) {
        events = 0xFFFFFFFF;
    }
    if (input != INVALID_HANDLE_VALUE) {
        ::CloseHandle(input);
    }
    return events;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool typing = argc == 3 && std::wstring_view{argv[1]} == L"--type";
    if (argc != 2 && !typing) {
        std::fputs("usage: console_screen OUT\n       console_screen --type KEYS\n", stderr);
        return 125;
    }
    const DWORD game = find_game();
    ::FreeConsole();
    if (game == 0 || ::AttachConsole(game) == 0) {
        return 1;
    }
    if (typing) {
        const int typed = type_keys(argv[2]);
        ::FreeConsole();
        return typed;
    }
    const std::wstring cells = screen_text();
    const DWORD waiting = events_waiting();
    ::FreeConsole();
    std::printf("%lu\n", waiting);
    const std::string utf8 = kestrawn::windows_test::utf8_of(cells);
    FILE* file = ::_wfopen(argv[1], L"wb");
    if (file == nullptr) {
        return 125;
    }
    const bool written = std::fwrite(utf8.data(), 1, utf8.size(), file) == utf8.size();
    return std::fclose(file) == 0 && written ? 0 : 125;
}
