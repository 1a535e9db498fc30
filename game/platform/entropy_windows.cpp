// The secret's entropy on Windows: the system's preferred cryptographically
// strong generator, through BCryptGenRandom.

#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <cstdio>

#include "platform/entropy.hpp"

namespace kestrawn::platform {

namespace {

class system_preferred_source final : public entropy_source {
public:
    io_result<void> fill(std::span<std::uint8_t> bytes) override {
        const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            std::array<char, 64> message{};
            std::snprintf(message.data(), message.size(), "BCryptGenRandom failed with status 0x%08lX",
                          static_cast<unsigned long>(status));
            return failure{io_error::custom(error_kind::other, message.data())};
        }
        return {};
    }
};

}  // namespace

entropy_source& system_entropy() {
    static system_preferred_source source;
    return source;
}

}  // namespace kestrawn::platform
