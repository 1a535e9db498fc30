// The secret's entropy on Linux: getrandom(2), which blocks only until the
// kernel's pool has been initialised once after boot.

#include <sys/random.h>
#include <cerrno>

#include "platform/entropy.hpp"

namespace kestrawn::platform {

namespace {

class getrandom_source final : public entropy_source {
public:
    io_result<void> fill(std::span<std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const ssize_t count = ::getrandom(bytes.data(), bytes.size(), 0);
            if (count > 0) {
                bytes = bytes.subspan(static_cast<std::size_t>(count));
            } else if (count < 0 && errno != EINTR) {
                return failure{io_error::from_os(errno)};
            }
        }
        return {};
    }
};

}  // namespace

entropy_source& system_entropy() {
    static getrandom_source source;
    return source;
}

}  // namespace kestrawn::platform
