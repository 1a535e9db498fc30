#pragma once

// The platform layer: the only code that knows which operating system it runs
// on. Its headers (this one, io_error.hpp, entropy.hpp, desktop.hpp and
// console_text.hpp) are portable. The bodies are of two sorts:
//   - per platform, of which the build compiles one: streams_posix.cpp,
//     streams_windows.cpp and streams_web.cpp (a browser's page);
//     entropy_posix.cpp, entropy_windows.cpp and entropy_web.cpp;
//     desktop_windows.cpp, and desktop_none.cpp for POSIX and the browser,
//     which have no window of the game's own; os_error_windows.cpp, and
//     os_error_posix.cpp, the C library's errno, for POSIX and the browser;
//   - portable, compiled and unit-tested in every build: io_error.cpp,
//     entropy.cpp (the unbiased draw), desktop.cpp (the rule of a desktop
//     start) and console_text.cpp (the Windows console's UTF-16 pieces to
//     and from UTF-8, plain computation that the Windows bodies use).
// Nothing here includes a header from above it: only base/ and itself.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/io_error.hpp"

namespace kestrawn::platform {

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

/// The size of the buffer that standard input is read through, and so the
/// most that one read of it asks for: enough for any guess and for a
/// player's type-ahead, few reads for a long line.
inline constexpr std::size_t standard_input_capacity = 12288;

/// The process's standard streams. A missing or invalid standard input reads
/// as the end of input; a missing or invalid standard output or error accepts
/// and drops every write.
byte_source& standard_input();
byte_sink& standard_output();
byte_sink& standard_error();

}  // namespace kestrawn::platform
