/*
 * Turns the runner's arguments into one record for the whole process and hands it out by
 * reference. Options are read from the left until "--" or the first word that is not an option,
 * and what remains becomes the command. read_tested_game must have returned true before
 * tested_game is called, because tested_game dereferences the optional without checking it.
 */
#include "game_under_test.hpp"

#include <string_view>

namespace kestrawn::e2e {

const char* const game_under_test_usage =
    "usage: e2e_tests [gtest flags] [--windows | --emulated] [--getrandom-rig HELPER] [--console-typist HELPER] "
    "[--nowait-pipes HELPER] -- COMMAND...\n";

namespace {

// Set once, before any case runs, and only read from then on.
std::optional<game_under_test>& the_tested_game() {
    static std::optional<game_under_test> game;
    return game;
}

std::optional<game_under_test> game_under_test_from(std::span<char* const> arguments) {
    game_under_test game;
    std::size_t at = 0;
    const auto helper = [&](std::optional<std::string>& into) {
        if (at + 1 >= arguments.size()) {
            return false;
        }
        // Leaves the index on the option's value, so the loop's own increment then moves to the
        // next option.
        into = arguments[++at];
        return true;
    };
    for (; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        bool understood = true;
        if (argument == "--windows") {
            game.windows = true;
        } else if (argument == "--emulated") {
            game.emulated = true;
        } else if (argument == "--getrandom-rig") {
            understood = helper(game.getrandom_rig);
        } else if (argument == "--console-typist") {
            understood = helper(game.console_typist);
        } else if (argument == "--nowait-pipes") {
            understood = helper(game.nowait_pipes);
        } else if (argument == "--") {
            // Steps past the separator to keep it out of the command: "--windows -- wine
            // kestrawn.exe" leaves the index at 2 and a command of two words.
            ++at;
            break;
        } else {
            break;
        }
        if (!understood) {
            return std::nullopt;
        }
    }
    game.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
    if (game.command.empty()) {
        return std::nullopt;
    }
    return game;
}

}  // namespace

bool read_tested_game(std::span<char* const> arguments) {
    the_tested_game() = game_under_test_from(arguments);
    return the_tested_game().has_value();
}

const game_under_test& tested_game() { return *the_tested_game(); }

}  // namespace kestrawn::e2e
