#include "line_input.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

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
    const std::string long_line(3 * platform::standard_input_capacity + 5, '0');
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
