#pragma once

// What the end-to-end cases share: the game they were given, the ways to
// run it, and the few checks that more than one theme makes.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/child_process.hpp"
#include "drivers/pipe_process.hpp"
#include "game_under_test.hpp"
#include "support/transcript.hpp"

namespace kestrawn::e2e {

using testing::transcript;

inline bool windows() { return tested_game().windows; }

/// The game's command line, with `before` in front of it (a rig that starts
/// it) and `arguments` after it.
std::vector<std::string> game_command(const std::vector<std::string>& before = {},
                                      const std::vector<std::string>& arguments = {});

/// Runs the game as it was given, with the streams that `options` stage.
run_result run_game(const run_options& options);

/// Each number from `first` to `last` on a line of its own.
std::string guesses_from(std::uint32_t first, std::uint32_t last, const std::string& line_end = "\n");

/// The secret is found by guessing every candidate in turn: the last number
/// the panel was given is the one that won.
std::uint32_t secret_shown_in(const std::string& out);

/// A game played from its input to one of its endings.
struct ending_case {
    const char* name;
    std::string input;
    transcript after_opening;
    friend void PrintTo(const ending_case& c, std::ostream* out) { *out << c.name; }
};

}  // namespace kestrawn::e2e
