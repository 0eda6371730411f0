// Bit sets stored as growable arrays of 32-bit words.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

// A set of bits in 32-bit words: bit n is bit (n mod 32) of word n / 32.
// Every operation that may clear bits leaves the last word non-zero.
class CBitArray : public TArray<uint32_t> {
public:
    // Replaces the bits by bytes, least significant bit first.
    void SetFromBytes(const void* bytes, uint32_t byteCount);
    // ORs other in, growing to its length.
    void Or(const CBitArray& other);
    // From word index on, the first set (clear) bit, the first word ANDed
    // with firstWordMask; -1 when the words run out.
    int32_t FindNextSet(uint32_t wordIndex, uint32_t firstWordMask) const;
    int32_t FindNextClear(uint32_t wordIndex, uint32_t firstWordMask) const;
    // Writes the low count bits (at most 32) of value from bit bitIndex on.
    void SetBits(uint32_t bitIndex, uint32_t count, uint32_t value);
    bool BitTest(uint32_t bit) const;
    void ClearBit(uint32_t bit);
    // Drops the zero words at the end of the first wordCount words.
    void Trim(uint32_t wordCount);

private:
    // Grows to words (new words zero); never shrinks.
    void GrowZero(uint32_t words);
};
