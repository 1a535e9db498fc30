#pragma once

// Runs a program as a separate process with real pipes, files, closed
// descriptors and failing devices as its standard streams.

#include <cstddef>
#include <string>
#include <vector>

#include "drivers/child_process.hpp"

namespace kestrawn::e2e {

enum class input_kind { pipe, file, closed, directory };
enum class output_kind { pipe, closed, full_device, reader_gone, size_limited_file };

/// The standard streams a run is given, and the limits it runs under.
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
    // Played through the pacing driver: the input is fed one line at a time,
    // and the output taken a little at a time, each only while the game is
    // asleep waiting on one of its streams.
    bool paced = false;

    run_options& reading(input_kind kind) {
        input = kind;
        return *this;
    }
    run_options& writing(output_kind kind) {
        output = kind;
        return *this;
    }
    run_options& left_nonblocking(bool input_side, bool output_side) {
        nonblocking_input = input_side;
        nonblocking_output = output_side;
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

/// Runs `argv` to its end with the streams `options` stage, feeding it
/// `input_bytes` and collecting what it writes to standard output and error.
run_result run_process(const std::vector<std::string>& argv, const run_options& options);

}  // namespace kestrawn::e2e
