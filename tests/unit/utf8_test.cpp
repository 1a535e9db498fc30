/*
 * Tests UTF-8 validation at the edges of the well-formed ranges, and the decoding of the character
 * at either end of a text. Validation cases run through one parameterized test, alone and behind
 * ASCII prefixes. Decoding is checked for code point and byte length, and for giving no result
 * when there is no whole character.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrawn {
namespace {

struct utf8_case {
    // A std::string rather than a C string, so that a case can hold a zero byte.
    std::string bytes;
    bool valid;
    friend void PrintTo(const utf8_case& c, std::ostream* out) { *out << ::testing::PrintToString(c.bytes); }
};

class utf8_validation : public ::testing::TestWithParam<utf8_case> {};

TEST_P(utf8_validation, follows_the_table_of_well_formed_sequences) {
    EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
    // The same bytes after a run of ASCII, so that the fast path over ASCII
    // has to hand over to the sequence check at every offset.
    for (std::size_t prefix = 1; prefix <= 33; ++prefix) {
        // Lengths 1 to 33 start the sequence at every offset within a block of 8, 16 or 32 bytes.
        // ASCII in front can neither complete nor break a sequence, so the verdict must not
        // change.
        EXPECT_EQ(is_valid_utf8(std::string(prefix, 'a') + GetParam().bytes), GetParam().valid) << prefix;
    }
}

// Mostly the first and last sequences of each lead-byte range: ED 9F BF is U+D7FF, just below the
// surrogates, and F4 8F BF BF is U+10FFFF, the highest code point.
INSTANTIATE_TEST_SUITE_P(well_formed, utf8_validation,
                         ::testing::Values(utf8_case{"", true}, utf8_case{"417\r\n", true},
                                           utf8_case{std::string(1, '\0'), true}, utf8_case{"\x7F", true},
                                           utf8_case{"\xC2\x80", true}, utf8_case{"\xDF\xBF", true},
                                           utf8_case{"\xE0\xA0\x80", true}, utf8_case{"\xE0\xBF\xBF", true},
                                           utf8_case{"\xE1\x80\x80", true}, utf8_case{"\xEC\xBF\xBF", true},
                                           utf8_case{"\xED\x80\x80", true}, utf8_case{"\xED\x9F\xBF", true},
                                           utf8_case{"\xEE\x80\x80", true}, utf8_case{"\xEF\xBF\xBF", true},
                                           utf8_case{"\xF0\x90\x80\x80", true}, utf8_case{"\xF0\xBF\xBF\xBF", true},
                                           utf8_case{"\xF1\x80\x80\x80", true}, utf8_case{"\xF3\xBF\xBF\xBF", true},
                                           utf8_case{"\xF4\x80\x80\x80", true}, utf8_case{"\xF4\x8F\xBF\xBF", true},
                                           utf8_case{"thanks for playing~\xE2\x99\xA5\n", true}));

// Many lie one step outside those ranges: E0 9F BF is an overlong U+07FF, ED A0 80 a surrogate, F4
// 90 80 80 would be U+110000. Others are cut short or have a stray continuation byte.
INSTANTIATE_TEST_SUITE_P(
    ill_formed, utf8_validation,
    ::testing::Values(utf8_case{"\x80", false}, utf8_case{"\xBF", false}, utf8_case{"\xC0\x80", false},
                      utf8_case{"\xC1\xBF", false}, utf8_case{"\xC2", false}, utf8_case{"\xC2\x7F", false},
                      utf8_case{"\xC2\xC0", false}, utf8_case{"\xE0\x9F\xBF", false}, utf8_case{"\xE0\xA0", false},
                      utf8_case{"\xED\xA0\x80", false}, utf8_case{"\xED\xBF\xBF", false}, utf8_case{"\xEF\xBF", false},
                      utf8_case{"\xF0\x8F\xBF\xBF", false}, utf8_case{"\xF0\x90\x80", false},
                      utf8_case{"\xF4\x90\x80\x80", false}, utf8_case{"\xF5\x80\x80\x80", false},
                      utf8_case{"\xF8\x88\x80\x80\x80", false}, utf8_case{"\xFE", false}, utf8_case{"\xFF", false},
                      utf8_case{"\xE2\x99\xA5\xA5", false}, utf8_case{"ok\xE2\x99", false}));

TEST(utf8_decoding, finds_the_first_and_last_characters) {
    const std::string text = "\xE3\x80\x80x\xF0\x9F\x98\x80";
    const auto first = decode_first(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code_point, U'\u3000');
    EXPECT_EQ(first->length, 3U);
    const auto last = decode_last(text);
    ASSERT_TRUE(last);
    // F0 9F 98 80 gives 0x1F000 + 0x600 + 0 = 0x1F600.
    EXPECT_EQ(last->code_point, U'\U0001F600');
    EXPECT_EQ(last->length, 4U);
    EXPECT_FALSE(decode_first(""));
    EXPECT_FALSE(decode_last(""));
    // Two continuation bytes follow a letter, which cannot lead them.
    EXPECT_FALSE(decode_last("a\x99\xA5"));
    // A sequence has at most four bytes, so no lead byte is within reach of the end.
    EXPECT_FALSE(decode_last("\x80\x80\x80\x80\x80"));
}

}  // namespace
}  // namespace kestrawn
