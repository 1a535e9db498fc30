#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/streams.hpp"

namespace kestrawn {

/// Standard output as the story needs it: line-buffered, so that everything
/// up to the last line feed written goes to the system at once, in one write.
/// Since every script entry ends with a line feed, each entry is one write
/// and is on screen before the program waits for input.
class line_output {
public:
    explicit line_output(platform::byte_sink& sink) : sink_(sink) {}

    /// Adds `text`; if the buffered text now holds a line feed, writes it out
    /// up to and including the last one. After a failed write the unwritten
    /// text is dropped: nothing more of it may reach the output.
    platform::io_result<void> write(std::string_view text) {
        if (pending_.empty() && text.ends_with('\n')) {
            // The usual case, a whole entry at once: no copy needed.
            return sink_.write(text);
        }
        return write_buffered(text);
    }

    /// Adds the parts of one entry together, so that an entry assembled from
    /// fixed texts and a value is still one write, even when a part before
    /// the value holds a line feed of its own.
    platform::io_result<void> write(std::initializer_list<std::string_view> parts);

    /// Writes whatever is left, line feed or not.
    platform::io_result<void> flush();

private:
    platform::io_result<void> write_buffered(std::string_view text);
    platform::io_result<void> write_complete_lines();

    platform::byte_sink& sink_;
    std::string pending_;
};

}  // namespace kestrawn
