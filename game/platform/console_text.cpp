/*
 * Converts between the UTF-16 of the Windows console and the UTF-8 the rest of the program uses,
 * without any system call. For input, piece_limit sizes the next piece and decode turns it into
 * bytes, carrying a trailing high surrogate over to the next call as the decoder's only state. For
 * output, append_utf16 makes the units and next_console_write decides where to cut them. A broken
 * surrogate in console input is an error, whereas both append functions put U+FFFD in its place
 * and go on.
 */
#include "platform/console_text.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace kestrawn::platform {

namespace {

constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr char32_t replacement_character = 0xFFFD;

// Writes the UTF-8 form of `code_point` at `out` and returns its length.
std::size_t encode_utf8(char32_t code_point, char* out) {
    const auto put = [&out](std::size_t index, unsigned value) { out[index] = static_cast<char>(value); };
    if (code_point < 0x80) {
        put(0, code_point);
        return 1;
    }
    if (code_point < 0x800) {
        put(0, 0xC0U | (code_point >> 6U));
        put(1, 0x80U | (code_point & 0x3FU));
        return 2;
    }
    if (code_point < 0x10000) {
        put(0, 0xE0U | (code_point >> 12U));
        put(1, 0x80U | ((code_point >> 6U) & 0x3FU));
        put(2, 0x80U | (code_point & 0x3FU));
        return 3;
    }
    put(0, 0xF0U | (code_point >> 18U));
    put(1, 0x80U | ((code_point >> 12U) & 0x3FU));
    put(2, 0x80U | ((code_point >> 6U) & 0x3FU));
    put(3, 0x80U | (code_point & 0x3FU));
    return 4;
}

// Each half carries ten bits of the code point less 0x10000: D83D and DE00 give 0x10000 + 0xF400 +
// 0x200 = 0x1F600. Both halves must have been checked before the call.
constexpr char32_t join_surrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10U) + (low - 0xDC00);
}

io_error unpaired_surrogate() {
    return io_error::custom(
        error_kind::invalid_data,
        "Windows stdin in console mode does not support non-UTF-16 input; encountered unpaired surrogate");
}

}  // namespace

std::size_t console_text_decoder::piece_limit(std::size_t room) const {
    // A held-back surrogate takes one unit of the piece's share, so that the
    // two together never need more than three bytes a unit.
    const std::size_t units = std::min(room / utf8_bytes_per_unit, console_piece_units);
    // 12288 bytes of room give 4096 units, or 4095 while a surrogate is held.
    return held_high_surrogate_ && units > 0 ? units - 1 : units;
}

io_result<std::optional<std::size_t>> console_text_decoder::decode(std::u16string_view piece, std::span<char> out) {
    // Only a final Ctrl+Z is dropped; one earlier in the piece is converted like other text. Text
    // before it is still returned, and the end is reported only by a piece with nothing else in
    // it.
    if (!piece.empty() && piece.back() == console_end_of_input) {
        piece.remove_suffix(1);
    }
    if (piece.empty()) {
        // Input that stops after half a pair fails once: with the half cleared, the next empty
        // piece reports the end.
        if (held_high_surrogate_) {
            held_high_surrogate_.reset();
            return failure{unpaired_surrogate()};
        }
        return std::optional<std::size_t>{};
    }
    // Emptied before the loop, so that a failure below leaves no stale half for the next piece.
    std::optional<char16_t> pending = held_high_surrogate_;
    held_high_surrogate_.reset();
    std::size_t written = 0;
    for (const char16_t unit : piece) {
        char32_t code_point = unit;
        if (pending) {
            if (!is_low_surrogate(unit)) {
                return failure{unpaired_surrogate()};
            }
            code_point = join_surrogates(*pending, unit);
            pending.reset();
        } else if (is_high_surrogate(unit)) {
            pending = unit;
            continue;
        } else if (is_low_surrogate(unit)) {
            return failure{unpaired_surrogate()};
        }
        written += encode_utf8(code_point, out.data() + written);
    }
    held_high_surrogate_ = pending;
    return std::optional<std::size_t>{written};
}

std::size_t next_console_write(std::u16string_view rest, std::size_t most) {
    const std::size_t piece = std::min(rest.size(), most);
    // A piece of one unit is not shortened, since zero units would leave a writing loop without
    // progress.
    if (piece > 1 && piece < rest.size() && is_high_surrogate(rest[piece - 1]) && is_low_surrogate(rest[piece])) {
        return piece - 1;
    }
    return piece;
}

void append_utf16(std::string_view text, std::u16string& out) {
    while (!text.empty()) {
        char32_t code_point = replacement_character;
        std::size_t length = 1;
        // Where decoding fails, one byte is skipped and the next attempt starts at the byte after
        // it.
        if (const auto decoded = decode_first(text)) {
            code_point = decoded->code_point;
            length = decoded->length;
        }
        if (code_point >= 0x10000) {
            const char32_t offset = code_point - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10U)));
            out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FFU)));
        } else {
            out.push_back(static_cast<char16_t>(code_point));
        }
        text.remove_prefix(length);
    }
}

void append_utf8(std::u16string_view text, std::string& out) {
    for (std::size_t index = 0; index < text.size(); ++index) {
        char32_t code_point = text[index];
        if (is_high_surrogate(code_point) && index + 1 < text.size() && is_low_surrogate(text[index + 1])) {
            code_point = join_surrogates(code_point, text[++index]);
        } else if (is_high_surrogate(code_point) || is_low_surrogate(code_point)) {
            code_point = replacement_character;
        }
        char encoded[4];
        out.append(encoded, encode_utf8(code_point, encoded));
    }
}

}  // namespace kestrawn::platform
