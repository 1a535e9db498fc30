/*
 * Runs the guessing story from the opening scene to its ending. After one draw of the secret
 * number, each turn prompts, reads a line, trims and parses it, then hands a guess to judge_guess
 * or anything else to play_game_over. Output goes through the tell helpers, which pass an io_error
 * up at the first failed write. The functions that play the story turn that error into a
 * story_failure with its report ready to print, and return at once.
 */
#include "game_flow.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "guess_input.hpp"
#include "script.hpp"

namespace kestrawn {

namespace {

using platform::io_error;
using platform::io_result;

// Writes each entry in its own write, in order, and stops at the first failure.
io_result<void> tell(line_output& out, std::span<const std::string_view> entries) {
    for (const std::string_view entry : entries) {
        if (auto written = out.write(entry); !written) {
            return written;
        }
    }
    return {};
}

// Lets callers list entries in braces. The span only borrows the list's array, which lives until
// the caller's full expression ends, so it must not be kept.
io_result<void> tell(line_output& out, std::initializer_list<std::string_view> entries) {
    return tell(out, std::span{entries.begin(), entries.size()});
}

// Assembled on the stack: the entry is written every turn, and a guess has
// at most ten digits.
io_result<void> tell_entered_number(line_output& out, std::uint32_t guess) {
    // Is constexpr because the sizes of its two parts set the array's length below.
    constexpr script::valued_entry entry = script::entered_number;
    // Left uninitialised: every byte written out is first filled in below.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    std::array<char, entry.before.size() + 10 + entry.after.size()> text;
    char* end = std::copy(entry.before.begin(), entry.before.end(), text.data());
    // The largest guess, 4294967295, has exactly ten digits, so the conversion always fits and its
    // error code needs no check.
    end = std::to_chars(end, end + 10, guess).ptr;
    end = std::copy(entry.after.begin(), entry.after.end(), end);
    return out.write(std::string_view{text.data(), static_cast<std::size_t>(end - text.data())});
}

io_result<void> tell_fumbled_entry(line_output& out, std::string_view trimmed) {
    // The three parts go out in one write, and they are not put together in a fixed array because
    // a rejected line can have any length.
    return out.write({script::fumbled_entry.before, trimmed, script::fumbled_entry.after});
}

story_failure printing_failed(const io_error& error) {
    return {"failed printing to stdout: " + error.describe() + "\n"};
}

story_failure reading_failed(const io_error& error) {
    return {std::string{script::read_failure_message} + ": " + std::string{platform::kind_name(error.kind)} + ": " +
            error.describe() + "\n"};
}

story_failure seeding_failed(const io_error& error) {
    return {
        "the per-thread random generator could not be initialised from the operating system's "
        "entropy source: " +
        error.describe() + "\n"};
}

// The game-over ending, for a line that is not a number.
story_outcome play_game_over(line_output& out, std::string_view trimmed) {
    if (auto told = tell(out, {script::blank_line}); !told) {
        return failure{printing_failed(told.error())};
    }
    if (auto told = tell_fumbled_entry(out, trimmed); !told) {
        return failure{printing_failed(told.error())};
    }
    if (auto told = tell(out, {script::blank_line, script::barrel_line, script::game_over_line}); !told) {
        return failure{printing_failed(told.error())};
    }
    // This is an ending, not a failure: a line that is no number still gives exit status 0.
    return ending::game_over;
}

// What the panel says to a guess: the winning ending when it is the secret
// number, no ending yet when it is not.
result<std::optional<ending>, story_failure> judge_guess(line_output& out, std::uint32_t guess,
                                                         std::uint32_t secret_number) {
    if (auto told = tell_entered_number(out, guess); !told) {
        return failure{printing_failed(told.error())};
    }
    if (auto told = tell(out, {script::blank_line, script::bomb_whirr, script::blank_line}); !told) {
        return failure{printing_failed(told.error())};
    }
    io_result<void> told{};
    if (guess == secret_number) {
        told = tell(out, {script::correct_line, script::relief_line, script::blank_line, script::the_end_line,
                          script::thanks_line});
        if (!told) {
            return failure{printing_failed(told.error())};
        }
        // The result tells whether the writes worked, the optional inside it whether the story is
        // over.
        return std::optional{ending::won};
    }
    // Equality has returned above, so the else branch means too low: with a secret of 420, a guess
    // of 421 goes here and 419 there.
    if (guess > secret_number) {
        told = tell(out, {script::too_high_line, script::blank_line, script::retry_after_high, script::blank_line});
    } else {
        told = tell(out, {script::too_low_line, script::blank_line, script::retry_after_low, script::blank_line});
    }
    if (!told) {
        return failure{printing_failed(told.error())};
    }
    return std::optional<ending>{};
}

}  // namespace

story_outcome play_story(line_output& out, line_reader& in, platform::entropy_source& entropy) {
    if (auto told = tell(out, script::opening_scene); !told) {
        return failure{printing_failed(told.error())};
    }
    const auto secret_number = platform::draw_uniform(entropy, secret_low, secret_high);
    if (!secret_number) {
        return failure{seeding_failed(secret_number.error())};
    }
    for (;;) {
        if (auto told = tell(out, {script::prompt_line}); !told) {
            return failure{printing_failed(told.error())};
        }
        input_line line;
        // End of input is not a failure: the line stays empty, parse_guess refuses it and the
        // story ends in game over.
        if (auto read = in.read_line(line); !read) {
            return failure{reading_failed(read.error())};
        }
        // The trimmed view points into line, so it must not be used beyond this turn.
        const std::string_view trimmed = trim(line.text());
        const auto guess = parse_guess(trimmed);
        if (!guess) {
            return play_game_over(out, trimmed);
        }
        auto judged = judge_guess(out, guess.value(), secret_number.value());
        if (!judged) {
            return failure{std::move(judged.error())};
        }
        // Tests whether an ending is present, not which one it is.
        if (judged.value()) {
            return *judged.value();
        }
    }
}

int exit_status(const story_outcome& outcome) { return outcome ? 0 : 101; }

}  // namespace kestrawn
