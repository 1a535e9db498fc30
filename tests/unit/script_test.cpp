/*
 * Pins the script's texts in three ways. Fixed texts are compared byte for byte, while narration
 * and dialogue are held to rules of form, so their wording can change as long as line count,
 * spacing, quotation marks and a few key words stay. The last test then checks the order in which
 * the opening scene strings these entries together. Both tables feed parameterized tests, in which
 * each row runs as a test of its own.
 */
#include "script.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/utf8.hpp"

namespace kestrawn {
namespace {

struct fixed_entry {
    const char* name;
    std::string_view text;
    std::string_view expected;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its
    // raw bytes.
    friend void PrintTo(const fixed_entry& entry, std::ostream* out) { *out << entry.name; }
};

class fixed_text : public ::testing::TestWithParam<fixed_entry> {};

// string_view equality covers length as well as bytes, so a missing final line feed fails too.
TEST_P(fixed_text, is_exactly_the_story_text) { EXPECT_EQ(GetParam().text, GetParam().expected); }

// The before and after halves carry the spaces and quotation marks at the seam: put around 417,
// the entered_number pair reads "you swiftly enter the number 417 into the panel." The two retry
// texts differ by one word, "left", so one cannot stand in for the other. read_failure_message
// alone among the full messages has no final line feed. Row names become part of the test names
// and must be unique.
INSTANTIATE_TEST_SUITE_P(
    entries, fixed_text,
    ::testing::Values(
        fixed_entry{"title_line", script::title_line, "Kestrawn: a Tulpo Fanfic\n"},
        fixed_entry{"byline", script::byline, "by Adrelyn\n"}, fixed_entry{"blank_line", script::blank_line, "\n"},
        fixed_entry{"voice_cue", script::voice_cue, "*VERY GRUFF MOBSTER TULPO VOICE*\n"},
        fixed_entry{"ellipsis_line", script::ellipsis_line, "...\n"},
        fixed_entry{"prompt_line", script::prompt_line,
                    "what number will you enter into the nuclear bomb defusal system?\n"},
        fixed_entry{"entered_number_before", script::entered_number.before, "you swiftly enter the number "},
        fixed_entry{"entered_number_after", script::entered_number.after, " into the panel.\n"},
        fixed_entry{"too_high_line", script::too_high_line, "INPUT INCORRECT - TOO HIGH.\n"},
        fixed_entry{"retry_after_high", script::retry_after_high,
                    "Oh No! fortunately, it looks like there's still enough time left to give it \nanother shot...\n"},
        fixed_entry{"too_low_line", script::too_low_line, "INPUT INCORRECT - TOO LOW.\n"},
        fixed_entry{"retry_after_low", script::retry_after_low,
                    "Oh No! fortunately, it looks like there's still enough time to give it \nanother shot...\n"},
        fixed_entry{"correct_line", script::correct_line, "INPUT...CORRECT.\n"},
        fixed_entry{"the_end_line", script::the_end_line, "THE END\n"},
        fixed_entry{"thanks_line", script::thanks_line, "thanks for playing~\xE2\x99\xA5\n"},
        fixed_entry{"fumbled_entry_before", script::fumbled_entry.before,
                    "as you you try to enter a number, your hand slips and you instead put in \n\""},
        fixed_entry{"fumbled_entry_after", script::fumbled_entry.after, "\".\n"},
        fixed_entry{"barrel_line", script::barrel_line,
                    "the bomb gets up off the floor and smashes a barrel over your head, killing\n"},
        fixed_entry{"game_over_line", script::game_over_line, "you both instantly. game over\n"},
        fixed_entry{"read_failure_message", script::read_failure_message,
                    "something has gone terribly wrong. the bomb explodes into a thousand billion \npieces, killing "
                    "you both instantly. game over"}),
    [](const auto& info) { return std::string{info.param.name}; });

struct narrative_entry {
    const char* name;
    std::string_view text;
    // Counts line feeds, the final one included, so a text with one inner break has 2.
    std::size_t lines;
    bool dialogue;
    std::string_view must_contain;
    std::string_view ending;
    friend void PrintTo(const narrative_entry& entry, std::ostream* out) { *out << entry.name; }
};

class narrative_text : public ::testing::TestWithParam<narrative_entry> {};

TEST_P(narrative_text, keeps_the_form_of_the_story) {
    const auto& entry = GetParam();
    const std::string_view text = entry.text;
    EXPECT_TRUE(is_valid_utf8(text));
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), entry.lines);
    // Fatal, because the loop below relies on it: with a line feed as the last byte, each further
    // search finds one, and the index never becomes npos.
    ASSERT_TRUE(text.ends_with('\n'));
    EXPECT_FALSE(text.starts_with('\n'));
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    // Looks at ASCII capitals only; bytes of multi-byte characters pass.
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        << "narration and dialogue are lower case";
    // every line but the last ends with exactly one space before its line feed
    for (std::size_t at = text.find('\n'); at + 1 < text.size(); at = text.find('\n', at + 1)) {
        // Stops the test before the two reads below, since at - 2 would wrap around for a line
        // feed at index 0 or 1.
        ASSERT_GE(at, 2U);
        EXPECT_EQ(text[at - 1], ' ') << "line ending at " << at;
        // Together with the check above this means exactly one space: "four \n" passes, "four\n"
        // fails the first check and "four  \n" the second.
        EXPECT_NE(text[at - 2], ' ') << "line ending at " << at;
    }
    if (entry.dialogue) {
        // one pair of quotation marks around the whole speech
        EXPECT_TRUE(text.starts_with('"'));
        EXPECT_TRUE(text.ends_with("\"\n"));
        // With a mark at each end already checked, a count of 2 rules out inner marks, and also a
        // lone mark that serves as both start and end.
        EXPECT_EQ(std::count(text.begin(), text.end(), '"'), 2);
    } else {
        EXPECT_EQ(text.find('"'), std::string_view::npos);
    }
    EXPECT_NE(text.find(entry.must_contain), std::string_view::npos) << entry.must_contain;
    EXPECT_TRUE(text.ends_with(entry.ending)) << entry.ending;
}

// A new row needs its line count and its dialogue flag set to match the text. The key "four
// \nhundred" also fixes where the hint speech breaks its line, so rewrapping that speech fails
// even if the words stay the same.
INSTANTIATE_TEST_SUITE_P(
    entries, narrative_text,
    ::testing::Values(
        narrative_entry{"mobster_time_line", script::mobster_time_line, 1, true, "kid", "...\"\n"},
        narrative_entry{"mobster_escape_speech", script::mobster_escape_speech, 3, true, "number", "\"\n"},
        narrative_entry{"mobster_hint_speech", script::mobster_hint_speech, 2, true, "four \nhundred", "\"\n"},
        narrative_entry{"gesture_line", script::gesture_line, 1, false, "hands", ".\n"},
        narrative_entry{"encouragement_line", script::encouragement_line, 1, true, "kid", "!\"\n"},
        narrative_entry{"approach_panel", script::approach_panel, 2, false, "tulpo", "...\n"},
        narrative_entry{"bomb_whirr", script::bomb_whirr, 2, false, "bomb", "...\n"},
        narrative_entry{"relief_line", script::relief_line, 2, false, "tulpo", " in piece.\n"}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(opening_scene, tells_the_eighteen_entries_in_order) {
    using namespace script;
    // Entries are compared by content, so a swap of two blank lines would not show, but a missing
    // or extra one shifts everything after it.
    const std::array<std::string_view, 18> expected{title_line,         byline,
                                                    blank_line,         blank_line,
                                                    voice_cue,          mobster_time_line,
                                                    blank_line,         mobster_escape_speech,
                                                    blank_line,         mobster_hint_speech,
                                                    blank_line,         gesture_line,
                                                    encouragement_line, blank_line,
                                                    ellipsis_line,      blank_line,
                                                    approach_panel,     blank_line};
    EXPECT_EQ(opening_scene, expected);
    // Ten entries with text and eight blank ones make up the eighteen; two of the blanks stand
    // together after the byline.
    EXPECT_EQ(std::count(opening_scene.begin(), opening_scene.end(), blank_line), 8);
}

}  // namespace
}  // namespace kestrawn
