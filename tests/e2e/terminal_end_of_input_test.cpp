// The end of input typed at a terminal stays ended. A terminal ends its
// input for one read only: Ctrl+D after text hands over the text without a
// line feed, and a second Ctrl+D makes that read find the end. The game must
// not ask the terminal again for the next turn, which would wait for yet
// another Ctrl+D; a pipe ends for good by itself. The Windows console's
// equivalent is Ctrl+Z, typed after text and then at the start of a line.

#include <gtest/gtest.h>

#include <string>

#include "game_process.hpp"
#include "script.hpp"

namespace kestrawn::e2e {
namespace {

std::string s(std::string_view text) { return std::string{text}; }

TEST(terminal_end_of_input, text_then_ctrl_d_twice_is_judged_and_the_next_turn_finds_the_end) {
    if (the_game().windows) {
        GTEST_SKIP() << "Ctrl+D means nothing to a Windows console; its Ctrl+Z is typed at the console below";
    }
    terminal_session session{the_game().argv};
    ASSERT_TRUE(session.wait_for(s(script::prompt_line))) << session.screen_text();
    // The usual way to end an unfinished last line. Typed at once or apart,
    // the terminal hands "500" to one read and the end of input to the next.
    session.type("500");
    session.type("\x04");
    session.type("\x04");
    ASSERT_TRUE(session.wait_for(s(script::too_high_line))) << session.screen_text();
    const std::string ending = s(script::prompt_line) + "\n" + s(script::fumbled_entry.before) +
                               s(script::fumbled_entry.after) + "\n" + s(script::barrel_line) +
                               s(script::game_over_line);
    // No third Ctrl+D: the game ends by itself.
    EXPECT_TRUE(session.wait_for(s(script::retry_after_high) + "\n" + ending)) << session.screen_text();
    EXPECT_EQ(session.finish(), 0) << session.screen_text();
    EXPECT_NE(session.screen_text().find("the number 500 into the panel."), std::string::npos);
}

TEST(console_end_of_input, text_then_ctrl_z_twice_is_judged_and_the_next_turn_finds_the_end) {
    if (!the_game().windows || !console_typist()) {
        GTEST_SKIP() << "keys are typed at a console for the Windows game, with its typist";
    }
    // "500" and Ctrl+Z, then Ctrl+Z at the start of the next piece: the
    // second read finds the end. Nothing is typed after that, so a game that
    // asked the console again would wait until the typist gives up on it.
    const run_result run = run_typed_at_console({{1, u"500\x1A"}, {1, u"\x1A"}}, s(script::prompt_line));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string after_the_verdict = s(script::too_high_line) + "\n" + s(script::retry_after_high) + "\n" +
                                          s(script::prompt_line) + "\n" + s(script::fumbled_entry.before) +
                                          s(script::fumbled_entry.after) + "\n" + s(script::barrel_line) +
                                          s(script::game_over_line);
    EXPECT_TRUE(run.out.ends_with(after_the_verdict)) << run.out;
}

}  // namespace
}  // namespace kestrawn::e2e
