#include "drivers/pacing.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <array>
#include <string_view>

namespace kestrawn::e2e {

namespace {

// Whether `pid` is asleep in the kernel, as the game is only while it waits
// for one of its streams: the state letter in /proc/PID/stat, after the
// command name in parentheses.
bool is_asleep(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::array<char, 512> stat{};
    const ssize_t count = ::read(fd, stat.data(), stat.size() - 1);
    ::close(fd);
    const std::string_view text{stat.data(), count > 0 ? static_cast<std::size_t>(count) : 0};
    const std::size_t name_end = text.rfind(')');
    return name_end != std::string_view::npos && text.substr(name_end).starts_with(") S");
}

// Waits until the game sleeps on one of its streams or has ended; true if
// it has ended. Polling the exit watch briefly is only a pause between
// looks, never a deadline.
bool wait_until_asleep_or_ended(pid_t pid, int exit_watch_fd) {
    for (;;) {
        pollfd watched{exit_watch_fd, POLLIN, 0};
        if (::poll(&watched, 1, 1) > 0) {
            return true;
        }
        if (is_asleep(pid)) {
            return false;
        }
    }
}

}  // namespace

void pace_the_game(paced_game game, const std::string& input, run_result& result) {
    set_nonblocking(game.output);
    set_nonblocking(game.error);
    std::size_t given = 0;
    bool out_open = true;
    bool err_open = true;
    while (!wait_until_asleep_or_ended(game.pid, game.exit_watch)) {
        if (err_open) {
            append_available(game.error, result.err, err_open);
        }
        std::array<char, 1000> chunk{};
        const ssize_t count = out_open ? ::read(game.output, chunk.data(), chunk.size()) : -1;
        if (count > 0) {
            result.out.append(chunk.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count == 0) {
            out_open = false;
        }
        if (game.input < 0) {
            continue;
        }
        const std::size_t line_end = input.find('\n', given);
        const std::size_t next = line_end == std::string::npos ? input.size() : line_end + 1;
        write_all(game.input, std::string_view{input}.substr(given, next - given), "the game's input");
        given = next;
        if (given == input.size()) {
            close_if_open(game.input);
        }
    }
    close_if_open(game.input);
    drain(game.output, result.out);
    drain(game.error, result.err);
}

}  // namespace kestrawn::e2e
