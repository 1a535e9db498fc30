/*
 * Checks the conversions between the console's UTF-16 and the program's UTF-8 in both directions,
 * without a console. Input tests pass pieces through one decoder per test, because a surrogate
 * pair may be split between two pieces and the first half has to be remembered. Output tests cover
 * the conversion to UTF-16 and the choice of how many units to write at once. Malformed input is
 * an error when read, but becomes replacement characters when written or when a system message is
 * converted.
 */
#include "platform/console_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kestrawn::platform {
namespace {

// Feeds pieces, as the console would hand them over, through one decoder.
class console_input : public ::testing::Test {
protected:
    // The UTF-8 text of one piece; "<end>" for the end of input.
    std::string decode(std::u16string_view piece) {
        // Sized for the worst case, a full piece in which every unit needs the most UTF-8 bytes.
        std::array<char, utf8_bytes_per_unit * console_piece_units> out{};
        auto decoded = decoder_.decode(piece, out);
        EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error().describe());
        if (!decoded) {
            return "<error>";
        }
        // No count at all means the end of input, while a count of zero means that the piece gave
        // no bytes yet. The two must stay distinct, or a lone high surrogate would look like the
        // end.
        if (!decoded.value()) {
            return "<end>";
        }
        return {out.data(), *decoded.value()};
    }

    std::string error_of(std::u16string_view piece) {
        std::array<char, utf8_bytes_per_unit * console_piece_units> out{};
        auto decoded = decoder_.decode(piece, out);
        EXPECT_FALSE(decoded.has_value());
        if (decoded) {
            return "<no error>";
        }
        EXPECT_EQ(decoded.error().kind, error_kind::invalid_data);
        return decoded.error().describe();
    }

    // Carries a held high surrogate from one call to the next, so the order of calls within a test
    // matters. Each test gets a new fixture and starts with nothing held.
    console_text_decoder decoder_;
};

constexpr std::string_view unpaired =
    "Windows stdin in console mode does not support non-UTF-16 input; encountered unpaired surrogate";

TEST_F(console_input, converts_text_to_utf8) {
    EXPECT_EQ(decode(u"417\r\n"), "417\r\n");
    EXPECT_EQ(decode(u"caf\u00E9 \u2665 \U0001F600\r\n"), "caf\xC3\xA9 \xE2\x99\xA5 \xF0\x9F\x98\x80\r\n");
}

TEST_F(console_input, holds_back_a_high_surrogate_at_the_end_of_a_piece) {
    EXPECT_EQ(decode(u"a\xD83D"), "a");
    // D83D, held from the piece before, and DE00 together make U+1F600, four bytes in UTF-8.
    EXPECT_EQ(decode(u"\xDE00!"), "\xF0\x9F\x98\x80!");
    // a piece that is nothing but the high surrogate yields no bytes, not the end
    EXPECT_EQ(decode(u"\xD83D"), "");
    EXPECT_EQ(decode(u"\xDE00"), "\xF0\x9F\x98\x80");
}

TEST_F(console_input, the_end_of_input_character_at_the_end_of_a_piece_is_dropped) {
    EXPECT_EQ(decode(u"417\x1A"), "417");
    // Only a final 1A is dropped; one inside the piece stays as text. The literal is split because
    // the 7 would otherwise be read as part of the hex escape.
    EXPECT_EQ(decode(u"4\x1A"
                     u"7\r\n"),
              "4\x1A"
              "7\r\n");
}

TEST_F(console_input, an_empty_piece_is_the_end_of_input) {
    // Once its 1A is dropped, this piece is empty too, so it ends the input like the one below.
    EXPECT_EQ(decode(u"\x1A"), "<end>");
    EXPECT_EQ(decode(u""), "<end>");
}

TEST_F(console_input, unpaired_surrogates_fail_and_keep_nothing_of_the_piece) {
    EXPECT_EQ(error_of(u"ab\xDE00"
                       u"cd"),
              unpaired);
    EXPECT_EQ(error_of(u"ab\xD83D"
                       u"cd"),
              unpaired);
    EXPECT_EQ(error_of(u"\xD83D\xD83D"
                       u"x"),
              unpaired);
}

TEST_F(console_input, a_held_surrogate_must_be_followed_by_a_low_one) {
    EXPECT_EQ(decode(u"\xD83D"), "");
    EXPECT_EQ(error_of(u"x"), unpaired);
}

TEST_F(console_input, a_held_surrogate_before_the_end_of_input_is_unpaired) {
    EXPECT_EQ(decode(u"\xD83D"), "");
    EXPECT_EQ(error_of(u"\x1A"), unpaired);
}

// A heart is one unit and three bytes, the most that a unit can need on its own; a surrogate pair
// needs four bytes for two units.
TEST_F(console_input, a_full_piece_of_the_widest_units_fits_the_input_buffer) {
    const std::size_t limit = decoder_.piece_limit(standard_input_capacity);
    EXPECT_EQ(limit, console_piece_units);
    const std::size_t decoded = decode(std::u16string(limit, u'\u2665')).size();
    EXPECT_EQ(decoded, limit * utf8_bytes_per_unit);
    EXPECT_LE(decoded, standard_input_capacity);
}

// The low half that completes a held pair yields four bytes from one unit. With n units in a full
// piece, that makes 4 + 3(n - 1) = 3n + 1 bytes, one too many; with one unit fewer it is 3n - 2.
TEST_F(console_input, a_held_surrogate_shrinks_the_next_piece_so_it_still_fits) {
    EXPECT_EQ(decode(u"\xD83D"), "");
    const std::size_t limit = decoder_.piece_limit(standard_input_capacity);
    EXPECT_EQ(limit, console_piece_units - 1);
    std::u16string piece(limit, u'\u2665');
    piece.front() = u'\xDE00';
    EXPECT_LE(decode(piece).size(), standard_input_capacity);
}

TEST(console_output, utf8_becomes_utf16) {
    std::u16string out;
    append_utf16("thanks for playing~\xE2\x99\xA5\n \xF0\x9F\x98\x80", out);
    EXPECT_EQ(out, u"thanks for playing~\u2665\n \U0001F600");
}

struct console_write_case {
    const char* name;
    std::u16string rest;
    std::size_t most;
    std::size_t taken;
    friend void PrintTo(const console_write_case& c, std::ostream* out) { *out << c.name; }
};

class console_writes : public ::testing::TestWithParam<console_write_case> {};

TEST_P(console_writes, take_at_most_their_share_and_never_half_a_character) {
    EXPECT_EQ(next_console_write(GetParam().rest, GetParam().most), GetParam().taken);
}

// The high half is unit 8191 counted from zero and the low half 8192, so a cut after 8192 units
// would split the pair and the write stops at 8191. In the second text the pair ends exactly at
// the cut and is taken whole.
const std::u16string pair_at_the_cut = std::u16string(8191, u'a') + u"😀b";
const std::u16string pair_before_the_cut = std::u16string(8190, u'a') + u"😀b";

// In the last case the share is too small for the pair, yet one unit is expected: a count of 0
// would leave a writing loop stuck.
INSTANTIATE_TEST_SUITE_P(
    pieces, console_writes,
    ::testing::Values(console_write_case{"short_text", u"abc", 8192, 3},
                      console_write_case{"text_of_exactly_one_piece", std::u16string(8192, u'a'), 8192, 8192},
                      console_write_case{"longer_text", std::u16string(8193, u'a'), 8192, 8192},
                      console_write_case{"pair_across_the_cut", pair_at_the_cut, console_write_units, 8191},
                      console_write_case{"pair_just_before_the_cut", pair_before_the_cut, console_write_units, 8192},
                      console_write_case{"pair_at_the_end_of_the_text", u"ab😀", 4, 4},
                      console_write_case{"lone_high_surrogate_at_the_cut", u"abØ3Dc", 3, 3},
                      console_write_case{"pair_wider_than_the_share", u"😀", 1, 1}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(console_output, bytes_that_are_not_utf8_become_replacement_characters) {
    std::u16string out;
    append_utf16(
        "a\xFF"
        "b\xE2\x99",
        out);
    // Each bad byte is replaced by itself, so the unfinished E2 99 at the end gives two
    // replacement characters, not one.
    EXPECT_EQ(out, u"a\uFFFDb\uFFFD\uFFFD");
}

TEST(system_messages, utf16_becomes_utf8) {
    std::string out;
    // The lone D800 becomes U+FFFD, the bytes EF BF BD, instead of failing the conversion.
    append_utf8(u"Acc\u00E8s refus\u00E9 \U0001F600 \xD800.", out);
    EXPECT_EQ(out, "Acc\xC3\xA8s refus\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD.");
}

}  // namespace
}  // namespace kestrawn::platform
