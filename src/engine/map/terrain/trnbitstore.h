// The terrain's bit reader and writer: fields of 1 to 31 bits, most
// significant bit first, over caller-owned bytes. The Terrain chunk's height
// stream, its bit-packed lists and the shadow decoder use them.
#pragma once

#include "core/error/error.h"

#include <cstddef>
#include <cstdint>

// Reads past the end of its bytes as zeros; BitsLeft() then falls to 0,
// which is how decoders see that the data ran out.
class CTrnBitReader {
public:
    void Init(const uint8_t* data, size_t bytes);

    // Consumes bitCount bits (0..31).
    void Skip(uint32_t bitCount) {
        ASSERT_MSG(bitCount < 32, "bitCount < 8 * sizeof(dword)");
        m_window <<= bitCount;
        m_windowBits = bitCount < m_windowBits ? m_windowBits - bitCount : 0;
        if (m_windowBits < 32)
            Refill();
    }

    // The next bitCount bits (1..31) as an unsigned number, first bit highest.
    uint32_t Read(uint32_t bitCount) {
        ASSERT_MSG(bitCount, "bitCount");
        uint32_t value = Peek(bitCount);
        Skip(bitCount);
        return value;
    }
    uint32_t Peek(uint32_t bitCount) const { return m_window >> (32 - bitCount); }

    // Valid bits in the window: 0 once every byte has been read.
    uint32_t BitsLeft() const { return m_windowBits; }

    // Skips to the next byte boundary of the data.
    void Align() {
        if (m_windowBits)
            Skip((m_windowBits + m_reserveBits) % 8);
    }

    // Bytes read so far, a partly read byte counted whole.
    size_t BytesConsumed() const {
        return (size_t(m_cur - m_start) * 8 - m_windowBits - m_reserveBits + 7) / 8;
    }

private:
    // Tops the window up from the reserve, and the reserve from the bytes
    // four at a time. Keeps the window full while any data is left.
    void Refill();

    const uint8_t* m_start = nullptr;
    const uint8_t* m_end = nullptr;
    const uint8_t* m_cur = nullptr;
    uint32_t m_window = 0;   // next bit in bit 31
    uint32_t m_windowBits = 0;
    uint32_t m_reserve = 0;   // next bit in bit 31
    uint32_t m_reserveBits = 0;
};

// Writes whole words big-endian as they fill, never at or past the limit;
// Flush stores the last partial word byte by byte, again up to the limit.
class CTrnBitWriter {
public:
    CTrnBitWriter(uint8_t* data, uint8_t* limit) : m_cur(data), m_limit(limit) {}

    void Write(uint32_t bitCount, uint32_t value) {
        ASSERT_MSG(bitCount < 32, "bitCount < 8 * sizeof(dword)");
        ASSERT_MSG(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
        if (bitCount < m_freeBits) {
            m_buffer |= uint64_t(value) << (m_freeBits - bitCount);
            m_freeBits -= bitCount;
            return;
        }
        const uint32_t rest = bitCount - m_freeBits;
        StoreWord(uint32_t(m_buffer | (value >> rest)));
        m_buffer = uint64_t(value) << (32 - rest) & 0xFFFFFFFFu;
        m_freeBits = 32 - rest;
    }

    // Zero bits up to the next byte boundary.
    void Align() {
        if (m_freeBits % 8)
            Write(m_freeBits % 8, 0);
    }

    // Stores the bytes of the partial word (its unused low bits zero).
    void Flush();

    // The next byte to be stored; bytes beyond the limit were dropped, so
    // Overflowed() tells whether everything written was stored.
    uint8_t* Ptr() const { return m_cur; }
    bool Overflowed() const { return m_dropped; }
    // Bits written and not yet stored.
    uint32_t PendingBits() const { return 32 - m_freeBits; }

private:
    void StoreWord(uint32_t word);

    uint8_t* m_cur;
    uint8_t* m_limit;
    uint64_t m_buffer = 0;   // the word being filled, in the low 32 bits
    uint32_t m_freeBits = 32;
    bool m_dropped = false;
};

// The bit-packed byte list of the Terrain chunk's Stripped stage: 8 bits n;
// for n > 0, 3 bits w (1..7) and n values of w bits, padded to a byte. Reads
// it at *cursor into values (room for 255) and moves *cursor past the bytes
// its bits occupy. False, with *cursor unmoved, when the bytes are too few
// ((w * n + 18) / 8 must remain) or w is 0.
bool TrnBitListRead(const uint8_t** cursor, const uint8_t* end, uint8_t values[255], uint32_t* count);
