#pragma once

// An input or output error as a value, the same on every platform. The
// portable half is io_error.cpp; what an operating system's own error codes
// mean is os_error_posix.cpp (the C library's errno, for POSIX and the
// browser) or os_error_windows.cpp (GetLastError's codes).

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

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

}  // namespace kestrawn::platform
