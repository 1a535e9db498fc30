#pragma once

// Every text the story writes (what a window opened for the game alone says
// around it is in window_text.hpp). Each entry but `read_failure_message`
// ends with a line feed (a valued entry's `after` ends it) and goes out in
// one write; in the longer entries every line but the last ends with a space
// before its line feed, as the story's author typed them.

#include <array>
#include <string_view>

namespace kestrawn::script {

/// An entry that carries a value between two fixed texts.
struct valued_entry {
    std::string_view before;
    std::string_view after;
};

inline constexpr std::string_view title_line = "Kestrawn: a Tulpo Fanfic\n";
inline constexpr std::string_view byline = "by Adrelyn\n";
inline constexpr std::string_view blank_line = "\n";
inline constexpr std::string_view voice_cue = "*VERY GRUFF MOBSTER TULPO VOICE*\n";
inline constexpr std::string_view mobster_time_line = "\"welp, kid, looks like our time's just about run out...\"\n";
inline constexpr std::string_view mobster_escape_speech =
    "\"the only way we're gettin' outta here alive is if we guess this here number. \n"
    "and like i told ya before, my maths ain't worth a plugged nickel. never was, \n"
    "never will be.\"\n";
inline constexpr std::string_view mobster_hint_speech =
    "\"so whaddaya think, huh? if ya ask me, the number's somewhere 'round four \n"
    "hundred, give or take a couple tens.\"\n";
inline constexpr std::string_view gesture_line = "she takes your hands in hers and looks you dead in the eye.\n";
inline constexpr std::string_view encouragement_line = "\"i believe in ya, kid!\"\n";
inline constexpr std::string_view ellipsis_line = "...\n";
inline constexpr std::string_view approach_panel =
    "you step up to the glowing panel, itching to crack the number and save your \n"
    "beloved wife, tulpo...\n";

inline constexpr std::string_view prompt_line = "what number will you enter into the nuclear bomb defusal system?\n";
inline constexpr valued_entry entered_number{"you swiftly enter the number ", " into the panel.\n"};
inline constexpr std::string_view bomb_whirr =
    "gears grind and relays click somewhere deep inside the bomb, and then comes \n"
    "one loud beep that sounds almost eager...\n";
inline constexpr std::string_view too_high_line = "INPUT INCORRECT - TOO HIGH.\n";
inline constexpr std::string_view retry_after_high =
    "Oh No! fortunately, it looks like there's still enough time left to give it \n"
    "another shot...\n";
inline constexpr std::string_view too_low_line = "INPUT INCORRECT - TOO LOW.\n";
inline constexpr std::string_view retry_after_low =
    "Oh No! fortunately, it looks like there's still enough time to give it \n"
    "another shot...\n";

inline constexpr std::string_view correct_line = "INPUT...CORRECT.\n";
inline constexpr std::string_view relief_line =
    "you both let out the biggest sigh of relief. the planet is saved, and, more \n"
    "importantly, you and tulpo can go on bathing together in piece.\n";
inline constexpr std::string_view the_end_line = "THE END\n";
// The heart is U+2665, spelled as its UTF-8 bytes whatever the compiler's charset.
inline constexpr std::string_view thanks_line = "thanks for playing~\xE2\x99\xA5\n";

inline constexpr valued_entry fumbled_entry{
    "as you you try to enter a number, your hand slips and you instead put in \n\"", "\".\n"};
inline constexpr std::string_view barrel_line =
    "the bomb gets up off the floor and smashes a barrel over your head, killing\n";
inline constexpr std::string_view game_over_line = "you both instantly. game over\n";

inline constexpr std::string_view read_failure_message =
    "something has gone terribly wrong. the bomb explodes into a thousand billion \n"
    "pieces, killing you both instantly. game over";

/// The opening scene, in the order it is told, one write per entry.
inline constexpr std::array<std::string_view, 18> opening_scene{
    title_line,             // 1
    byline,                 // 2
    blank_line,             // 3
    blank_line,             // 4
    voice_cue,              // 5
    mobster_time_line,      // 6
    blank_line,             // 7
    mobster_escape_speech,  // 8
    blank_line,             // 9
    mobster_hint_speech,    // 10
    blank_line,             // 11
    gesture_line,           // 12
    encouragement_line,     // 13
    blank_line,             // 14
    ellipsis_line,          // 15
    blank_line,             // 16
    approach_panel,         // 17
    blank_line,             // 18
};

}  // namespace kestrawn::script
