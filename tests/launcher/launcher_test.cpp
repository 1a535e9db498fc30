// The menu entry's launcher, run as a desktop's terminal runs it: at a
// pseudo-terminal, with a stand-in for the game that ends as each case asks.
// A shell starts the launcher and, once it has ended, shows the terminal's
// settings, so that the test sees them as the launcher left them.
//
//   launcher_tests [gtest flags] --launcher PLAY_IN_TERMINAL --stand-in STAND_IN_GAME

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "drivers/pipe_process.hpp"
#include "drivers/pseudo_terminal.hpp"
#include "window_text.hpp"

namespace kestrawn::launcher {
namespace {

using e2e::terminal_session;

std::string launcher_path;
std::string stand_in_path;

const std::string stand_in_says = "stand-in game of launcher ";
const std::string closing{window_text::closing_text};
const std::string shell_says = "the launcher has ended";

std::string proc_file(long pid, const char* name) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text(4096, '\0');
    const ssize_t count = ::read(fd, text.data(), text.size());
    ::close(fd);
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return text;
}

// Ended: gone, or a zombie that its shell has not yet waited for.
bool has_ended(long pid) {
    const std::string stat = proc_file(pid, "stat");
    const std::size_t name_end = stat.rfind(')');
    return name_end == std::string::npos || stat.substr(name_end).starts_with(") Z");
}

// Asleep in read() on its standard input: /proc/PID/syscall names the call
// a process is blocked in and its arguments.
bool is_reading_its_input(long pid) {
    std::istringstream fields{proc_file(pid, "syscall")};
    std::string call;
    std::string descriptor;
    fields >> call >> descriptor;
    return call == std::to_string(SYS_read) && descriptor == "0x0";
}

// Waits until the launcher reads its terminal or has ended; true if it
// reads. The pauses between looks are no deadline: only a hang meets the
// generous bound.
bool reads_before_it_ends(long pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{60};
    while (std::chrono::steady_clock::now() < give_up) {
        if (is_reading_its_input(pid)) {
            return true;
        }
        if (has_ended(pid)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    return false;
}

std::set<std::string> words_in(const std::string& text) {
    std::istringstream stream{text};
    std::set<std::string> words;
    for (std::string word; stream >> word;) {
        words.insert(word);
    }
    return words;
}

class launched : public ::testing::Test {
protected:
    // Starts the launcher and its stand-in game, which ends by `ending`;
    // returns once the stand-in has said which launcher started it.
    void start(const std::string& ending) {
        // The tests run on one thread: nothing reads the environment meanwhile.
        ::setenv("STAND_IN_ENDING", ending.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        session = std::make_unique<terminal_session>(std::vector<std::string>{
            "/bin/sh", "-c", R"("$0" "$1"; status=$?; echo ')" + shell_says + "'; stty -a; exit $status", launcher_path,
            stand_in_path});
        ASSERT_TRUE(session->wait_for(", ending by " + ending + "\n")) << session->screen_text();
        const std::string shown = session->screen_text();
        launcher_pid = std::stol(shown.substr(shown.find(stand_in_says) + stand_in_says.size()));
    }

    // What the shell showed of the terminal's settings after the launcher.
    std::set<std::string> settings_after() {
        const std::string shown = session->screen_text();
        return words_in(shown.substr(shown.find(shell_says) + shell_says.size()));
    }

    std::unique_ptr<terminal_session> session;
    long launcher_pid = 0;
};

struct ending_case {
    const char* name;
    std::string ending;
    std::string key;
    int status;
    friend void PrintTo(const ending_case& c, std::ostream* out) { *out << c.name; }
};

class the_game_ending : public launched, public ::testing::WithParamInterface<ending_case> {};

TEST_P(the_game_ending, leaves_the_terminal_until_any_key_and_passes_its_status_on) {
    start(GetParam().ending);
    // The window is named before the game starts.
    const std::string& raw = session->raw_output();
    EXPECT_LT(raw.find("\x1b]0;Kestrawn\x07"), raw.find(stand_in_says)) << raw;
    // After the game, one blank line and how to close the window.
    ASSERT_TRUE(session->wait_for(GetParam().ending + "\n" + closing)) << session->screen_text();
    // The terminal waits out of line mode: the key goes to the launcher at
    // once, without Enter, and is not echoed.
    ASSERT_TRUE(session->wait_for_raw_mode());
    session->type(GetParam().key);
    ASSERT_TRUE(session->wait_for(shell_says)) << session->screen_text();
    EXPECT_EQ(session->finish(), GetParam().status) << session->screen_text();
    const std::string shown = session->screen_text();
    const std::size_t after_closing = shown.find(closing) + closing.size();
    EXPECT_EQ(shown.substr(after_closing, shown.find(shell_says) - after_closing), "") << "the key was echoed";
    // Line mode, echo and the signal keys are back as they were.
    const std::set<std::string> settings = settings_after();
    for (const char* setting : {"icanon", "echo", "isig", "iexten", "ixon"}) {
        EXPECT_EQ(settings.count(setting), 1U) << setting << " is off after the launcher: " << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(statuses, the_game_ending,
                         ::testing::Values(ending_case{"a_game_over_and_a_letter", "exit:0", "q", 0},
                                           ending_case{"a_failure_and_escape", "exit:101", "\x1b", 101},
                                           ending_case{"another_status_and_space", "exit:7", " ", 7},
                                           ending_case{"killed_by_sigterm_and_enter", "signal:15", "\r", 128 + 15},
                                           ending_case{"killed_by_sigkill_and_ctrl_d", "signal:9", "\x04", 128 + 9},
                                           ending_case{"a_game_over_and_ctrl_c", "exit:0", "\x03", 0},
                                           ending_case{"a_game_over_and_ctrl_s", "exit:0", "\x13", 0}),
                         [](const auto& info) { return std::string{info.param.name}; });

// A line typed while the story was told must not close the terminal before
// its ending has been read. No race: the stand-in game ends only once the
// whole line is in the terminal's input queue (a terminal in line mode is
// readable only then), so the keys are there before the launcher's wait
// begins, and the launcher is seen to block in its read rather than end.
TEST_F(launched, keys_typed_ahead_do_not_close_the_terminal) {
    start("type-ahead");
    session->type("q\r");
    ASSERT_TRUE(session->wait_for(closing)) << session->screen_text();
    ASSERT_TRUE(reads_before_it_ends(launcher_pid)) << "a key typed ahead closed the terminal";
    session->type("x");
    ASSERT_TRUE(session->wait_for(shell_says)) << session->screen_text();
    EXPECT_EQ(session->finish(), 0);
}

// Not at a terminal (nothing a desktop opened): the launcher writes nothing
// of its own, waits for nothing and exits with the game's status.
TEST(not_at_a_terminal, the_launcher_adds_nothing_and_waits_for_nothing) {
    ::setenv("STAND_IN_ENDING", "exit:101", 1);  // NOLINT(concurrency-mt-unsafe)
    // More input than a pipe holds, which the stand-in never reads: it ends
    // before the input is all written, every time.
    const std::string input = "417\n" + std::string(std::size_t{1} << 20U, '4');
    const e2e::run_result run = e2e::run_process({launcher_path, stand_in_path}, e2e::piped(input));
    EXPECT_EQ(run.status, 101);
    // The stand-in's one line, which names the launcher's pid, and nothing more.
    EXPECT_TRUE(run.out.starts_with(stand_in_says)) << run.out;
    EXPECT_TRUE(run.out.ends_with(", ending by exit:101\n")) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace kestrawn::launcher

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int at = 1; at + 1 < argc; at += 2) {
        const std::string option = argv[at];
        if (option == "--launcher") {
            kestrawn::launcher::launcher_path = argv[at + 1];
        } else if (option == "--stand-in") {
            kestrawn::launcher::stand_in_path = argv[at + 1];
        }
    }
    // ctest lists the cases without the programs they run.
    const bool listing = GTEST_FLAG_GET(list_tests);
    if (!listing && (kestrawn::launcher::launcher_path.empty() || kestrawn::launcher::stand_in_path.empty())) {
        std::fputs("usage: launcher_tests [gtest flags] --launcher PLAY_IN_TERMINAL --stand-in STAND_IN_GAME\n",
                   stderr);
        return 2;
    }
    // The stand-in may end before it has read the input piped to it: the
    // write then fails, as the pipe driver expects, rather than kill the
    // test program.
    std::signal(SIGPIPE, SIG_IGN);
    return RUN_ALL_TESTS();
}
