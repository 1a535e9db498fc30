// Types at a Windows console, key by key, for the game it starts there, and
// hands back what the game wrote. Keys written into the console's input
// buffer with WriteConsoleInputW reach the game's ReadConsoleW exactly as
// given, surrogates and Ctrl+Z included, whatever terminal the console sits
// on, so the game's console input can be driven unit by unit.
//
//   console_typist KEYS OUT ERR GAME
//   console_typist --screen INPUT SCREEN GAME
//
// KEYS is a file of little-endian words: the length in bytes of a marker
// text, the marker text itself (UTF-8, padded to a word), then pieces, each
// a count of markers, a count of UTF-16 units and the units. Before a piece
// is typed, the game's standard output must hold that many markers (the
// prompt, say) and the console must have handed every key typed so far to a
// read: these are waits for the game to be reading, not timings. Unit
// U+000D is typed as Enter, U+001A as Ctrl+Z, any other as a key carrying
// that unit. The game's standard output and error go to the files OUT and
// ERR, and the typist exits with the game's exit status; 124 if the game
// did not finish within a generous bound, or 125 on an error of its own.
//
// With --screen, the game reads INPUT and writes to the console itself; the
// typist then reads back the console's cells into SCREEN as UTF-8, row by
// row, which shows what the game's console writes delivered before any
// terminal renders it.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console.hpp"
#include "start_game.hpp"

namespace {

using kestrawn::windows_test::console_buffer;
using kestrawn::windows_test::exit_status_of;
using kestrawn::windows_test::inherited;
using kestrawn::windows_test::key_event;
using kestrawn::windows_test::make_game_pipe;
using kestrawn::windows_test::open_console;
using kestrawn::windows_test::pipe_direction;
using kestrawn::windows_test::screen_rows;
using kestrawn::windows_test::start_game;
using kestrawn::windows_test::utf8_of;

constexpr DWORD patience_ms = 60000;

struct piece {
    std::uint32_t markers_before = 0;
    std::u16string units;
};

struct typing_plan {
    std::string marker;
    std::vector<piece> pieces;
};

bool read_plan(const wchar_t* path, typing_plan& plan) {
    std::ifstream file{path, std::ios::binary};
    const std::string bytes{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
    std::size_t at = 0;
    const auto word = [&](std::uint32_t& value) {
        if (at + 4 > bytes.size()) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        }
        at += 4;
        return true;
    };
    std::uint32_t marker_length = 0;
    if (!word(marker_length) || at + marker_length > bytes.size()) {
        return false;
    }
    plan.marker = bytes.substr(at, marker_length);
    at += (marker_length + 3) / 4 * 4;
    while (at < bytes.size()) {
        piece next;
        std::uint32_t count = 0;
        if (!word(next.markers_before) || !word(count) || at + 2 * std::size_t{count} > bytes.size()) {
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i, at += 2) {
            next.units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                                       (static_cast<unsigned char>(bytes[at + 1]) << 8)));
        }
        plan.pieces.push_back(std::move(next));
    }
    return true;
}

// Everything the game writes to one pipe, gathered by a thread of its own.
class collected_output {
public:
    explicit collected_output(HANDLE pipe) : pipe_(pipe), reader_([this] { collect(); }) {}
    collected_output(const collected_output&) = delete;
    collected_output& operator=(const collected_output&) = delete;
    ~collected_output() {
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    std::size_t occurrences(std::string_view marker) {
        const std::lock_guard lock{mutex_};
        std::size_t found = 0;
        for (std::size_t at = text_.find(marker); !marker.empty() && at != std::string::npos;
             at = text_.find(marker, at + marker.size())) {
            ++found;
        }
        return found;
    }

    // Once the pipe's writers have all gone.
    std::string finish() {
        reader_.join();
        return text_;
    }

private:
    void collect() {
        char chunk[65536];
        DWORD count = 0;
        while (::ReadFile(pipe_, chunk, sizeof chunk, &count, nullptr) != 0 && count > 0) {
            const std::lock_guard lock{mutex_};
            text_.append(chunk, count);
        }
    }

    HANDLE pipe_;
    std::mutex mutex_;
    std::string text_;
    std::thread reader_;
};

bool type(HANDLE console, std::u16string_view units) {
    std::vector<INPUT_RECORD> records;
    for (const char16_t unit : units) {
        WORD virtual_key = 0;
        DWORD modifiers = 0;
        if (unit == u'\r') {
            virtual_key = VK_RETURN;
        } else if (unit == u'\x1A') {
            virtual_key = 'Z';
            modifiers = LEFT_CTRL_PRESSED;
        }
        records.push_back(key_event(virtual_key, unit, modifiers, true));
        records.push_back(key_event(virtual_key, unit, modifiers, false));
    }
    for (std::size_t done = 0; done < records.size();) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(records.size() - done, 4096));
        if (::WriteConsoleInputW(console, records.data() + done, size, &written) == 0 || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// Waits for `ready` to hold, or for the game to end first.
template <typename Ready>
bool wait_until(HANDLE game, Ready ready) {
    const ULONGLONG give_up = ::GetTickCount64() + patience_ms;
    while (!ready()) {
        if (::WaitForSingleObject(game, 1) == WAIT_OBJECT_0 || ::GetTickCount64() > give_up) {
            return false;
        }
    }
    return true;
}

bool write_file(const wchar_t* path, const std::string& bytes) {
    std::ofstream file{path, std::ios::binary};
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

int fail(const char* what) {
    std::fprintf(stderr, "console_typist: %s (error %lu)\n", what, ::GetLastError());
    return 125;
}

// As fail(), and written into `path` too (the game's error output, which it
// never wrote): without a console, standard error reaches no one.
int fail_into(const wchar_t* path, const char* what) {
    const DWORD error = ::GetLastError();
    char text[200];
    std::snprintf(text, sizeof text, "console_typist: %s (error %lu)\n", what, error);
    write_file(path, text);
    ::SetLastError(error);
    return fail(what);
}

}  // namespace

// Runs the game with its standard input from INPUT and its standard output
// on the console, then reads back what the console's cells hold, row by
// row, as UTF-8 into SCREEN: what the game's console writes delivered,
// before any terminal renders it.
int show_on_screen(const wchar_t* input_path, const wchar_t* screen_path, const wchar_t* game_path) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE input =
        ::CreateFileW(input_path, GENERIC_READ, FILE_SHARE_READ, &inherited, OPEN_EXISTING, 0, nullptr);
    const HANDLE screen = open_console(console_buffer::screen, inherited::by_the_game);
    if (input == INVALID_HANDLE_VALUE || screen == INVALID_HANDLE_VALUE) {
        return fail("cannot open the input or the console");
    }
    CONSOLE_SCREEN_BUFFER_INFO shape{};
    if (::GetConsoleScreenBufferInfo(screen, &shape) == 0) {
        return fail("no screen buffer");
    }
    // Tall enough for the whole story and a long echo, so nothing scrolls away.
    const COORD size{shape.dwSize.X, 2000};
    if (::SetConsoleScreenBufferSize(screen, size) == 0) {
        return fail("cannot make the screen buffer taller");
    }
    DWORD written = 0;
    ::FillConsoleOutputCharacterW(screen, L' ', static_cast<DWORD>(size.X) * size.Y, COORD{0, 0}, &written);
    ::SetConsoleCursorPosition(screen, COORD{0, 0});
    const HANDLE game = start_game(game_path, {.input = input, .output = screen, .error = screen});
    if (game == nullptr) {
        return fail("cannot start the game");
    }
    const int status = exit_status_of(game, patience_ms);
    if (!write_file(screen_path, utf8_of(screen_rows(screen, size.X, size.Y)))) {
        return fail("cannot write what the screen shows");
    }
    return status;
}

// Runs the game with its standard input on this console and its output on
// pipes, types the plan's pieces, and writes what the game wrote to OUT and ERR.
int type_for_game(const wchar_t* keys_path, const wchar_t* out_path, const wchar_t* err_path,
                  const wchar_t* game_path) {
    typing_plan plan;
    if (!read_plan(keys_path, plan)) {
        return fail_into(err_path, "cannot read the keys");
    }
    const HANDLE console = open_console(console_buffer::input, inherited::by_the_game);
    if (console == INVALID_HANDLE_VALUE) {
        return fail_into(err_path, "no console to type at");
    }
    const auto out_pipe = make_game_pipe(pipe_direction::from_game);
    const auto err_pipe = make_game_pipe(pipe_direction::from_game);
    if (!out_pipe || !err_pipe) {
        return fail_into(err_path, "cannot make the pipes");
    }
    const HANDLE game =
        start_game(game_path, {.input = console, .output = out_pipe->game_end, .error = err_pipe->game_end});
    if (game == nullptr) {
        return fail_into(err_path, "cannot start the game");
    }
    ::CloseHandle(out_pipe->game_end);
    ::CloseHandle(err_pipe->game_end);

    collected_output out{out_pipe->own_end};
    collected_output err{err_pipe->own_end};
    for (const piece& next : plan.pieces) {
        const bool reading = wait_until(game, [&] {
            DWORD pending = 0;
            return out.occurrences(plan.marker) >= next.markers_before &&
                   ::GetNumberOfConsoleInputEvents(console, &pending) != 0 && pending == 0;
        });
        if (!reading || !type(console, next.units)) {
            break;
        }
    }
    const int status = exit_status_of(game, patience_ms);
    if (!write_file(out_path, out.finish()) || !write_file(err_path, err.finish())) {
        return fail("cannot write what the game wrote");
    }
    return status;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 5 && std::wstring_view{argv[1]} == L"--screen") {
        return show_on_screen(argv[2], argv[3], argv[4]);
    }
    if (argc == 5) {
        return type_for_game(argv[1], argv[2], argv[3], argv[4]);
    }
    std::fputs(
        "usage: console_typist KEYS OUT ERR GAME\n"
        "       console_typist --screen INPUT SCREEN GAME\n",
        stderr);
    return 125;
}
