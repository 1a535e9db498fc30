// Standard streams in a browser. The page around the game is its terminal:
// the page hands over the player's typed lines and shows what the game
// writes. Each write reaches the page in one call, so a script entry arrives
// whole, as one write(2) does on POSIX. A read waits until the player has
// typed a line: the page's read is asynchronous, and the game's whole call
// stack is suspended meanwhile (emscripten's ASYNCIFY), so the browser stays
// responsive while the story waits.

#include <emscripten.h>
#include <cstddef>

#include "platform/streams.hpp"

// The page's side, given to the game's module as Module.page when the page
// starts a run: write(stream, bytes) takes a copy of the bytes (stream 1 is
// standard output, 2 standard error), and read(room) resolves to at most room
// bytes of typed input, none at the end of input. Either returns or resolves
// to something else only if the page itself has failed. (The page may also
// draw the secret's bytes: random(bytes), in entropy_web.cpp.)
// clang-format off
EM_JS(int, kestrawn_page_write, (int stream, const char* bytes, std::size_t size), {
    try {
        const start = bytes >>> 0;
        Module.page.write(stream, HEAPU8.slice(start, start + (size >>> 0)));
        return 0;
    } catch (error) {
        return -1;
    }
});

EM_ASYNC_JS(int, kestrawn_page_read, (char* into, std::size_t room), {
    try {
        const bytes = await Module.page.read(room >>> 0);
        if (!(bytes instanceof Uint8Array) || bytes.length > (room >>> 0)) {
            return -1;
        }
        HEAPU8.set(bytes, into >>> 0);
        return bytes.length;
    } catch (error) {
        return -1;
    }
});
// clang-format on

namespace kestrawn::platform {

namespace {

class page_input final : public byte_source {
public:
    io_result<std::size_t> read(std::span<char> into) override {
        const int count = kestrawn_page_read(into.data(), into.size());
        if (count < 0) {
            return failure{io_error::custom(error_kind::broken_pipe, "the page stopped handing over input")};
        }
        return static_cast<std::size_t>(count);
    }
};

class page_output final : public byte_sink {
public:
    explicit page_output(int stream) : stream_(stream) {}

    io_result<void> write(std::string_view bytes) override {
        if (kestrawn_page_write(stream_, bytes.data(), bytes.size()) != 0) {
            return failure{io_error::custom(error_kind::broken_pipe, "the page stopped taking output")};
        }
        return {};
    }

private:
    int stream_;
};

}  // namespace

// Nothing to prepare: there are no signals and no descriptors in a page.
void prepare_standard_streams() {}

byte_source& standard_input() {
    static page_input source;
    return source;
}

byte_sink& standard_output() {
    static page_output sink{1};
    return sink;
}

byte_sink& standard_error() {
    static page_output sink{2};
    return sink;
}

}  // namespace kestrawn::platform
