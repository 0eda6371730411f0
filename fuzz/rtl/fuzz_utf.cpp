// UTF-8 and UTF-16 conversions and the tokenizer on arbitrary bytes: never a
// read past the terminator or a write past the room, the lengths agree with
// StrUtf8Bytes, every UTF-16 text survives the way there and back, and on
// well-formed text the results equal ICU's.
#include "base/rtl/str/str.h"

#include <unicode/ustring.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void FromUtf8(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);  // terminated copy
    unsigned room = size ? data[0] % 64 : 0;
    // A destination of exactly the room, so that ASan sees any overflow.
    std::vector<char16_t> small(room ? room : 1, u'#');
    unsigned n = StrFromUtf8(room ? small.data() : nullptr, text.c_str(), room);
    Check(room ? n < room && small[n] == 0 : n == 0);

    std::vector<char16_t> wide(text.size() + 1);
    n = StrFromUtf8(wide.data(), text.c_str(), wide.size());
    Check(n < wide.size() && wide[n] == 0);

    // ICU decodes well-formed text (no overlong forms, no surrogates) alike.
    size_t len = strlen(text.c_str());
    std::vector<UChar> model(len + 1);
    UErrorCode error = U_ZERO_ERROR;
    int32_t modelLen = 0;
    u_strFromUTF8(model.data(), int32_t(model.size()), &modelLen, text.c_str(), int32_t(len), &error);
    if (U_SUCCESS(error)) {
        Check(n == unsigned(modelLen) && !memcmp(wide.data(), model.data(), n * 2));
        // And well-formed text comes back byte for byte.
        std::vector<char> back(StrUtf8Bytes(wide.data()));
        Check(StrToUtf8(back.data(), wide.data(), back.size()) == len);
        Check(!memcmp(back.data(), text.c_str(), len));
    }
}

void FromUtf16(const uint8_t* data, size_t size) {
    // An odd byte count loses its last byte: units are whole.
    std::vector<char16_t> wide(size / 2 + 1, 0);
    memcpy(wide.data(), data, size / 2 * 2);
    unsigned len = StrLen(wide.data());
    unsigned bytes = StrUtf8Bytes(wide.data());
    std::vector<char> utf8(bytes);
    unsigned n = StrToUtf8(utf8.data(), wide.data(), bytes);
    Check(n == bytes - 1 && utf8[n] == 0);

    unsigned room = size ? data[size - 1] % 32 : 0;
    std::vector<char> small(room ? room : 1, '#');
    unsigned m = StrToUtf8(room ? small.data() : nullptr, wide.data(), room);
    Check(room ? m < room && small[m] == 0 && !memcmp(small.data(), utf8.data(), m) : m == 0);

    std::vector<char16_t> back(len + 1);
    unsigned units = StrFromUtf8(back.data(), utf8.data(), back.size());
    Check(units == len && !memcmp(back.data(), wide.data(), len * 2));

    std::vector<char> model(bytes + 1);
    UErrorCode error = U_ZERO_ERROR;
    int32_t modelLen = 0;
    u_strToUTF8(model.data(), int32_t(model.size()), &modelLen, wide.data(), int32_t(len), &error);
    if (U_SUCCESS(error))
        Check(unsigned(modelLen) == n && !memcmp(model.data(), utf8.data(), n));

    // The tokenizer with the command line's delimiters, into a small room.
    const char16_t* cursor = wide.data();
    char16_t token[8];
    unsigned tokens = 0;
    while (StrTokenize(&cursor, token, 8, u" \"\t\r\n\x1A-/=:+")) {
        Check(StrLen(token) < 8);
        Check(++tokens <= len + 1);
    }
    Check(*cursor == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FromUtf8(data, size);
    FromUtf16(data, size);
    return 0;
}
