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

// A symbol's `info` says what it means, apart from its code:
//   bits 8-12   extra bits that follow the code
//   bit 14      delta match (literal/length table)
//   bit 15      clear; set on what DecodeCareful returns, which is never 0
//   bits 16-29  value: literal byte, base length, window distance code or symbol
//   bit 31      literal (literal/length table)
// DecodeSlow returns a longer code's info with its code length in bits 0-7.
//
// A first-level table entry is laid out for the fast loop. Each symbol's
// code is looked up in a chain, each lookup waiting on the one before, so the
// entries of three kinds start with a bit-field extraction control (bits 0-7
// a start, bits 8-15 a width) that takes the first-level index of the code
// after the symbol straight out of a buffer that still holds the symbol's
// bits: with BMI's bextr, one instruction between the load of an entry and
// the next, where dropping the bits and reaching the index take a shift
// each. The start is 64 - the next table's bits - the bits the symbol takes.
//
// Literal/length table, literal (the next code is a literal/length code):
//   bits 0-15   control, width LITLEN_TABLE_BITS
//   bits 16-23  the byte
//   bits 24-29  code length
//   bit 31      literal
// Literal/length table, match (the next code is a distance or an offset):
//   bits 0-15   control, width DIST_TABLE_BITS (= DELTA_TABLE_BITS), over
//               the code and the extra bits
//   bits 16-24  base length
//   bits 25-27  extra bits
//   bit 28      delta match
// Window distance table (the next code is a literal/length code):
//   bits 0-15   control, width LITLEN_TABLE_BITS, over the code and the
//               extra bits
//   bits 16-20  distance code
//   bits 21-24  extra bits
// Other tables (the code-length code, delta offsets): the info, with the code
// length and the extra bits in bits 0-7.
//
// In every table bit 30 marks an index that no code of up to the table's
// bits covers: a longer code (DecodeSlow), or none at all.
constexpr uint32_t ENTRY_TOTAL_MASK = 0xFF;
constexpr unsigned ENTRY_EXTRA_SHIFT = 8;
constexpr uint32_t ENTRY_EXTRA_MASK = 31;
constexpr uint32_t INFO_DELTA = 1u << 14;
constexpr uint32_t INFO_DECODED = 1u << 15;
constexpr unsigned ENTRY_VALUE_SHIFT = 16;
constexpr uint32_t INFO_VALUE_MASK = 0x3FFF;
constexpr uint32_t ENTRY_LITERAL = 1u << 31;
constexpr uint32_t ENTRY_SLOW = 1u << 30;
constexpr unsigned ENTRY_CONTROL_WIDTH_SHIFT = 8;
constexpr unsigned ENTRY_LITERAL_LENGTH_SHIFT = 24;
constexpr unsigned ENTRY_MATCH_EXTRA_SHIFT = 25;
constexpr uint32_t ENTRY_DELTA = 1u << 28;
constexpr unsigned ENTRY_DIST_EXTRA_SHIFT = 21;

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

static_assert(DIST_TABLE_BITS == DELTA_TABLE_BITS, "a match entry's control serves both offset tables");

inline unsigned EntryExtra(uint32_t e) { return (e >> ENTRY_EXTRA_SHIFT) & ENTRY_EXTRA_MASK; }
inline uint32_t InfoValue(uint32_t info) { return (info >> ENTRY_VALUE_SHIFT) & INFO_VALUE_MASK; }

// Which first-level entry layout a table has (see above).
enum class TableKind { Other, LitLen, Distance };

template <unsigned BITS, TableKind KIND = TableKind::Other>
struct HuffDecoder {
    static constexpr unsigned kBits = BITS;
    static constexpr TableKind kKind = KIND;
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

using LitLenDecoder = HuffDecoder<LITLEN_TABLE_BITS, TableKind::LitLen>;
using DistDecoder = HuffDecoder<DIST_TABLE_BITS, TableKind::Distance>;

// The bit-field extraction control of an entry whose symbol takes `total`
// bits and whose next code is looked up in a table of `width` bits.
constexpr uint32_t EntryControl(unsigned total, unsigned width) {
    return (64 - width - total) | width << ENTRY_CONTROL_WIDTH_SHIFT;
}

// The first-level entry of a symbol with this info and code length.
template <class Decoder>
inline uint32_t MakeEntry(uint32_t info, unsigned codeLength) {
    const unsigned extra = EntryExtra(info);
    if constexpr (Decoder::kKind == TableKind::LitLen) {
        if (info & ENTRY_LITERAL)
            return EntryControl(codeLength, LITLEN_TABLE_BITS) | (info & (0xFFu << ENTRY_VALUE_SHIFT)) |
                   codeLength << ENTRY_LITERAL_LENGTH_SHIFT | ENTRY_LITERAL;
        return EntryControl(codeLength + extra, DIST_TABLE_BITS) | InfoValue(info) << ENTRY_VALUE_SHIFT |
               extra << ENTRY_MATCH_EXTRA_SHIFT | ((info & INFO_DELTA) ? ENTRY_DELTA : 0);
    } else if constexpr (Decoder::kKind == TableKind::Distance) {
        return EntryControl(codeLength + extra, LITLEN_TABLE_BITS) | InfoValue(info) << ENTRY_VALUE_SHIFT |
               extra << ENTRY_DIST_EXTRA_SHIFT;
    } else {
        return info + codeLength + extra;
    }
}

// What the first-level entry of a symbol holds of its info and its code
// length: MakeEntry undone, for the careful loop.
template <class Decoder>
inline uint32_t EntryInfo(uint32_t e, unsigned* codeLength) {
    if constexpr (Decoder::kKind == TableKind::LitLen) {
        if (e & ENTRY_LITERAL) {
            *codeLength = (e >> ENTRY_LITERAL_LENGTH_SHIFT) & 63;
            return ENTRY_LITERAL | (e & (0xFFu << ENTRY_VALUE_SHIFT));
        }
        const unsigned extra = (e >> ENTRY_MATCH_EXTRA_SHIFT) & 7;
        *codeLength = 64 - DIST_TABLE_BITS - (e & 0xFF) - extra;
        return ((e >> ENTRY_VALUE_SHIFT) & 0x1FF) << ENTRY_VALUE_SHIFT | extra << ENTRY_EXTRA_SHIFT |
               ((e & ENTRY_DELTA) ? INFO_DELTA : 0);
    } else if constexpr (Decoder::kKind == TableKind::Distance) {
        const unsigned extra = (e >> ENTRY_DIST_EXTRA_SHIFT) & 15;
        *codeLength = 64 - LITLEN_TABLE_BITS - (e & 0xFF) - extra;
        return ((e >> ENTRY_VALUE_SHIFT) & 31) << ENTRY_VALUE_SHIFT | extra << ENTRY_EXTRA_SHIFT;
    } else {
        *codeLength = (e & ENTRY_TOTAL_MASK) - EntryExtra(e);
        return e & ~ENTRY_TOTAL_MASK;
    }
}

// Codes longer than the first-level table (and prefixes no code covers),
// tried length by length. Returns the symbol's info with its code length in
// bits 0-7, or 0 when no code matches (a longer code's is never 0).
template <unsigned BITS, TableKind KIND>
__attribute__((noinline)) uint32_t DecodeSlow(const HuffDecoder<BITS, KIND>* d, uint64_t rack) {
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
    LitLenDecoder litLen;
    DistDecoder distWindow;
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

// Makes PickFastLoop pick the loop built for processors without BMI2 and
// SSSE3 on any processor, so that tests reach it on machines that have them.
void UseFastLoopWithoutBmi2(bool use);

}  // namespace ICmp
