// Starts the game as Explorer does when a player double-clicks it: this
// program is built as explorer.exe, so that it is the game's parent by that
// name, and it gives the game a new console of its own, in a window of its
// own. With --share-console the game shares this program's console instead,
// as a child of a shell-named explorer.exe never would from the desktop.
//
//   explorer [--share-console] GAME STATUS
//
// When the game has ended, its exit status is written to the file STATUS
// (as decimal text), and this program exits with it; 125 on an error of its
// own.

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    int at = 1;
    const bool share_console = argc > at && std::wstring{argv[at]} == L"--share-console";
    if (share_console) {
        ++at;
    }
    if (argc != at + 2) {
        std::fputs("usage: explorer [--share-console] GAME STATUS\n", stderr);
        return 125;
    }
    std::wstring command = L"\"" + std::wstring{argv[at]} + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(argv[at], command.data(), nullptr, nullptr, FALSE, share_console ? 0 : CREATE_NEW_CONSOLE,
                         nullptr, nullptr, &startup, &process) == 0) {
        std::fprintf(stderr, "explorer: cannot start the game: error %lu\n", ::GetLastError());
        return 125;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    FILE* file = ::_wfopen(argv[at + 1], L"w");
    if (file == nullptr) {
        return 125;
    }
    std::fprintf(file, "%lu\n", status);
    std::fclose(file);
    return static_cast<int>(status);
}
