// Writes what the floor program shares with the game as a C header: the
// script, so that the floor makes writes of exactly the game's entries, and
// the numbers (the size of the standard-input buffer, the secret's range),
// so that it reads as the game reads and draws from the same range. Nothing
// is copied to keep in step by hand; bench/run reads the buffer's size from
// here too.

#include <cstdio>
#include <string_view>

#include "game_flow.hpp"
#include "platform/streams.hpp"
#include "script.hpp"

namespace {

void emit(const char* name, std::string_view text) {
    std::printf("static const char %s[] = \"", name);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            std::printf("\\%c", c);
        } else if (byte >= 0x20 && byte < 0x7F) {
            std::putchar(c);
        } else {
            std::printf("\\%03o", byte);
        }
    }
    std::printf("\";\n");
}

}  // namespace

int main() {
    using namespace kestrawn::script;
    std::printf("/* Generated from the game's own sources by emit_game; not to be edited. */\n");
    std::printf("#define STANDARD_INPUT_CAPACITY %zu\n", kestrawn::platform::standard_input_capacity);
    std::printf("#define SECRET_LOW %uU\n", static_cast<unsigned>(kestrawn::secret_low));
    std::printf("#define SECRET_HIGH %uU\n", static_cast<unsigned>(kestrawn::secret_high));
    for (std::size_t index = 0; index < opening_scene.size(); ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "opening_%02zu", index);
        emit(name, opening_scene[index]);
    }
    std::printf("static const char* const opening_scene[] = {\n");
    for (std::size_t index = 0; index < opening_scene.size(); ++index) {
        std::printf("    opening_%02zu,\n", index);
    }
    std::printf("};\n");
    emit("prompt_line", prompt_line);
    emit("entered_number_before", entered_number.before);
    emit("entered_number_after", entered_number.after);
    emit("bomb_whirr", bomb_whirr);
    emit("too_high_line", too_high_line);
    emit("retry_after_high", retry_after_high);
    emit("too_low_line", too_low_line);
    emit("retry_after_low", retry_after_low);
    emit("correct_line", correct_line);
    emit("relief_line", relief_line);
    emit("the_end_line", the_end_line);
    emit("thanks_line", thanks_line);
    emit("fumbled_entry_before", fumbled_entry.before);
    emit("fumbled_entry_after", fumbled_entry.after);
    emit("barrel_line", barrel_line);
    emit("game_over_line", game_over_line);
    return 0;
}
