#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace kestrawn {

namespace {

constexpr unsigned char byte_at(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

constexpr bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

// The length of the well-formed sequence that starts at `bytes[0]`, or 0 if
// none does. The ranges for the second byte are the ones that rule out
// overlong forms, surrogates and values past U+10FFFF.
std::size_t sequence_length(std::string_view bytes) {
    const unsigned char lead = byte_at(bytes, 0);
    if (lead < 0x80) {
        return 1;
    }
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            second_low = 0xA0;
        } else if (lead == 0xED) {
            second_high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            second_low = 0x90;
        } else if (lead == 0xF4) {
            second_high = 0x8F;
        }
    } else {
        return 0;
    }
    if (bytes.size() < length || !is_continuation(byte_at(bytes, 1), second_low, second_high)) {
        return 0;
    }
    for (std::size_t index = 2; index < length; ++index) {
        if (!is_continuation(byte_at(bytes, index))) {
            return 0;
        }
    }
    return length;
}

char32_t code_point_of(std::string_view sequence) {
    const unsigned char lead = byte_at(sequence, 0);
    if (sequence.size() == 1) {
        return lead;
    }
    char32_t value = lead & (0x7FU >> sequence.size());
    for (std::size_t index = 1; index < sequence.size(); ++index) {
        value = (value << 6U) | (byte_at(sequence, index) & 0x3FU);
    }
    return value;
}

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t index = 0;
    while (index < bytes.size()) {
        // Most input is ASCII: step over it sixteen bytes at a time.
        if (bytes.size() - index >= 16) {
            std::uint64_t first = 0;
            std::uint64_t second = 0;
            std::memcpy(&first, bytes.data() + index, sizeof first);
            std::memcpy(&second, bytes.data() + index + sizeof first, sizeof second);
            if (((first | second) & high_bits) == 0) {
                index += 16;
                continue;
            }
        }
        const std::size_t length = sequence_length(bytes.substr(index));
        if (length == 0) {
            return false;
        }
        index += length;
    }
    return true;
}

std::optional<decoded_char> decode_first(std::string_view bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    const std::size_t length = sequence_length(bytes);
    if (length == 0) {
        return std::nullopt;
    }
    return decoded_char{code_point_of(bytes.substr(0, length)), length};
}

std::optional<decoded_char> decode_last(std::string_view bytes) {
    // A character is at most four bytes: find where the last one starts by
    // stepping back over continuation bytes.
    for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
        const std::string_view tail = bytes.substr(bytes.size() - length);
        if (!is_continuation(byte_at(tail, 0))) {
            if (sequence_length(tail) != length) {
                return std::nullopt;
            }
            return decoded_char{code_point_of(tail), length};
        }
    }
    return std::nullopt;
}

}  // namespace kestrawn
