// Reads what the console window of a running kestrawn.exe shows: joins that
// console for a moment, copies the text of its screen buffer, row by row, as
// UTF-8 into the file OUT, and leaves it again, so that the window lives
// exactly as long as the game. For the tests in real windows, which look
// there for the ending while the window is kept on screen.
//
//   console_screen OUT
//
// Exits with 0 once OUT is written, 1 if no kestrawn.exe runs, and 125 on
// another error.

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <string_view>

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: console_screen OUT\n", stderr);
        return 125;
    }
    const DWORD game = find_game();
    ::FreeConsole();
    if (game == 0 || ::AttachConsole(game) == 0) {
        return 1;
    }
    const std::wstring cells = screen_text();
    ::FreeConsole();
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
