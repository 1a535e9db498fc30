#pragma once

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

/// An I/O error as a value: its kind, the operating system's code when the
/// system reported it, and a human-readable message.
struct io_error {
    error_kind kind;
    std::optional<long> os_code;
    std::string message;

    /// An error raised by the program itself rather than by the system.
    static io_error custom(error_kind kind, std::string message);
    /// An error the operating system reported with `code` (errno, or
    /// GetLastError on Windows), described with the system's own message.
    static io_error from_os(long code);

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
