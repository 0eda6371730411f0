// Text for the rule fuzzers: a byte below 0x80 is that character; 0xFF and
// the next two bytes are any unit (little-endian); other high bytes pick a
// character the rules treat specially (ideographs with and without a
// language's bit, kana, middle dot, long vowel mark, Hangul, full-width and
// half-width forms, Latin-1), so that short inputs reach every class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::u16string FuzzText(const uint8_t* data, size_t size) {
    static const char16_t kSpecial[] = {
        0x4E00, 0x4E02, 0x4E05, 0x4E07, 0x3041, 0x3094, 0x30A1, 0x30FA, 0x30FB, 0x30FC, 0xAC00,
        0xD7A3, 0x3000, 0x2010, 0xFF01, 0xFF21, 0xFF41, 0xFF5E, 0xFF61, 0xFF66, 0xFF71, 0xFF8E,
        0xFF9F, 0x00A0, 0x00BF, 0x00E9, 0x017F, 0x0416, 0x3105, 0x3131, 0xF900, 0xFFE0, 0x007F,
    };
    std::u16string text;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        char16_t ch;
        if (b < 0x80) {
            ch = b;
        } else if (b == 0xFF) {
            if (i + 2 >= size)
                break;
            ch = char16_t(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else {
            ch = kSpecial[(b - 0x80) % (sizeof(kSpecial) / sizeof(kSpecial[0]))];
        }
        if (!ch)
            break;
        text += ch;
    }
    return text;
}

// Aborts with the line when a property fails.
#define FUZZ_CHECK(ok)                                                              \
    do {                                                                            \
        if (!(ok)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #ok); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)
