#pragma once

// Runs a program on a pseudo-terminal, as a player's terminal would, and
// types at it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrawn::e2e {

/// An interactive session on a pseudo-terminal.
class terminal_session {
public:
    /// Starts `argv` with all three standard streams on the terminal, or,
    /// with `piped_input`, with standard input on a pipe that holds those
    /// bytes and then ends.
    /// With `nonblocking`, the terminal is left non-blocking, as a program
    /// that ran on it before may leave it.
    explicit terminal_session(const std::vector<std::string>& argv,
                              const std::optional<std::string>& piped_input = std::nullopt, bool nonblocking = false);
    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;
    ~terminal_session();

    /// Reads the screen's output until `text` has appeared in it (after
    /// `from`), or the program ends, or nothing comes for `patience`.
    /// Returns whether it appeared.
    bool wait_for(const std::string& text, std::size_t from = 0,
                  std::chrono::seconds patience = std::chrono::seconds{60});
    /// Waits until the program has taken the terminal out of line mode, as
    /// Wine's console does while it reads (until then the terminal itself
    /// would echo and edit what is typed). Returns whether it did.
    bool wait_for_raw_mode(std::chrono::seconds patience = std::chrono::seconds{60});
    /// Types `keys` as a user would.
    void type(const std::string& keys);
    /// Waits for the program to end and returns its status.
    int finish();

    /// Everything shown so far, with terminal control sequences and
    /// carriage returns taken out.
    [[nodiscard]] std::string screen_text() const;
    /// Everything shown so far, exactly as the program wrote it.
    [[nodiscard]] const std::string& raw_output() const { return raw_; }

private:
    int master_ = -1;
    int pid_ = -1;
    int exited_ = -1;
    std::string raw_;
    bool ended_ = false;
};

}  // namespace kestrawn::e2e
