// The secret's entropy in a browser: crypto.getRandomValues, the browser's
// cryptographically strong generator, which seeds itself from the operating
// system. It is called directly, one call per draw, rather than through the
// C library's getentropy, which takes the bytes one call at a time and stops
// the whole program where the generator is missing; here that is a failure
// like any other, reported with the story's own words.
//
// The page may draw the bytes itself, through Module.page.random(bytes),
// beside its write and read (streams_web.cpp): it fills the array it is
// given, from crypto.getRandomValues, and keeps what it drew, so that a
// later instance of the game, handed the same bytes and the same typed
// lines, tells the same story to the same prompt (the page's return to a
// story after a reload). A page without the hook leaves the draw to the
// browser's generator, as before.

#include <emscripten.h>
#include <algorithm>
#include <cstddef>

#include "platform/entropy.hpp"

// clang-format off
EM_JS(int, kestrawn_browser_random, (std::uint8_t* bytes, std::size_t size), {
    try {
        const start = bytes >>> 0;
        const into = HEAPU8.subarray(start, start + (size >>> 0));
        if (Module.page && typeof Module.page.random === 'function') {
            Module.page.random(into);
        } else {
            crypto.getRandomValues(into);
        }
        return 0;
    } catch (error) {
        return -1;
    }
});
// clang-format on

namespace kestrawn::platform {

namespace {

// The most that crypto.getRandomValues gives in one call.
constexpr std::size_t largest_draw = 65536;

class browser_source final : public entropy_source {
public:
    io_result<void> fill(std::span<std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const std::size_t piece = std::min(bytes.size(), largest_draw);
            if (kestrawn_browser_random(bytes.data(), piece) != 0) {
                return failure{io_error::custom(error_kind::unsupported,
                                                "the browser's crypto.getRandomValues gave no random bytes")};
            }
            bytes = bytes.subspan(piece);
        }
        return {};
    }
};

}  // namespace

entropy_source& system_entropy() {
    static browser_source source;
    return source;
}

}  // namespace kestrawn::platform
