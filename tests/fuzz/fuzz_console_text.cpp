// UTF-16 pieces, as a console would hand them over, through the conversion to
// UTF-8, held to a model that joins surrogates over the whole stream.

#include <array>

#include "model.hpp"
#include "platform/console_text.hpp"

namespace {

constexpr bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// The first byte seeds the piece sizes, and the rest is read as little-endian units, an odd last
// byte being ignored. Each piece goes to the decoder and to the model, and the run ends at the
// first error or at the end of input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrawn;
    using namespace kestrawn::platform;
    if (size < 1) {
        return 0;
    }
    std::u16string units;
    for (std::size_t at = 1; at + 1 < size; at += 2) {
        // Bias towards the interesting units: surrogates and Ctrl+Z.
        auto unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8U));
        // A quarter of the high bytes, 0x40 to 0x7F, land here and are folded into 0xD800 to
        // 0xDFFF: 0x4134 becomes the high surrogate 0xD934, and 0x4534 the low one 0xDD34.
        if ((data[at + 1] & 0xC0U) == 0x40U) {
            unit = static_cast<char16_t>(0xD800 + (unit & 0x7FFU));
        } else if (data[at + 1] == 0x01) {
            unit = console_end_of_input;
        }
        units.push_back(unit);
    }
    fuzz::chunk_sizes sizes{data[0]};
    console_text_decoder decoder;
    std::array<char, standard_input_capacity> out{};
    std::u16string_view rest = units;
    // The model: the units carried over from earlier pieces that still await
    // their partner.
    std::u16string pending;
    for (;;) {
        const std::size_t limit = decoder.piece_limit(out.size());
        fuzz::expect(limit >= 1 && limit <= console_piece_units, "piece limit out of range");
        // Both bounds are at least 1, so a piece is empty only once the units have run out, which
        // stands for the end of input.
        std::u16string_view piece = rest.substr(0, std::min(limit, sizes.next()));
        rest.remove_prefix(piece.size());
        const auto decoded = decoder.decode(piece, out);

        // Ctrl+Z counts only as the last unit of a piece; anywhere else the model encodes it like
        // any other character. Alone in a piece, it leaves the piece empty and so means the end.
        if (!piece.empty() && piece.back() == console_end_of_input) {
            piece.remove_suffix(1);
        }
        std::u16string stream = pending + std::u16string{piece};
        pending.clear();
        if (piece.empty()) {
            if (!stream.empty()) {
                fuzz::expect(!decoded.has_value(), "a held surrogate vanished at the end");
                return 0;
            }
            fuzz::expect(decoded.has_value() && !decoded.value(), "an empty piece was not the end");
            return 0;
        }
        std::string expected;
        bool unpaired = false;
        for (std::size_t at = 0; at < stream.size() && !unpaired; ++at) {
            const char16_t unit = stream[at];
            // Testing for the last unit first keeps the look at stream[at + 1] below in range. It
            // also means that at most one unit is ever carried over.
            if (is_high(unit) && at + 1 == stream.size()) {
                pending.push_back(unit);
            } else if (is_high(unit) && is_low(stream[at + 1])) {
                // For example, 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                expected += fuzz::encode(0x10000 + ((unit - 0xD800) << 10U) + (stream[at + 1] - 0xDC00));
                ++at;
            } else if (is_high(unit) || is_low(unit)) {
                unpaired = true;
            } else {
                expected += fuzz::encode(unit);
            }
        }
        if (unpaired) {
            fuzz::expect(!decoded.has_value(), "an unpaired surrogate was accepted");
            fuzz::expect(decoded.error().kind == platform::error_kind::invalid_data, "wrong kind");
            return 0;
        }
        fuzz::expect(decoded.has_value() && decoded.value().has_value(), "a good piece failed");
        // The length may be 0 without meaning the end: a piece holding only a high surrogate
        // yields no bytes yet, while the end is an empty optional.
        const std::size_t length = *decoded.value();
        fuzz::expect(std::string_view{out.data(), length} == expected, "wrong UTF-8 for a piece");
        fuzz::expect(fuzz::decode_all(expected).has_value(), "console text is not UTF-8");
    }
}
