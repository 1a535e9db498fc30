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

#include "start_game.hpp"

namespace {

using kestrawn::windows_test::exit_status_of;
using kestrawn::windows_test::game_pipe;
using kestrawn::windows_test::make_game_pipe;
using kestrawn::windows_test::pipe_direction;
using kestrawn::windows_test::start_game;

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

// The game's pipes, of a page each: its ends in PIPE_NOWAIT mode, and this
// program's own in wait mode. The call that failed, or null.
const char* make_nowait_pipes(game_pipe& input, game_pipe& output) {
    const auto to_game = make_game_pipe(pipe_direction::to_game, 4096);
    const auto from_game = make_game_pipe(pipe_direction::from_game, 4096);
    if (!to_game || !from_game) {
        return "CreatePipe";
    }
    input = *to_game;
    output = *from_game;
    return leave_nowait(input.game_end) && leave_nowait(output.game_end) ? nullptr : "SetNamedPipeHandleState";
}

// Whether the game put back the mode of both its pipes; says so if not.
bool left_both_nowait(bool input, bool output) {
    if (!input || !output) {
        std::fprintf(stderr, "nowait_pipes: the game left its standard %s in wait mode\n", input ? "output" : "input");
    }
    return input && output;
}

std::size_t prompts_in(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find(prompt); at != std::string_view::npos; at = text.find(prompt, at + 1)) {
        ++count;
    }
    return count;
}

// Reads all that the game writes into `output`, and gives it the next line
// of `input` each time its output holds one more prompt, closing `to_game`
// after the last; false if a line cannot be given.
bool play_slowly(HANDLE from_game, HANDLE& to_game, const std::string& input, std::string& output) {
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
                return false;
            }
            given = next;
            ++lines_given;
            if (given == input.size()) {
                ::CloseHandle(to_game);
                to_game = nullptr;
            }
        }
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: nowait_pipes GAME < INPUT\n", stderr);
        return 125;
    }
    const std::string input = read_all(::GetStdHandle(STD_INPUT_HANDLE));

    game_pipe in_pipe;
    game_pipe out_pipe;
    if (const char* failed = make_nowait_pipes(in_pipe, out_pipe)) {
        return fail(failed);
    }
    const HANDLE game_in = in_pipe.game_end;
    const HANDLE game_out = out_pipe.game_end;
    const HANDLE game =
        start_game(argv[1], {.input = game_in, .output = game_out, .error = ::GetStdHandle(STD_ERROR_HANDLE)});
    if (game == nullptr) {
        return fail("CreateProcessW");
    }
    // The game's input end is kept to look at afterwards; its output end
    // too, but only until the game has ended, so that the output still ends.
    bool output_left_nowait = false;
    std::thread watcher{[&] {
        ::WaitForSingleObject(game, INFINITE);
        output_left_nowait = left_nowait(game_out);
        ::CloseHandle(game_out);
    }};

    std::string output;
    HANDLE to_game = in_pipe.own_end;
    // Told before the watcher is waited for, while the error is still the write's.
    const int played = play_slowly(out_pipe.own_end, to_game, input, output) ? 0 : fail("WriteFile to the game");
    if (to_game != nullptr) {
        ::CloseHandle(to_game);
    }
    watcher.join();
    const int status = exit_status_of(game);
    if (played != 0) {
        return played;
    }
    if (!write_all(::GetStdHandle(STD_OUTPUT_HANDLE), output)) {
        return fail("WriteFile to standard output");
    }
    return left_both_nowait(left_nowait(game_in), output_left_nowait) ? status : 125;
}
