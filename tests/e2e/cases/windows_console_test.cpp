// Typed at a real Windows console: the console typist types UTF-16 units at
// a Wine console for the Windows game, key by key, or reads back the
// console's cells after the game has written to them.

#include <gtest/gtest.h>

#include "cases/case_support.hpp"
#include "drivers/wine_console.hpp"
#include "game_flow.hpp"
#include "platform/console_text.hpp"
#include "script.hpp"

namespace kestrawn::e2e {
namespace {

using testing::game_over;
using testing::prompt;
using testing::read_failure;
using testing::turn;

#define SKIP_WITHOUT_A_WINDOWS_CONSOLE()                                                     \
    if (!windows() || !tested_game().console_typist) {                                       \
        GTEST_SKIP() << "keys are typed at a console for the Windows game, with its typist"; \
    }

// The console of the game the runner was given, kept by its typist.
wine_console console() { return {*tested_game().console_typist, tested_game().command.back()}; }

const std::string unpaired_surrogate = read_failure(
    "invalid data: Windows stdin in console mode does not support non-UTF-16 input; encountered "
    "unpaired surrogate");

struct console_case {
    const char* name;
    std::vector<typed_piece> pieces;
    int status;
    transcript after_opening;
    std::string report;
    friend void PrintTo(const console_case& c, std::ostream* out) { *out << c.name; }
};

class typed_at_the_console : public ::testing::TestWithParam<console_case> {};

TEST_P(typed_at_the_console, reaches_the_game_as_the_units_typed) {
    SKIP_WITHOUT_A_WINDOWS_CONSOLE();
    const run_result run = console().typed_at(GetParam().pieces, std::string{script::prompt_line});
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_EQ(run.out, (testing::opening() + GetParam().after_opening).text());
    EXPECT_EQ(run.err, GetParam().report);
}

// Each 3 bytes in UTF-8: 5000 of them are more than the input buffer holds.
const std::u16string hearts(5000, u'\u2665');
const std::string hearts_utf8 = [] {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "\xE2\x99\xA5";
    }
    return text;
}();
// The console is read a piece of console_piece_units at a time: the pair
// straddles two reads.
const std::u16string across_pieces = std::u16string(platform::console_piece_units - 1, u'a') + u"\U0001F600";

INSTANTIATE_TEST_SUITE_P(
    keys, typed_at_the_console,
    ::testing::Values(console_case{"ctrl_z_at_the_start_of_a_line", {{1, u"\x1A"}}, 0, game_over(""), ""},
                      console_case{"guesses_with_spaces_and_a_plus_sign",
                                   {{1, u"  +500 \r"}, {2, u"\t0400\r"}, {3, u"\x1A"}},
                                   0,
                                   turn(500, secret_low) + turn(400, secret_low) + game_over(""),
                                   ""},
                      console_case{"text_then_ctrl_z_is_judged_when_the_next_piece_ends_the_input",
                                   {{1, u"500\x1A"}, {1, u"\x1A"}, {2, u"\x1A"}},
                                   0,
                                   turn(500, secret_low) + game_over(""),
                                   ""},
                      console_case{"a_character_outside_the_bmp",
                                   {{1, u"caf\u00E9 \U0001F600\r"}},
                                   0,
                                   game_over("caf\xC3\xA9 \xF0\x9F\x98\x80"),
                                   ""},
                      console_case{"a_pair_split_between_two_reads",
                                   {{1, across_pieces + u"\r"}},
                                   0,
                                   game_over(std::string(4095, 'a') + "\xF0\x9F\x98\x80"),
                                   ""},
                      console_case{
                          "a_line_longer_than_the_input_buffer", {{1, hearts + u"\r"}}, 0, game_over(hearts_utf8), ""},
                      console_case{"a_lone_high_surrogate",
                                   {{1,
                                     u"41\xD83D"
                                     u"7\r"}},
                                   101,
                                   prompt(),
                                   unpaired_surrogate},
                      console_case{"a_lone_low_surrogate",
                                   {{1,
                                     u"41\xDE00"
                                     u"7\r"}},
                                   101,
                                   prompt(),
                                   unpaired_surrogate}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(console_screen, holds_the_heart_and_characters_outside_the_bmp_as_the_game_wrote_them) {
    SKIP_WITHOUT_A_WINDOWS_CONSOLE();
    // The pair falls where the fumbled entry's first console write ends,
    // 8192 units in, and is handed over whole in the next.
    const std::string at_the_cut =
        std::string(8191 - script::fumbled_entry.before.size(), 'a') + "\xF0\x9F\x98\x80" + std::string(50, 'b');
    for (const std::string& echo : {std::string{"caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x99\xA5"}, at_the_cut}) {
        const run_result run = console().shown_on_screen(echo + "\n");
        EXPECT_EQ(run.status, 0) << run.err;
        std::string screen = run.out;
        std::erase(screen, '\n');  // rows that the console wrapped
        EXPECT_NE(screen.find("\"" + echo + "\"."), std::string::npos) << run.out;
    }
    const run_result won = console().shown_on_screen(guesses_from(secret_low, secret_high - 1));
    EXPECT_EQ(won.status, 0) << won.err;
    EXPECT_NE(won.out.find("\nthanks for playing~\xE2\x99\xA5\n"), std::string::npos) << won.out;
}

// Ctrl+Z after text hands over the text, and Ctrl+Z at the start of the next
// piece is the end of input, which the next turn must find again without
// asking the console: nothing is typed after it, so a game that asked would
// wait until the typist gives up on it.
TEST(console_end_of_input, text_then_ctrl_z_twice_is_judged_and_the_next_turn_finds_the_end) {
    SKIP_WITHOUT_A_WINDOWS_CONSOLE();
    const run_result run = console().typed_at({{1, u"500\x1A"}, {1, u"\x1A"}}, std::string{script::prompt_line});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.ends_with((testing::too_high() + game_over("")).text())) << run.out;
}

}  // namespace
}  // namespace kestrawn::e2e
