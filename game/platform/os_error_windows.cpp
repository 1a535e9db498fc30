// Windows' error codes (GetLastError's) as the game describes them.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/console_text.hpp"
#include "platform/io_error.hpp"

namespace kestrawn::platform {

error_kind os_error_kind(long code) {
    // Windows defines its error codes as unsigned DWORD values, so the long that io_error carries
    // is converted back first.
    switch (static_cast<DWORD>(code)) {
    case ERROR_BROKEN_PIPE:
    // Writing to a pipe whose other end is closing reports ERROR_NO_DATA, so it counts as a broken
    // pipe too.
    case ERROR_NO_DATA: return error_kind::broken_pipe;
    case ERROR_ACCESS_DENIED: return error_kind::permission_denied;
    case ERROR_DIRECTORY: return error_kind::is_a_directory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return error_kind::storage_full;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return error_kind::out_of_memory;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return error_kind::unsupported;
    case ERROR_OPERATION_ABORTED: return error_kind::interrupted;
    default: return error_kind::other;
    }
}

// In UTF-8, without the line end that FormatMessage puts after it.
std::string os_error_message(long code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast of &buffer. IGNORE_INSERTS leaves placeholders such as %1 as they
    // are, because no arguments are passed for them.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        return "unknown error";
    }
    std::u16string_view text{reinterpret_cast<const char16_t*>(buffer), length};
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) {
        text.remove_suffix(1);
    }
    std::string message;
    // The view points into the system's buffer, so the text has to be copied out before LocalFree.
    append_utf8(text, message);
    ::LocalFree(buffer);
    return message;
}

}  // namespace kestrawn::platform
