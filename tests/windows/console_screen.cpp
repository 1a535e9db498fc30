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

namespace {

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
    const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring cells;
    if (screen == INVALID_HANDLE_VALUE || ::GetConsoleScreenBufferInfo(screen, &info) == 0) {
        return cells;
    }
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
        std::wstring_view text{row.data(), read};
        while (!text.empty() && text.back() == L' ') {
            text.remove_suffix(1);
        }
        cells.append(text);
        cells.push_back(L'\n');
    }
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

INPUT_RECORD key(char16_t unit, bool down) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = unit == u'\r' ? VK_RETURN : 0;
    record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(unit);
    return record;
}

int type_keys(std::wstring_view keys) {
    std::vector<INPUT_RECORD> records;
    for (const char16_t unit : units_of(keys)) {
        records.push_back(key(unit, true));
        records.push_back(key(unit, false));
    }
    const HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    const bool typed = input != INVALID_HANDLE_VALUE &&
                       ::WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written) != 0 &&
                       written == records.size();
    return typed ? 0 : 125;
}

DWORD events_waiting() {
    const HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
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
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(cells.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(cells.size()), utf8.data(), length, nullptr,
                          nullptr);
    FILE* file = ::_wfopen(argv[1], L"wb");
    if (file == nullptr) {
        return 125;
    }
    const bool written = std::fwrite(utf8.data(), 1, utf8.size(), file) == utf8.size();
    return std::fclose(file) == 0 && written ? 0 : 125;
}
