// Arbitrary bytes, cut into arbitrary reads, through line reading, trimming
// and parsing, each line's outcome held to the models.

#include <algorithm>
#include <cstring>

#include "guess_input.hpp"
#include "line_input.hpp"
#include "model.hpp"

namespace {

using namespace kestrawn;

// Serves the input in reads of 1 to 23 bytes. It keeps only a view, so the fuzzer's buffer must
// outlive it.
class chunked_source final : public platform::byte_source {
public:
    chunked_source(std::string_view bytes, std::uint8_t seed) : bytes_(bytes), sizes_(seed) {}

    platform::io_result<std::size_t> read(std::span<char> into) override {
        // The smallest bound wins: a chunk of 17 into a buffer of 5 with 40 bytes left copies 5.
        // Once the bytes run out the count is 0, which the reader is expected to take as the end
        // of input.
        const std::size_t count = std::min({sizes_.next(), into.size(), bytes_.size()});
        std::memcpy(into.data(), bytes_.data(), count);
        bytes_.remove_prefix(count);
        return count;
    }

private:
    std::string_view bytes_;
    fuzz::chunk_sizes sizes_;
};

}  // namespace

// Splits the stream into lines independently of the reader and compares the two line by line,
// until a line is ill-formed or the input ends. A first byte of 16 selects the standard capacity,
// and 41 a capacity of 2.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte picks the buffer's capacity (small ones force refills
    // mid-character and mid-line), the second how the input is cut.
    const std::size_t capacity = data[0] % 8 == 0 ? platform::standard_input_capacity : 1 + data[0] % 40;
    const std::string_view stream{reinterpret_cast<const char*>(data + 2), size - 2};
    chunked_source source{stream, data[1]};
    line_reader reader{source, capacity};

    std::string_view rest = stream;
    for (;;) {
        const std::size_t feed = rest.find('\n');
        // The line feed stays part of the line. A last line without one is whatever remains, and
        // after that the expected line is empty, which is how the loop recognises the end.
        const std::string_view expected_line = rest.substr(0, feed == std::string_view::npos ? rest.size() : feed + 1);
        rest.remove_prefix(expected_line.size());

        input_line line;
        const auto read = reader.read_line(line);
        // The line is judged as a whole, so a bad byte anywhere in it must fail the read, even
        // when earlier refills held only good text.
        if (!fuzz::decode_all(expected_line)) {
            fuzz::expect(!read.has_value(), "ill-formed UTF-8 was read as a line");
            fuzz::expect(read.error().kind == platform::error_kind::invalid_data, "wrong kind for ill-formed UTF-8");
            fuzz::expect(read.error().describe() == "stream did not contain valid UTF-8", "wrong description");
            fuzz::expect(line.size() == 0, "rejected bytes left in the line");
            return 0;
        }
        fuzz::expect(read.has_value(), "a well-formed line failed to read");
        fuzz::expect(read.value() == expected_line.size(), "wrong count of bytes read");
        fuzz::expect(line.text() == expected_line, "wrong line");

        const std::string_view trimmed = trim(line.text());
        fuzz::expect(trimmed == fuzz::trim(expected_line), "wrong trim");
        // An empty result may point anywhere, so only a non-empty one has to lie within the line's
        // own storage.
        fuzz::expect(trimmed.empty() || (trimmed.data() >= line.text().data() &&
                                         trimmed.data() + trimmed.size() <= line.text().data() + line.size()),
                     "trimmed text is not a view into the line");
        // Both parsers get the same trimmed text: "+7" must give 7 from each, and "4294967296",
        // one past the 32-bit range, must give no number.
        const auto guess = parse_guess(trimmed);
        const auto expected_guess = fuzz::parse(trimmed);
        fuzz::expect(guess.has_value() == expected_guess.has_value(), "wrong number or non-number");
        if (expected_guess) {
            fuzz::expect(guess.value() == *expected_guess, "wrong value");
        }
        if (expected_line.empty()) {
            // The end of input, which stays the end.
            input_line after;
            const auto again = reader.read_line(after);
            fuzz::expect(again.has_value() && again.value() == 0, "input went on after its end");
            return 0;
        }
    }
}
