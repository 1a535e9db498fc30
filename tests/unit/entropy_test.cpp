#include "platform/entropy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

#include "fakes.hpp"
#include "game_flow.hpp"

namespace kestrawn {
namespace {

using testing::scripted_entropy;

// The game's own range: the arithmetic in the comments below is for a range
// of ten values.
static_assert(secret_high - secret_low == 10);

TEST(draw_uniform, maps_a_draw_onto_the_range) {
    scripted_entropy entropy{{4294967295U, 1006, 1009}};
    EXPECT_EQ(platform::draw_uniform(entropy, secret_low, secret_high).value(),
              secret_low + 5);  // 2^32 - 1 = 429496729 * 10 + 5
    EXPECT_EQ(platform::draw_uniform(entropy, secret_low, secret_high).value(), secret_low + 6);
    EXPECT_EQ(platform::draw_uniform(entropy, secret_low, secret_high).value(), secret_low + 9);
}

TEST(draw_uniform, draws_the_secret_from_415_to_424_and_nothing_else) {
    // The story's own numbers, written out: were secret_low and secret_high
    // moved together, every test that reads them would move with them.
    // 1000 to 1009 leave the remainders 0 to 9, and none is thrown back.
    scripted_entropy entropy{{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}};
    for (const std::uint32_t secret : {415U, 416U, 417U, 418U, 419U, 420U, 421U, 422U, 423U, 424U}) {
        const auto drawn = platform::draw_uniform(entropy, secret_low, secret_high);
        ASSERT_TRUE(drawn.has_value()) << drawn.error().describe();
        EXPECT_EQ(drawn.value(), secret);
    }
    EXPECT_EQ(entropy.fills(), 10);

    // And nothing outside them, from the lowest 2^12 draws (the few thrown
    // back among them each followed by one that is kept), the highest 2^12,
    // and every (2^20 + 1)th between, a stride that meets every remainder.
    std::set<std::uint32_t> seen;
    const auto draw_from = [&seen](std::uint32_t first) {
        scripted_entropy source{{first, 1000}};
        const auto drawn = platform::draw_uniform(source, secret_low, secret_high);
        seen.insert(drawn ? drawn.value() : 0U);  // a failed draw as 0, outside the range
    };
    for (std::uint32_t at = 0; at < 0x1000U; ++at) {
        draw_from(at);
        draw_from(0xFFFFFFFFU - at);
    }
    for (std::uint64_t at = 0x1000U; at < 0xFFFFF000U; at += 0x100001U) {
        draw_from(static_cast<std::uint32_t>(at));
    }
    EXPECT_EQ(*seen.begin(), 415U);
    EXPECT_EQ(*seen.rbegin(), 424U);
    EXPECT_EQ(seen.size(), 10U);
}

TEST(draw_uniform, throws_back_the_draws_that_would_favour_the_low_end) {
    // 2^32 = 429496729 * 10 + 6: the six draws 0 to 5 would give the range's
    // first six values
    // one extra chance each, so they are drawn again.
    scripted_entropy entropy{{0, 5, 3, 6}};
    EXPECT_EQ(platform::draw_uniform(entropy, secret_low, secret_high).value(), secret_low + 6);
    EXPECT_EQ(entropy.fills(), 4);
}

// The system's bytes are read as a little-endian number on every machine,
// so that one run of bytes gives one secret everywhere, big-endian too.
class exact_bytes final : public platform::entropy_source {
public:
    explicit exact_bytes(std::array<std::uint8_t, 4> bytes) : bytes_(bytes) {}
    platform::io_result<void> fill(std::span<std::uint8_t> into) override {
        if (used_ || into.size() != bytes_.size()) {
            return failure{platform::io_error::custom(platform::error_kind::other, "only one draw")};
        }
        used_ = true;
        std::copy(bytes_.begin(), bytes_.end(), into.begin());
        return {};
    }

private:
    std::array<std::uint8_t, 4> bytes_;
    bool used_ = false;
};

struct byte_case {
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    std::array<std::uint8_t, 4> bytes;
    std::uint32_t secret;
};

class draw_from_bytes : public ::testing::TestWithParam<byte_case> {};

TEST_P(draw_from_bytes, reads_them_little_endian) {
    exact_bytes source{GetParam().bytes};
    const auto drawn = platform::draw_uniform(source, secret_low, secret_high);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().describe();
    EXPECT_EQ(drawn.value(), GetParam().secret);
}

// Read the other way round, 00 00 00 01 would be 1, a draw thrown back.
INSTANTIATE_TEST_SUITE_P(bytes, draw_from_bytes,
                         ::testing::Values(byte_case{{0xE8, 0x03, 0x00, 0x00}, secret_low},        // 1000
                                           byte_case{{0xEB, 0x03, 0x00, 0x00}, secret_low + 3},    // 1003
                                           byte_case{{0x00, 0x00, 0x00, 0x01}, secret_low + 6},    // 2^24
                                           byte_case{{0x07, 0x00, 0x00, 0x80}, secret_low + 5}));  // 2^31 + 7

TEST(draw_uniform, a_source_that_fails_fails_the_draw) {
    testing::failing_entropy entropy{
        testing::os_error(platform::error_kind::unsupported, 38, "Function not implemented")};
    const auto drawn = platform::draw_uniform(entropy, secret_low, secret_high);
    ASSERT_FALSE(drawn.has_value());
    EXPECT_EQ(drawn.error().os_code, 38);
}

TEST(system_entropy, draws_every_value_of_the_range_and_nothing_outside) {
    std::set<std::uint32_t> seen;
    for (int draw = 0; draw < 2000; ++draw) {
        const auto drawn = platform::draw_uniform(platform::system_entropy(), secret_low, secret_high);
        ASSERT_TRUE(drawn.has_value()) << drawn.error().describe();
        ASSERT_GE(drawn.value(), secret_low);
        ASSERT_LT(drawn.value(), secret_high);
        seen.insert(drawn.value());
    }
    // Missing one of ten values in 2000 fair draws has odds below 1e-90.
    EXPECT_EQ(seen.size(), secret_high - secret_low);
}

}  // namespace
}  // namespace kestrawn
