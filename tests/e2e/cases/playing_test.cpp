// Playing through pipes and files: the story told whole, turn by turn.

#include <gtest/gtest.h>

#include "cases/case_support.hpp"
#include "game_flow.hpp"

namespace kestrawn::e2e {
namespace {

using testing::game_over;
using testing::opening;
using testing::turn;

class guessing_every_candidate : public ::testing::TestWithParam<input_kind> {};

TEST_P(guessing_every_candidate, finds_the_secret_with_every_verdict_and_byte_in_place) {
    // The input holds each candidate in ascending order, so the game must win whatever secret it
    // drew; lines after the winning guess must add nothing to the output.
    const run_result run = run_game(piped(guesses_from(secret_low, secret_high - 1)).reading(GetParam()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::uint32_t secret = secret_shown_in(run.out);
    // These bounds have to stop the test before the loop below: with a secret of 4294967295,
    // `guess <= secret` would hold for every 32-bit value and never end.
    ASSERT_GE(secret, secret_low);
    ASSERT_LT(secret, secret_high);
    transcript expected = opening();
    for (std::uint32_t guess = secret_low; guess <= secret; ++guess) {
        expected += turn(guess, secret);
    }
    EXPECT_EQ(run.out, expected.text());
    EXPECT_TRUE(run.out.ends_with("thanks for playing~\xE2\x99\xA5\n"));
    // A stream in Windows text mode would turn each line feed into a carriage return and a line
    // feed.
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

// Any kind but `pipe` is named "file", so a third value needs its own name here: GoogleTest
// rejects duplicates.
INSTANTIATE_TEST_SUITE_P(input, guessing_every_candidate, ::testing::Values(input_kind::pipe, input_kind::file),
                         [](const auto& info) { return info.param == input_kind::pipe ? "pipe" : "file"; });

TEST(playing, the_secret_is_found_again_when_the_lines_end_with_carriage_returns) {
    // The prefix lands on the first line only; its spaces, plus sign and leading zero must leave
    // that guess's value unchanged.
    const run_result run = run_game(piped("  +0" + guesses_from(secret_low, secret_high - 1, "\r\n")));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::uint32_t secret = secret_shown_in(run.out);
    transcript expected = opening();
    for (std::uint32_t guess = secret_low; guess <= secret; ++guess) {
        expected += turn(guess, secret);
    }
    EXPECT_EQ(run.out, expected.text());
}

TEST(playing, wrong_guesses_are_forgiven_without_limit) {
    std::string input;
    for (int round = 0; round < 300; ++round) {
        input += "0\n4294967295\n";
    }
    const run_result run = run_game(piped(input + "stop\n"));
    ASSERT_EQ(run.status, 0) << run.err;
    transcript turns;
    for (int round = 0; round < 300; ++round) {
        // The real secret is unknown here, but `secret_low` serves for any: 0 is below every
        // candidate and 4294967295 above.
        turns += turn(0, secret_low) + turn(4294967295U, secret_low);
    }
    EXPECT_EQ(run.out, (opening() + turns + game_over("stop")).text());
}

TEST(playing, arguments_are_ignored) {
    const run_result run = run_process(game_command({}, {"--help", "-v", "417"}), run_options{});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, (opening() + game_over("")).text());
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace kestrawn::e2e
