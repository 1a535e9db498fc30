#include "guess_input.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "support/sanitizers.hpp"

#if KESTRAWN_ADDRESS_SANITIZER
// The out-of-memory cases ask for more than any allocator gives: the answer
// must be a null pointer, as it is without the sanitizer, not a report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace kestrawn {
namespace {

using platform::error_kind;
using testing::scripted_source;

// ---- parsing ---------------------------------------------------------------

struct parse_case {
    const char* text;
    std::optional<std::uint32_t> guess;
    friend void PrintTo(const parse_case& c, std::ostream* out) { *out << ::testing::PrintToString(c.text); }
};

class parse_guess_test : public ::testing::TestWithParam<parse_case> {};

TEST_P(parse_guess_test, decides_between_guess_and_not_a_number) {
    const auto& param = GetParam();
    const auto parsed = parse_guess(param.text);
    if (param.guess) {
        ASSERT_TRUE(parsed.has_value()) << param.text;
        EXPECT_EQ(parsed.value(), *param.guess);
    } else {
        EXPECT_FALSE(parsed.has_value()) << param.text << " parsed as " << parsed.value();
    }
}

INSTANTIATE_TEST_SUITE_P(numbers, parse_guess_test,
                         ::testing::Values(parse_case{"0", 0}, parse_case{"417", 417}, parse_case{"000417", 417},
                                           parse_case{"+417", 417}, parse_case{"+0", 0},
                                           parse_case{"00000000000000000000000000001", 1},
                                           parse_case{"4294967295", 4294967295U},
                                           parse_case{"004294967295", 4294967295U},
                                           parse_case{"+4294967295", 4294967295U}, parse_case{"429496729", 429496729U},
                                           parse_case{"4294967290", 4294967290U}));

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
    ASSERT_EQ(white_space.size(), 25U);
    for (const auto& space : white_space) {
        const std::string inner = std::string{"4 1"}.append(space).append("7");
        const std::string text = std::string{space}.append(space).append(inner).append(space).append(space);
        EXPECT_EQ(trim(text), inner) << "U+" << std::hex << static_cast<int>(space[0]);
    }
}

TEST(trim, keeps_characters_that_are_not_white_space) {
    for (const auto& other : not_white_space) {
        const std::string kept = std::string{other}.append("417").append(other);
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
    EXPECT_EQ(trim("\t\xE3\x80\x80+417\xC2\xA0\r\n"), "+417");
    // A lone byte that is not UTF-8 is no white space: trimming stops there.
    EXPECT_EQ(trim(" \xA0 "), "\xA0");
}

// ---- line reading ----------------------------------------------------------

class line_reading : public ::testing::Test {
protected:
    // Reads one line into a fresh buffer, as a turn does.
    std::string next_line(line_reader& reader) {
        input_line line;
        auto read = reader.read_line(line);
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().describe());
        if (read) {
            EXPECT_EQ(read.value(), line.size());
        }
        return std::string{line.text()};
    }
};

TEST_F(line_reading, a_line_longer_than_the_buffer_is_read_whole) {
    scripted_source source{{"123456789012345\nnext\n"}};
    line_reader reader{source, 4};
    EXPECT_EQ(next_line(reader), "123456789012345\n");
    EXPECT_EQ(next_line(reader), "next\n");
    EXPECT_EQ(next_line(reader), "");
}

TEST_F(line_reading, a_character_split_between_refills_is_valid) {
    scripted_source source{{"ab\xE2\x99", "\xA5\n"}};
    line_reader reader{source};
    EXPECT_EQ(next_line(reader), "ab\xE2\x99\xA5\n");
}

TEST_F(line_reading, type_ahead_waits_in_the_buffer_for_the_next_read) {
    scripted_source source{{"500\n417\n\n"}};
    line_reader reader{source};
    EXPECT_EQ(next_line(reader), "500\n");
    EXPECT_EQ(next_line(reader), "417\n");
    EXPECT_EQ(next_line(reader), "\n");
    EXPECT_EQ(source.reads(), 1);
    EXPECT_EQ(next_line(reader), "");
}

TEST_F(line_reading, the_last_line_needs_no_line_feed) {
    scripted_source source{{"41", "7"}};
    line_reader reader{source};
    EXPECT_EQ(next_line(reader), "417");
    EXPECT_EQ(next_line(reader), "");
}

// A terminal ends its input for one read only (Ctrl+D), then gives more
// bytes: the source below would hand out "417\n" after its end. Once the
// end has been found, it stays found, and the source is not asked again.
TEST_F(line_reading, the_end_of_input_stays_without_asking_the_source_again) {
    scripted_source source{{"500", "", "417\n"}};
    line_reader reader{source};
    EXPECT_EQ(next_line(reader), "500");
    EXPECT_EQ(source.reads(), 2);
    EXPECT_EQ(next_line(reader), "");
    EXPECT_EQ(next_line(reader), "");
    EXPECT_EQ(source.reads(), 2);
}

TEST_F(line_reading, an_end_of_input_at_the_start_of_a_line_stays_too) {
    scripted_source source{{"500\n", "", "417\n"}};
    line_reader reader{source};
    EXPECT_EQ(next_line(reader), "500\n");
    EXPECT_EQ(next_line(reader), "");
    EXPECT_EQ(next_line(reader), "");
    EXPECT_EQ(source.reads(), 2);
}

TEST_F(line_reading, only_a_line_feed_ends_a_line) {
    scripted_source source{{"415\r416\r417\r\n"}};
    line_reader reader{source};
    EXPECT_EQ(next_line(reader), "415\r416\r417\r\n");
}

TEST_F(line_reading, a_full_sized_buffer_serves_lines_across_its_refills) {
    const std::string long_line(3 * standard_input_capacity + 5, '0');
    scripted_source source{{long_line + "\n5\n"}};
    line_reader reader{source};
    EXPECT_EQ(next_line(reader), long_line + "\n");
    EXPECT_EQ(next_line(reader), "5\n");
    EXPECT_EQ(source.reads(), 4);
}

TEST_F(line_reading, an_interrupted_read_is_retried) {
    scripted_source source{{platform::io_error::custom(error_kind::interrupted, "Interrupted system call"), "417\n"}};
    line_reader reader{source};
    EXPECT_EQ(next_line(reader), "417\n");
}

TEST_F(line_reading, a_system_error_fails_the_read_and_leaves_the_line_as_it_was) {
    scripted_source source{{"41", testing::os_error(error_kind::is_a_directory, 21, "Is a directory")}};
    line_reader reader{source};
    input_line line;
    auto read = reader.read_line(line);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, error_kind::is_a_directory);
    EXPECT_EQ(read.error().os_code, 21);
    EXPECT_EQ(line.text(), "");
}

// No memory for the shared buffer: a capacity no allocator can give stands
// in for a machine that has run out.
TEST_F(line_reading, no_memory_for_the_shared_buffer_is_an_out_of_memory_failure) {
    scripted_source source{{"417\n"}};
    line_reader reader{source, std::numeric_limits<std::size_t>::max()};
    input_line line;
    auto read = reader.read_line(line);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, error_kind::out_of_memory);
    EXPECT_EQ(read.error().describe(), "not enough memory for the input line");
    EXPECT_EQ(line.text(), "");
    EXPECT_EQ(source.reads(), 0);
}

// ---- an input line's memory ---------------------------------------------------

// A heap that gives `blocks_given` blocks (a move or a growth each) and
// then runs out, counting what it was asked for.
struct scarce_memory {
    static inline int blocks_given = 0;
    static inline int asked = 0;

    static void* allocate(std::size_t size) {
        ++asked;
        return blocks_given-- > 0 ? std::malloc(size) : nullptr;  // NOLINT(cppcoreguidelines-no-malloc)
    }
    static void* resize(void* block, std::size_t size) {
        ++asked;
        return blocks_given-- > 0 ? std::realloc(block, size) : nullptr;  // NOLINT(cppcoreguidelines-no-malloc)
    }
    static void release(void* block) { std::free(block); }  // NOLINT(cppcoreguidelines-no-malloc)

    static inline const line_memory memory{allocate, resize, release};
};

struct running_out_case {
    const char* name;
    int blocks_given;
    // Bytes appended, in pieces, before the one that finds no memory.
    std::size_t kept;
    friend void PrintTo(const running_out_case& c, std::ostream* out) { *out << c.name; }
};

class running_out_of_memory : public ::testing::TestWithParam<running_out_case> {};

// An append that finds no memory fails and leaves the line as it was: when
// the line first moves from its own bytes to the heap, and when it grows
// there later.
TEST_P(running_out_of_memory, fails_the_append_and_keeps_the_line) {
    scarce_memory::blocks_given = GetParam().blocks_given;
    scarce_memory::asked = 0;
    std::string kept;
    for (std::size_t at = 0; at < GetParam().kept; ++at) {
        kept.push_back(static_cast<char>('0' + at % 10));
    }
    {
        input_line line{scarce_memory::memory};
        for (std::size_t at = 0; at < kept.size(); at += 16) {
            ASSERT_TRUE(line.append(std::string_view{kept}.substr(at, 16)));
        }
        ASSERT_EQ(line.text(), kept);
        const std::string more(200, 'x');
        EXPECT_FALSE(line.append(more));
        EXPECT_EQ(line.text(), kept);
        EXPECT_EQ(scarce_memory::asked, GetParam().blocks_given + 1);
        // Once there is memory again, the line grows as if nothing had happened.
        scarce_memory::blocks_given = 1;
        EXPECT_TRUE(line.append("\n"));
        EXPECT_EQ(line.text(), kept + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(moves, running_out_of_memory,
                         ::testing::Values(running_out_case{"at_the_first_move_to_the_heap", 0, 64},
                                           running_out_case{"at_the_first_move_with_room_left_inline", 0, 48},
                                           running_out_case{"at_a_growth_on_the_heap", 1, 128}),
                         [](const auto& info) { return std::string{info.param.name}; });

// The same through a read: a line that outgrows its own bytes when there is
// no memory is an out-of-memory failure, and the line stays as it was.
TEST_F(line_reading, no_memory_to_move_a_long_line_to_the_heap_is_an_out_of_memory_failure) {
    scarce_memory::blocks_given = 0;
    scarce_memory::asked = 0;
    const std::string long_line(100, '7');
    scripted_source source{{long_line + "\n"}};
    line_reader reader{source};
    input_line line{scarce_memory::memory};
    auto read = reader.read_line(line);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, error_kind::out_of_memory);
    EXPECT_EQ(line.text(), "");
    EXPECT_EQ(scarce_memory::asked, 1);
}

class invalid_utf8_line : public line_reading, public ::testing::WithParamInterface<const char*> {};

TEST_P(invalid_utf8_line, fails_as_invalid_data_and_removes_the_bytes) {
    scripted_source source{{std::string{"417\n"} + GetParam()}};
    line_reader reader{source};
    input_line line;
    ASSERT_TRUE(reader.read_line(line).has_value());
    auto read = reader.read_line(line);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, error_kind::invalid_data);
    EXPECT_EQ(read.error().describe(), "stream did not contain valid UTF-8");
    EXPECT_EQ(line.text(), "417\n");
}

INSTANTIATE_TEST_SUITE_P(bytes, invalid_utf8_line,
                         ::testing::Values("\xFF\n", "41\x80\n", "\xC0\xAF\n", "\xED\xA0\x80\n", "\xF4\x90\x80\x80\n",
                                           "417\xE2\x99",  // cut off by the end of input
                                           "\xE2\x99\n"));

}  // namespace
}  // namespace kestrawn
