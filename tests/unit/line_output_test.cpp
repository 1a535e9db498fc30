/*
 * Drives a line_output over a recording_sink and looks at the sink's list of writes, so a split or
 * merged write fails even when the bytes agree. Text up to a call's last line feed is expected at
 * once, as one write. The rest stays pending until a later line feed or a flush.
 */
#include "line_output.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace kestrawn {
namespace {

using testing::recording_sink;

TEST(line_output, each_complete_entry_is_one_write) {
    recording_sink sink;
    line_output out{sink};
    ASSERT_TRUE(out.write("first line \nsecond line\n").has_value());
    ASSERT_TRUE(out.write("\n").has_value());
    EXPECT_EQ(sink.writes, (std::vector<std::string>{"first line \nsecond line\n", "\n"}));
}

TEST(line_output, parts_of_one_entry_go_out_together_even_with_an_inner_line_feed) {
    recording_sink sink;
    line_output out{sink};
    ASSERT_TRUE(out.write({"before \n\"", "value", "\".\n"}).has_value());
    EXPECT_EQ(sink.writes, (std::vector<std::string>{"before \n\"value\".\n"}));
}

TEST(line_output, text_after_the_last_line_feed_waits_for_the_next_line_or_the_flush) {
    recording_sink sink;
    line_output out{sink};
    ASSERT_TRUE(out.write("no line feed").has_value());
    EXPECT_TRUE(sink.writes.empty());
    ASSERT_TRUE(out.write(" yet\nand a rest").has_value());
    EXPECT_EQ(sink.writes, (std::vector<std::string>{"no line feed yet\n"}));
    ASSERT_TRUE(out.flush().has_value());
    EXPECT_EQ(sink.writes, (std::vector<std::string>{"no line feed yet\n", "and a rest"}));
    // The first flush left nothing pending, so this one succeeds without adding an empty third
    // write.
    ASSERT_TRUE(out.flush().has_value());
    EXPECT_EQ(sink.writes.size(), 2U);
}

TEST(line_output, a_failed_write_drops_its_text_so_nothing_more_of_it_is_written) {
    recording_sink sink{0, testing::os_error(platform::error_kind::storage_full, 28, "No space left on device")};
    line_output out{sink};
    // With no line feed this text only waits, so the failure first shows in the next call, which
    // drops both pieces.
    ASSERT_TRUE(out.write("pending ").has_value());
    auto written = out.write("line\n");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().describe(), "No space left on device (os error 28)");
    EXPECT_TRUE(out.flush().has_value());
    EXPECT_TRUE(sink.writes.empty());
}

}  // namespace
}  // namespace kestrawn
