#pragma once

// Stand-ins for the operating system, so the story can be driven with a fixed
// secret and with streams that fail on cue.

#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/entropy.hpp"
#include "platform/streams.hpp"
#include "support/transcript.hpp"

namespace kestrawn::testing {

/// Hands out scripted chunks, one per read (a chunk larger than the room
/// given is split over several reads), or an error on cue; then the end of
/// input.
class scripted_source final : public platform::byte_source {
public:
    using step = std::variant<std::string, platform::io_error>;

    scripted_source() = default;
    explicit scripted_source(const std::vector<step>& steps) : steps_(steps.begin(), steps.end()) {}

    platform::io_result<std::size_t> read(std::span<char> into) override {
        ++reads_;
        if (steps_.empty()) {
            return std::size_t{0};
        }
        if (auto* error = std::get_if<platform::io_error>(&steps_.front())) {
            const platform::io_error copy = *error;
            steps_.pop_front();
            return failure{copy};
        }
        auto& chunk = std::get<std::string>(steps_.front());
        const std::size_t count = std::min(chunk.size(), into.size());
        std::memcpy(into.data(), chunk.data(), count);
        chunk.erase(0, count);
        if (chunk.empty()) {
            steps_.pop_front();
        }
        return count;
    }

    [[nodiscard]] int reads() const { return reads_; }

private:
    std::deque<step> steps_;
    int reads_ = 0;
};

/// Records every write call as it reaches the "system"; the write numbered
/// `fail_at` (counting from 0) and all after it fail with `error`. With
/// `accepted_before_failing`, the failing write first takes that many of its
/// bytes, as a system does that cuts a write short and then reports the
/// error (a disk that fills, a file at its size limit).
class recording_sink final : public platform::byte_sink {
public:
    recording_sink() = default;
    recording_sink(std::size_t fail_at, const platform::io_error& error, std::size_t accepted_before_failing = 0)
        : fail_at_(fail_at), error_(error), accepted_before_failing_(accepted_before_failing) {}

    platform::io_result<void> write(std::string_view bytes) override {
        const std::size_t attempt = attempts_++;
        if (fail_at_ && attempt >= *fail_at_) {
            if (attempt == *fail_at_ && accepted_before_failing_ > 0) {
                writes.emplace_back(bytes.substr(0, accepted_before_failing_));
            }
            return failure{*error_};
        }
        writes.emplace_back(bytes);
        return {};
    }

    [[nodiscard]] std::string joined() const {
        std::string all;
        for (const auto& written : writes) {
            all += written;
        }
        return all;
    }

    /// Every write call made, failed ones included.
    [[nodiscard]] std::size_t attempts() const { return attempts_; }

    std::vector<std::string> writes;

private:
    std::optional<std::size_t> fail_at_;
    std::size_t attempts_ = 0;
    std::optional<platform::io_error> error_;
    std::size_t accepted_before_failing_ = 0;
};

/// Gives out the scripted 32-bit values, in order, as random bytes.
class scripted_entropy final : public platform::entropy_source {
public:
    explicit scripted_entropy(const std::vector<std::uint32_t>& values) : values_(values.begin(), values.end()) {}

    platform::io_result<void> fill(std::span<std::uint8_t> bytes) override {
        ++fills_;
        if (values_.empty() || bytes.size() != sizeof(std::uint32_t)) {
            return failure{platform::io_error::custom(platform::error_kind::other, "scripted entropy ran out")};
        }
        // Little-endian, as the system's bytes are read.
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            bytes[at] = static_cast<std::uint8_t>(values_.front() >> (8U * at));
        }
        values_.pop_front();
        return {};
    }

    [[nodiscard]] int fills() const { return fills_; }

private:
    std::deque<std::uint32_t> values_;
    int fills_ = 0;
};

/// Entropy whose draw over the secret's range gives `secret`.
inline scripted_entropy entropy_for_secret(std::uint32_t secret) {
    return scripted_entropy{{random_value_for_secret(secret)}};
}

/// Entropy that cannot be seeded.
class failing_entropy final : public platform::entropy_source {
public:
    explicit failing_entropy(const platform::io_error& error) : error_(error) {}
    platform::io_result<void> fill(std::span<std::uint8_t> /*bytes*/) override { return failure{error_}; }

private:
    platform::io_error error_;
};

/// An operating-system error with the message given, the same on every
/// platform the tests run on.
inline platform::io_error os_error(platform::error_kind kind, long code, std::string_view static_message) {
    return platform::io_error{kind, code, static_message};
}

}  // namespace kestrawn::testing
