// End-to-end tests: the built game run as a separate process, through real
// pipes, files, closed descriptors, devices that fail, a pseudo-terminal and
// a Wine console.
//
//   e2e_tests [gtest flags] [--windows | --emulated] [--getrandom-rig HELPER] [--console-typist HELPER]
//             [--nowait-pipes HELPER] -- COMMAND...
//
// COMMAND starts the game: the native executable, Wine and kestrawn.exe, or
// qemu-user and the executable of another machine. Listing the cases
// (--gtest_list_tests) needs no game.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <span>

#include "game_under_test.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::span<char* const> arguments{argv + 1, static_cast<std::size_t>(argc - 1)};
    if (!kestrawn::e2e::read_tested_game(arguments)) {
        if (GTEST_FLAG_GET(list_tests)) {
            return RUN_ALL_TESTS();
        }
        std::fputs(kestrawn::e2e::game_under_test_usage, stderr);
        return 2;
    }
    // The runner writes into pipes of games that may have stopped reading.
    std::signal(SIGPIPE, SIG_IGN);
    // Keep descriptors 0 to 2 taken, so the pipes made for a game never land
    // on them when the runner itself was started without them.
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) < 0) {
            open("/dev/null", O_RDWR);
        }
    }
    return RUN_ALL_TESTS();
}
