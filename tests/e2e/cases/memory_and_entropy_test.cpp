// The system refusing what the game asks of it: memory for a line too long
// to hold, and entropy for the secret.

#include <gtest/gtest.h>

#include <cstdlib>

#include "cases/case_support.hpp"
#include "support/sanitizers.hpp"

namespace kestrawn::e2e {
namespace {

using testing::opening;
using testing::prompt;
using testing::read_failure;

TEST(memory, a_line_longer_than_the_memory_the_game_may_have_is_a_read_failure) {
    if (windows() || tested_game().emulated) {
        GTEST_SKIP() << "the game's memory is limited with RLIMIT_AS, natively on Linux (an emulator needs more)";
    }
    // A line of 256 MiB against 64 MiB of address space: the line cannot
    // grow to hold it. Under AddressSanitizer, which needs terabytes of
    // address space for itself, its allocator is bounded instead.
    run_options options = piped(std::string(256U << 20U, '7') + "\n");
#if KESTRAWN_ADDRESS_SANITIZER
    const std::string previous = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (previous + ":allocator_may_return_null=1:max_allocation_size_mb=64").c_str(), 1);
#else
    options.address_space_limit = 64U << 20U;
#endif
    run_result run = run_game(options);
#if KESTRAWN_ADDRESS_SANITIZER
    ::setenv("ASAN_OPTIONS", previous.c_str(), 1);
    // Its allocator says on standard error that it gave a null pointer.
    const std::string warning = "WARNING: AddressSanitizer failed to allocate";
    if (run.err.starts_with("==") && run.err.find(warning) < run.err.find('\n')) {
        run.err.erase(0, run.err.find('\n') + 1);
    }
#endif
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, (opening() + prompt()).text());
    EXPECT_EQ(run.err, read_failure("out of memory: not enough memory for the input line"));
}

TEST(entropy, a_generator_that_cannot_be_seeded_stops_after_the_whole_opening) {
    if (!tested_game().getrandom_rig) {
        GTEST_SKIP() << "the getrandom rig makes the generator fail natively on Linux; Wine and qemu-user do not "
                        "pass its seccomp listener on";
    }
    const run_result run = run_process(game_command({*tested_game().getrandom_rig, "deny"}), piped("417\n"));
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, opening().text());
    EXPECT_NE(run.err.find("per-thread random generator could not be initialised"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with(": Function not implemented (os error 38)\n")) << run.err;
}

}  // namespace
}  // namespace kestrawn::e2e
