/*
 * Decides from two facts handed in by the caller whether a desktop started the game, so the rule
 * itself needs no system call.
 */
#include <algorithm>

#include "platform/desktop.hpp"

namespace kestrawn::platform {

bool opened_by_the_desktop(std::u16string_view parent_image, std::size_t processes_on_console) {
    constexpr std::u16string_view explorer = u"explorer.exe";
    // A bare file name has no separator and is compared whole; a path such as
    // C:\Windows\Explorer.EXE is first cut to Explorer.EXE.
    const std::size_t name_start = parent_image.find_last_of(u"\\/");
    if (name_start != std::u16string_view::npos) {
        parent_image.remove_prefix(name_start + 1);
    }
    const auto same_letter = [](char16_t a, char16_t b) {
        const auto lower = [](char16_t c) {
            return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
        };
        return lower(a) == lower(b);
    };
    return processes_on_console == 1 &&
           std::equal(parent_image.begin(), parent_image.end(), explorer.begin(), explorer.end(), same_letter);
}

}  // namespace kestrawn::platform
