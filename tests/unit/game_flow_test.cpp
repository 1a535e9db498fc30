#include "game_flow.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "script.hpp"
#include "support/transcript.hpp"

namespace kestrawn {
namespace {

using platform::error_kind;
using testing::game_over;
using testing::judged;
using testing::opening;
using testing::os_error;
using testing::prompt;
using testing::recording_sink;
using testing::scripted_source;
using testing::too_high;
using testing::too_low;
using testing::transcript;
using testing::won;

// One run of the story against fakes, with the secret number fixed.
struct story_run {
    explicit story_run(const std::vector<scripted_source::step>& input, std::uint32_t secret = 417)
        : source(input), entropy(testing::entropy_for_secret(secret)) {}

    // As the program's entry does: play, then flush whatever is left at exit.
    story_outcome play() {
        line_output out{sink};
        line_reader in{source};
        story_outcome outcome = play_story(out, in, entropy);
        static_cast<void>(out.flush());
        return outcome;
    }

    scripted_source source;
    recording_sink sink;
    testing::scripted_entropy entropy;
};

// A story played to one of its endings, turn by turn: what the player
// types, in the reads the system hands over, and what the story writes
// after its opening. Each is a test of its own, named as the story goes.
struct ending_case {
    // cppcheck-suppress unusedStructMember ; read where each case is registered
    const char* name;
    std::vector<scripted_source::step> input;
    ending end;
    transcript after_opening;
    // A piece of the output that must show as it is written here, beside
    // the whole transcript that the test's own helpers build.
    std::optional<std::string> shown = std::nullopt;
};

std::vector<ending_case> endings_turn_by_turn() {
    return {
        {"a_correct_first_guess_wins", {"417\n"}, ending::won, judged("417") + won()},
        {"too_high_then_too_low_then_the_win",
         {"500\n", "  400\t\r\n", "+000417\r\n"},
         ending::won,
         judged("500") + too_high() + judged("400") + too_low() + judged("417") + won()},
        {"guesses_typed_ahead_on_one_read_are_taken_turn_by_turn",
         {"416\n418\n417\nleft over\n"},
         ending::won,
         judged("416") + too_low() + judged("418") + too_high() + judged("417") + won()},
        {"something_that_is_not_a_number_ends_the_game_with_its_echo",
         {"  4 2 0 \r\n"},
         ending::game_over,
         game_over("4 2 0")},
        {"the_end_of_input_at_the_first_prompt_is_an_empty_entry",
         {},
         ending::game_over,
         game_over(""),
         "put in \n\"\".\n"},
    };
}

class played_to_its_end : public ::testing::Test {
public:
    explicit played_to_its_end(ending_case c) : case_(std::move(c)) {}

    void TestBody() override {
        story_run run{case_.input};
        const auto outcome = run.play();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome.value(), case_.end);
        EXPECT_EQ(exit_status(outcome), 0);
        EXPECT_EQ(run.sink.writes, (opening() + case_.after_opening).entries);
        if (case_.shown) {
            EXPECT_NE(run.sink.joined().find(*case_.shown), std::string::npos);
        }
    }

private:
    ending_case case_;
};

// Registered under the story's own suite, so that each case keeps the
// name that ctest lists it by (unit_tests.game_flow.a_correct_first_guess_wins).
[[maybe_unused]] const bool endings_registered = [] {
    for (const ending_case& c : endings_turn_by_turn()) {
        ::testing::RegisterTest("game_flow", c.name, nullptr, nullptr, __FILE__, __LINE__,
                                [c]() -> ::testing::Test* { return new played_to_its_end(c); });
    }
    return true;
}();

struct verdict_case {
    std::uint32_t secret;
    std::uint32_t guess;
    int verdict;  // -1 too low, 0 correct, 1 too high
    friend void PrintTo(const verdict_case& c, std::ostream* out) {
        *out << "guess " << c.guess << " against " << c.secret;
    }
};

class verdicts : public ::testing::TestWithParam<verdict_case> {};

TEST_P(verdicts, compare_the_guess_with_the_secret_as_unsigned_numbers) {
    const auto& param = GetParam();
    const std::string number = std::to_string(param.guess);
    // The same guess twice, then a line that is not a number to end the run.
    story_run run{{number + "\n" + number + "\nx\n"}, param.secret};
    ASSERT_TRUE(run.play().has_value());
    transcript expected = opening();
    for (int turn = 0; turn < (param.verdict == 0 ? 1 : 2); ++turn) {
        expected += judged(number);
        expected += param.verdict == 0 ? won() : param.verdict < 0 ? too_low() : too_high();
    }
    if (param.verdict != 0) {
        expected += game_over("x");
    }
    EXPECT_EQ(run.sink.writes, expected.entries);
}

INSTANTIATE_TEST_SUITE_P(
    range, verdicts,
    ::testing::Values(verdict_case{secret_low, 0, -1}, verdict_case{secret_low, secret_low - 1, -1},
                      verdict_case{secret_low, secret_low, 0}, verdict_case{secret_low, secret_low + 1, 1},
                      verdict_case{secret_high - 1, secret_high - 2, -1},
                      verdict_case{secret_high - 1, secret_high - 1, 0}, verdict_case{secret_high - 1, secret_high, 1},
                      verdict_case{420, 4294967295U, 1}, verdict_case{420, 420, 0}, verdict_case{417, 2147483648U, 1}));

TEST(game_flow, a_read_failure_after_a_wrong_guess_stops_with_its_report) {
    story_run run{{"500\n", os_error(error_kind::is_a_directory, 21, "Is a directory")}};
    const auto outcome = run.play();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(exit_status(outcome), 101);
    EXPECT_EQ(outcome.error().report,
              std::string{script::read_failure_message} + ": is a directory: Is a directory (os error 21)\n");
    transcript expected = opening();
    expected += judged("500");
    expected += too_high();
    expected += prompt();
    EXPECT_EQ(run.sink.writes, expected.entries);
}

// Each kind of input error as the read-failure report names it, after the
// message and before the error's own description. (An interrupted read is
// tried again, never reported.)
struct report_case {
    const char* name;
    error_kind kind;
    long code;
    const char* message;
    const char* report_after_message;
    friend void PrintTo(const report_case& c, std::ostream* out) { *out << c.name; }
};

class read_failure_report : public ::testing::TestWithParam<report_case> {};

TEST_P(read_failure_report, names_the_kind_and_describes_the_error) {
    const report_case& c = GetParam();
    story_run run{{os_error(c.kind, c.code, c.message)}};
    const auto outcome = run.play();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().report, std::string{script::read_failure_message} + ": " + c.report_after_message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    kinds, read_failure_report,
    ::testing::Values(report_case{"invalid_data", error_kind::invalid_data, 84, "Invalid or incomplete multibyte",
                                  "invalid data: Invalid or incomplete multibyte (os error 84)"},
                      report_case{"broken_pipe", error_kind::broken_pipe, 32, "Broken pipe",
                                  "broken pipe: Broken pipe (os error 32)"},
                      report_case{"permission_denied", error_kind::permission_denied, 13, "Permission denied",
                                  "permission denied: Permission denied (os error 13)"},
                      report_case{"is_a_directory", error_kind::is_a_directory, 21, "Is a directory",
                                  "is a directory: Is a directory (os error 21)"},
                      report_case{"storage_full", error_kind::storage_full, 28, "No space left on device",
                                  "storage full: No space left on device (os error 28)"},
                      report_case{"out_of_memory", error_kind::out_of_memory, 12, "Cannot allocate memory",
                                  "out of memory: Cannot allocate memory (os error 12)"},
                      report_case{"unsupported", error_kind::unsupported, 95, "Operation not supported",
                                  "unsupported: Operation not supported (os error 95)"},
                      report_case{"other", error_kind::other, 5, "Input/output error",
                                  "other error: Input/output error (os error 5)"}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(game_flow, invalid_utf8_is_a_read_failure_not_a_wrong_entry) {
    story_run run{{"500\n\xC3\x28\n"}};
    const auto outcome = run.play();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().report,
              std::string{script::read_failure_message} + ": invalid data: stream did not contain valid UTF-8\n");
    EXPECT_EQ(run.sink.writes.back(), script::prompt_line);
}

// A story played to one of its ends, with every write it makes on the way.
struct played_story {
    const char* name;
    std::vector<scripted_source::step> input;
    transcript writes;
};

std::vector<played_story> every_ending() {
    transcript win = opening();
    win += judged("500");
    win += too_high();
    win += judged("417");
    win += won();
    transcript fumbled_at_once = opening();
    fumbled_at_once += game_over("nope");
    transcript fumbled_after_a_wrong_turn = opening();
    fumbled_after_a_wrong_turn += judged("400");
    fumbled_after_a_wrong_turn += too_low();
    fumbled_after_a_wrong_turn += game_over("");
    return {{"win_after_a_wrong_turn", {"500\n417\n"}, win},
            {"game_over", {"nope\n"}, fumbled_at_once},
            {"game_over_after_a_wrong_turn", {"400\n\n"}, fumbled_after_a_wrong_turn}};
}

struct write_failure_case {
    played_story story;
    // Whether the failing write is cut short: the system takes all but its
    // last byte, then reports the error.
    bool cut_short;
    friend void PrintTo(const write_failure_case& c, std::ostream* out) {
        *out << c.story.name << (c.cut_short ? ", cut short" : "");
    }
};

std::vector<write_failure_case> write_failure_cases() {
    std::vector<write_failure_case> cases;
    for (const auto& story : every_ending()) {
        cases.push_back({story, false});
        cases.push_back({story, true});
    }
    return cases;
}

class write_failure : public ::testing::TestWithParam<write_failure_case> {};

TEST_P(write_failure, at_any_write_stops_the_story_with_nothing_written_after_it) {
    const played_story& story = GetParam().story;
    const bool cut_short = GetParam().cut_short;
    std::string written_before;
    for (std::size_t failing = 0; failing < story.writes.entries.size(); ++failing) {
        SCOPED_TRACE("the write that fails: " + std::to_string(failing));
        const std::string& entry = story.writes.entries[failing];
        const std::size_t accepted = cut_short ? entry.size() - 1 : 0;
        story_run run{story.input};
        run.sink = recording_sink{failing, os_error(error_kind::storage_full, 28, "No space left on device"), accepted};
        const auto outcome = run.play();
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(exit_status(outcome), 101);
        EXPECT_EQ(outcome.error().report, "failed printing to stdout: No space left on device (os error 28)\n");
        // The bytes the system took stay; the rest of that entry, and all
        // that would have followed it, never reach it, not even at exit.
        EXPECT_EQ(run.sink.joined(), written_before + entry.substr(0, accepted));
        EXPECT_EQ(run.sink.attempts(), failing + 1);
        // A failure in the opening or at the first prompt stops the story
        // before it reads anything.
        EXPECT_EQ(run.source.reads() > 0, failing > script::opening_scene.size());
        written_before += entry;
    }
}

INSTANTIATE_TEST_SUITE_P(every_ending, write_failure, ::testing::ValuesIn(write_failure_cases()), [](const auto& info) {
    return std::string{info.param.story.name} + (info.param.cut_short ? "_cut_short" : "");
});

// Notes how many writes the story had made when it first asked for entropy.
class watching_entropy final : public platform::entropy_source {
public:
    watching_entropy(const recording_sink& sink, std::uint32_t secret)
        : sink_(sink), values_(testing::entropy_for_secret(secret)) {}

    platform::io_result<void> fill(std::span<std::uint8_t> bytes) override {
        if (!writes_at_first_draw) {
            writes_at_first_draw = sink_.attempts();
        }
        return values_.fill(bytes);
    }

    std::optional<std::size_t> writes_at_first_draw;

private:
    const recording_sink& sink_;
    testing::scripted_entropy values_;
};

TEST(game_flow, the_secret_is_drawn_after_the_whole_opening_and_before_the_first_prompt) {
    scripted_source source{{"417\n"}};
    recording_sink sink;
    watching_entropy entropy{sink, 417};
    line_output out{sink};
    line_reader in{source};
    ASSERT_TRUE(play_story(out, in, entropy).has_value());
    EXPECT_EQ(entropy.writes_at_first_draw, script::opening_scene.size());
    EXPECT_EQ(sink.writes.at(script::opening_scene.size()), script::prompt_line);
}

TEST(game_flow, a_generator_that_cannot_be_seeded_stops_after_the_whole_opening) {
    scripted_source source{{"417\n"}};
    recording_sink sink;
    testing::failing_entropy entropy{os_error(error_kind::unsupported, 38, "Function not implemented")};
    line_output out{sink};
    line_reader in{source};
    const auto outcome = play_story(out, in, entropy);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(exit_status(outcome), 101);
    EXPECT_NE(outcome.error().report.find("per-thread random generator could not be initialised"), std::string::npos);
    EXPECT_TRUE(outcome.error().report.ends_with(": Function not implemented (os error 38)\n"));
    EXPECT_EQ(sink.writes, opening().entries);
    EXPECT_EQ(source.reads(), 0);
}

}  // namespace
}  // namespace kestrawn
