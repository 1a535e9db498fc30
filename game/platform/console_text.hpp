#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/streams.hpp"

namespace kestrawn::platform {

/// The most UTF-8 bytes that one UTF-16 unit becomes: three for a unit of
/// the Basic Multilingual Plane, and four for a surrogate pair's two.
inline constexpr std::size_t utf8_bytes_per_unit = 3;

/// The most UTF-16 units asked of the console at once: converted, a whole
/// piece always fits the standard-input buffer.
inline constexpr std::size_t console_piece_units = 4096;
static_assert(console_piece_units * utf8_bytes_per_unit <= standard_input_capacity,
              "a whole piece of console text must fit the standard-input buffer");

/// The end-of-input character a console user types (Ctrl+Z).
inline constexpr char16_t console_end_of_input = u'\x1A';

/// Turns the UTF-16 pieces that an interactive console hands over into the
/// UTF-8 bytes the rest of the program reads. A high surrogate at the end of
/// one piece is held back and joined to the first unit of the next.
class console_text_decoder {
public:
    /// How many units the next piece may have so that it, with any held-back
    /// surrogate, converts into `room` bytes.
    [[nodiscard]] std::size_t piece_limit(std::size_t room) const;

    /// Converts one piece as the console returned it into `out`, which has
    /// room for `piece_limit` units. A trailing end-of-input character is
    /// dropped. Returns the bytes written; `std::nullopt` means the piece was
    /// empty once that character was dropped, that is, the end of input.
    /// Zero bytes with a value means everything was held back: read again.
    /// An unpaired surrogate fails with kind invalid data, and nothing of
    /// the piece is kept.
    io_result<std::optional<std::size_t>> decode(std::u16string_view piece, std::span<char> out);

private:
    std::optional<char16_t> held_high_surrogate_;
};

/// The most UTF-16 units handed to the console in one write: old consoles
/// refuse very large writes.
inline constexpr std::size_t console_write_units = 8192;

/// How many of the units of `rest` the next console write takes: at most
/// `most`, and never the high half of a surrogate pair without its low
/// half, so that no write ends in the middle of a character.
[[nodiscard]] std::size_t next_console_write(std::u16string_view rest, std::size_t most = console_write_units);

/// Appends the UTF-16 form of UTF-8 `text` to `out`, for the console. A byte
/// that does not start a well-formed sequence becomes U+FFFD.
void append_utf16(std::string_view text, std::u16string& out);

/// Appends the UTF-8 form of UTF-16 `text` to `out`; an unpaired surrogate
/// becomes U+FFFD. For messages the system hands over in UTF-16.
void append_utf8(std::u16string_view text, std::string& out);

}  // namespace kestrawn::platform
