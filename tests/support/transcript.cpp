#include "support/transcript.hpp"

#include "game_flow.hpp"
#include "script.hpp"

namespace kestrawn::testing {

namespace {

std::string s(std::string_view text) { return std::string{text}; }

}  // namespace

transcript& transcript::operator+=(const transcript& more) {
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

transcript prompt() { return {{s(script::prompt_line)}}; }

transcript judged(std::string_view number) {
    return {{s(script::prompt_line), entered(number), "\n", s(script::bomb_whirr), "\n"}};
}

transcript too_high() { return {{s(script::too_high_line), "\n", s(script::retry_after_high), "\n"}}; }

transcript too_low() { return {{s(script::too_low_line), "\n", s(script::retry_after_low), "\n"}}; }

transcript won() {
    return {{s(script::correct_line), s(script::relief_line), "\n", s(script::the_end_line), s(script::thanks_line)}};
}

transcript turn(std::uint32_t guess, std::uint32_t secret) {
    const transcript verdict = guess == secret ? won() : guess > secret ? too_high() : too_low();
    return judged(std::to_string(guess)) + verdict;
}

transcript game_over(std::string_view echo) {
    return {{s(script::prompt_line), "\n", fumbled(echo), "\n", s(script::barrel_line), s(script::game_over_line)}};
}

std::string entered(std::string_view number) {
    return s(script::entered_number.before) + s(number) + s(script::entered_number.after);
}

std::string fumbled(std::string_view echo) {
    return s(script::fumbled_entry.before) + s(echo) + s(script::fumbled_entry.after);
}

std::string read_failure(std::string_view description) {
    return s(script::read_failure_message) + ": " + s(description) + "\n";
}

std::uint32_t random_value_for_secret(std::uint32_t secret) {
    // 1000 is past the few low values that the draw throws back.
    return 1000 + (secret - secret_low);
}

}  // namespace kestrawn::testing
