// The decoder's parts that its two files share: the layout of a table
// entry, the decoding tables, the bit reader and the decoder's state. The
// fast symbol loop is in cmp_decode_fast.cpp, which is built without the
// frame pointer (see CMakeLists.txt); the tables, the careful loop and the
// block structure are in cmp_decode.cpp. Nothing outside base/compress
// includes this.
#pragma once

#include "base/compress/cmp_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#define CMP_INLINE __attribute__((always_inline)) inline
// Long codes and corrupt data: kept out of the line the loop runs through.
#define CMP_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace ICmp {

// A decoding table entry: what one code means, ready for the symbol loop.
//   bits 0-7    bits the whole symbol takes: its code and its extra bits
//   bits 8-12   extra bits that follow the code
//   bit 14      delta match (value = its base length)
//   bit 15      not in the first-level table: a longer code, or none at all
//   bits 16-31  value: base length, base distance or symbol
// A window match has neither flag; its value is the base length. A symbol's
// `info` is its entry without the total (code length 0).
//
// A literal of the literal/length table (bit 31 set) is laid out for the
// lookup of the code after it, which is the chain that literal-heavy
// content waits on: its low 16 bits are a bit-field extraction control (bits
// 0-7 the start, 64 - table bits - code length; bits 8-15 the table bits)
// that takes the next code's first-level index straight out of a buffer still
// holding this code, one instruction instead of a shift to drop the code and
// a shift to reach the index.
//   bits 0-7    where the next code's index starts in the buffer
//   bits 8-15   the first-level table's bits
//   bits 16-23  the byte
//   bits 24-29  code length
//   bit 31      literal
// A literal from the longer codes (DecodeSlow) has the layout of the others,
// with bit 31 and the byte as its value.
constexpr uint32_t ENTRY_TOTAL_MASK = 0xFF;
constexpr unsigned ENTRY_EXTRA_SHIFT = 8;
constexpr uint32_t ENTRY_EXTRA_MASK = 31;
constexpr uint32_t ENTRY_DELTA = 1u << 14;
constexpr uint32_t ENTRY_SLOW = 1u << 15;
constexpr unsigned ENTRY_VALUE_SHIFT = 16;
constexpr uint32_t ENTRY_LITERAL = 1u << 31;
constexpr unsigned ENTRY_LITERAL_LENGTH_SHIFT = 24;

constexpr unsigned LITLEN_TABLE_BITS = 11;
constexpr unsigned DIST_TABLE_BITS = 10;
constexpr unsigned DELTA_TABLE_BITS = 10;
constexpr unsigned CODELEN_TABLE_BITS = 10;

// The fast loop needs this much input: a symbol takes at most four refills,
// each loading 8 bytes. Near the end it goes on in a copy of the last bytes
// followed by zeros (TAIL_BYTES in all), and counts whatever it read of the
// zeros as read past the end.
constexpr size_t FAST_INPUT_MARGIN = 32;
constexpr size_t TAIL_BYTES = 128;
// Its copies write whole words, up to 15 bytes past a match (and at least 16
// bytes): a match with less room than that is copied byte by byte.
constexpr size_t FAST_OUTPUT_SLACK = 16;
// A turn of the fast loop takes at most this many symbols (three literals
// and a match); the last few of a block are left to the careful loop.
constexpr uint32_t FAST_TURN_SYMBOLS = 4;

inline unsigned EntryExtra(uint32_t e) { return (e >> ENTRY_EXTRA_SHIFT) & ENTRY_EXTRA_MASK; }

// LITERALS: the literal/length table, whose literals have their own entry
// layout (the others may use bit 31 for a value).
template <unsigned BITS, bool LITERALS = false>
struct HuffDecoder {
    static constexpr unsigned kBits = BITS;
    static constexpr bool kLiterals = LITERALS;
    uint32_t fast[1u << BITS];
    unsigned maxLength;
    // Codes longer than BITS: per length the highest code, the number of
    // codes and where their symbols start in `sorted` (codes count down as
    // symbols count up).
    int64_t first[CMP_MAX_CODE_BITS + 1];
    uint32_t count[CMP_MAX_CODE_BITS + 1];
    uint32_t index[CMP_MAX_CODE_BITS + 1];
    uint16_t sorted[CMP_MAX_ALPHABET + 8 * CMP_MAX_CODE_BITS];   // 8 spare after each length's symbols
    const uint32_t* info;
};

// The code length of a literal entry of the first-level table.
inline unsigned LiteralCodeLength(uint32_t e) { return (e >> ENTRY_LITERAL_LENGTH_SHIFT) & 63; }

// Codes longer than the first-level table (and prefixes no code covers),
// tried length by length. Returns the entry with its code length in `total`
// (its extra bits not included), or 0 when no code matches; a longer code's
// entry is never 0.
template <unsigned BITS, bool LITERALS>
__attribute__((noinline)) uint32_t DecodeSlow(const HuffDecoder<BITS, LITERALS>* d, uint64_t rack) {
    for (unsigned len = BITS + 1; len <= d->maxLength; ++len) {
        if (!d->count[len])
            continue;
        int64_t x = static_cast<int64_t>(rack >> (64 - len));
        if (x <= d->first[len] && x > d->first[len] - d->count[len])
            return d->info[d->sorted[d->index[len] + (d->first[len] - x)]] | len;
    }
    return 0;
}

// Bit reader for everything but the fast loop. The format reads through two
// 32-bit racks; here they are one 64-bit buffer whose top `bits` bits are
// the next ones of the stream. Past the last word it reads zero bits and
// counts them in `pad`; consuming any of them means the stream ran out,
// which fails the call.
struct CmpBitReader {
    const uint8_t* in;
    const uint8_t* inEnd;   // end of the whole words
    uint64_t rack;
    unsigned bits;          // 0..63
    unsigned pad;

    bool Overrun() const { return bits < pad; }

    // At least 32 bits afterwards.
    void Refill() {
        while (bits < 32) {
            uint32_t word = 0;
            if (in < inEnd) {
                word = CmpLoad32(in);
                in += 4;
            } else {
                pad += 32;
            }
            rack |= static_cast<uint64_t>(word) << (32 - bits);
            bits += 32;
        }
    }

    void Consume(unsigned n) {
        rack <<= n;
        bits -= n;
    }

    uint32_t Read(unsigned n) {   // n <= 32
        Refill();
        uint32_t v = static_cast<uint32_t>((rack >> 1) >> (63 - n));
        Consume(n);
        return v;
    }
};

struct DecodeTables {
    uint8_t tail[TAIL_BYTES];
    HuffDecoder<LITLEN_TABLE_BITS, true> litLen;
    HuffDecoder<DIST_TABLE_BITS> distWindow;
    HuffDecoder<DELTA_TABLE_BITS> distDelta;
    uint32_t litLenInfo[CMP_LITLEN_SYMBOLS_DELTA];
    uint32_t distWindowInfo[CMP_DIST_SYMBOLS];
    uint32_t distDeltaInfo[CMP_DELTA_SYMBOLS];
};

struct DecodeState {
    CmpBitReader r;
    const uint8_t* fastInLimit;   // the fast loop runs while the input pointer is at or below this
    uint8_t* tail;                // TAIL_BYTES for the input's last bytes, or null once in use
    uint8_t* out;
    uint8_t* outStart;
    uint8_t* outEnd;
    const uint8_t* old;
    int64_t oldBytes;
    // The old-source cursor moves with the output except at a delta copy near
    // the previous one, so it is kept as the output position plus a bias.
    int64_t cursorBias;
    int64_t previousOld;
    int64_t nearLimit;   // delta minimum + 255
};

// A delta copy of `length` bytes at the offset of symbol `sym` plus
// `magnitudeExtra`; checked without wrap-around against the old source.
CMP_INLINE bool CopyDelta(DecodeState& s, uint8_t*& out, uint32_t length, unsigned sym, uint32_t magnitudeExtra) {
    const int64_t magnitude = static_cast<int64_t>(s_baseDistanceDelta[sym >> 1]) + magnitudeExtra;
    const int64_t produced = out - s.outStart;
    const int64_t position = produced + s.cursorBias + ((sym & 1) ? -magnitude : magnitude);
    if (position < 0 || position > s.oldBytes || length > s.oldBytes - position ||
        length > static_cast<size_t>(s.outEnd - out))
        return false;
    std::memcpy(out, s.old + position, length);
    out += length;
    const int64_t jump = position - s.previousOld;
    if (jump <= s.nearLimit && jump >= -s.nearLimit)
        s.cursorBias = position - produced;   // the cursor moves to the copy's end
    s.previousOld = position;
    return true;
}

// The fast loop: runs while the input and the output have their margins and
// leaves the rest of the block to the careful loop. False on corrupt data.
using DecodeFastFn = bool (*)(DecodeState&, const DecodeTables&, uint32_t&);

// The fast loop built for this processor, for plain or delta streams.
DecodeFastFn PickFastLoop(bool delta);

}  // namespace ICmp
