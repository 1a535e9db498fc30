// Standard streams on Windows. A console is read and written as UTF-16
// through the console API, so that what the player types arrives as UTF-8
// and the story's heart shows as a heart; files and pipes carry the UTF-8
// bytes unchanged.

#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>

#include "platform/console_text.hpp"
#include "platform/streams.hpp"

namespace kestrawn::platform {

namespace {

// GetStdHandle gives null when the process has no such stream and
// INVALID_HANDLE_VALUE when it cannot tell; both mean there is none.
HANDLE standard_handle(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t largest_transfer = 1U << 30U;

// A pipe that another program left in PIPE_NOWAIT mode (the mode belongs to
// the pipe handle, which the game shares with its parent) answers an empty
// read with ERROR_NO_DATA and a full write by taking nothing. That means
// "not now", and Windows offers no way to wait for an anonymous pipe to
// become ready; so the one call is made again with the pipe in wait mode,
// and the mode the parent chose is put back at once. Returns the call's
// error (ERROR_SUCCESS if it succeeded); nothing if the pipe was not left
// in PIPE_NOWAIT mode, when the first answer stands.
template <typename Call>
std::optional<DWORD> in_wait_mode(HANDLE handle, Call call, DWORD& count) {
    DWORD state = 0;
    if (::GetNamedPipeHandleState(handle, &state, nullptr, nullptr, nullptr, nullptr, 0) == 0 ||
        (state & PIPE_NOWAIT) == 0) {
        return std::nullopt;
    }
    const DWORD read_mode = state & PIPE_READMODE_MESSAGE;
    DWORD waiting = read_mode | PIPE_WAIT;
    if (::SetNamedPipeHandleState(handle, &waiting, nullptr, nullptr) == 0) {
        return ::GetLastError();
    }
    const DWORD error = call(count);
    DWORD restored = read_mode | PIPE_NOWAIT;
    static_cast<void>(::SetNamedPipeHandleState(handle, &restored, nullptr, nullptr));
    return error;
}

class handle_source final : public byte_source {
public:
    explicit handle_source(DWORD which) : handle_(standard_handle(which)), console_(handle_ && is_console(handle_)) {}

    io_result<std::size_t> read(std::span<char> into) override {
        if (handle_ == nullptr) {
            return std::size_t{0};
        }
        return console_ ? read_console(into) : read_file(into);
    }

private:
    io_result<std::size_t> read_file(std::span<char> into) {
        const auto read_once = [&](DWORD& count) {
            const BOOL read = ::ReadFile(handle_, into.data(),
                                         static_cast<DWORD>(std::min(into.size(), largest_transfer)), &count, nullptr);
            return read != 0 ? DWORD{ERROR_SUCCESS} : ::GetLastError();
        };
        DWORD count = 0;
        DWORD error = read_once(count);
        if (error == ERROR_NO_DATA) {
            // An empty pipe left in PIPE_NOWAIT mode says "no data" for "not
            // yet": the read is made again, waiting.
            if (auto waited = in_wait_mode(handle_, read_once, count)) {
                error = *waited;
            }
        }
        if (error == ERROR_SUCCESS) {
            return static_cast<std::size_t>(count);
        }
        // A writer that has gone, or no usable handle: the input has ended.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_INVALID_HANDLE) {
            return std::size_t{0};
        }
        return failure{io_error::from_os(static_cast<long>(error))};
    }

    io_result<std::size_t> read_console(std::span<char> into) {
        for (;;) {
            // Wake on Ctrl+Z as well as Enter, so that Ctrl+Z at the start of
            // a line ends the input without waiting for Enter.
            CONSOLE_READCONSOLE_CONTROL control{sizeof(CONSOLE_READCONSOLE_CONTROL), 0, 1UL << console_end_of_input, 0};
            DWORD count = 0;
            const auto limit = static_cast<DWORD>(decoder_.piece_limit(into.size()));
            // Cleared first, so that the check for Ctrl+C below never sees an
            // error left over from an earlier call.
            ::SetLastError(ERROR_SUCCESS);
            if (::ReadConsoleW(handle_, units_.data(), limit, &count, &control) == 0) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_INVALID_HANDLE) {
                    return std::size_t{0};
                }
                return failure{io_error::from_os(static_cast<long>(error))};
            }
            if (count == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) {
                // Ctrl+C cut the read short; the reader asks again.
                return failure{io_error::from_os(ERROR_OPERATION_ABORTED)};
            }
            auto decoded = decoder_.decode({units_.data(), count}, into);
            if (!decoded) {
                return failure{std::move(decoded.error())};
            }
            if (!decoded.value()) {
                return std::size_t{0};
            }
            if (*decoded.value() > 0) {
                return *decoded.value();
            }
            // Only a high surrogate came, held back for its partner: read on.
        }
    }

    HANDLE handle_;
    bool console_;
    console_text_decoder decoder_;
    std::array<char16_t, console_piece_units> units_{};
};

class handle_sink final : public byte_sink {
public:
    explicit handle_sink(DWORD which) : handle_(standard_handle(which)), console_(handle_ && is_console(handle_)) {}

    io_result<void> write(std::string_view bytes) override {
        if (handle_ == nullptr) {
            return {};
        }
        return console_ ? write_console(bytes) : write_file(bytes);
    }

private:
    io_result<void> write_file(std::string_view bytes) {
        return write_all(bytes, largest_transfer, [this](const char* data, std::size_t size, DWORD& count) {
            const auto write_once = [&](DWORD& written) {
                const BOOL wrote = ::WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr);
                return wrote != 0 ? DWORD{ERROR_SUCCESS} : ::GetLastError();
            };
            DWORD error = write_once(count);
            if (error == ERROR_SUCCESS && count == 0) {
                // A full pipe left in PIPE_NOWAIT mode takes nothing and says
                // it succeeded: the write is made again, waiting for room.
                if (auto waited = in_wait_mode(handle_, write_once, count)) {
                    error = *waited;
                }
            }
            ::SetLastError(error);
            return error == ERROR_SUCCESS ? TRUE : FALSE;
        });
    }

    io_result<void> write_console(std::string_view bytes) {
        units_.clear();
        append_utf16(bytes, units_);
        return write_all(std::u16string_view{units_}, console_write_units,
                         [this](const char16_t* data, std::size_t size, DWORD& count) {
                             return ::WriteConsoleW(handle_, data, static_cast<DWORD>(size), &count, nullptr);
                         });
    }

    // Hands all of `rest` to `put` (WriteFile or WriteConsoleW), at most
    // `most` units a call, never splitting a surrogate pair between calls.
    template <typename Unit, typename Put>
    static io_result<void> write_all(std::basic_string_view<Unit> rest, std::size_t most, Put put) {
        while (!rest.empty()) {
            std::size_t piece = std::min(rest.size(), most);
            if constexpr (std::is_same_v<Unit, char16_t>) {
                piece = next_console_write(rest, most);
            }
            DWORD count = 0;
            if (put(rest.data(), piece, count) == 0) {
                const DWORD error = ::GetLastError();
                // An invalid handle is a sink that takes everything.
                if (error == ERROR_INVALID_HANDLE) {
                    return {};
                }
                return failure{io_error::from_os(static_cast<long>(error))};
            }
            if (count == 0) {
                return failure{io_error::custom(error_kind::other, "failed to write whole buffer")};
            }
            rest.remove_prefix(count);
        }
        return {};
    }

    HANDLE handle_;
    bool console_;
    std::u16string units_;
};

}  // namespace

void prepare_standard_streams() {
    // Windows raises no signal for a vanished reader: the write fails with
    // ERROR_NO_DATA and is reported like any other.
}

byte_source& standard_input() {
    static handle_source source{STD_INPUT_HANDLE};
    return source;
}

byte_sink& standard_output() {
    static handle_sink sink{STD_OUTPUT_HANDLE};
    return sink;
}

byte_sink& standard_error() {
    static handle_sink sink{STD_ERROR_HANDLE};
    return sink;
}

}  // namespace kestrawn::platform
