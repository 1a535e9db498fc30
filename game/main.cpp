// Kestrawn: a short comic story for the console. Arguments and the
// environment are ignored; the story is the whole program.

#include "game_flow.hpp"
#include "line_input.hpp"
#include "line_output.hpp"
#include "platform/desktop.hpp"
#include "platform/entropy.hpp"
#include "platform/streams.hpp"
#include "window_text.hpp"

int main() {
    using namespace kestrawn;
    platform::prepare_standard_streams();
    // Asked first, while the console the desktop made is the game's alone.
    const bool window_opened_for_the_game = platform::window_opened_for_the_game();
    if (window_opened_for_the_game) {
        platform::name_the_window(window_text::title);
    }
    line_output out{platform::standard_output()};
    line_reader in{platform::standard_input()};
    const story_outcome outcome = play_story(out, in, platform::system_entropy());
    // Whatever is still buffered goes out now. If that fails there is nobody
    // left to tell, and the outcome stands.
    static_cast<void>(out.flush());
    if (!outcome) {
        // Standard error is unbuffered: the report goes out in one write, and
        // if even that fails there is nowhere else to say so.
        static_cast<void>(platform::standard_error().write(outcome.error().report));
    }
    // The player reads the ending, or the report, before the window goes.
    if (window_opened_for_the_game) {
        platform::keep_window_until_a_key(window_text::closing_text);
    }
    return exit_status(outcome);
}
