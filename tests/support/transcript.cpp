/*
 * Builds the expected output of the story from the script's own texts, so a reworded line changes
 * both sides of a comparison together. Each function returns its writes as separate entries, blank
 * lines included, and turn() joins a judged number to its verdict. Tests can compare entry by
 * entry, or flatten the whole with text().
 */
#include "support/transcript.hpp"

#include "game_flow.hpp"
#include "script.hpp"

namespace kestrawn::testing {

namespace {

// The script's texts are views; an entry of a transcript owns its bytes.
std::string as_string(std::string_view text) { return std::string{text}; }

}  // namespace

transcript& transcript::operator+=(const transcript& more) {
    // `more` must be another object, because a vector cannot insert a range of its own elements.
    entries.insert(entries.end(), more.entries.begin(), more.entries.end());
    return *this;
}

std::string transcript::text() const {
    std::string all;
    for (const std::string& entry : entries) {
        all += entry;
    }
    return all;
}

transcript opening() { return {{script::opening_scene.begin(), script::opening_scene.end()}}; }

transcript prompt() { return {{as_string(script::prompt_line)}}; }

transcript judged(std::string_view number) {
    return {{as_string(script::prompt_line), entered(number), "\n", as_string(script::bomb_whirr), "\n"}};
}

transcript too_high() { return {{as_string(script::too_high_line), "\n", as_string(script::retry_after_high), "\n"}}; }

transcript too_low() { return {{as_string(script::too_low_line), "\n", as_string(script::retry_after_low), "\n"}}; }

transcript won() {
    return {{as_string(script::correct_line), as_string(script::relief_line), "\n", as_string(script::the_end_line),
             as_string(script::thanks_line)}};
}

// For example, turn(420, 417) gives the five entries of judged("420"), then the four of
// too_high().
transcript turn(std::uint32_t guess, std::uint32_t secret) {
    const transcript verdict = guess == secret ? won() : guess > secret ? too_high() : too_low();
    return judged(std::to_string(guess)) + verdict;
}

// The prompt is already included, so a caller must not add prompt() before it.
transcript game_over(std::string_view echo) {
    return {{as_string(script::prompt_line), "\n", fumbled(echo), "\n", as_string(script::barrel_line),
             as_string(script::game_over_line)}};
}

std::string entered(std::string_view number) {
    return as_string(script::entered_number.before) + as_string(number) + as_string(script::entered_number.after);
}

std::string fumbled(std::string_view echo) {
    return as_string(script::fumbled_entry.before) + as_string(echo) + as_string(script::fumbled_entry.after);
}

std::string read_failure(std::string_view description) {
    return as_string(script::read_failure_message) + ": " + as_string(description) + "\n";
}

// The draw keeps the remainder by ten: 417 gives 1002, whose remainder 2 leads back to 415 + 2. A
// secret below secret_low would wrap around.
std::uint32_t random_value_for_secret(std::uint32_t secret) {
    // 1000 is past the few low values that the draw throws back.
    return 1000 + (secret - secret_low);
}

}  // namespace kestrawn::testing
