/*
 * Builds coded text by appending 16-bit units to a buffer the caller owns. Each encode joins onto
 * any text already there, writes or copies a string id as base 0x7F00 digits, adds the arguments
 * and closes with TERM_FINAL. The buffer's last unit is the only state carried between calls:
 * joining expects a closed text and closing expects an open one, so the order of the steps
 * matters.
 */
#include "engine/text/encoder.h"

#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "engine/text/textcontext.h"

uint32_t TextNumberUnits(uint64_t value, char16_t* units) {
    // Digits come out least significant first; WORD_BIT_MORE goes on every
    // unit but the last one written, which is the least significant.
    char16_t reversed[5];
    // With 100298 the remainders are 0x0ACA, then 3; with 0x0100 added and the order reversed, the
    // units are 0x8103, 0x0BCA.
    uint32_t count = 0;
    // The test comes after the body so that 0 still yields one digit, 0x0100.
    do {
        reversed[count++] = char16_t(value % WORD_NUMBER_RADIX + WORD_VALUE_BASE);
        value /= WORD_NUMBER_RADIX;
    } while (value);
    for (uint32_t i = 0; i < count; ++i)
        units[i] = char16_t(reversed[count - 1 - i] | (i + 1 < count ? WORD_BIT_MORE : 0));
    return count;
}

void CEncoder::Join() {
    // An empty buffer has no text to join onto, so the first text starts without a concatenator.
    if (!m_buffer->Count())
        return;
    ASSERT_MSG(m_buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
    m_buffer->Top() = CONCAT_CODED;
}

void CEncoder::WriteNumber(uint64_t value) {
    char16_t units[5];
    uint32_t count = TextNumberUnits(value, units);
    for (uint32_t i = 0; i < count; ++i)
        m_buffer->Add(units[i]);
}

void CEncoder::WriteSegment(const char16_t* codedString) {
    ASSERT_MSG(codedString, "string");
    for (; *codedString; ++codedString)
        m_buffer->Add(*codedString);
    // The nested text's own 0 is not copied, as it would end the whole text; this unit returns a
    // reader to the enclosing argument list.
    m_buffer->Add(TERM_INTERMEDIATE);
}

void CEncoder::Terminate() {
    ASSERT(m_buffer->Count());
    ASSERT_MSG(m_buffer->Top() != TERM_FINAL, "*m_buffer->Top() != TERM_FINAL");
    // A concatenator promises another segment, so a text cannot close on one.
    ASSERT_MSG(m_buffer->Top() != CONCAT_CODED, "*m_buffer->Top() != CONCAT_CODED");
    ASSERT_MSG(m_buffer->Top() != CONCAT_LITERAL, "*m_buffer->Top() != CONCAT_LITERAL");
    m_buffer->Add(TERM_FINAL);
}

void CEncoder::WriteArguments(va_list args) {
    for (;;) {
        // Types and numbers are both fetched as 32-bit values, so callers must pass them at that
        // width and end the list with a 0 type.
        uint32_t type = va_arg(args, uint32_t);
        if (!type)
            return;
        // A type outside 1 to 15 is written as it is; validation refuses it.
        m_buffer->Add(char16_t(WORD_VALUE_BASE + type));
        if (type >= TEXT_PARAM_LITERAL_FIRST && type <= TEXT_PARAM_LITERAL_LAST) {
            const char16_t* string = va_arg(args, const char16_t*);
            ASSERT(string);
            for (; *string; ++string) {
                // The grammar pass reads these as markup unless escaped.
                if (*string == u'[' || *string == u'\\' || *string == u']')
                    m_buffer->Add(u'\\');
                m_buffer->Add(*string);
            }
            m_buffer->Add(TERM_INTERMEDIATE);
        } else if (type >= TEXT_PARAM_SEGMENT_FIRST && type <= TEXT_PARAM_SEGMENT_LAST) {
            WriteSegment(va_arg(args, const char16_t*));
        } else {
            WriteNumber(va_arg(args, uint32_t));
        }
    }
}

void CEncoder::EncodeString(TextStringId stringId, va_list args) {
    Join();
    TextContext* context = TextContextGet();
    // The range test must precede the lookup, which would otherwise read past the bits. Id 37, for
    // example, is bit 5 of word 1.
    if (context->strBits && stringId < context->strCount &&
        (context->strBits[stringId / 32] & (1u << (stringId % 32)))) {
        LogMsg(LOG_SEVERITY_ERROR, u"Text: Encoding encrypted string (%u). Check this string's security field.", stringId);
        // Only the id is replaced; the arguments are still written after it.
        stringId = 0;
    }
    WriteNumber(stringId);
    WriteArguments(args);
    Terminate();
}

void CEncoder::EncodeCoded(const char16_t* codedString) {
    ASSERT(codedString);
    Join();
    for (; *codedString; ++codedString)
        m_buffer->Add(*codedString);
    Terminate();
}

const char16_t* CEncoder::CopyNumber(const char16_t* source) {
    for (;;) {
        char16_t unit = *source++;
        // The terminating 0 fails this test too, so a number cut short stops here instead of
        // running past the string.
        ASSERT_MSG((unit & ~WORD_BIT_MORE) >= WORD_VALUE_BASE, "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        m_buffer->Add(unit);
        if (!(unit & WORD_BIT_MORE))
            return source;
    }
}

void CEncoder::EncodeFromCoded(const char16_t* codedString, va_list args) {
    ASSERT(codedString);
    Join();
    const char16_t* source = CopyNumber(codedString);
    // Only a key has WORD_BIT_MORE on the unit after the id; argument types and control units lack
    // it. A key found this way therefore spans at least two units.
    if (*source & WORD_BIT_MORE)
        CopyNumber(source);
    WriteArguments(args);
    Terminate();
}
