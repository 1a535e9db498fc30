/*
 * Assembles the game's command line and its typed guesses, runs the game, and reads the winning
 * number back from its output.
 */
#include "cases/case_support.hpp"

#include "script.hpp"

namespace kestrawn::e2e {

std::vector<std::string> game_command(const std::vector<std::string>& before,
                                      const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = before;
    argv.insert(argv.end(), tested_game().command.begin(), tested_game().command.end());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

run_result run_game(const run_options& options) { return run_process(tested_game().command, options); }

std::string guesses_from(std::uint32_t first, std::uint32_t last, const std::string& line_end) {
    std::string lines;
    // `last` is included, so it must be below 4294967295: there the counter would wrap to 0 and
    // never pass it.
    for (std::uint32_t guess = first; guess <= last; ++guess) {
        lines += std::to_string(guess) + line_end;
    }
    return lines;
}

std::uint32_t secret_shown_in(const std::string& out) {
    const std::size_t at = out.rfind(script::entered_number.before);
    if (at == std::string::npos) {
        return 0;
    }
    // stoul stops at the first non-digit, so "417 into the panel." gives 417.
    return static_cast<std::uint32_t>(std::stoul(out.substr(at + script::entered_number.before.size())));
}

}  // namespace kestrawn::e2e
