// Starts the game with its standard input and output on pipes left in
// PIPE_NOWAIT mode, as a parent may leave the pipes it shares, and plays it
// slowly: each line of input is given only once the game has asked for it
// (its output holds one more prompt), and the output is taken a little at a
// time through a pipe of one page, so that the game meets an empty input
// and a full output again and again.
//
//   nowait_pipes GAME < INPUT
//
// The input's lines are read first, to its end. What the game writes to its
// standard output is copied to this program's, its standard error is this
// program's own, and this program exits with the game's exit status, or 125
// on an error of its own. The pipes' mode belongs to the handles the game
// inherits, and so also to this program's copies of them: once the game has
// ended, both must be in PIPE_NOWAIT mode again, as this program left them,
// or it says so on standard error and exits with 125.

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view prompt = "what number will you enter into the nuclear bomb defusal system?\n";

int fail(const char* what) {
    std::fprintf(stderr, "nowait_pipes: %s failed: error %lu\n", what, ::GetLastError());
    return 125;
}

std::string read_all(HANDLE from) {
    std::string all;
    char chunk[4096];
    DWORD count = 0;
    while (::ReadFile(from, chunk, sizeof chunk, &count, nullptr) != 0 && count > 0) {
        all.append(chunk, count);
    }
    return all;
}

bool write_all(HANDLE to, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD count = 0;
        if (::WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) == 0) {
            return false;
        }
        bytes.remove_prefix(count);
    }
    return true;
}

bool leave_nowait(HANDLE pipe) {
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    return ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr) != 0;
}

bool left_nowait(HANDLE pipe) {
    DWORD state = 0;
    return ::GetNamedPipeHandleState(pipe, &state, nullptr, nullptr, nullptr, nullptr, 0) != 0 &&
           (state & PIPE_NOWAIT) != 0;
}

std::size_t prompts_in(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find(prompt); at != std::string_view::npos; at = text.find(prompt, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: nowait_pipes GAME < INPUT\n", stderr);
        return 125;
    }
    const std::string input = read_all(::GetStdHandle(STD_INPUT_HANDLE));

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE game_in = nullptr;
    HANDLE to_game = nullptr;
    HANDLE from_game = nullptr;
    HANDLE game_out = nullptr;
    if (::CreatePipe(&game_in, &to_game, &inherited, 4096) == 0 ||
        ::CreatePipe(&from_game, &game_out, &inherited, 4096) == 0) {
        return fail("CreatePipe");
    }
    // This program's own ends are neither inherited nor non-blocking.
    ::SetHandleInformation(to_game, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(from_game, HANDLE_FLAG_INHERIT, 0);
    if (!leave_nowait(game_in) || !leave_nowait(game_out)) {
        return fail("SetNamedPipeHandleState");
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = game_in;
    startup.hStdOutput = game_out;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + std::wstring{argv[1]} + L"\"";
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) ==
        0) {
        return fail("CreateProcessW");
    }
    ::CloseHandle(process.hThread);
    // The game's input end is kept to look at afterwards; its output end
    // too, but only until the game has ended, so that the output still ends.
    bool output_left_nowait = false;
    std::thread watcher{[&] {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        output_left_nowait = left_nowait(game_out);
        ::CloseHandle(game_out);
    }};

    std::string output;
    std::size_t given = 0;
    std::size_t lines_given = 0;
    char chunk[1000];
    DWORD count = 0;
    while (::ReadFile(from_game, chunk, sizeof chunk, &count, nullptr) != 0) {
        output.append(chunk, count);
        while (to_game != nullptr && prompts_in(output) > lines_given) {
            const std::size_t line_end = input.find('\n', given);
            const std::size_t next = line_end == std::string::npos ? input.size() : line_end + 1;
            if (!write_all(to_game, std::string_view{input}.substr(given, next - given))) {
                return fail("WriteFile to the game");
            }
            given = next;
            ++lines_given;
            if (given == input.size()) {
                ::CloseHandle(to_game);
                to_game = nullptr;
            }
        }
    }
    if (to_game != nullptr) {
        ::CloseHandle(to_game);
    }
    watcher.join();
    DWORD status = 125;
    ::GetExitCodeProcess(process.hProcess, &status);
    if (!write_all(::GetStdHandle(STD_OUTPUT_HANDLE), output)) {
        return fail("WriteFile to standard output");
    }
    const bool input_left_nowait = left_nowait(game_in);
    if (!input_left_nowait || !output_left_nowait) {
        std::fprintf(stderr, "nowait_pipes: the game left its standard %s in wait mode\n",
                     input_left_nowait ? "output" : "input");
        return 125;
    }
    return static_cast<int>(status);
}
