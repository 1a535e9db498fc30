// The secret's entropy on Windows: the system's preferred cryptographically
// strong generator, through BCryptGenRandom.

#include <windows.h>

#include <bcrypt.h>

#include <winternl.h>

#include "platform/entropy.hpp"

namespace kestrawn::platform {

namespace {

class system_preferred_source final : public entropy_source {
public:
    io_result<void> fill(std::span<std::uint8_t> bytes) override {
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            return failure{io_error::from_os(static_cast<long>(::RtlNtStatusToDosError(status)))};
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
