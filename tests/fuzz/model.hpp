#pragma once

// Small reference models the fuzz targets hold the program's code to. They
// are written from the definitions, not from the program's code: UTF-8 from
// Unicode's table of well-formed byte sequences (Table 3-7), white space from
// the White_Space property list, guesses from their grammar.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrawn::fuzz {

/// Stops the run with a message: libFuzzer reports it as a crash and keeps
/// the input that caused it.
[[noreturn]] inline void mismatch(const char* what) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
}

inline void expect(bool holds, const char* what) {
    if (!holds) {
        mismatch(what);
    }
}

struct sequence_row {
    std::size_t length;
    std::array<unsigned char, 4> low;
    std::array<unsigned char, 4> high;
};

// Unicode 15, Table 3-7: every well-formed UTF-8 byte sequence, as ranges
// for each of its bytes.
inline constexpr std::array<sequence_row, 9> well_formed{{
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
}};

struct model_char {
    char32_t code_point;
    std::size_t offset;
    std::size_t length;
};

/// The characters of `bytes`, or nothing if it is not well-formed UTF-8.
inline std::optional<std::vector<model_char>> decode_all(std::string_view bytes) {
    std::vector<model_char> chars;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const sequence_row* match = nullptr;
        for (const auto& row : well_formed) {
            if (bytes.size() - at < row.length) {
                continue;
            }
            bool fits = true;
            for (std::size_t i = 0; i < row.length; ++i) {
                const auto byte = static_cast<unsigned char>(bytes[at + i]);
                fits = fits && byte >= row.low[i] && byte <= row.high[i];
            }
            if (fits) {
                match = &row;
                break;
            }
        }
        if (match == nullptr) {
            return std::nullopt;
        }
        // The value: the lead byte's payload bits, then six bits a byte.
        const auto lead = static_cast<unsigned char>(bytes[at]);
        char32_t value = match->length == 1   ? lead
                         : match->length == 2 ? lead & 0x1FU
                         : match->length == 3 ? lead & 0x0FU
                                              : lead & 0x07U;
        for (std::size_t i = 1; i < match->length; ++i) {
            value = value * 64 + (static_cast<unsigned char>(bytes[at + i]) & 0x3FU);
        }
        chars.push_back({value, at, match->length});
        at += match->length;
    }
    return chars;
}

/// UTF-8 of one scalar value, by the table of bit distributions (Table 3-6).
inline std::string encode(char32_t value) {
    std::string out;
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
    return out;
}

// PropList.txt, White_Space.
inline constexpr std::array<char32_t, 25> white_space{
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

inline bool is_white_space(char32_t c) {
    for (const char32_t space : white_space) {
        if (c == space) {
            return true;
        }
    }
    return false;
}

/// The trimmed part of a well-formed line.
inline std::string_view trim(std::string_view line) {
    const auto chars = decode_all(line);
    if (!chars) {
        mismatch("trim model given ill-formed text");
    }
    std::size_t first = 0;
    std::size_t last = chars->size();
    while (first < last && is_white_space((*chars)[first].code_point)) {
        ++first;
    }
    while (last > first && is_white_space((*chars)[last - 1].code_point)) {
        --last;
    }
    if (first == last) {
        return {};
    }
    const std::size_t begin = (*chars)[first].offset;
    const std::size_t end = (*chars)[last - 1].offset + (*chars)[last - 1].length;
    return line.substr(begin, end - begin);
}

/// An optional "+", then one or more ASCII digits, worth at most 2^32 - 1.
inline std::optional<std::uint32_t> parse(std::string_view text) {
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFULL) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

/// Chunk sizes from a seed, so that one input byte picks how the stream is
/// cut into reads.
class chunk_sizes {
public:
    explicit chunk_sizes(std::uint8_t seed) : state_(seed * 2654435761U + 1) {}
    std::size_t next() {
        state_ = state_ * 1103515245U + 12345U;
        return 1 + (state_ >> 16U) % 23;
    }

private:
    std::uint32_t state_;
};

}  // namespace kestrawn::fuzz
