#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrawn {

/// Whether `bytes` is well-formed UTF-8 in the strict sense of Unicode's
/// table of well-formed byte sequences: no overlong forms, no surrogate code
/// points, nothing above U+10FFFF, and no sequence cut off at the end.
bool is_valid_utf8(std::string_view bytes);

/// One character decoded from UTF-8, and how many bytes it took.
struct decoded_char {
    char32_t code_point;
    std::size_t length;
};

/// The first character of `bytes`, if it starts with a well-formed one.
std::optional<decoded_char> decode_first(std::string_view bytes);

/// The last character of `bytes`, if it ends with a well-formed one.
std::optional<decoded_char> decode_last(std::string_view bytes);

}  // namespace kestrawn
