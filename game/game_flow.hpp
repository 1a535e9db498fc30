#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "line_input.hpp"
#include "line_output.hpp"
#include "platform/entropy.hpp"

namespace kestrawn {

/// The secret number is drawn from [secret_low, secret_high).
inline constexpr std::uint32_t secret_low = 415;
inline constexpr std::uint32_t secret_high = 425;

/// How the story ended when it was played to the end.
enum class ending {
    won,
    game_over,
};

/// A failure that stopped the story, with the report for standard error.
struct story_failure {
    std::string report;
};

using story_outcome = result<ending, story_failure>;

/// Plays the whole story: the opening scene, the draw of the secret number,
/// and turns until the player finds it, enters something that is not a
/// number, or a failure stops it. Nothing more is written after a failure.
story_outcome play_story(line_output& out, line_reader& in, platform::entropy_source& entropy);

/// The process's exit status for an outcome: 0 for either ending, 101 for a failure.
int exit_status(const story_outcome& outcome);

}  // namespace kestrawn
