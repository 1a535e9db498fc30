// Streams left non-blocking. A parent may leave the game's pipes so. "Not
// now" is no failure: the game waits for its input and for room in its
// output, and the whole story arrives. The runner gives each line only once
// the game waits for it, and takes the output a little at a time, so both
// waits happen again and again: wrong guesses, then an echo many times the
// pipe's size.

#include <gtest/gtest.h>

#include "cases/case_support.hpp"
#include "drivers/wine_console.hpp"
#include "game_flow.hpp"

namespace kestrawn::e2e {
namespace {

using testing::game_over;
using testing::opening;
using testing::turn;

// What the game writes for the input both tests give it: two wrong guesses
// around a third, then `echo`, which is not a number.
std::string whole_story(const std::string& echo) {
    return (opening() + turn(0, secret_low) + turn(4294967295U, secret_low) + turn(0, secret_low) + game_over(echo))
        .text();
}

struct nonblocking_case {
    const char* name;
    bool input;
    bool output;
    friend void PrintTo(const nonblocking_case& c, std::ostream* out) { *out << c.name; }
};

class left_nonblocking : public ::testing::TestWithParam<nonblocking_case> {};

TEST_P(left_nonblocking, the_game_waits_and_the_whole_story_arrives) {
    if (windows()) {
        GTEST_SKIP() << "O_NONBLOCK on a pipe is a POSIX matter; Wine's pipes are its own";
    }
    const std::string echo(100000, 'x');
    run_options options =
        piped("0\n4294967295\n0\n" + echo + "\n").left_nonblocking(GetParam().input, GetParam().output);
    options.small_output_pipe = true;
    options.paced = true;
    const run_result run = run_game(options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == whole_story(echo)) << "got " << run.out.size() << " bytes: " << run.out.substr(0, 2000);
}

// Windows' counterpart: pipes left in PIPE_NOWAIT mode, driven at the same
// slow pace by a helper that starts the game itself.
TEST(left_nonblocking, pipes_left_in_nowait_mode_on_windows) {
    if (!windows() || !tested_game().nowait_pipes) {
        GTEST_SKIP() << "PIPE_NOWAIT is a Windows pipe mode, driven by its helper";
    }
    const std::string echo(100000, 'x');
    const run_result run =
        run_process({"wine", *tested_game().nowait_pipes, windows_path(tested_game().command.back())},
                    piped("0\n4294967295\n0\n" + echo + "\n"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == whole_story(echo)) << "got " << run.out.size() << " bytes: " << run.out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(pipes, left_nonblocking,
                         ::testing::Values(nonblocking_case{"input", true, false},
                                           nonblocking_case{"output", false, true},
                                           nonblocking_case{"both", true, true}),
                         [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace kestrawn::e2e
