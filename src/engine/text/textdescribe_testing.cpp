/*
 * Renders coded text as a short readable string by recursive descent. Text joins segments and
 * literals with '+', and Segment writes an id with its arguments, calling Text again for nested
 * ones. They share the cursor m_p, and a false from any step makes the whole answer (bad). For
 * example, 0x0105, 0x0101, 0x0107, 0x0000 gives #5(7).
 */
#include "engine/text/textdescribe_testing.h"

#include "engine/text/text.h"

#include <cstdint>
#include <cstdio>

namespace {

class CTextDescriber {
public:
    explicit CTextDescriber(const char16_t* p) : m_p(p) {}

    // One whole text up to TERM_FINAL (or TERM_INTERMEDIATE when nested).
    bool Text(std::u16string* out) {
        bool first = true;
        for (;;) {
            const char16_t unit = *m_p;
            if (unit == TERM_FINAL || unit == TERM_INTERMEDIATE) {
                ++m_p;
                // A terminator before any segment or literal means an empty text, which counts as
                // bad.
                return !first;
            }
            if (!first)
                *out += u'+';
            first = false;
            if (unit == CONCAT_LITERAL) {
                ++m_p;
                if (!Literal(out))
                    return false;
            } else {
                // The first segment has no joining unit; 0x0105, 0x0002, 0x0106, 0x0000 gives
                // #5+#6.
                if (unit == CONCAT_CODED)
                    ++m_p;
                if (!Segment(out))
                    return false;
            }
        }
    }

private:
    bool Number(uint64_t* value) {
        *value = 0;
        // Digits come most significant first, with WORD_BIT_MORE on each unit but the last. A
        // fifth unit that still has the bit fails, as does a unit below WORD_VALUE_BASE, which is
        // left unread.
        for (uint32_t count = 0; count < 5; ++count) {
            const char16_t unit = *m_p;
            if ((unit & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
                return false;
            ++m_p;
            *value = *value * WORD_NUMBER_RADIX + ((unit & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
            if (!(unit & WORD_BIT_MORE))
                return true;
        }
        return false;
    }

    bool Literal(std::u16string* out) {
        *out += u'"';
        for (;;) {
            char16_t unit = *m_p;
            // Tested before the cursor moves, so an unclosed literal fails without reading past
            // the end.
            if (unit == TERM_FINAL)
                return false;
            ++m_p;
            if (unit == TERM_INTERMEDIATE)
                break;
            // A backslash is dropped and the unit after it is taken as it is, so an escaped
            // TERM_INTERMEDIATE does not close the literal.
            if (unit == u'\\') {
                unit = *m_p;
                if (unit == TERM_FINAL)
                    return false;
                ++m_p;
            }
            *out += unit;
        }
        *out += u'"';
        return true;
    }

    bool Segment(std::u16string* out) {
        uint64_t id;
        if (!Number(&id))
            return false;
        uint64_t key;
        // WORD_BIT_MORE on the unit after the id marks a key rather than an argument type. The key
        // is read only to move past it and is not printed.
        if (*m_p & WORD_BIT_MORE && !Number(&key))
            return false;
        *out += u'#';
        AppendDecimal(id, out);
        bool any = false;
        // Terminators and joining units end the arguments and are left for Text to handle.
        while (*m_p > CONCAT_LITERAL) {
            const uint32_t type = *m_p - WORD_VALUE_BASE;
            if (*m_p < WORD_VALUE_BASE || type < 1 || type > TEXT_PARAM_ID_LAST)
                return false;
            ++m_p;
            *out += any ? u',' : u'(';
            any = true;
            if (type >= TEXT_PARAM_LITERAL_FIRST && type <= TEXT_PARAM_LITERAL_LAST) {
                if (!Literal(out))
                    return false;
            } else if (type >= TEXT_PARAM_SEGMENT_FIRST && type <= TEXT_PARAM_SEGMENT_LAST) {
                if (!Text(out))
                    return false;
            } else {
                uint64_t value;
                if (!Number(&value))
                    return false;
                AppendDecimal(value, out);
            }
        }
        if (any)
            *out += u')';
        return true;
    }

    static void AppendDecimal(uint64_t value, std::u16string* out) {
        // The largest 64-bit value has 20 digits, so it fits with its terminator.
        char digits[24];
        std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(value));
        for (const char* d = digits; *d; ++d)
            *out += char16_t(*d);
    }

    const char16_t* m_p;
};

}  // namespace

std::u16string TextDescribe(const char16_t* coded) {
    if (!coded)
        return u"(null)";
    std::u16string out;
    CTextDescriber describer(coded);
    if (!describer.Text(&out))
        return u"(bad)";
    return out;
}
