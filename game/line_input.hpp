#pragma once

// Standard input, line by line: the shared buffer that it is read through,
// and the memory each line grows in. The counterpart of line_output.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/streams.hpp"

namespace kestrawn {

/// Where an input line gets the memory it moves to and grows in, once it
/// outgrows its own bytes: the C library's malloc, realloc and free, unless
/// a test puts a memory that runs out in their place.
struct line_memory {
    void* (*allocate)(std::size_t size);
    void* (*resize)(void* block, std::size_t size);
    void (*release)(void* block);
};

/// The C library's heap.
extern const line_memory system_line_memory;

/// One line of input as read, line feed included when there was one. It
/// grows to whatever length the line has. A typical guess fits in the line
/// itself, so a turn allocates nothing; a longer line moves to the heap, and
/// large lines grow there in place (realloc) rather than by allocate-and-copy,
/// so that a line of hundreds of megabytes needs little more memory than itself.
class input_line {  // NOLINT(cppcoreguidelines-pro-type-member-init): see inline_bytes_
public:
    input_line() = default;                         // NOLINT(cppcoreguidelines-pro-type-member-init)
    explicit input_line(const line_memory& memory)  // NOLINT(cppcoreguidelines-pro-type-member-init)
        : memory_(&memory) {}
    input_line(const input_line&) = delete;
    input_line& operator=(const input_line&) = delete;
    ~input_line();

    [[nodiscard]] std::string_view text() const { return {data_, size_}; }
    [[nodiscard]] std::size_t size() const { return size_; }

    /// Adds `bytes` at the end; false if there was no memory for them.
    [[nodiscard]] bool append(std::string_view bytes) {
        if (bytes.size() > capacity_ - size_ && !grow(bytes.size())) {
            return false;
        }
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
        return true;
    }
    /// Cuts the line back to its first `size` bytes.
    void truncate(std::size_t size) { size_ = std::min(size, size_); }

private:
    static constexpr std::size_t inline_capacity = 64;

    [[nodiscard]] bool on_heap() const { return data_ != inline_bytes_.data(); }
    [[nodiscard]] bool grow(std::size_t more);

    // Left uninitialised: only the first size_ bytes are ever read, and a
    // turn should not pay for clearing the rest.
    std::array<char, inline_capacity> inline_bytes_;
    const line_memory* memory_ = &system_line_memory;
    char* data_ = inline_bytes_.data();
    std::size_t size_ = 0;
    std::size_t capacity_ = inline_capacity;
};

/// Reads standard input line by line through one buffer that lives as long
/// as the reader, so bytes past a line's end (type-ahead, further piped
/// lines) wait there for the next read.
class line_reader {
public:
    explicit line_reader(platform::byte_source& source, std::size_t capacity = platform::standard_input_capacity)
        : source_(source), capacity_(capacity) {}

    /// Appends the next line to `line`: the bytes up to and including the
    /// first line feed, or up to the end of input. Returns how many bytes it
    /// added, 0 only at the end of input. Bytes that are not valid UTF-8
    /// fail the read with kind invalid data; on any failure `line` is left
    /// as it was. Once the end of input has been found, every later read
    /// finds it again without asking the source: a terminal ends its input
    /// only for the one read that meets Ctrl+D, and the last line typed
    /// without Enter would otherwise leave the game waiting for another.
    platform::io_result<std::size_t> read_line(input_line& line);

private:
    platform::io_result<std::size_t> refill();

    platform::byte_source& source_;
    std::size_t capacity_;
    // Created by the first read, so that a run that never reads never has one.
    std::unique_ptr<char[]> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace kestrawn
