/*
 * Checks how the program decides that it was opened from the desktop: its parent must be Explorer
 * and it must be the only process on its console. The rule takes both facts as plain arguments, so
 * a table of cases covers it without starting any process.
 */
#include "platform/desktop.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrawn::platform {
namespace {

struct launch_case {
    const char* name;
    // A bare file name or a full path, in either case of letters; empty when the parent is not
    // known.
    std::u16string parent_image;
    // 1 is the program alone, 2 means that another process shares the console, and 0 that there is
    // none.
    std::size_t processes_on_console;
    bool opened_by_the_desktop;
    friend void PrintTo(const launch_case& c, std::ostream* out) { *out << c.name; }
};

class desktop_launch : public ::testing::TestWithParam<launch_case> {};

TEST_P(desktop_launch, is_told_by_the_parent_and_the_console_together) {
    EXPECT_EQ(opened_by_the_desktop(GetParam().parent_image, GetParam().processes_on_console),
              GetParam().opened_by_the_desktop);
}

// The file name has to match as a whole: notexplorer.exe ends in explorer.exe, so comparing only
// the ending would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(starts, desktop_launch,
                         ::testing::Values(launch_case{"explorer_with_a_console_of_its_own", u"explorer.exe", 1, true},
                                           launch_case{"explorer_in_capitals", u"EXPLORER.EXE", 1, true},
                                           launch_case{"explorer_by_its_full_path", u"C:\\Windows\\Explorer.exe", 1,
                                                       true},
                                           launch_case{"explorer_but_sharing_its_console", u"explorer.exe", 2, false},
                                           launch_case{"explorer_without_a_console", u"explorer.exe", 0, false},
                                           launch_case{"a_shell_alone_on_the_console", u"cmd.exe", 1, false},
                                           launch_case{"windows_terminal", u"WindowsTerminal.exe", 1, false},
                                           launch_case{"a_name_that_ends_like_explorer", u"notexplorer.exe", 1, false},
                                           launch_case{"explorer_without_its_extension", u"explorer", 1, false},
                                           launch_case{"no_parent_known", u"", 1, false}),
                         [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace kestrawn::platform
