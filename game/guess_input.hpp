#pragma once

// What a line of input means to the story: trimmed of white space, a guess
// or not a number.

#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace kestrawn {

/// `text` without the Unicode White_Space characters at either end.
std::string_view trim(std::string_view text);

/// Why a trimmed line is not a guess. The story treats all alike.
enum class not_a_number {
    empty,
    not_a_digit,
    too_large,
};

/// A guess written in decimal ASCII digits, with at most one leading "+" and
/// any number of leading zeros, whose value fits in 32 unsigned bits.
result<std::uint32_t, not_a_number> parse_guess(std::string_view trimmed);

}  // namespace kestrawn
