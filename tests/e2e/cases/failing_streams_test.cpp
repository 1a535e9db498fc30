// Standard streams that are missing or fail: closed descriptors, a full
// device, a reader that has gone, a directory, input that is not UTF-8.

#include <gtest/gtest.h>

#include <algorithm>

#include "cases/case_support.hpp"
#include "game_flow.hpp"
#include "script.hpp"

namespace kestrawn::e2e {
namespace {

using testing::game_over;
using testing::opening;
using testing::prompt;
using testing::read_failure;
using testing::turn;

// A write failure's report: the system's message and code. Under Wine the
// messages are Wine's own, so only the code is held to, and Wine reports a
// vanished reader as "pipe not connected" (233) where Windows says "the pipe
// is being closed" (232).
void expect_write_failure(const run_result& run, const std::string& linux_description,
                          const std::vector<int>& windows_codes) {
    EXPECT_EQ(run.status, 101);
    if (!windows()) {
        EXPECT_EQ(run.err, "failed printing to stdout: " + linux_description + "\n");
        return;
    }
    EXPECT_TRUE(run.err.starts_with("failed printing to stdout: ")) << run.err;
    const bool known_code = std::any_of(windows_codes.begin(), windows_codes.end(), [&](int code) {
        return run.err.ends_with(" (os error " + std::to_string(code) + ")\n");
    });
    EXPECT_TRUE(known_code) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// Wine hands its own descriptors to a program started with descriptor 0
// closed, so a missing standard input cannot be staged through it; the
// Windows unit tests cover a null and an invalid input handle instead.
#define SKIP_UNDER_WINE_WITHOUT_STDIN()                                       \
    if (windows()) {                                                          \
        GTEST_SKIP() << "Wine cannot start a program without standard input"; \
    }

TEST(streams, a_closed_standard_input_is_the_end_of_input) {
    SKIP_UNDER_WINE_WITHOUT_STDIN();
    const run_result run = run_game(run_options{}.reading(input_kind::closed));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (opening() + game_over("")).text());
    EXPECT_EQ(run.err, "");
}

TEST(streams, a_closed_standard_output_takes_everything_and_the_story_ends_as_usual) {
    const run_result run = run_game(piped(guesses_from(secret_low, secret_high - 1)).writing(output_kind::closed));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST(streams, a_closed_standard_output_and_input_together) {
    SKIP_UNDER_WINE_WITHOUT_STDIN();
    const run_result run = run_game(run_options{}.reading(input_kind::closed).writing(output_kind::closed));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST(streams, a_full_device_is_a_write_failure) {
    const run_result run = run_game(piped("417\n").writing(output_kind::full_device));
    expect_write_failure(run, "No space left on device (os error 28)", {112});
}

TEST(streams, a_reader_that_has_gone_is_a_write_failure_not_a_signal) {
    const run_result run = run_game(piped("417\n").writing(output_kind::reader_gone));
    expect_write_failure(run, "Broken pipe (os error 32)", {232, 233});
}

TEST(streams, a_directory_as_standard_input_is_a_read_failure) {
    const run_result run = run_game(run_options{}.reading(input_kind::directory));
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, (opening() + prompt()).text());
    if (windows()) {
        // Wine reads a directory as "invalid function"; Windows itself will
        // not give a directory as standard input at all.
        EXPECT_TRUE(run.err.starts_with(std::string{script::read_failure_message} + ": ")) << run.err;
        EXPECT_TRUE(run.err.ends_with(" (os error 1)\n")) << run.err;
    } else {
        EXPECT_EQ(run.err, read_failure("is a directory: Is a directory (os error 21)"));
    }
}

TEST(streams, invalid_utf8_after_a_valid_turn_is_a_read_failure) {
    const run_result run =
        run_game(piped("500\n4\xFF"
                       "17\n"));
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, (opening() + turn(500, secret_low) + prompt()).text());
    EXPECT_EQ(run.err, read_failure("invalid data: stream did not contain valid UTF-8"));
}

TEST(streams, input_that_ends_inside_a_character_is_a_read_failure) {
    const run_result run = run_game(piped("41\xE2\x99"));
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, (opening() + prompt()).text());
    EXPECT_EQ(run.err, read_failure("invalid data: stream did not contain valid UTF-8"));
}

}  // namespace
}  // namespace kestrawn::e2e
