/*
 * Checks how typed text becomes a guess, in two separate parts. Parsing either yields an unsigned
 * 32-bit number or refuses the text with a cause, and runs from tables of text and expected
 * result. Trimming strips white space from both ends, and runs over two lists of UTF-8 characters,
 * one that must go and one that must stay. The parsing tests hand their text over untrimmed, so a
 * carriage return left at the end makes it no number.
 */
#include "guess_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrawn {
namespace {

// ---- parsing ---------------------------------------------------------------

struct parse_case {
    const char* text;
    // Empty when the text must be refused. The cause is not compared in these cases, only in
    // tells_the_three_causes_apart.
    std::optional<std::uint32_t> guess;
    // Printed quoted and escaped, so that an empty text or a trailing carriage return can be seen
    // in a failure message.
    friend void PrintTo(const parse_case& c, std::ostream* out) { *out << ::testing::PrintToString(c.text); }
};

class parse_guess_test : public ::testing::TestWithParam<parse_case> {};

TEST_P(parse_guess_test, decides_between_guess_and_not_a_number) {
    const auto& param = GetParam();
    const auto parsed = parse_guess(param.text);
    if (param.guess) {
        // Must stop the test here, since the next check reads a value that a refused text does not
        // have.
        ASSERT_TRUE(parsed.has_value()) << param.text;
        EXPECT_EQ(parsed.value(), *param.guess);
    } else {
        // The message is built only when the check fails, so the value is read only when there is
        // one.
        EXPECT_FALSE(parsed.has_value()) << param.text << " parsed as " << parsed.value();
    }
}

// Leading zeros may exceed ten digits without counting as overflow. 4294967295 is the largest
// value that fits: 429496729 times ten gives 4294967290, which leaves room for a last digit of 5
// at most.
INSTANTIATE_TEST_SUITE_P(numbers, parse_guess_test,
                         ::testing::Values(parse_case{"0", 0}, parse_case{"417", 417}, parse_case{"000417", 417},
                                           parse_case{"+417", 417}, parse_case{"+0", 0},
                                           parse_case{"00000000000000000000000000001", 1},
                                           parse_case{"4294967295", 4294967295U},
                                           parse_case{"004294967295", 4294967295U},
                                           parse_case{"+4294967295", 4294967295U}, parse_case{"429496729", 429496729U},
                                           parse_case{"4294967290", 4294967290U}));

// The numbers past the limit would look like guesses if the arithmetic wrapped: 4294967296 would
// become 0 and 4294967300 would become 4. A minus sign is refused even before zero.
INSTANTIATE_TEST_SUITE_P(not_numbers, parse_guess_test,
                         ::testing::Values(parse_case{"", {}}, parse_case{"+", {}}, parse_case{"++417", {}},
                                           parse_case{"+-417", {}}, parse_case{"-5", {}}, parse_case{"-0", {}},
                                           parse_case{"41 7", {}}, parse_case{"4 2 0", {}}, parse_case{"417.0", {}},
                                           parse_case{"420.0", {}}, parse_case{"1_000", {}}, parse_case{"417+", {}},
                                           parse_case{"0x1A", {}}, parse_case{"4294967296", {}},
                                           parse_case{"4294967300", {}}, parse_case{"42949672950", {}},
                                           parse_case{"99999999999", {}},
                                           // fullwidth, Arabic-Indic and superscript digits are not ASCII digits
                                           parse_case{"\xEF\xBC\x94\xEF\xBC\x91\xEF\xBC\x97", {}},
                                           parse_case{"\xD9\xA4", {}}, parse_case{"\xC2\xB2", {}},
                                           // a byte order mark in front is not trimmed, so it is no number
                                           parse_case{"\xEF\xBB\xBF"
                                                      "417",
                                                      {}},
                                           parse_case{"417\r", {}}, parse_case{"four", {}}));

TEST(parse_guess, tells_the_three_causes_apart) {
    EXPECT_EQ(parse_guess("").error(), not_a_number::empty);
    EXPECT_EQ(parse_guess("4x").error(), not_a_number::not_a_digit);
    EXPECT_EQ(parse_guess("4294967296").error(), not_a_number::too_large);
}

// ---- trimming --------------------------------------------------------------

// Every character with Unicode's White_Space property, in UTF-8.
const std::vector<std::string> white_space{
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

// Characters that look like spacing or separators but are not White_Space.
const std::vector<std::string> not_white_space{"\x1C",         "\x1D",         "\x1E",         "\x1F",
                                               "\xE1\xA0\x8E", "\xE2\x80\x8B", "\xEF\xBB\xBF", std::string{"\0", 1}};

TEST(trim, removes_every_white_space_character_from_both_ends) {
    // Guards the list itself: a character dropped from it would otherwise go untested without
    // notice.
    ASSERT_EQ(white_space.size(), 25U);
    for (const auto& space : white_space) {
        // The same character also stands inside the text, where it must survive. With a plain
        // space, "  4 1 7  " must become "4 1 7".
        const std::string inner = std::string{"4 1"}.append(space).append("7");
        const std::string text = std::string{space}.append(space).append(inner).append(space).append(space);
        EXPECT_EQ(trim(text), inner) << "U+" << std::hex << static_cast<int>(space[0]);
    }
}

TEST(trim, keeps_characters_that_are_not_white_space) {
    for (const auto& other : not_white_space) {
        const std::string kept = std::string{other}.append("417").append(other);
        // The outer spaces must go while the character next to them stops the trimming on each
        // side.
        EXPECT_EQ(trim(" " + kept + " "), kept);
    }
}

TEST(trim, mixed_runs_and_all_white_space_lines) {
    std::string all;
    for (const auto& space : white_space) {
        all += space;
    }
    EXPECT_EQ(trim(all), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("  417\r\n"), "417");
    // One-byte and multi-byte characters mix at both ends, and the plus sign stays for the parser
    // to judge.
    EXPECT_EQ(trim("\t\xE3\x80\x80+417\xC2\xA0\r\n"), "+417");
    // A lone byte that is not UTF-8 is no white space: trimming stops there.
    EXPECT_EQ(trim(" \xA0 "), "\xA0");
}

}  // namespace
}  // namespace kestrawn
