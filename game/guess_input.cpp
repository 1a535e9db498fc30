/*
 * Turns a line of input into a number in two steps: trim narrows a view from both ends, and
 * parse_guess reads the digits that remain. Neither copies the text, so the trimmed view is valid
 * only as long as the caller's bytes. Refusals come back as a not_a_number value.
 */
#include "guess_input.hpp"

#include <limits>

#include "base/utf8.hpp"

namespace kestrawn {

namespace {

// The 25 characters with Unicode's White_Space property.
constexpr bool is_white_space(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

std::string_view trim(std::string_view text) {
    for (;;) {
        // The cast matters where char is signed: a byte such as 0xE3 would be negative there and
        // pass as ASCII.
        if (!text.empty() && static_cast<unsigned char>(text.front()) < 0x80) {
            // ASCII needs no decoding, and a guess is all ASCII.
            if (!is_white_space(static_cast<unsigned char>(text.front()))) {
                break;
            }
            text.remove_prefix(1);
            continue;
        }
        // Empty text also comes here; decode_first gives nothing for it, which ends the loop.
        const auto first = decode_first(text);
        if (!first || !is_white_space(first->code_point)) {
            break;
        }
        text.remove_prefix(first->length);
    }
    for (;;) {
        if (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80) {
            if (!is_white_space(static_cast<unsigned char>(text.back()))) {
                break;
            }
            text.remove_suffix(1);
            continue;
        }
        const auto last = decode_last(text);
        if (!last || !is_white_space(last->code_point)) {
            break;
        }
        text.remove_suffix(last->length);
    }
    return text;
}

result<std::uint32_t, not_a_number> parse_guess(std::string_view trimmed) {
    if (trimmed.empty()) {
        return failure{not_a_number::empty};
    }
    if (trimmed.front() == '+') {
        trimmed.remove_prefix(1);
        if (trimmed.empty()) {
            return failure{not_a_number::not_a_digit};
        }
    }
    constexpr std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t value = 0;
    for (const char c : trimmed) {
        if (c < '0' || c > '9') {
            return failure{not_a_number::not_a_digit};
        }
        const auto digit = static_cast<std::uint32_t>(c - '0');
        // Checked before multiplying, so that value never wraps. With value at 429496729, a digit
        // 5 gives the limit 429496729 and passes, while a 6 gives 429496728 and is refused.
        if (value > (largest - digit) / 10) {
            return failure{not_a_number::too_large};
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace kestrawn
