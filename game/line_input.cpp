/*
 * Gathers input from a byte source one line at a time. read_line takes bytes from the shared
 * buffer, calls refill when start_ meets end_, and appends them to an input_line, which moves from
 * its inline bytes to the heap when they run out. Failures, memory shortage included, come back as
 * io_error values.
 */
#include "line_input.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "base/utf8.hpp"

namespace kestrawn {

namespace {

platform::io_error out_of_memory() {
    return platform::io_error::custom(platform::error_kind::out_of_memory, "not enough memory for the input line");
}

}  // namespace

const line_memory system_line_memory{
    [](std::size_t size) { return std::malloc(size); },                       // NOLINT(cppcoreguidelines-no-malloc)
    [](void* block, std::size_t size) { return std::realloc(block, size); },  // NOLINT(cppcoreguidelines-no-malloc)
    [](void* block) { std::free(block); },                                    // NOLINT(cppcoreguidelines-no-malloc)
};

input_line::~input_line() {
    if (on_heap()) {
        memory_->release(data_);
    }
}

bool input_line::grow(std::size_t more) {
    // Keeps size_ + more from wrapping. append calls this only when that sum exceeds capacity_, so
    // capacity_ * 2 cannot wrap either.
    if (more > std::numeric_limits<std::size_t>::max() / 2 - size_) {
        return false;
    }
    const std::size_t wanted = std::max(size_ + more, capacity_ * 2);
    // The inline bytes never came from memory_, so the first move needs a fresh block and a copy,
    // not a resize.
    if (!on_heap()) {
        void* moved = memory_->allocate(wanted);
        if (moved == nullptr) {
            return false;
        }
        std::memcpy(moved, data_, size_);
        data_ = static_cast<char*>(moved);
    } else {
        // glibc grows a large block by remapping its pages: the old and the
        // new copy never exist side by side.
        void* grown = memory_->resize(data_, wanted);
        // data_ still points to the old block here, so after a failed realloc the line keeps its
        // text and the destructor still has the block to release.
        if (grown == nullptr) {
            return false;
        }
        data_ = static_cast<char*>(grown);
    }
    capacity_ = wanted;
    return true;
}

platform::io_result<std::size_t> line_reader::refill() {
    if (ended_) {
        return std::size_t{0};
    }
    if (!buffer_) {
        buffer_.reset(new (std::nothrow) char[capacity_]);
        if (!buffer_) {
            return failure{out_of_memory()};
        }
    }
    for (;;) {
        auto count = source_.read({buffer_.get(), capacity_});
        if (!count && count.error().kind == platform::error_kind::interrupted) {
            continue;
        }
        if (count) {
            start_ = 0;
            end_ = count.value();
            ended_ = end_ == 0;
        }
        return count;
    }
}

platform::io_result<std::size_t> line_reader::read_line(input_line& line) {
    const std::size_t line_start = line.size();
    for (;;) {
        if (start_ == end_) {
            auto count = refill();
            if (!count) {
                line.truncate(line_start);
                return failure{count.error()};
            }
            // Breaks rather than returns, so that a last line without a line feed is still checked
            // and counted.
            if (count.value() == 0) {
                break;
            }
        }
        const char* available = buffer_.get() + start_;
        const std::size_t length = end_ - start_;
        const void* line_feed = std::memchr(available, '\n', length);
        // With "42\n7\n" in the buffer, taken is 3 and "7\n" waits for the next call.
        const std::size_t taken = line_feed == nullptr
                                      ? length
                                      : static_cast<std::size_t>(static_cast<const char*>(line_feed) - available) + 1;
        if (!line.append({available, taken})) {
            line.truncate(line_start);
            return failure{out_of_memory()};
        }
        start_ += taken;
        if (line_feed != nullptr) {
            break;
        }
    }
    // Checked on the whole line, because one character's bytes can be split between two refills.
    if (!is_valid_utf8(line.text().substr(line_start))) {
        line.truncate(line_start);
        return failure{
            platform::io_error::custom(platform::error_kind::invalid_data, "stream did not contain valid UTF-8")};
    }
    return line.size() - line_start;
}

}  // namespace kestrawn
