// An interactive terminal: the game played on a pseudo-terminal, typed at
// as a player types, or with only its input piped.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cases/case_support.hpp"
#include "drivers/pseudo_terminal.hpp"
#include "game_flow.hpp"
#include "script.hpp"

namespace kestrawn::e2e {
namespace {

TEST(terminal, the_prompt_shows_before_the_game_waits_and_typed_guesses_are_judged) {
    terminal_session session{tested_game().command};
    // Nothing has been typed yet: the prompt must already be on screen.
    ASSERT_TRUE(session.wait_for("defusal system?")) << session.screen_text();
    bool won = false;
    for (std::uint32_t guess = secret_low; guess < secret_high && !won; ++guess) {
        const std::size_t from = session.screen_text().size();
        if (windows()) {
            ASSERT_TRUE(session.wait_for_raw_mode());
        }
        session.type(std::to_string(guess) + "\r");
        ASSERT_TRUE(session.wait_for("the number " + std::to_string(guess) + " into the panel.", from))
            << session.screen_text();
        ASSERT_TRUE(session.wait_for("INPUT", from)) << session.screen_text();
        const std::string after = session.screen_text().substr(from);
        if (after.find("INPUT...CORRECT.") != std::string::npos) {
            won = true;
            ASSERT_TRUE(session.wait_for("thanks for playing~\xE2\x99\xA5", from)) << session.screen_text();
        } else {
            const bool low = after.find("TOO LOW.") != std::string::npos;
            EXPECT_TRUE(low || after.find("TOO HIGH.") != std::string::npos) << after;
            EXPECT_TRUE(
                session.wait_for(low ? "still enough time to give it" : "still enough time left to give it", from));
            ASSERT_TRUE(session.wait_for("defusal system?", from + 1)) << session.screen_text();
        }
    }
    EXPECT_TRUE(won);
    EXPECT_EQ(session.finish(), 0);
}

TEST(terminal, a_typed_non_ascii_entry_is_echoed_intact) {
    // A terminal hands Wine's console UTF-8, which it turns into two U+FFFD
    // for a character outside the BMP before the program sees it, so the
    // Windows run types only BMP text here; the console typist types
    // surrogates unit by unit (windows_console_test.cpp).
    const std::string typed = windows() ? "caf\xC3\xA9 \xE2\x99\xA5" : "caf\xC3\xA9 \xE2\x99\xA5 \xF0\x9F\x98\x80";
    terminal_session session{tested_game().command};
    ASSERT_TRUE(session.wait_for("defusal system?")) << session.screen_text();
    if (windows()) {
        ASSERT_TRUE(session.wait_for_raw_mode());
    }
    session.type("  " + typed + "\r");
    EXPECT_TRUE(session.wait_for("\"" + typed + "\".")) << session.screen_text();
    EXPECT_TRUE(session.wait_for("game over")) << session.screen_text();
    EXPECT_EQ(session.finish(), 0);
}

// What a terminal shows of the game's output, run with piped input.
std::string shown_for(const std::string& input) {
    terminal_session session{tested_game().command, input};
    EXPECT_EQ(session.finish(), 0) << session.screen_text();
    // The terminal wraps long lines: what matters is the text, not where it wrapped.
    std::string shown = session.screen_text();
    std::erase(shown, '\n');
    return shown;
}

TEST(terminal, output_reaches_the_screen_intact_when_only_the_input_is_piped) {
    EXPECT_NE(shown_for(guesses_from(secret_low, secret_high - 1)).find("thanks for playing~\xE2\x99\xA5"),
              std::string::npos);
    // Longer than a console write takes at once (8192 units), so its text
    // is handed over in pieces.
    std::string echo;
    for (int i = 0; i < 9000; ++i) {
        echo += i % 100 == 99 ? "\xE2\x99\xA5" : "\xC3\xA9";
    }
    EXPECT_NE(shown_for(echo + "\n").find("\"" + echo + "\"."), std::string::npos);
}

TEST(terminal, a_terminal_left_nonblocking_is_played_to_an_ending) {
    terminal_session session{tested_game().command, std::nullopt, true};
    ASSERT_TRUE(session.wait_for("defusal system?")) << session.screen_text();
    if (windows()) {
        ASSERT_TRUE(session.wait_for_raw_mode());
    }
    // Typed only once the game is waiting: a read that met "not now" and
    // gave up would have ended the story before this.
    session.type("500\r");
    ASSERT_TRUE(session.wait_for("TOO HIGH.")) << session.screen_text();
    ASSERT_TRUE(session.wait_for("defusal system?", session.screen_text().find("TOO HIGH."))) << session.screen_text();
    if (windows()) {
        ASSERT_TRUE(session.wait_for_raw_mode());
    }
    session.type("nope\r");
    EXPECT_TRUE(session.wait_for("\"nope\".")) << session.screen_text();
    EXPECT_TRUE(session.wait_for("game over")) << session.screen_text();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.screen_text().find("terribly wrong"), std::string::npos) << session.screen_text();
}

// A terminal ends its input for one read only: Ctrl+D after text hands over
// the text without a line feed, and a second Ctrl+D makes that read find
// the end. The next turn must find the end again without asking the
// terminal, which would wait for yet another Ctrl+D; a pipe ends for good
// by itself. (The Windows console's Ctrl+Z: windows_console_test.cpp.)
TEST(terminal_end_of_input, text_then_ctrl_d_twice_is_judged_and_the_next_turn_finds_the_end) {
    if (windows()) {
        GTEST_SKIP() << "Ctrl+D means nothing to a Windows console; its Ctrl+Z is typed at the console";
    }
    const auto text = [](std::string_view entry) { return std::string{entry}; };
    terminal_session session{tested_game().command};
    ASSERT_TRUE(session.wait_for(text(script::prompt_line))) << session.screen_text();
    // The usual way to end an unfinished last line. Typed at once or apart,
    // the terminal hands "500" to one read and the end of input to the next.
    session.type("500");
    session.type("\x04");
    session.type("\x04");
    ASSERT_TRUE(session.wait_for(text(script::too_high_line))) << session.screen_text();
    const std::string ending = text(script::prompt_line) + "\n" + text(script::fumbled_entry.before) +
                               text(script::fumbled_entry.after) + "\n" + text(script::barrel_line) +
                               text(script::game_over_line);
    // No third Ctrl+D: the game ends by itself.
    EXPECT_TRUE(session.wait_for(text(script::retry_after_high) + "\n" + ending)) << session.screen_text();
    EXPECT_EQ(session.finish(), 0) << session.screen_text();
    EXPECT_NE(session.screen_text().find("the number 500 into the panel."), std::string::npos);
}

}  // namespace
}  // namespace kestrawn::e2e
