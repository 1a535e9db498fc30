// Output cut short at every byte: the game writes to a file under a size
// limit. A limit inside the transcript cuts one write short and fails the
// next with EFBIG: the file holds exactly the bytes up to the limit and the
// story stops with the report; a limit at or past its end lets the story end
// as usual.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>

#include "cases/case_support.hpp"
#include "script.hpp"

namespace kestrawn::e2e {
namespace {

using testing::game_over;
using testing::opening;
using testing::random_value_for_secret;
using testing::turn;

#define SKIP_WITHOUT_A_FIXED_SECRET()                                                                      \
    if (windows() || !tested_game().getrandom_rig) {                                                       \
        GTEST_SKIP() << "the getrandom rig fixes the secret natively on Linux; Wine and qemu-user do not " \
                        "pass its seccomp listener on";                                                    \
    }

// The game's command line under the rig, which fills the system
// generator's bytes with a value that the unbiased draw maps to `secret`.
std::vector<std::string> drawing(std::uint32_t secret) {
    return game_command({*tested_game().getrandom_rig, "fill", std::to_string(random_value_for_secret(secret))});
}

void expect_cut_at(const std::string& input, const std::string& transcript, std::size_t limit) {
    SCOPED_TRACE("file size limit " + std::to_string(limit) + " of a " + std::to_string(transcript.size()) +
                 "-byte transcript");
    const run_result run = run_process(drawing(417), piped(input).writing_to_a_file_of_at_most(limit));
    if (limit < transcript.size()) {
        ASSERT_EQ(run.status, 101) << run.err;
        ASSERT_EQ(run.out, transcript.substr(0, limit));
        ASSERT_EQ(run.err, "failed printing to stdout: File too large (os error 27)\n");
    } else {
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.out, transcript);
        ASSERT_EQ(run.err, "");
    }
}

// Every byte is about a thousand runs of the game for each ending, dealt
// out among this many cases of it, so that ctest runs them side by side:
// the case `part` takes the limits part, part + cut_parts, ... Together they
// take every limit.
constexpr std::size_t cut_parts = 4;

class output_cut_short : public ::testing::TestWithParam<std::tuple<ending_case, std::size_t>> {};

TEST_P(output_cut_short, at_every_byte_keeps_exactly_what_was_written_and_reports_the_rest) {
    SKIP_WITHOUT_A_FIXED_SECRET();
    const auto& [ending, part] = GetParam();
    const std::string transcript = (opening() + ending.after_opening).text();
    for (std::size_t limit = part; limit <= transcript.size() + 1 && !HasFatalFailure(); limit += cut_parts) {
        expect_cut_at(ending.input, transcript, limit);
    }
}

INSTANTIATE_TEST_SUITE_P(endings, output_cut_short,
                         ::testing::Combine(::testing::Values(ending_case{"game_over", "", game_over("")},
                                                              ending_case{"win", "417\n", turn(417, 417)}),
                                            ::testing::Range<std::size_t>(0, cut_parts)),
                         [](const auto& info) {
                             return std::string{std::get<0>(info.param).name} + "_from_" +
                                    std::to_string(std::get<1>(info.param)) + "_every_" + std::to_string(cut_parts);
                         });

TEST(output_cut_short, inside_and_around_an_echo_longer_than_a_pipe_buffer) {
    SKIP_WITHOUT_A_FIXED_SECRET();
    const std::string echo(100000, 'x');
    const std::string transcript = (opening() + game_over(echo)).text();
    const std::size_t entry = opening().text().size() + script::prompt_line.size() + script::blank_line.size();
    const std::size_t echo_start = entry + script::fumbled_entry.before.size();
    const std::size_t echo_end = echo_start + echo.size();
    for (const std::size_t limit :
         {entry - 1, entry, entry + 1, echo_start - 1, echo_start, echo_start + 1, echo_start + 65536, echo_end - 1,
          echo_end, echo_end + 1, transcript.size() - 1, transcript.size()}) {
        expect_cut_at(echo + "\n", transcript, limit);
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace kestrawn::e2e
