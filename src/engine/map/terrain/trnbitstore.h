// The terrain's bit reader and writer: fields of 1 to 31 bits, most
// significant bit first, over caller-owned bytes. The Terrain chunk's height
// stream, its bit-packed lists and the shadow decoder use them.
#pragma once

#include "core/error/error.h"

#include <cstddef>
#include <cstdint>

// Reads past the end of its bytes as zeros; BitsLeft() then falls to 0,
// which is how decoders see that the data ran out. The bits not yet read
// sit in one 64-bit buffer, topped up four bytes at a time whenever fewer
// than 32 remain in it.
class CTrnBitReader {
public:
    void Init(const uint8_t* data, size_t bytes) {
        m_start = m_cur = data;
        m_end = data + bytes;
        m_bits = 0;
        m_count = 0;
        Refill();
    }

    // Consumes bitCount bits (0..31).
    void Skip(uint32_t bitCount) {
        ASSERT_MSG(bitCount < 32, "bitCount < 8 * sizeof(dword)");
        m_bits <<= bitCount;
        m_count = bitCount < m_count ? m_count - bitCount : 0;
        if (m_count < 32)
            Refill();
    }

    // The next bitCount bits (1..31) as an unsigned number, first bit highest.
    uint32_t Read(uint32_t bitCount) {
        ASSERT_MSG(bitCount, "bitCount");
        uint32_t value = Peek(bitCount);
        Skip(bitCount);
        return value;
    }
    uint32_t Peek(uint32_t bitCount) const { return uint32_t(m_bits >> (64 - bitCount)); }

    // Valid bits ahead, as a 32-bit window counts them: 32 while more data
    // is left, then what remains, 0 once every byte has been read.
    uint32_t BitsLeft() const { return m_count < 32 ? m_count : 32; }

    // Skips to the next byte boundary of the data.
    void Align() {
        if (m_count)
            Skip(m_count % 8);
    }

    // Bytes read so far, a partly read byte counted whole.
    size_t BytesConsumed() const { return (size_t(m_cur - m_start) * 8 - m_count + 7) / 8; }

private:
    void Refill() {
        if (m_end - m_cur >= 4) {
            // m_count < 32 here, so the word fits below the bits held.
            m_bits |= uint64_t(uint32_t(m_cur[0]) << 24 | uint32_t(m_cur[1]) << 16 | uint32_t(m_cur[2]) << 8 |
                               m_cur[3])
                      << (32 - m_count);
            m_cur += 4;
            m_count += 32;
            return;
        }
        while (m_count <= 56 && m_cur < m_end) {
            m_bits |= uint64_t(*m_cur++) << (56 - m_count);
            m_count += 8;
        }
    }

    const uint8_t* m_start = nullptr;
    const uint8_t* m_end = nullptr;
    const uint8_t* m_cur = nullptr;
    uint64_t m_bits = 0;   // next bit in bit 63
    uint32_t m_count = 0;  // valid bits in m_bits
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
