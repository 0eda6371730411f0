/*
 * Stores and searches bits in 32-bit words that grow on demand. Writers first extend the array
 * with zeroed words, then change bits, then trim zero words off the end, so the count tells where
 * the highest set bit lies. Searches and tests read only the stored words.
 */
#include "base/rtl/container/bitarray.h"

#include "base/rtl/math/math.h"

void CBitArray::GrowZero(uint32_t words) {
    if (words <= m_count)
        return;
    uint32_t old = m_count;
    SetCountAlloc(words, words);
    MemZero(m_data + old, size_t(words - old) * sizeof(uint32_t));
}

void CBitArray::Trim(uint32_t wordCount) {
    ASSERT(wordCount <= m_count);
    while (wordCount && !m_data[wordCount - 1])
        --wordCount;
    m_count = wordCount;
}

void CBitArray::SetFromBytes(const void* bytes, uint32_t byteCount) {
    uint32_t words = uint32_t((uint64_t(byteCount) * 8 + 31) / 32);
    // Replaces what was there: no word of an earlier, longer set survives.
    SetCount(0);
    // Starting from count 0 zeroes every word, so the bytes the copy leaves in a partly filled
    // last word are 0: 6 bytes take 2 words, the upper half of the second staying clear.
    GrowZero(words);
    ASSERT(Bytes() >= byteCount);
    MemCopy(m_data, bytes, byteCount);
    Trim(m_count);
}

void CBitArray::Or(const CBitArray& other) {
    GrowZero(other.m_count);
    for (uint32_t i = 0; i < other.m_count; ++i)
        m_data[i] |= other.m_data[i];
    Trim(m_count);
}

int32_t CBitArray::FindNextSet(uint32_t wordIndex, uint32_t firstWordMask) const {
    uint32_t mask = firstWordMask;
    for (uint32_t i = wordIndex; i < m_count; ++i, mask = ~0u) {
        if (uint32_t word = m_data[i] & mask)
            return int32_t(i * 32 + MathLowBitPos(word));
    }
    return -1;
}

int32_t CBitArray::FindNextClear(uint32_t wordIndex, uint32_t firstWordMask) const {
    uint32_t mask = firstWordMask;
    for (uint32_t i = wordIndex; i < m_count; ++i, mask = ~0u) {
        if (uint32_t word = ~m_data[i] & mask)
            return int32_t(i * 32 + MathLowBitPos(word));
    }
    return -1;
}

void CBitArray::SetBits(uint32_t bitIndex, uint32_t count, uint32_t value) {
    ASSERT(count <= 32);
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    if (!count)
        return;
    uint32_t lastWord = uint32_t((uint64_t(bitIndex) + count - 1) / 32);
    GrowZero(lastWord + 1);

    uint32_t word = bitIndex / 32;
    uint32_t shift = bitIndex % 32;
    // 64 bits hold the widest case, 32 bits shifted by 31. The upper half belongs to the next
    // word.
    uint64_t mask = ((uint64_t(1) << count) - 1) << shift;
    uint64_t bits = uint64_t(value) << shift;
    m_data[word] = (m_data[word] & ~uint32_t(mask)) | uint32_t(bits);
    if (word != lastWord)
        m_data[lastWord] = (m_data[lastWord] & ~uint32_t(mask >> 32)) | uint32_t(bits >> 32);
    // Only a write reaching the last word can leave a zero there, including words just grown for a
    // zero value.
    if (lastWord == m_count - 1)
        Trim(m_count);
}

bool CBitArray::BitTest(uint32_t bit) const {
    return bit / 32 < m_count && (m_data[bit / 32] >> (bit % 32) & 1);
}

void CBitArray::ClearBit(uint32_t bit) {
    uint32_t word = bit / 32;
    if (word >= m_count)
        return;
    m_data[word] &= ~(uint32_t(1) << (bit % 32));
    if (word == m_count - 1 && !m_data[word])
        Trim(m_count);
}
