/*
 * Holds text in pending_ and hands it to the sink only up to its last line feed, unless flush
 * sends the rest.
 */
#include "line_output.hpp"

namespace kestrawn {

platform::io_result<void> line_output::write_buffered(std::string_view text) {
    pending_.append(text);
    return write_complete_lines();
}

platform::io_result<void> line_output::write(std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
        pending_.append(part);
    }
    return write_complete_lines();
}

platform::io_result<void> line_output::flush() {
    if (pending_.empty()) {
        return {};
    }
    auto written = sink_.write(pending_);
    pending_.clear();
    return written;
}

platform::io_result<void> line_output::write_complete_lines() {
    // For example, "one\ntwo" sends "one\n" and keeps "two" for later.
    const std::size_t last_line_feed = pending_.rfind('\n');
    if (last_line_feed == std::string::npos) {
        return {};
    }
    auto written = sink_.write(std::string_view{pending_}.substr(0, last_line_feed + 1));
    if (written) {
        pending_.erase(0, last_line_feed + 1);
    } else {
        // A failed write drops the unfinished tail too, so that no later call sends any of this
        // text again.
        pending_.clear();
    }
    return written;
}

}  // namespace kestrawn
