#include "drivers/wine_console.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "drivers/pseudo_terminal.hpp"

namespace kestrawn::e2e {

std::string windows_path(const std::string& path) {
    std::string converted = "Z:" + path;
    std::replace(converted.begin(), converted.end(), '/', '\\');
    return converted;
}

namespace {

// The typist's own statuses: the game did not end in time, or the typist
// met an error of its own.
constexpr int typist_gave_up = 124;
constexpr int typist_failed = 125;

void put_word(std::string& into, std::uint32_t value) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
        into.push_back(static_cast<char>((value >> shift) & 0xFFU));
    }
}

// The typist's plan: the prompt it counts, then each piece.
std::string typing_plan(const std::vector<typed_piece>& pieces, const std::string& prompt) {
    std::string plan;
    put_word(plan, static_cast<std::uint32_t>(prompt.size()));
    plan += prompt;
    plan.append((4 - prompt.size() % 4) % 4, '\0');
    for (const auto& piece : pieces) {
        put_word(plan, piece.after_prompts);
        put_word(plan, static_cast<std::uint32_t>(piece.keys.size()));
        for (const char16_t unit : piece.keys) {
            plan.push_back(static_cast<char>(unit & 0xFFU));
            plan.push_back(static_cast<char>(unit >> 8U));
        }
    }
    return plan;
}

void write_whole_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("open " + path);
    }
    write_all(fd, bytes, path);
    ::close(fd);
}

std::string whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string contents = file_contents(fd);
    ::close(fd);
    return contents;
}

// A directory for the typist's files, removed with them at the end.
class typist_files {
public:
    typist_files() {
        if (::mkdtemp(directory_.data()) == nullptr) {
            fail("mkdtemp " + directory_);
        }
    }
    typist_files(const typist_files&) = delete;
    typist_files& operator=(const typist_files&) = delete;
    ~typist_files() {
        for (const char* name : {"in", "out", "err"}) {
            ::unlink(path(name).c_str());
        }
        ::rmdir(directory_.c_str());
    }

    [[nodiscard]] std::string path(const char* name) const { return directory_ + "/" + name; }
    /// Whether the typist wrote this file, as it does once the game has ended.
    [[nodiscard]] bool written(const char* name) const { return ::access(path(name).c_str(), F_OK) == 0; }

    // Runs the typist under Wine on a terminal of its own, so that it has a
    // console, with these of its files and the game; returns its status,
    // and in `said` what the terminal showed (the typist's own complaints).
    [[nodiscard]] int run(const std::string& typist, const std::string& mode, const std::vector<const char*>& files,
                          const std::string& game, std::string& said) const {
        // Wine's errors shown (the tests' Wine is otherwise silent): they
        // reach only this terminal, which is read only when the typist did
        // not end as it should.
        std::vector<std::string> argv{"env", "WINEDEBUG=-all,err+all", "wine", typist};
        if (!mode.empty()) {
            argv.push_back(mode);
        }
        std::transform(files.begin(), files.end(), std::back_inserter(argv),
                       [this](const char* name) { return windows_path(path(name)); });
        argv.push_back(windows_path(game));
        terminal_session session{argv};
        const int status = session.finish();
        said = session.screen_text();
        return status;
    }

private:
    std::string directory_ = scratch_pattern("kestrawn-console");
};

}  // namespace

run_result wine_console::typed_at(const std::vector<typed_piece>& pieces, const std::string& prompt) const {
    const typist_files files;
    write_whole_file(files.path("in"), typing_plan(pieces, prompt));
    run_result result;
    std::string said;
    result.status = files.run(typist_, "", {"in", "out", "err"}, game_, said);
    const bool typist_ended = files.written("out");
    result.out = whole_file(files.path("out"));
    result.err = whole_file(files.path("err"));
    if (!typist_ended || result.status == typist_gave_up || result.status == typist_failed) {
        // No status of the game's: what the typist's terminal showed says
        // why, beside the typist's own words in its file. What stopped Wine
        // itself, or a game that Wine could not start (a process that died
        // before it began), is told there alone, by Wine.
        result.err += result.err.empty() || said.empty() ? said : "\nThe typist's terminal showed:\n" + said;
    }
    return result;
}

run_result wine_console::shown_on_screen(const std::string& input_bytes) const {
    const typist_files files;
    write_whole_file(files.path("in"), input_bytes);
    run_result result;
    std::string said;
    result.status = files.run(typist_, "--screen", {"in", "out"}, game_, said);
    const bool typist_ended = files.written("out");
    result.out = whole_file(files.path("out"));
    if (!typist_ended || result.status == typist_gave_up || result.status == typist_failed) {
        result.err = said;
    }
    return result;
}

}  // namespace kestrawn::e2e
