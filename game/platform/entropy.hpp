#pragma once

#include <cstdint>
#include <span>

#include "platform/streams.hpp"

namespace kestrawn::platform {

/// A source of cryptographically strong random bytes.
class entropy_source {
public:
    virtual ~entropy_source() = default;
    /// Fills all of `bytes`, or fails without a usable result.
    virtual io_result<void> fill(std::span<std::uint8_t> bytes) = 0;
};

/// The operating system's cryptographically strong generator, which seeds
/// itself from the system's entropy pool: getrandom(2) on Linux, the system's
/// preferred generator on Windows, crypto.getRandomValues in a browser. The game draws from it on one thread only,
/// so it is that thread's generator; its first use is where seeding happens,
/// and where it fails if the system cannot provide entropy.
entropy_source& system_entropy();

/// Draws an integer uniformly from [low, high), which must not be empty.
/// Values that would favour part of the range are thrown back and drawn
/// again, so no value is more likely than another.
io_result<std::uint32_t> draw_uniform(entropy_source& source, std::uint32_t low, std::uint32_t high);

}  // namespace kestrawn::platform
