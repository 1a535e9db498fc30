#pragma once

// Runs the Windows game under Wine on a real Wine console, where a helper
// of its own, the console typist, types at it key by key or reads back what
// the console shows.

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/child_process.hpp"

namespace kestrawn::e2e {

/// The path Wine's Z: drive gives to a path of this machine.
std::string windows_path(const std::string& path);

/// A piece of typing at the console: its UTF-16 units, typed once the game
/// has written the prompt `after_prompts` times and taken every key typed
/// before. U+000D is typed as Enter and U+001A as Ctrl+Z.
struct typed_piece {
    std::uint32_t after_prompts;
    std::u16string keys;
};

/// A Wine console for the Windows game, kept by the console typist.
class wine_console {
public:
    /// `typist` is console_typist.exe; `game` is kestrawn.exe.
    wine_console(std::string typist, std::string game) : typist_(std::move(typist)), game_(std::move(game)) {}

    /// Runs the game with its standard input on the console, where the
    /// typist types `pieces`; its standard output and error are pipes.
    [[nodiscard]] run_result typed_at(const std::vector<typed_piece>& pieces, const std::string& prompt) const;

    /// Runs the game with `input_bytes` as its standard input and its
    /// standard output and error on the console, then reads back the
    /// console's cells: `out` holds their text, row by row, as the game's
    /// console writes left it, before any terminal renders it.
    [[nodiscard]] run_result shown_on_screen(const std::string& input_bytes) const;

private:
    std::string typist_;
    std::string game_;
};

}  // namespace kestrawn::e2e
