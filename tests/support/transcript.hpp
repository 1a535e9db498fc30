#pragma once

// What the story must write, entry by entry, for the unit tests (which see
// each write) and the end-to-end tests (which see the bytes a pipe or a file
// holds); and the random value that makes the game draw a chosen secret.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrawn::testing {

/// The writes the story makes, in order: one entry per write.
struct transcript {
    std::vector<std::string> entries;

    transcript& operator+=(const transcript& more);
    friend transcript operator+(transcript all, const transcript& more) { return all += more; }

    /// Every byte, as a pipe or a file holds it afterwards.
    [[nodiscard]] std::string text() const;
};

/// The opening scene, each entry a write of its own.
transcript opening();
/// The prompt, on its own: what the game writes before each read.
transcript prompt();
/// The prompt and the panel's answer to a number, up to the verdict.
transcript judged(std::string_view number);
transcript too_high();
transcript too_low();
transcript won();
/// One turn with a numeric guess against `secret`, its verdict included.
transcript turn(std::uint32_t guess, std::uint32_t secret);
/// The prompt, then the fumbled entry that echoes `echo`, then the end.
transcript game_over(std::string_view echo);

/// The entry that shows the number given to the panel.
std::string entered(std::string_view number);
/// The entry that echoes what was put in instead of a number.
std::string fumbled(std::string_view echo);
/// The report on standard error of a read that failed as `description` says.
std::string read_failure(std::string_view description);

/// A 32-bit value from the system's generator that the game's unbiased draw
/// turns into `secret` (from secret_low up to secret_high) at the first try.
std::uint32_t random_value_for_secret(std::uint32_t secret);

}  // namespace kestrawn::testing
