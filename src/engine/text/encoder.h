// The writer of coded text into a caller's buffer.
//
// Every operation leaves a complete, terminated coded text: the first step
// of each encode joins onto a text already in the buffer by turning its
// TERM_FINAL into CONCAT_CODED. The encoder trusts its callers; a breach is a
// fatal assertion.
#pragma once

#include "engine/text/text.h"

#include <cstdarg>
#include <cstdint>

class CEncoder {
public:
    explicit CEncoder(TArray<char16_t>* buffer) : m_buffer(buffer) {}

    // The string id (0 in place of an enciphered one), then the (type, value)
    // pairs of args up to a type 0.
    void EncodeString(TextStringId stringId, va_list args);
    // Every unit of codedString before its TERM_FINAL.
    void EncodeCoded(const char16_t* codedString);
    // codedString's string id and key, then the new arguments.
    void EncodeFromCoded(const char16_t* codedString, va_list args);

    void WriteNumber(uint64_t value);
    // A nested coded text: the units before its TERM_FINAL, then
    // TERM_INTERMEDIATE.
    void WriteSegment(const char16_t* codedString);
    void Terminate();

private:
    void Join();
    void WriteArguments(va_list args);
    // Copies one number of source unit by unit; returns what follows it.
    const char16_t* CopyNumber(const char16_t* source);

    TArray<char16_t>* m_buffer;
};

// The units that WriteNumber would write for value, into units (at least 5);
// returns their count.
uint32_t TextNumberUnits(uint64_t value, char16_t* units);
