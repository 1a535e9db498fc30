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

#include "start_game.hpp"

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
    const HANDLE game = kestrawn::windows_test::start_game(argv[at], {.new_console = !share_console});
    if (game == nullptr) {
        std::fprintf(stderr, "explorer: cannot start the game: error %lu\n", ::GetLastError());
        return 125;
    }
    const int status = kestrawn::windows_test::exit_status_of(game);
    FILE* file = ::_wfopen(argv[at + 1], L"w");
    if (file == nullptr) {
        return 125;
    }
    std::fprintf(file, "%u\n", static_cast<unsigned>(status));
    std::fclose(file);
    return status;
}
