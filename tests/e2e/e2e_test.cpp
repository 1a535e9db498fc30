// End-to-end tests: the built game run as a separate process, through real
// pipes, files, closed descriptors, devices that fail and a pseudo-terminal.
//
//   e2e_tests [gtest flags] [--windows | --emulated] [--getrandom-rig HELPER] [--console-typist HELPER]
//             [--nowait-pipes HELPER] -- COMMAND...
//
// COMMAND starts the game: the native executable, Wine and kestrawn.exe, or
// qemu-user and the executable of another machine.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game_process.hpp"
#include "sanitizers.hpp"
#include "script.hpp"

namespace kestrawn::e2e {
namespace {

// ---- the transcript the story must produce ---------------------------------

std::string s(std::string_view text) { return std::string{text}; }

std::string opening() {
    std::string all;
    for (const std::string_view entry : script::opening_scene) {
        all += entry;
    }
    return all;
}

std::string entered(std::uint32_t guess) {
    return s(script::entered_number.before) + std::to_string(guess) + s(script::entered_number.after);
}

// One turn with a numeric guess, up to and including the verdict texts.
std::string turn(std::uint32_t guess, std::uint32_t secret) {
    std::string text = s(script::prompt_line) + entered(guess) + "\n" + s(script::bomb_whirr) + "\n";
    if (guess == secret) {
        return text + s(script::correct_line) + s(script::relief_line) + "\n" + s(script::the_end_line) +
               s(script::thanks_line);
    }
    if (guess > secret) {
        return text + s(script::too_high_line) + "\n" + s(script::retry_after_high) + "\n";
    }
    return text + s(script::too_low_line) + "\n" + s(script::retry_after_low) + "\n";
}

std::string game_over(const std::string& echo) {
    return s(script::prompt_line) + "\n" + s(script::fumbled_entry.before) + echo + s(script::fumbled_entry.after) +
           "\n" + s(script::barrel_line) + s(script::game_over_line);
}

std::string read_failure(const std::string& description) {
    return s(script::read_failure_message) + ": " + description + "\n";
}

bool windows() { return the_game().windows; }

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

std::string guesses_from(std::uint32_t first, std::uint32_t last, const std::string& line_end = "\n") {
    std::string lines;
    for (std::uint32_t guess = first; guess <= last; ++guess) {
        lines += std::to_string(guess) + line_end;
    }
    return lines;
}

// The secret is found by guessing every candidate in turn: the last number
// the panel was given is the one that won.
std::uint32_t secret_shown_in(const std::string& out) {
    const std::size_t at = out.rfind(script::entered_number.before);
    if (at == std::string::npos) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::stoul(out.substr(at + script::entered_number.before.size())));
}

// ---- playing through pipes and files ---------------------------------------

class guessing_every_candidate : public ::testing::TestWithParam<input_kind> {};

TEST_P(guessing_every_candidate, finds_the_secret_with_every_verdict_and_byte_in_place) {
    const run_result run = run_game(piped(guesses_from(415, 424)).reading(GetParam()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::uint32_t secret = secret_shown_in(run.out);
    ASSERT_GE(secret, 415U);
    ASSERT_LE(secret, 424U);
    std::string expected = opening();
    for (std::uint32_t guess = 415; guess <= secret; ++guess) {
        expected += turn(guess, secret);
    }
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(run.out.ends_with("thanks for playing~\xE2\x99\xA5\n"));
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(input, guessing_every_candidate, ::testing::Values(input_kind::pipe, input_kind::file),
                         [](const auto& info) { return info.param == input_kind::pipe ? "pipe" : "file"; });

TEST(playing, the_secret_is_found_again_when_the_lines_end_with_carriage_returns) {
    const run_result run = run_game(piped("  +0" + guesses_from(415, 424, "\r\n")));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::uint32_t secret = secret_shown_in(run.out);
    std::string expected = opening();
    for (std::uint32_t guess = 415; guess <= secret; ++guess) {
        expected += turn(guess, secret);
    }
    EXPECT_EQ(run.out, expected);
}

TEST(playing, wrong_guesses_are_forgiven_without_limit) {
    std::string input;
    for (int round = 0; round < 300; ++round) {
        input += "0\n4294967295\n";
    }
    const run_result run = run_game(piped(input + "stop\n"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string turns;
    for (int round = 0; round < 300; ++round) {
        turns += turn(0, 415) + turn(4294967295U, 415);
    }
    EXPECT_EQ(run.out, opening() + turns + game_over("stop"));
}

TEST(playing, arguments_are_ignored) {
    run_options options;
    options.extra_arguments = {"--help", "-v", "417"};
    const run_result run = run_game(options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, opening() + game_over(""));
    EXPECT_EQ(run.err, "");
}

struct ending_case {
    const char* name;
    std::string input;
    std::string transcript_after_opening;
    friend void PrintTo(const ending_case& c, std::ostream* out) { *out << c.name; }
};

class ending_by_input : public ::testing::TestWithParam<ending_case> {};

TEST_P(ending_by_input, plays_to_the_game_over_with_the_entry_echoed_as_trimmed) {
    const run_result run = run_game(piped(GetParam().input));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, opening() + GetParam().transcript_after_opening);
}

const std::string long_word(50000, 'x');
const std::string long_zeros(100000, '0');

INSTANTIATE_TEST_SUITE_P(
    lines, ending_by_input,
    ::testing::Values(ending_case{"end_of_input", "", game_over("")}, ending_case{"empty_line", "\n", game_over("")},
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
                      ending_case{"carriage_returns_only", "415\r416\r417\r", game_over("415\r416\r417")},
                      ending_case{"non_ascii",
                                  "\xC2\xA0"
                                  "caf\xC3\xA9 \xE2\x99\xA5\xC2\xA0\n",
                                  game_over("caf\xC3\xA9 \xE2\x99\xA5")},
                      ending_case{"long_line", long_word + "\n", game_over(long_word)},
                      ending_case{"wrong_then_end_of_input", "0", turn(0, 415) + game_over("")},
                      ending_case{"largest_then_empty", "+4294967295\n\n", turn(4294967295U, 415) + game_over("")},
                      ending_case{"zeros_longer_than_the_buffer", long_zeros + "\nx\n", turn(0, 415) + game_over("x")}),
    [](const auto& info) { return std::string{info.param.name}; });

// ---- failing and missing streams -------------------------------------------

TEST(streams, a_closed_standard_input_is_the_end_of_input) {
    SKIP_UNDER_WINE_WITHOUT_STDIN();
    const run_result run = run_game(run_options{}.reading(input_kind::closed));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, opening() + game_over(""));
    EXPECT_EQ(run.err, "");
}

TEST(streams, a_closed_standard_output_takes_everything_and_the_story_ends_as_usual) {
    const run_result run = run_game(piped(guesses_from(415, 424)).writing(output_kind::closed));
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
    EXPECT_EQ(run.out, opening() + s(script::prompt_line));
    if (windows()) {
        // Wine reads a directory as "invalid function"; Windows itself will
        // not give a directory as standard input at all.
        EXPECT_TRUE(run.err.starts_with(s(script::read_failure_message) + ": ")) << run.err;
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
    EXPECT_EQ(run.out, opening() + turn(500, 415) + s(script::prompt_line));
    EXPECT_EQ(run.err, read_failure("invalid data: stream did not contain valid UTF-8"));
}

TEST(streams, input_that_ends_inside_a_character_is_a_read_failure) {
    const run_result run = run_game(piped("41\xE2\x99"));
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, opening() + s(script::prompt_line));
    EXPECT_EQ(run.err, read_failure("invalid data: stream did not contain valid UTF-8"));
}

// ---- streams left non-blocking ---------------------------------------------

// A parent may leave the game's pipes non-blocking. "Not now" is no failure:
// the game waits for its input and for room in its output, and the whole
// story arrives. The runner gives each line only once the game waits for it,
// and takes the output a little at a time, so both waits happen again and
// again: wrong guesses, then an echo many times the pipe's size.
struct nonblocking_case {
    const char* name;
    bool input;
    bool output;
    friend void PrintTo(const nonblocking_case& c, std::ostream* out) { *out << c.name; }
};

class left_nonblocking : public ::testing::TestWithParam<nonblocking_case> {};

TEST_P(left_nonblocking, the_game_waits_and_the_whole_story_arrives) {
    if (windows()) {
        GTEST_SKIP() << "O_NONBLOCK on a pipe is a POSIX matter; Wine's pipes are its own";
    }
    const std::string echo(100000, 'x');
    run_options options =
        piped("0\n4294967295\n0\n" + echo + "\n").left_nonblocking(GetParam().input, GetParam().output);
    options.small_output_pipe = true;
    options.paced = true;
    const run_result run = run_game(options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == opening() + turn(0, 415) + turn(4294967295U, 415) + turn(0, 415) + game_over(echo))
        << "got " << run.out.size() << " bytes: " << run.out.substr(0, 2000);
}

// Windows' counterpart: pipes left in PIPE_NOWAIT mode, driven at the same
// slow pace by a helper that starts the game itself.
TEST(left_nonblocking, pipes_left_in_nowait_mode_on_windows) {
    if (!windows() || !nowait_pipes()) {
        GTEST_SKIP() << "PIPE_NOWAIT is a Windows pipe mode, driven by its helper";
    }
    const std::string echo(100000, 'x');
    run_options options = piped("0\n4294967295\n0\n" + echo + "\n");
    options.command = {"wine", *nowait_pipes(), windows_path(the_game().argv.back())};
    const run_result run = run_game(options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == opening() + turn(0, 415) + turn(4294967295U, 415) + turn(0, 415) + game_over(echo))
        << "got " << run.out.size() << " bytes: " << run.out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(pipes, left_nonblocking,
                         ::testing::Values(nonblocking_case{"input", true, false},
                                           nonblocking_case{"output", false, true},
                                           nonblocking_case{"both", true, true}),
                         [](const auto& info) { return std::string{info.param.name}; });

// ---- memory running out -------------------------------------------------------

TEST(memory, a_line_longer_than_the_memory_the_game_may_have_is_a_read_failure) {
    if (windows() || the_game().emulated) {
        GTEST_SKIP() << "the game's memory is limited with RLIMIT_AS, natively on Linux (an emulator needs more)";
    }
    // A line of 256 MiB against 64 MiB of address space: the line cannot
    // grow to hold it. Under AddressSanitizer, which needs terabytes of
    // address space for itself, its allocator is bounded instead.
    run_options options = piped(std::string(256U << 20U, '7') + "\n");
#if KESTRAWN_ADDRESS_SANITIZER
    const std::string previous = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (previous + ":allocator_may_return_null=1:max_allocation_size_mb=64").c_str(), 1);
#else
    options.address_space_limit = 64U << 20U;
#endif
    run_result run = run_game(options);
#if KESTRAWN_ADDRESS_SANITIZER
    ::setenv("ASAN_OPTIONS", previous.c_str(), 1);
    // Its allocator says on standard error that it gave a null pointer.
    const std::string warning = "WARNING: AddressSanitizer failed to allocate";
    if (run.err.starts_with("==") && run.err.find(warning) < run.err.find('\n')) {
        run.err.erase(0, run.err.find('\n') + 1);
    }
#endif
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, opening() + s(script::prompt_line));
    EXPECT_EQ(run.err, read_failure("out of memory: not enough memory for the input line"));
}

TEST(entropy, a_generator_that_cannot_be_seeded_stops_after_the_whole_opening) {
    if (!getrandom_rig()) {
        GTEST_SKIP() << "the getrandom rig makes the generator fail natively on Linux; Wine and qemu-user do not "
                        "pass its seccomp listener on";
    }
    run_options options = piped("417\n");
    options.wrapper = {*getrandom_rig(), "deny"};
    const run_result run = run_game(options);
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, opening());
    EXPECT_NE(run.err.find("per-thread random generator could not be initialised"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with(": Function not implemented (os error 38)\n")) << run.err;
}

// ---- output cut short at every byte ------------------------------------------

// Wraps a run so that the game draws `secret`: the rig fills the system
// generator's bytes with a value that the unbiased draw maps to it.
run_options with_secret(run_options options, std::uint32_t secret) {
    options.wrapper = {*getrandom_rig(), "fill", std::to_string(1000 + (secret - 415))};
    return options;
}

#define SKIP_WITHOUT_A_FIXED_SECRET()                                                                      \
    if (windows() || !getrandom_rig()) {                                                                   \
        GTEST_SKIP() << "the getrandom rig fixes the secret natively on Linux; Wine and qemu-user do not " \
                        "pass its seccomp listener on";                                                    \
    }

// The game writes to a file under a size limit. A limit inside the
// transcript cuts one write short and fails the next with EFBIG: the file
// holds exactly the bytes up to the limit and the story stops with the
// report; a limit at or past its end lets the story end as usual.
void expect_cut_at(const std::string& input, const std::string& transcript, std::size_t limit) {
    SCOPED_TRACE("file size limit " + std::to_string(limit) + " of a " + std::to_string(transcript.size()) +
                 "-byte transcript");
    const run_result run = run_game(with_secret(piped(input).writing_to_a_file_of_at_most(limit), 417));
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

class output_cut_short : public ::testing::TestWithParam<ending_case> {};

TEST_P(output_cut_short, at_every_byte_keeps_exactly_what_was_written_and_reports_the_rest) {
    SKIP_WITHOUT_A_FIXED_SECRET();
    const std::string transcript = opening() + GetParam().transcript_after_opening;
    for (std::size_t limit = 0; limit <= transcript.size() + 1 && !HasFatalFailure(); ++limit) {
        expect_cut_at(GetParam().input, transcript, limit);
    }
}

INSTANTIATE_TEST_SUITE_P(endings, output_cut_short,
                         ::testing::Values(ending_case{"game_over", "", game_over("")},
                                           ending_case{"win", "417\n", turn(417, 417)}),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(output_cut_short, inside_and_around_an_echo_longer_than_a_pipe_buffer) {
    SKIP_WITHOUT_A_FIXED_SECRET();
    const std::string echo(100000, 'x');
    const std::string transcript = opening() + game_over(echo);
    const std::size_t entry = opening().size() + script::prompt_line.size() + script::blank_line.size();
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

// ---- an interactive terminal ------------------------------------------------

TEST(terminal, the_prompt_shows_before_the_game_waits_and_typed_guesses_are_judged) {
    terminal_session session{the_game().argv};
    // Nothing has been typed yet: the prompt must already be on screen.
    ASSERT_TRUE(session.wait_for("defusal system?")) << session.screen_text();
    bool won = false;
    for (std::uint32_t guess = 415; guess <= 424 && !won; ++guess) {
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
    // Windows run types only BMP text here; the console typist below types
    // surrogates unit by unit.
    const std::string typed = windows() ? "caf\xC3\xA9 \xE2\x99\xA5" : "caf\xC3\xA9 \xE2\x99\xA5 \xF0\x9F\x98\x80";
    terminal_session session{the_game().argv};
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
    terminal_session session{the_game().argv, input};
    EXPECT_EQ(session.finish(), 0) << session.screen_text();
    // The terminal wraps long lines: what matters is the text, not where it wrapped.
    std::string shown = session.screen_text();
    std::erase(shown, '\n');
    return shown;
}

TEST(terminal, output_reaches_the_screen_intact_when_only_the_input_is_piped) {
    EXPECT_NE(shown_for(guesses_from(415, 424)).find("thanks for playing~\xE2\x99\xA5"), std::string::npos);
    // Longer than a console write takes at once (8192 units), so its text
    // is handed over in pieces.
    std::string echo;
    for (int i = 0; i < 9000; ++i) {
        echo += i % 100 == 99 ? "\xE2\x99\xA5" : "\xC3\xA9";
    }
    EXPECT_NE(shown_for(echo + "\n").find("\"" + echo + "\"."), std::string::npos);
}

TEST(terminal, a_terminal_left_nonblocking_is_played_to_an_ending) {
    terminal_session session{the_game().argv, std::nullopt, true};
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

// ---- typed at a real Windows console ----------------------------------------

#define SKIP_WITHOUT_A_WINDOWS_CONSOLE()                                                     \
    if (!windows() || !console_typist()) {                                                   \
        GTEST_SKIP() << "keys are typed at a console for the Windows game, with its typist"; \
    }

const std::string unpaired_surrogate = read_failure(
    "invalid data: Windows stdin in console mode does not support non-UTF-16 input; encountered "
    "unpaired surrogate");

struct console_case {
    const char* name;
    std::vector<typed_piece> pieces;
    int status;
    std::string transcript_after_opening;
    std::string report;
    friend void PrintTo(const console_case& c, std::ostream* out) { *out << c.name; }
};

class typed_at_the_console : public ::testing::TestWithParam<console_case> {};

TEST_P(typed_at_the_console, reaches_the_game_as_the_units_typed) {
    SKIP_WITHOUT_A_WINDOWS_CONSOLE();
    const run_result run = run_typed_at_console(GetParam().pieces, s(script::prompt_line));
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_EQ(run.out, opening() + GetParam().transcript_after_opening);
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
// The console is read 4096 units at a time: the pair straddles two reads.
const std::u16string across_pieces = std::u16string(4095, u'a') + u"\U0001F600";

INSTANTIATE_TEST_SUITE_P(
    keys, typed_at_the_console,
    ::testing::Values(console_case{"ctrl_z_at_the_start_of_a_line", {{1, u"\x1A"}}, 0, game_over(""), ""},
                      console_case{"guesses_with_spaces_and_a_plus_sign",
                                   {{1, u"  +500 \r"}, {2, u"\t0400\r"}, {3, u"\x1A"}},
                                   0,
                                   turn(500, 415) + turn(400, 415) + game_over(""),
                                   ""},
                      console_case{"text_then_ctrl_z_is_judged_when_the_next_piece_ends_the_input",
                                   {{1, u"500\x1A"}, {1, u"\x1A"}, {2, u"\x1A"}},
                                   0,
                                   turn(500, 415) + game_over(""),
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
                                   s(script::prompt_line),
                                   unpaired_surrogate},
                      console_case{"a_lone_low_surrogate",
                                   {{1,
                                     u"41\xDE00"
                                     u"7\r"}},
                                   101,
                                   s(script::prompt_line),
                                   unpaired_surrogate}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(console_screen, holds_the_heart_and_characters_outside_the_bmp_as_the_game_wrote_them) {
    SKIP_WITHOUT_A_WINDOWS_CONSOLE();
    // The pair falls where the fumbled entry's first console write ends,
    // 8192 units in, and is handed over whole in the next.
    const std::string at_the_cut =
        std::string(8191 - script::fumbled_entry.before.size(), 'a') + "\xF0\x9F\x98\x80" + std::string(50, 'b');
    for (const std::string& echo : {std::string{"caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x99\xA5"}, at_the_cut}) {
        const run_result run = run_onto_console_screen(echo + "\n");
        EXPECT_EQ(run.status, 0);
        std::string screen = run.out;
        std::erase(screen, '\n');  // rows that the console wrapped
        EXPECT_NE(screen.find("\"" + echo + "\"."), std::string::npos) << run.out;
    }
    const run_result won = run_onto_console_screen(guesses_from(415, 424));
    EXPECT_EQ(won.status, 0);
    EXPECT_NE(won.out.find("\nthanks for playing~\xE2\x99\xA5\n"), std::string::npos) << won.out;
}

}  // namespace
}  // namespace kestrawn::e2e

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    using kestrawn::e2e::the_game;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument == "--windows") {
            the_game().windows = true;
        } else if (argument == "--emulated") {
            the_game().emulated = true;
        } else if (argument == "--console-typist" && at + 1 < argc) {
            kestrawn::e2e::console_typist() = argv[++at];
        } else if (argument == "--nowait-pipes" && at + 1 < argc) {
            kestrawn::e2e::nowait_pipes() = argv[++at];
        } else if (argument == "--getrandom-rig" && at + 1 < argc) {
            kestrawn::e2e::getrandom_rig() = argv[++at];
        } else if (argument == "--") {
            ++at;
            break;
        } else {
            break;
        }
    }
    the_game().argv.assign(argv + at, argv + argc);
    if (the_game().argv.empty()) {
        std::fputs(
            "usage: e2e_tests [gtest flags] [--windows | --emulated] [--getrandom-rig HELPER] [--console-typist "
            "HELPER] "
            "[--nowait-pipes HELPER] -- "
            "COMMAND...\n",
            stderr);
        return 2;
    }
    // The runner writes into pipes of games that may have stopped reading.
    std::signal(SIGPIPE, SIG_IGN);
    // Keep descriptors 0 to 2 taken, so the pipes made for a game never land
    // on them when the runner itself was started without them.
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) < 0) {
            open("/dev/null", O_RDWR);
        }
    }
    return RUN_ALL_TESTS();
}
