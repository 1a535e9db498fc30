// Started from the desktop, Windows gives the game a console window of its
// own that closes when the game ends: the window is kept until a key.

#include <windows.h>

#include <tlhelp32.h>

#include <array>
#include <string>

#include "platform/console_text.hpp"
#include "platform/desktop.hpp"

namespace kestrawn::platform {

namespace {

// The executable file name of the process that started this one, from a
// snapshot of the system's processes; empty if it cannot be told.
std::u16string parent_image() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return {};
    }
    const DWORD self = ::GetCurrentProcessId();
    DWORD parent = 0;
    std::u16string image;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more != 0 && parent == 0;
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
        }
    }
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more != 0 && parent != 0 && image.empty();
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == parent) {
            image = reinterpret_cast<const char16_t*>(entry.szExeFile);
        }
    }
    ::CloseHandle(snapshot);
    return image;
}

std::size_t processes_on_console() {
    std::array<DWORD, 4> processes{};
    return ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
}

bool is_modifier_alone(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
    }
}

// Onto the window's own screen, as UTF-16 text, whatever standard output
// was made to be. Nothing can be done if it fails: the wait goes on.
void say_how_to_close(std::string_view closing_text) {
    const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) {
        return;
    }
    std::u16string units;
    append_utf16(closing_text, units);
    // A line this short goes in one write.
    DWORD written = 0;
    static_cast<void>(::WriteConsoleW(screen, units.data(), static_cast<DWORD>(units.size()), &written, nullptr));
    ::CloseHandle(screen);
}

}  // namespace

bool window_opened_for_the_game() {
    const std::size_t on_console = processes_on_console();
    return on_console == 1 && opened_by_the_desktop(parent_image(), on_console);
}

void name_the_window(std::string_view title) {
    std::u16string units;
    append_utf16(title, units);
    static_cast<void>(::SetConsoleTitleW(reinterpret_cast<const wchar_t*>(units.c_str())));
}

void keep_window_until_a_key(std::string_view closing_text) {
    // The console itself, whatever standard input was made to be.
    const HANDLE console = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return;
    }
    // Keys typed ahead while the story was told must not close the window
    // before its ending has been read. Dropped before the closing line is
    // shown, so that every key pressed once the player can read it counts.
    static_cast<void>(::FlushConsoleInputBuffer(console));
    say_how_to_close(closing_text);
    for (;;) {
        INPUT_RECORD record{};
        DWORD count = 0;
        if (::ReadConsoleInputW(console, &record, 1, &count) == 0) {
            break;  // nothing left to wait on: the window is going anyway
        }
        if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
            !is_modifier_alone(record.Event.KeyEvent.wVirtualKeyCode)) {
            break;
        }
    }
    ::CloseHandle(console);
}

}  // namespace kestrawn::platform
