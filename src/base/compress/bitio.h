// General bit streams over bytes, for packing small records into few bytes
// (compact preference records, build-template codes). Least significant bit
// first: bit k of a stream is bit k % 8 of byte k / 8, and a value of n bits
// takes n consecutive bits, low bit first. (The compressed stream has its own
// reader and writer, with the opposite order.)
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

class CBitReader {
public:
    void Init();   // no data
    void InitBuffer(const void* data, unsigned bytes);
    void InitArray(const TArray<uint8_t>& array);

    // bitCount 0..32. Reading past the end never fails hard: the missing high
    // bits read as 0 and the error flag is set, for the caller to test.
    uint32_t Read(unsigned bitCount);

    // Bytes loaded so far; bits still held count as read.
    unsigned BytesRead() const { return static_cast<unsigned>(m_read - m_start); }
    // True once every byte is loaded and no bit is held: a last byte that is
    // only partly used is not at its end until those bits are read.
    bool IsAtEnd() const { return !m_rackBitCount && m_read == m_end; }
    bool Error() const { return m_error != 0; }

private:
    uint32_t m_error = 0;
    uint32_t m_rackBitCount = 0;   // 0..64
    uint64_t m_rackData = 0;       // the next bit to read is bit 0
    const uint8_t* m_read = nullptr;
    const uint8_t* m_start = nullptr;
    const uint8_t* m_end = nullptr;
};

class CBitWriter {
public:
    void Init();   // no target
    // Appends to the array from its current end; the array is not owned.
    void InitArray(TArray<uint8_t>* array);

    // bitCount 0..32; value must fit in bitCount bits.
    void Write(unsigned bitCount, uint32_t value);
    // Appends the held bits (fewer than 8), if any, as one last byte.
    void Flush();

private:
    uint32_t m_rackBitCount = 0;   // 0..7 between calls
    uint64_t m_rackData = 0;       // bit 0 is the oldest
    TArray<uint8_t>* m_targetArray = nullptr;
};
