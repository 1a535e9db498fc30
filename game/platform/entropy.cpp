// The portable half of the secret's draw: turning random bytes into a value
// in a range without bias.

#include <array>
#include <cstddef>

#include "platform/entropy.hpp"

namespace kestrawn::platform {

io_result<std::uint32_t> draw_uniform(entropy_source& source, std::uint32_t low, std::uint32_t high) {
    const std::uint32_t span = high - low;
    // 2^32 mod span: the draws below this are the surplus that a plain
    // modulo would fold onto the low end of the range.
    const std::uint32_t surplus = static_cast<std::uint32_t>(-span) % span;
    for (;;) {
        std::array<std::uint8_t, sizeof(std::uint32_t)> bytes{};
        if (auto filled = source.fill(bytes); !filled) {
            return failure{filled.error()};
        }
        // Little-endian on every machine, so that the same bytes give the
        // same secret on all of them.
        std::uint32_t drawn = 0;
        for (std::size_t at = bytes.size(); at-- > 0;) {
            drawn = (drawn << 8U) | bytes[at];
        }
        if (drawn >= surplus) {
            return low + drawn % span;
        }
    }
}

}  // namespace kestrawn::platform
