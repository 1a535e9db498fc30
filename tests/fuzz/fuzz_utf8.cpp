// The UTF-8 check and the character decoding at either end, held to a decoder
// written from Unicode's table of well-formed sequences; and the round trip
// through UTF-16 that console output takes.

#include "base/utf8.hpp"
#include "model.hpp"
#include "platform/console_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrawn;
    using namespace kestrawn::platform;
    const std::string_view bytes{reinterpret_cast<const char*>(data), size};
    const auto chars = fuzz::decode_all(bytes);
    fuzz::expect(is_valid_utf8(bytes) == chars.has_value(), "validity differs from the table");

    const auto first = decode_first(bytes);
    const auto first_model = fuzz::decode_all(bytes.substr(0, first ? first->length : 0));
    if (first) {
        fuzz::expect(first_model && first_model->size() == 1 && (*first_model)[0].code_point == first->code_point,
                     "wrong first character");
    }
    if (chars && !chars->empty()) {
        fuzz::expect(first && first->code_point == chars->front().code_point, "missed the first character");
        const auto last = decode_last(bytes);
        fuzz::expect(last && last->code_point == chars->back().code_point && last->length == chars->back().length,
                     "wrong last character");

        std::u16string units;
        append_utf16(bytes, units);
        std::string back;
        append_utf8(units, back);
        fuzz::expect(back == bytes, "UTF-16 round trip changed the text");
    }
    if (!chars) {
        // Ill-formed text still converts, every bad byte to U+FFFD.
        std::u16string units;
        append_utf16(bytes, units);
        std::string back;
        append_utf8(units, back);
        fuzz::expect(fuzz::decode_all(back).has_value(), "conversion made ill-formed UTF-8");
    }
    return 0;
}
