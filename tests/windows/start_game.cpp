/*
 * Runs the game as a child process for the tests, over Win32 pipes and process calls. A pipe's
 * game_end goes into game_start before start_game, and the handle that returns goes to
 * exit_status_of, which closes it. Nothing here closes pipe ends: until the caller closes its own
 * copy of a from_game pipe's game_end, reads on own_end see no end of file.
 */
#include "start_game.hpp"

#include <string>

namespace kestrawn::windows_test {

std::optional<game_pipe> make_game_pipe(pipe_direction direction, DWORD size) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (::CreatePipe(&reader, &writer, &inherited, size) == 0) {
        return std::nullopt;
    }
    const game_pipe pipe = direction == pipe_direction::to_game ? game_pipe{reader, writer} : game_pipe{writer, reader};
    // Were the test program's end inherited too, the game would hold both
    // ends, and a pipe the game writes would never end.
    ::SetHandleInformation(pipe.own_end, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

HANDLE start_game(const wchar_t* game_path, const game_start& how) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool handles_given = how.input != nullptr || how.output != nullptr || how.error != nullptr;
    if (handles_given) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = how.input;
        startup.hStdOutput = how.output;
        startup.hStdError = how.error;
    }
    // The quotes keep a path with spaces as one argument; CreateProcessW may write to this buffer,
    // so it cannot be a constant.
    std::wstring command_line = L"\"" + std::wstring{game_path} + L"\"";
    PROCESS_INFORMATION game{};
    if (::CreateProcessW(game_path, command_line.data(), nullptr, nullptr, handles_given ? TRUE : FALSE,
                         how.new_console ? CREATE_NEW_CONSOLE : 0, nullptr, nullptr, &startup, &game) == 0) {
        return nullptr;
    }
    ::CloseHandle(game.hThread);
    return game.hProcess;
}

int exit_status_of(HANDLE game, DWORD patience_ms) {
    // A failed wait also lands here, not just a timeout.
    if (::WaitForSingleObject(game, patience_ms) != WAIT_OBJECT_0) {
        ::TerminateProcess(game, status_when_not_finished);
        ::WaitForSingleObject(game, INFINITE);
    }
    DWORD code = status_when_not_finished;
    ::GetExitCodeProcess(game, &code);
    ::CloseHandle(game);
    // Crash codes turn negative: 0xC0000005 becomes -1073741819.
    return static_cast<int>(code);
}

}  // namespace kestrawn::windows_test
