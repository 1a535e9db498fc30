#pragma once

// Runs the built game as a separate process with real pipes, files, closed
// descriptors and pseudo-terminals as its standard streams.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrawn::e2e {

/// How the game is started: its command line (the executable, or Wine and
/// the Windows executable) and whether that is the Windows build.
struct game_command {
    std::vector<std::string> argv;
    bool windows = false;
    // Run by qemu-user, which needs more address space than a limit on it
    // leaves, and shows its own system calls rather than the game's.
    bool emulated = false;
};

/// The command the tests were given, set once by main.
game_command& the_game();
/// A helper that rigs getrandom for the program it starts, if given: it makes
/// the call fail ("deny"), or fill its buffer with a chosen value ("fill").
std::optional<std::string>& getrandom_rig();

/// The Windows helper that types at the console for the game, if given.
std::optional<std::string>& console_typist();

/// The Windows helper that starts the game on pipes in PIPE_NOWAIT mode.
std::optional<std::string>& nowait_pipes();

enum class input_kind { pipe, file, closed, directory };
enum class output_kind { pipe, closed, full_device, reader_gone, size_limited_file };

struct run_options {
    input_kind input = input_kind::pipe;
    std::string input_bytes;
    output_kind output = output_kind::pipe;
    // For a size-limited file: the file-size limit the game runs under, with
    // SIGXFSZ ignored, so a write that crosses it is cut short and the next
    // fails with EFBIG.
    std::size_t file_size_limit = 0;
    // When not 0: the most address space, in bytes, the game may have.
    std::size_t address_space_limit = 0;
    // Leaves the game's end of the input or output pipe non-blocking, as a
    // parent may that shares it, so that the game meets EAGAIN.
    bool nonblocking_input = false;
    bool nonblocking_output = false;
    // Shrinks the output pipe to one page, so that the story fills it often.
    bool small_output_pipe = false;
    // Feeds the input one line at a time, and takes the output a little at
    // a time, each only while the game is asleep waiting on one of its
    // streams: its input always arrives late and its reader is slow.
    bool paced = false;
    std::vector<std::string> extra_arguments;
    // Put before the game's own command line, such as the getrandom rig.
    std::vector<std::string> wrapper;
    // When not empty, run this instead: a helper that starts the game itself.
    std::vector<std::string> command;

    run_options& reading(input_kind kind) {
        input = kind;
        return *this;
    }
    run_options& writing(output_kind kind) {
        output = kind;
        return *this;
    }
    run_options& left_nonblocking(bool input, bool output) {
        nonblocking_input = input;
        nonblocking_output = output;
        return *this;
    }
    run_options& writing_to_a_file_of_at_most(std::size_t bytes) {
        output = output_kind::size_limited_file;
        file_size_limit = bytes;
        return *this;
    }
};

/// Options for a run that is given `bytes` on a pipe.
inline run_options piped(std::string bytes) {
    run_options options;
    options.input_bytes = std::move(bytes);
    return options;
}

struct run_result {
    int status = -1;  // the exit status, or minus the signal that killed it
    std::string out;  // from the pipe, or what the file holds afterwards
    std::string err;
};

/// Runs the game to its end, feeding `input_bytes` and collecting what it
/// writes to standard output and standard error.
run_result run_game(const run_options& options);

/// The path Wine's Z: drive gives to a path of this machine.
std::string windows_path(const std::string& path);

/// A piece of typing at the console: its UTF-16 units, typed once the game
/// has written the prompt `after_prompts` times and taken every key typed
/// before. U+000D is typed as Enter and U+001A as Ctrl+Z.
struct typed_piece {
    std::uint32_t after_prompts;
    std::u16string keys;
};

/// Runs the Windows game under Wine with its standard input on a real Wine
/// console (inside a pseudo-terminal), where the console typist types
/// `pieces`, key by key; its standard output and error are pipes.
run_result run_typed_at_console(const std::vector<typed_piece>& pieces, const std::string& prompt);

/// Runs the Windows game under Wine with `input_bytes` as its standard
/// input and its standard output and error on a Wine console, then reads
/// back the console's cells: `out` holds their text, row by row, as the
/// game's console writes left it, before any terminal renders it.
run_result run_onto_console_screen(const std::string& input_bytes);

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
