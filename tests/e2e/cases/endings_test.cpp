// The lines that end the game: whatever is not a number is echoed as it was
// trimmed, and the story ends in its game over.

#include <gtest/gtest.h>

#include "cases/case_support.hpp"
#include "game_flow.hpp"

namespace kestrawn::e2e {
namespace {

using testing::game_over;
using testing::opening;
using testing::turn;

class ending_by_input : public ::testing::TestWithParam<ending_case> {};

TEST_P(ending_by_input, plays_to_the_game_over_with_the_entry_echoed_as_trimmed) {
    const run_result run = run_game(piped(GetParam().input));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, (opening() + GetParam().after_opening).text());
}

const std::string long_word(50000, 'x');
const std::string long_zeros(100000, '0');
// Three candidates that would be guesses, were a carriage return a line
// end, and their echo: the line trimmed of its last carriage return.
const std::string candidates_on_one_line = guesses_from(secret_low, secret_low + 2, "\r");
const std::string candidates_echoed = candidates_on_one_line.substr(0, candidates_on_one_line.size() - 1);

INSTANTIATE_TEST_SUITE_P(
    lines, ending_by_input,
    ::testing::Values(
        ending_case{"end_of_input", "", game_over("")}, ending_case{"empty_line", "\n", game_over("")},
        ending_case{"white_space", " \t\xE3\x80\x80\r\n", game_over("")},
        ending_case{"negative", "-5\n417\n", game_over("-5")},
        ending_case{"decimal_point", "420.0\n", game_over("420.0")},
        ending_case{"spaced_digits", "  4 2 0  \n", game_over("4 2 0")},
        ending_case{"too_large", "4294967296\n", game_over("4294967296")},
        ending_case{"two_signs", "++417\n", game_over("++417")},
        ending_case{"byte_order_mark",
                    "\xEF\xBB\xBF"
                    "417\n",
                    game_over("\xEF\xBB\xBF"
                              "417")},
        ending_case{"carriage_returns_only", candidates_on_one_line, game_over(candidates_echoed)},
        ending_case{"non_ascii",
                    "\xC2\xA0"
                    "caf\xC3\xA9 \xE2\x99\xA5\xC2\xA0\n",
                    game_over("caf\xC3\xA9 \xE2\x99\xA5")},
        ending_case{"long_line", long_word + "\n", game_over(long_word)},
        ending_case{"wrong_then_end_of_input", "0", turn(0, secret_low) + game_over("")},
        ending_case{"largest_then_empty", "+4294967295\n\n", turn(4294967295U, secret_low) + game_over("")},
        ending_case{"zeros_longer_than_the_buffer", long_zeros + "\nx\n", turn(0, secret_low) + game_over("x")}),
    [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace kestrawn::e2e
