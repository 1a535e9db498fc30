/*
 * Puts I/O errors into words: kind_name gives the broad class, while describe builds on message
 * and adds the code when there is one.
 */
#include "platform/io_error.hpp"

#include <string>

namespace kestrawn::platform {

std::string_view kind_name(error_kind kind) {
    switch (kind) {
    case error_kind::invalid_data: return "invalid data";
    case error_kind::interrupted: return "interrupted";
    case error_kind::broken_pipe: return "broken pipe";
    case error_kind::permission_denied: return "permission denied";
    case error_kind::is_a_directory: return "is a directory";
    case error_kind::storage_full: return "storage full";
    case error_kind::out_of_memory: return "out of memory";
    case error_kind::unsupported: return "unsupported";
    case error_kind::other: break;
    }
    return "other error";
}

std::string io_error::message() const {
    // An error with neither text nor code gives an empty string; past this test a code is certain
    // to be present, so it can be dereferenced.
    if (!fixed_message.empty() || !os_code) {
        return std::string{fixed_message};
    }
    return os_error_message(*os_code);
}

std::string io_error::describe() const {
    if (!os_code) {
        return message();
    }
    return message() + " (os error " + std::to_string(*os_code) + ")";
}

}  // namespace kestrawn::platform
