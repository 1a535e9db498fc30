// The C library's error numbers (errno) as the game describes them: shared by
// the POSIX bodies and the browser's, whose C library has the same numbers
// by the same names.

#include <cerrno>
#include <cstring>

#include "platform/io_error.hpp"

namespace kestrawn::platform {

error_kind os_error_kind(long code) {
    switch (code) {
    case EINTR: return error_kind::interrupted;
    case EPIPE: return error_kind::broken_pipe;
    case EACCES:
    case EPERM: return error_kind::permission_denied;
    case EISDIR: return error_kind::is_a_directory;
    case ENOSPC:
    case EDQUOT: return error_kind::storage_full;
    case ENOMEM: return error_kind::out_of_memory;
    case ENOSYS:
    case EOPNOTSUPP: return error_kind::unsupported;
    default: return error_kind::other;
    }
}

std::string os_error_message(long code) {
    // The process has one thread, so strerror's shared buffer is safe here;
    // the program never calls setlocale, so the text is the C locale's.
    return std::strerror(static_cast<int>(code));  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace kestrawn::platform
