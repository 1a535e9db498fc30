#pragma once

// The platform layer: the only code that knows which operating system it runs
// on. Its headers (this one, entropy.hpp and console_text.hpp) are portable.
// The bodies are of two sorts:
//   - per platform, of which the build compiles one: streams_posix.cpp,
//     streams_windows.cpp and streams_web.cpp (a browser's page), and
//     entropy_posix.cpp, entropy_windows.cpp and entropy_web.cpp; the POSIX
//     and browser builds share os_error_posix.cpp, the C library's errno;
//   - portable, compiled and unit-tested in every build: io_error.cpp,
//     entropy.cpp (the unbiased draw) and console_text.cpp (the Windows
//     console's UTF-16 pieces to and from UTF-8, plain computation that only
//     streams_windows.cpp uses).
// Nothing here includes a header from the story above it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace kestrawn::platform {

/// The broad class of an input or output error, the same on every platform.
enum class error_kind {
    invalid_data,
    interrupted,
    broken_pipe,
    permission_denied,
    is_a_directory,
    storage_full,
    out_of_memory,
    unsupported,
    other,
};

/// The lower-case name of a kind, as failure reports show it.
std::string_view kind_name(error_kind kind);

/// The kind of an operating-system error code.
error_kind os_error_kind(long code);

/// The system's own description of an error code, without a line end.
std::string os_error_message(long code);

/// An I/O error as a value: its kind, the operating system's code when the
/// system reported it, and for the program's own errors a fixed message. It
/// is a few words, cheap to pass back through every layer; the system's
/// description of a code is looked up only when the error is described.
struct io_error {
    error_kind kind;
    std::optional<long> os_code;
    /// The program's own message (text with static storage); empty for an
    /// error of the operating system, whose message comes from the system.
    std::string_view fixed_message;

    /// An error raised by the program itself rather than by the system.
    static io_error custom(error_kind kind, std::string_view static_message) {
        return io_error{kind, std::nullopt, static_message};
    }
    /// An error the operating system reported with `code` (errno, or
    /// GetLastError on Windows).
    static io_error from_os(long code) { return io_error{os_error_kind(code), code, {}}; }

    /// The fixed message, or else the system's own for the code.
    [[nodiscard]] std::string message() const;
    /// The message and, for an operating-system error, its code:
    /// "No space left on device (os error 28)".
    [[nodiscard]] std::string describe() const;
};

template <typename T>
using io_result = result<T, io_error>;

/// Where the program's input bytes come from.
class byte_source {
public:
    virtual ~byte_source() = default;
    /// Reads at most `into.size()` bytes (at least one byte of room is
    /// given). Returns 0 only at the end of input. An interrupted read comes
    /// back as an error of kind `interrupted`; the caller decides to retry.
    virtual io_result<std::size_t> read(std::span<char> into) = 0;
};

/// Where the program's output bytes go.
class byte_sink {
public:
    virtual ~byte_sink() = default;
    /// Hands all of `bytes` to the system, in as few calls as the system
    /// allows: one, unless it accepts only part of a write.
    virtual io_result<void> write(std::string_view bytes) = 0;
};

/// Makes the process's standard streams fit for the game: on POSIX, a reader
/// that has gone away must show up as a write error, not kill the process.
void prepare_standard_streams();

/// The process's standard streams. A missing or invalid standard input reads
/// as the end of input; a missing or invalid standard output or error accepts
/// and drops every write.
byte_source& standard_input();
byte_sink& standard_output();
byte_sink& standard_error();

}  // namespace kestrawn::platform
