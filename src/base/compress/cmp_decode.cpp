// The decoder. Every archive stream that is locked and every downloaded file
// passes through here, so the symbol loop is built for speed: a 64-bit bit
// buffer refilled a word at a time, one lookup in a first-level table for
// codes of up to 10 or 11 bits whose entry already says how many bits the
// whole symbol takes, and word-wise match copies. The loop runs in two forms:
// a fast one while the input and output have room to spare (no bounds checks
// on refills and copies), and a careful one for the ends. The fast one is
// built twice, once for processors with BMI2 (shifts by a register without
// the flags dependency, and bit-field extraction), picked at run time.
//
// Outside data never gets further than a failed call: tables that do not form
// a prefix code, table counts beyond their alphabet, codes that no table
// holds, copies from outside the output or the old source, and streams that
// run out before the output is complete all fail.
#include "base/compress/compress.h"

#include "base/compress/cmp_internal.h"
#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"

#include <algorithm>

#include <emmintrin.h>
#include <tmmintrin.h>

#define CMP_INLINE __attribute__((always_inline)) inline
// Long codes and corrupt data: kept out of the line the loop runs through.
#define CMP_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace {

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

// The top `total` bits of a buffer, as the low bits of the result, masked to
// the last `extra` of them: the extra bits of a symbol whose code came
// first. A rotation handles a total of 0 without a special case.
CMP_INLINE uint32_t ExtraBits(uint64_t saved, unsigned total, unsigned extra) {
    uint64_t rotated = (saved << total) | (saved >> ((64 - total) & 63));
    return static_cast<uint32_t>(rotated) & ((1u << extra) - 1);
}

// The same with BMI2, whose bzhi masks in one step.
// Not forced inline, for the reason CopyShortPeriod gives.
__attribute__((target("bmi2"))) inline uint32_t ExtraBitsBmi2(uint64_t saved, unsigned total, unsigned extra) {
    uint64_t rotated = (saved << total) | (saved >> ((64 - total) & 63));
    return __builtin_ia32_bzhi_si(static_cast<uint32_t>(rotated), extra);
}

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

template <class Decoder>
inline uint32_t MakeEntry(uint32_t info, unsigned codeLength) {
    if (Decoder::kLiterals && (info & ENTRY_LITERAL))
        return info | (64 - Decoder::kBits - codeLength) | Decoder::kBits << 8 |
               codeLength << ENTRY_LITERAL_LENGTH_SHIFT;
    return info + codeLength + EntryExtra(info);
}

// The code length of a literal entry of the first-level table.
inline unsigned LiteralCodeLength(uint32_t e) { return (e >> ENTRY_LITERAL_LENGTH_SHIFT) & 63; }

// Sets `span` entries (a power of two) to one value, 16 bytes at a time
// where it can: the first-level tables are rebuilt for every block.
inline void FillEntries(uint32_t* p, uint32_t span, uint32_t value) {
    if (span >= 4) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(value));
        for (uint32_t i = 0; i < span; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
    } else {
        for (uint32_t i = 0; i < span; ++i)
            p[i] = value;
    }
}

// Sets the entries of n codes of one length whose spans are 1 << SHIFT
// entries, from the top down: a span known here needs no loop of its own,
// and the store loop of a span that changes from symbol to symbol is
// mispredicted at every change.
template <class Decoder, unsigned SHIFT>
CMP_INLINE void FillLength(uint32_t* top, const uint16_t* sym, uint32_t n, const uint32_t* info, unsigned len) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t entry = MakeEntry<Decoder>(info[sym[i]], len);
        top -= 1u << SHIFT;
        if constexpr (SHIFT == 0) {
            top[0] = entry;
        } else if constexpr (SHIFT == 1) {
            CmpStore64(reinterpret_cast<uint8_t*>(top), entry * 0x100000001ull);
        } else {
            const __m128i v = _mm_set1_epi32(static_cast<int>(entry));
            for (unsigned k = 0; k < (1u << SHIFT); k += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(top + k), v);
        }
    }
}

// A run of symbols that share a code length, as a table lists them: its
// lowest symbol, how many (up to 8) and their length.
inline uint32_t MakeRun(unsigned low, unsigned symbols, unsigned length) {
    return low | symbols << 16 | length << 24;
}

// Builds the decoding tables of an alphabet of `symbols` symbols whose code
// lengths are listed as runs[0..runCount) from the highest symbols down,
// given how many symbols have each length (count[0..31]). Fails when the
// lengths do not form a prefix code (the canonical assignment runs out of
// codes).
template <unsigned BITS, bool LITERALS>
bool CmpHuffBuildDecoder(HuffDecoder<BITS, LITERALS>* d, const uint32_t* runs, unsigned runCount, unsigned symbols,
                         const uint32_t* count, const uint32_t* info) {
    d->info = info;
    std::copy(count, count + CMP_MAX_CODE_BITS + 1, d->count);
    unsigned maxLength = 0;
    for (unsigned len = 1; len <= CMP_MAX_CODE_BITS; ++len)
        if (d->count[len])
            maxLength = len;
    d->maxLength = maxLength;

    if (maxLength == 0) {
        // No symbol (an alphabet that does not occur: nothing decodes), or
        // only zero lengths: the highest symbol then has a code of 0 bits.
        uint32_t entry = symbols ? MakeEntry<HuffDecoder<BITS, LITERALS>>(info[symbols - 1], 0) : ENTRY_SLOW;
        FillEntries(d->fast, 1u << BITS, entry);
        return true;
    }

    int64_t value = 0;
    uint32_t next = 0;
    uint32_t start[CMP_MAX_CODE_BITS + 1];
    for (unsigned len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        value = 2 * value + 1;
        if (d->count[len] > value + 1)
            return false;
        d->first[len] = value;
        d->index[len] = next;
        start[len] = next;
        if (d->count[len])
            next += d->count[len] + 8;
        value -= d->count[len];
    }
    // Symbols sorted by length, then symbol, a run at a time: each run is
    // stored as 8 symbols, of which the ones past the run land in the next
    // run's place or in the spare room after its length. A position counter
    // moved per symbol would wait on its own store when neighbours share a
    // length.
    const __m128i ascending = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    for (unsigned i = runCount; i-- > 0;) {
        const unsigned len = runs[i] >> 24;
        if (len == 0)
            continue;
        const __m128i low = _mm_set1_epi16(static_cast<short>(runs[i] & 0xFFFF));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d->sorted + start[len]), _mm_add_epi16(low, ascending));
        start[len] += (runs[i] >> 16) & 0xFF;
    }

    // Codes of up to BITS bits take the highest entries; the lowest ones left
    // over are prefixes of longer codes or of no code at all.
    int64_t left = 0;
    for (unsigned len = 1; len <= BITS; ++len)
        left = 2 * left + 1 - d->count[len];
    if (left >= 0)
        std::fill_n(d->fast, left + 1, ENTRY_SLOW);   // not a power of two in general
    for (unsigned len = 1; len <= std::min(BITS, maxLength); ++len) {
        if (!d->count[len])
            continue;
        const uint16_t* sym = d->sorted + d->index[len];
        const uint32_t n = d->count[len];
        // The highest code's entries first, then downwards.
        uint32_t* at = d->fast + ((static_cast<uint32_t>(d->first[len]) + 1) << (BITS - len));
        using Decoder = HuffDecoder<BITS, LITERALS>;
        switch (BITS - len) {
        case 0: FillLength<Decoder, 0>(at, sym, n, info, len); break;
        case 1: FillLength<Decoder, 1>(at, sym, n, info, len); break;
        case 2: FillLength<Decoder, 2>(at, sym, n, info, len); break;
        case 3: FillLength<Decoder, 3>(at, sym, n, info, len); break;
        default:
            for (uint32_t i = 0; i < n; ++i) {
                at -= 1u << (BITS - len);
                FillEntries(at, 1u << (BITS - len), MakeEntry<Decoder>(info[sym[i]], len));
            }
        }
    }
    return true;
}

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

// One symbol with the careful reader: the entry with its code consumed and
// its total reduced to its extra bits, which are there to read; 0 when no
// code matches.
template <unsigned BITS, bool LITERALS>
uint32_t DecodeCareful(CmpBitReader* r, const HuffDecoder<BITS, LITERALS>* d) {
    r->Refill();
    uint32_t e = d->fast[r->rack >> (64 - BITS)];
    unsigned code;
    if (e & ENTRY_SLOW) {
        e = DecodeSlow(d, r->rack);
        if (!e)
            return 0;
        code = e & ENTRY_TOTAL_MASK;
    } else if (LITERALS && (e & ENTRY_LITERAL)) {
        code = LiteralCodeLength(e);
        e = ENTRY_LITERAL | (e & (0xFFu << ENTRY_VALUE_SHIFT));   // the other layout, with no extra bits
    } else {
        code = (e & ENTRY_TOTAL_MASK) - EntryExtra(e);
    }
    r->Consume(code);
    r->Refill();
    return ((e & ~ENTRY_TOTAL_MASK) + EntryExtra(e)) | ENTRY_SLOW;   // never 0
}

struct CodeLenDecoder {
    HuffDecoder<CODELEN_TABLE_BITS> decoder;
    uint32_t info[CMP_CODELEN_SYMBOLS];
    CodeLenDecoder() {
        uint32_t count[CMP_MAX_CODE_BITS + 1] = {};
        uint32_t runs[CMP_CODELEN_SYMBOLS];
        for (unsigned s = 0; s < CMP_CODELEN_SYMBOLS; ++s) {
            info[s] = s << ENTRY_VALUE_SHIFT;
            count[s_codeLenCodeBits[s]]++;
            runs[CMP_CODELEN_SYMBOLS - 1 - s] = MakeRun(s, 1, s_codeLenCodeBits[s]);
        }
        bool valid = CmpHuffBuildDecoder(&decoder, runs, CMP_CODELEN_SYMBOLS, CMP_CODELEN_SYMBOLS, count, info);
        ASSERT(valid);
    }
};

const HuffDecoder<CODELEN_TABLE_BITS>* CodeLenTable() {
    static const CodeLenDecoder s_codeLenDecoder;
    return &s_codeLenDecoder.decoder;
}

// Reads one table: the symbol count, then runs of code lengths from the
// highest symbol down. A count beyond the alphabet (no encoder writes one), a
// run past symbol 0 or lengths that do not form a prefix code fail.
template <unsigned BITS, bool LITERALS>
bool CmpHuffReadTable(CmpBitReader* r, HuffDecoder<BITS, LITERALS>* d, unsigned alphabet, const uint32_t* info) {
    const HuffDecoder<CODELEN_TABLE_BITS>* codeLen = CodeLenTable();
    uint32_t runs[CMP_MAX_ALPHABET];
    unsigned runCount = 0;
    uint32_t count[CMP_MAX_CODE_BITS + 1] = {};
    // A copy of the reader, which the compiler keeps in registers.
    CmpBitReader reader = *r;
    const unsigned symbols = reader.Read(16);
    if (symbols > alphabet)
        return false;
    unsigned s = symbols;
    while (s > 0) {
        // One refill covers a code-length code (16 bits at most).
        reader.Refill();
        uint32_t e = codeLen->fast[reader.rack >> (64 - CODELEN_TABLE_BITS)];
        if (e & ENTRY_SLOW) {
            e = DecodeSlow(codeLen, reader.rack);
            if (!e)
                return false;
        }
        reader.Consume(e & ENTRY_TOTAL_MASK);
        const unsigned sym = (e >> ENTRY_VALUE_SHIFT) & 0xFF;
        const unsigned run = (sym >> 5) + 1;
        const unsigned len = sym & 31;
        if (run > s)
            return false;
        s -= run;
        runs[runCount++] = MakeRun(s, run, len);
        count[len] += run;
    }
    *r = reader;
    if (r->Overrun())
        return false;
    return CmpHuffBuildDecoder(d, runs, runCount, symbols, count, info);
}

struct DecodeTables {
    uint8_t tail[TAIL_BYTES];
    HuffDecoder<LITLEN_TABLE_BITS, true> litLen;
    HuffDecoder<DIST_TABLE_BITS> distWindow;
    HuffDecoder<DELTA_TABLE_BITS> distDelta;
    uint32_t litLenInfo[CMP_LITLEN_SYMBOLS_DELTA];
    uint32_t distWindowInfo[CMP_DIST_SYMBOLS];
    uint32_t distDeltaInfo[CMP_DELTA_SYMBOLS];
};

void InitInfo(DecodeTables* t, unsigned windowMin, unsigned deltaMin) {
    for (unsigned s = 0; s < 256; ++s)
        t->litLenInfo[s] = ENTRY_LITERAL | (s << ENTRY_VALUE_SHIFT);
    for (unsigned code = 0; code < CMP_LENGTH_CODES; ++code) {
        uint32_t extra = static_cast<uint32_t>(s_extraBitsLength[code]) << ENTRY_EXTRA_SHIFT;
        t->litLenInfo[256 + code] = ((windowMin + s_baseLength[code]) << ENTRY_VALUE_SHIFT) | extra;
        t->litLenInfo[CMP_LITLEN_SYMBOLS + code] =
            ENTRY_DELTA | ((deltaMin + s_baseLength[code]) << ENTRY_VALUE_SHIFT) | extra;
    }
    for (unsigned code = 0; code < CMP_DIST_SYMBOLS; ++code)
        t->distWindowInfo[code] = (s_baseDistance[code] << ENTRY_VALUE_SHIFT) |
                                  (static_cast<uint32_t>(s_extraBitsDistance[code]) << ENTRY_EXTRA_SHIFT);
    // Delta offsets carry their symbol; the magnitude's extra bits are read
    // apart, since its base does not fit in an entry.
    for (unsigned sym = 0; sym < CMP_DELTA_SYMBOLS; ++sym)
        t->distDeltaInfo[sym] = sym << ENTRY_VALUE_SHIFT;
}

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

// ---------------------------------------------------------------------------
// The fast loop.

// Tops the buffer up to at least 32 bits without a bounds check. All 64 bits
// afterwards are the stream's own, counted or not, so loading some of them
// again on the next refill changes nothing. Only the low 6 bits of `bits` are
// read, and the count is left in them alone (see the literal path).
//
// That also lets a lookup go before the refill that precedes it: at most 44
// bits are taken between two refills in the fast loop (four literals, or a
// length of up to 16 bits and a distance of up to 24 before the one after
// the distance), so the top 11 bits are always the stream's. The lookup then
// does not wait for the refill's shift and OR, which run beside it.
#define CMP_REFILL_FAST()                                      \
    do {                                                       \
        uint64_t pair_ = CmpLoad64(in);                        \
        rack |= ((pair_ << 32) | (pair_ >> 32)) >> (bits & 63); \
        in += ((bits & 32) ^ 32) >> 3;                         \
        bits = (bits & 63) | 32;                               \
    } while (0)

// Drops a first-level literal's code from the buffer.
CMP_INLINE uint64_t ConsumeLiteral(uint64_t rack, uint32_t e) { return rack << LiteralCodeLength(e); }

// A match whose period (distance + 1) is below 16 repeats the bytes of one
// period: they are loaded once and spread over a 16-byte pattern by a byte
// shuffle (pattern byte i = period byte i mod period), and the pattern is
// stored at steps of the largest whole number of periods within 16 bytes.
// Mesh content repeats 2-, 4- and 6-byte groups a lot; byte-wise copies of
// the first period cost more than the rest of such a match.
struct CmpPeriodTables {
    alignas(16) uint8_t spread[16][16];   // by period
    uint8_t advance[16];
    constexpr CmpPeriodTables() : spread{}, advance{} {
        for (unsigned p = 1; p < 16; ++p) {
            for (unsigned i = 0; i < 16; ++i)
                spread[p][i] = static_cast<uint8_t>(i % p);
            advance[p] = static_cast<uint8_t>(16 - 16 % p);
        }
    }
};
constexpr CmpPeriodTables s_period;

// Not forced inline: the shuffle needs SSSE3, which only the callers built
// for BMI2 processors have, and the compiler inlines it into those.
__attribute__((target("ssse3"))) inline uint8_t* CopyShortPeriod(uint8_t* out, const uint8_t* from, uint8_t* end,
                                                                  unsigned period) {
    // Reading 16 bytes from the start of the period stays inside the
    // output: the match starts at least 16 bytes before its end.
    const __m128i pattern =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(s_period.spread[period])));
    const unsigned advance = s_period.advance[period];
    do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pattern);
        out += advance;
    } while (out < end);
    return end;
}

template <bool SHUFFLE>
CMP_INLINE uint8_t* CopyWindowFast(uint8_t* out, uint32_t distance, uint32_t length) {
    const uint8_t* from = out - distance - 1;
    uint8_t* end = out + length;
    if (distance >= 15) {
        // A source 16 or more bytes back: 16-byte words, of which most
        // matches take one. Fewer and wider stores pay in text, whose
        // matches often read bytes written a few symbols earlier and wait
        // for every store they overlap.
        do {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
            out += 16;
            from += 16;
        } while (out < end);
        return end;
    }
    if constexpr (SHUFFLE) {
        if (distance < 7)
            return CopyShortPeriod(out, from, end, distance + 1);
    }
    if (distance >= 7) {
        // 8 to 15 bytes back: 8-byte words, each reading bytes already
        // written.
        CmpStore64(out, CmpLoad64(from));
        CmpStore64(out + 8, CmpLoad64(from + 8));
        for (out += 16, from += 16; out < end; out += 8, from += 8)
            CmpStore64(out, CmpLoad64(from));
    } else if (distance == 0) {
        const uint64_t pattern = 0x0101010101010101ull * *from;
        CmpStore64(out, pattern);
        CmpStore64(out + 8, pattern);
        for (out += 16; out < end; out += 8)
            CmpStore64(out, pattern);
    } else {
        // A period of 2 to 7 bytes: lay down 8 bytes one by one, then copy
        // words from a whole number of periods back, at least 8 bytes, so
        // that every load reads bytes already written. The steps come from a
        // table: a division here costs more than the bytes it saves.
        static constexpr uint8_t kStep[8] = {0, 0, 8, 9, 8, 10, 12, 14};   // by period
        const unsigned step = kStep[distance + 1];
        for (unsigned i = 0; i < 8; ++i)
            out[i] = from[i];
        for (uint8_t* at = out + 8; at < end; at += 8)
            CmpStore64(at, CmpLoad64(at - step));
    }
    return end;
}

// The first-level entries at the buffer's top. Both tables are reached from
// `t` at fixed offsets, which keeps one register for them: the loop has
// barely enough for its own state.
CMP_INLINE uint32_t LitLenEntry(const DecodeTables& t, uint64_t rack) {
    return t.litLen.fast[rack >> (64 - LITLEN_TABLE_BITS)];
}
CMP_INLINE uint32_t DistEntry(const DecodeTables& t, uint64_t rack) {
    return t.distWindow.fast[rack >> (64 - DIST_TABLE_BITS)];
}

// The first-level entry of the code after a first-level literal `e` whose
// code is still at the buffer's top: the literal's entry holds where that
// code's index lies (see the entry layout). A run of literals is a chain of
// these lookups, each waiting on the one before; with BMI's bextr a link is
// the load and one instruction.
__attribute__((target("bmi"))) inline uint32_t EntryAfterLiteralBmi(const DecodeTables& t, uint64_t rack,
                                                                    uint32_t e) {
    return t.litLen.fast[__builtin_ia32_bextr_u64(rack, e)];
}

template <bool BMI>
CMP_INLINE uint32_t EntryAfterLiteral(const DecodeTables& t, uint64_t rack, uint32_t e) {
    if constexpr (BMI)
        return EntryAfterLiteralBmi(t, rack, e);
    else
        return t.litLen.fast[(rack >> (e & 63)) & ((1u << LITLEN_TABLE_BITS) - 1)];
}

// Runs while the input and the output have their margins; leaves the rest of
// the block to the careful loop. False on corrupt data.
//
// Each turn starts with the buffer refilled and the next literal/length
// entry looked up; a match does both before its copy, so that the lookup
// overlaps the copy's stores.
template <bool DELTA, bool SHUFFLE>
CMP_INLINE bool DecodeFastLoop(DecodeState& state, const DecodeTables& t, uint32_t& symbolsLeft) {
    uint64_t rack = state.r.rack;
    unsigned bits = state.r.bits;
    const uint8_t* in = state.r.in;
    uint8_t* out = state.out;
    uint32_t symbols = symbolsLeft;
    const uint8_t* const inLimit = state.fastInLimit;
    const uint8_t* const outStart = state.outStart;
    // The loop runs while the output has its slack before this.
    uint8_t* const outLimit =
        state.outEnd - outStart > static_cast<ptrdiff_t>(FAST_OUTPUT_SLACK) ? state.outEnd - FAST_OUTPUT_SLACK : out;
    bool ok = true;

    if (in > inLimit) {
        symbolsLeft = symbols;
        return true;
    }
    CMP_REFILL_FAST();
    uint32_t e = LitLenEntry(t, rack);
    while (symbols >= FAST_TURN_SYMBOLS && in <= inLimit && out < outLimit) {
        if (e & ENTRY_LITERAL) {
            // Two literals a turn: a refill leaves at least 32 bits, which
            // cover two first-level codes, so neither needs a check of the
            // bits held and the only branch is whether the next code is a
            // literal too. Each looks the next code up before it stores its
            // byte: a byte store may alias the tables, so a lookup after it
            // would be a fresh load on the path to the next code.
            //
            // The count of bits held takes the entry's top byte whole,
            // the code length plus 128 for the literal flag: it stays right
            // in its low 7 bits, which is all the refill reads, and the
            // refill puts it right again. Masking the length off first would
            // put one more step between a literal's entry and the refill
            // that the lookup after next waits for.
            uint32_t next = EntryAfterLiteral<SHUFFLE>(t, rack, e);
            rack = ConsumeLiteral(rack, e);
            bits -= e >> ENTRY_LITERAL_LENGTH_SHIFT;
            *out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
            e = next;
            --symbols;
            // An entry marked slow never has the literal flag too, so one
            // test tells a first-level literal.
            if (e & ENTRY_LITERAL) {
                next = EntryAfterLiteral<SHUFFLE>(t, rack, e);
                rack = ConsumeLiteral(rack, e);
                bits -= e >> ENTRY_LITERAL_LENGTH_SHIFT;
                *out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
                e = next;
                --symbols;
                if ((e & ENTRY_LITERAL) && (bits & 63) >= LITLEN_TABLE_BITS) {
                    next = EntryAfterLiteral<SHUFFLE>(t, rack, e);
                    rack = ConsumeLiteral(rack, e);
                    bits -= e >> ENTRY_LITERAL_LENGTH_SHIFT;
                    *out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
                    e = next;
                    --symbols;
                }
            }
            CMP_REFILL_FAST();
            // A run of literals that ends in a match goes on to the match in
            // the same turn: the turn's checks allow for both.
            if (e & ENTRY_LITERAL)
                continue;
        }
        if (CMP_UNLIKELY(e & ENTRY_SLOW)) {
            e = DecodeSlow(&t.litLen, rack);
            if (!e) {
                ok = false;
                break;
            }
            const unsigned code = e & ENTRY_TOTAL_MASK;
            rack <<= code;
            bits -= code;
            CMP_REFILL_FAST();
            e = (e & ~ENTRY_TOTAL_MASK) + EntryExtra(e);   // what is left: the extra bits
            if (e & ENTRY_LITERAL) {
                *out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
                --symbols;
                e = LitLenEntry(t, rack);
                continue;
            }
        }
        --symbols;

        // A match: its length, then its distance or its offset.
        uint64_t saved = rack;
        unsigned total = e & ENTRY_TOTAL_MASK;
        rack <<= total;
        bits -= total;
        uint32_t length = e >> ENTRY_VALUE_SHIFT;
        if constexpr (SHUFFLE)
            length += ExtraBitsBmi2(saved, total, EntryExtra(e));
        else
            length += ExtraBits(saved, total, EntryExtra(e));

        if (DELTA && (e & ENTRY_DELTA)) {
            CMP_REFILL_FAST();
            uint32_t o = t.distDelta.fast[rack >> (64 - DELTA_TABLE_BITS)];
            if (CMP_UNLIKELY(o & ENTRY_SLOW)) {
                o = DecodeSlow(&t.distDelta, rack);
                if (!o) {
                    ok = false;
                    break;
                }
            }
            const unsigned code = o & ENTRY_TOTAL_MASK;
            rack <<= code;
            bits -= code;
            const unsigned sym = o >> ENTRY_VALUE_SHIFT;
            const unsigned extra = s_extraBitsDistanceDelta[sym >> 1];
            if (bits < extra)
                CMP_REFILL_FAST();
            const uint32_t magnitudeExtra = static_cast<uint32_t>((rack >> 1) >> (63 - extra));
            rack <<= extra;
            bits -= extra;
            CMP_REFILL_FAST();
            e = LitLenEntry(t, rack);
            if (!CopyDelta(state, out, length, sym, magnitudeExtra)) {
                ok = false;
                break;
            }
            continue;
        }

        // A distance in the first-level table takes at most 24 bits with its
        // extra bits; the refill before it is left out when they are held
        // already, as they mostly are after a short length, which saves a
        // refill on most matches of text.
        uint32_t d = DistEntry(t, rack);
        if (bits < DIST_TABLE_BITS + 14)
            CMP_REFILL_FAST();
        if (CMP_UNLIKELY(d & ENTRY_SLOW)) {
            CMP_REFILL_FAST();   // a longer code and its extra bits need the full 32
            d = DecodeSlow(&t.distWindow, rack);
            if (!d) {
                ok = false;
                break;
            }
            const unsigned code = d & ENTRY_TOTAL_MASK;
            rack <<= code;
            bits -= code;
            CMP_REFILL_FAST();
            d = (d & ~ENTRY_TOTAL_MASK) + EntryExtra(d);
        }
        saved = rack;
        total = d & ENTRY_TOTAL_MASK;
        rack <<= total;
        bits -= total;
        uint32_t distance = d >> ENTRY_VALUE_SHIFT;
        if constexpr (SHUFFLE)
            distance += ExtraBitsBmi2(saved, total, EntryExtra(d));
        else
            distance += ExtraBits(saved, total, EntryExtra(d));
        e = LitLenEntry(t, rack);
        CMP_REFILL_FAST();
        if (CMP_UNLIKELY(distance >= static_cast<size_t>(out - outStart))) {
            ok = false;
            break;
        }
        if (static_cast<ptrdiff_t>(length) <= outLimit - out) {
            out = CopyWindowFast<SHUFFLE>(out, distance, length);
        } else {
            if (length > static_cast<size_t>(state.outEnd - out)) {
                ok = false;
                break;
            }
            const uint8_t* from = out - distance - 1;
            for (uint32_t i = 0; i < length; ++i)
                out[i] = from[i];
            out += length;
        }
    }

    state.r.rack = rack;
    state.r.bits = bits;
    state.r.in = in;
    state.out = out;
    symbolsLeft = symbols;
    return ok;
}

// The loop's state fills the registers; the frame pointer the build keeps
// for profiles would push one of them to the stack, and the loop calls
// nothing a profile needs to walk through.
#if defined(__GNUC__) && !defined(__clang__)
#define CMP_FAST_LOOP __attribute__((optimize("omit-frame-pointer")))
#else
#define CMP_FAST_LOOP
#endif

CMP_FAST_LOOP bool DecodeFastPlain(DecodeState& s, const DecodeTables& t, uint32_t& n) {
    return DecodeFastLoop<false, false>(s, t, n);
}
CMP_FAST_LOOP bool DecodeFastDelta(DecodeState& s, const DecodeTables& t, uint32_t& n) {
    return DecodeFastLoop<true, false>(s, t, n);
}
// Every processor with BMI2 has BMI and SSSE3's byte shuffle too; all are checked.
CMP_FAST_LOOP __attribute__((target("bmi,bmi2,ssse3"))) bool DecodeFastPlainBmi2(DecodeState& s, const DecodeTables& t,
                                                                            uint32_t& n) {
    return DecodeFastLoop<false, true>(s, t, n);
}
CMP_FAST_LOOP __attribute__((target("bmi,bmi2,ssse3"))) bool DecodeFastDeltaBmi2(DecodeState& s, const DecodeTables& t,
                                                                            uint32_t& n) {
    return DecodeFastLoop<true, true>(s, t, n);
}

using DecodeFastFn = bool (*)(DecodeState&, const DecodeTables&, uint32_t&);

DecodeFastFn PickFast(bool delta) {
    static const bool s_bmi2 =
        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("ssse3");
    if (delta)
        return s_bmi2 ? DecodeFastDeltaBmi2 : DecodeFastDelta;
    return s_bmi2 ? DecodeFastPlainBmi2 : DecodeFastPlain;
}

// ---------------------------------------------------------------------------
// The careful loop and the block structure.

template <bool DELTA>
bool DecodeCarefulLoop(DecodeState& s, const DecodeTables& t, uint32_t symbols) {
    CmpBitReader& r = s.r;
    while (symbols && s.out < s.outEnd) {
        if (r.Overrun())
            return false;
        uint32_t e = DecodeCareful(&r, &t.litLen);
        if (!e)
            return false;
        --symbols;
        if (e & ENTRY_LITERAL) {
            *s.out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
            continue;
        }
        const uint32_t length = (e >> ENTRY_VALUE_SHIFT) + r.Read(EntryExtra(e));
        if (DELTA && (e & ENTRY_DELTA)) {
            uint32_t o = DecodeCareful(&r, &t.distDelta);
            if (!o)
                return false;
            const unsigned sym = (o >> ENTRY_VALUE_SHIFT) & 0x7F;
            const uint32_t magnitudeExtra = r.Read(s_extraBitsDistanceDelta[sym >> 1]);
            if (!CopyDelta(s, s.out, length, sym, magnitudeExtra))
                return false;
            continue;
        }
        uint32_t d = DecodeCareful(&r, &t.distWindow);
        if (!d)
            return false;
        const uint32_t distance = (d >> ENTRY_VALUE_SHIFT) + r.Read(EntryExtra(d));
        if (distance >= static_cast<size_t>(s.out - s.outStart) || length > static_cast<size_t>(s.outEnd - s.out))
            return false;
        const uint8_t* from = s.out - distance - 1;
        for (uint32_t i = 0; i < length; ++i)
            s.out[i] = from[i];
        s.out += length;
    }
    return !r.Overrun();
}

// Goes on reading from a copy of the input's last bytes followed by zeros,
// so that the fast loop can run to the end of the stream.
void SwitchToTail(DecodeState& s) {
    const size_t left = s.r.inEnd - s.r.in;   // fewer than FAST_INPUT_MARGIN
    if (left)
        std::memcpy(s.tail, s.r.in, left);
    std::memset(s.tail + left, 0, TAIL_BYTES - left);
    s.r.in = s.tail;
    s.r.inEnd = s.tail + left;
    s.fastInLimit = s.r.inEnd + (TAIL_BYTES - FAST_INPUT_MARGIN - FAST_INPUT_MARGIN);
    s.tail = nullptr;
}

// Words the fast loop took from the zeros after the end count as padding, as
// the careful reader counts them.
void LeaveTail(DecodeState& s) {
    if (s.r.in > s.r.inEnd) {
        s.r.pad += static_cast<unsigned>(s.r.in - s.r.inEnd) * 8;
        s.r.in = s.r.inEnd;
    }
}

template <bool DELTA>
bool CmpDictDecompressBlocks(DecodeState& s, DecodeTables* t) {
    const DecodeFastFn fast = PickFast(DELTA);
    while (s.out < s.outEnd) {
        if (!CmpHuffReadTable(&s.r, &t->litLen, DELTA ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS,
                              t->litLenInfo) ||
            !CmpHuffReadTable(&s.r, &t->distWindow, CMP_DIST_SYMBOLS, t->distWindowInfo))
            return false;
        if (DELTA && !CmpHuffReadTable(&s.r, &t->distDelta, CMP_DELTA_SYMBOLS, t->distDeltaInfo))
            return false;
        uint32_t symbols = (s.r.Read(4) + 1) * CMP_GROUP_SYMBOLS;
        if (s.r.Overrun() || !fast(s, *t, symbols))
            return false;
        if (symbols && s.out < s.outEnd && s.tail && s.r.in > s.fastInLimit) {
            SwitchToTail(s);
            if (!fast(s, *t, symbols))
                return false;
        }
        LeaveTail(s);
        if (!DecodeCarefulLoop<DELTA>(s, *t, symbols))
            return false;
    }
    return true;
}

bool CmpDictDecompress(DecodeState& s, DecodeTables* t) { return CmpDictDecompressBlocks<false>(s, t); }
bool CmpDictDecompressDelta(DecodeState& s, DecodeTables* t) { return CmpDictDecompressBlocks<true>(s, t); }

bool Overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    auto x = reinterpret_cast<uintptr_t>(a);
    auto y = reinterpret_cast<uintptr_t>(b);
    return aBytes && bBytes && x < y + bBytes && y < x + aBytes;
}

// Limited per call site: a damaged archive can hold many broken streams.
bool Corrupt() {
    LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "CmpDecompress(): corrupt data");
    return false;
}

}  // namespace

bool CmpDecompress(void* outputData, unsigned outputBytes, const void* compressedData, unsigned compressedBytes,
                   const void* oldSourceData, unsigned oldSourceBytes) {
    ASSERT(compressedBytes <= outputBytes);
    ASSERT(!Overlaps(outputData, outputBytes, compressedData, compressedBytes));
    ASSERT(!Overlaps(outputData, outputBytes, oldSourceData, oldSourceBytes));
    ASSERT(oldSourceData || !oldSourceBytes);

    if (compressedBytes == outputBytes) {
        // In pieces: the C library changes its method for large blocks, and
        // one call for megabytes measured slower than 64 KB pieces.
        constexpr size_t kPiece = 64 * 1024;
        for (size_t done = 0; done < outputBytes; done += kPiece)
            MemCopy(static_cast<uint8_t*>(outputData) + done, static_cast<const uint8_t*>(compressedData) + done,
                    std::min(kPiece, outputBytes - done));
        return true;
    }

    DecodeState s;
    s.r.in = static_cast<const uint8_t*>(compressedData);
    s.r.inEnd = s.r.in + (compressedBytes & ~3u);   // a ragged tail is ignored
    s.r.rack = 0;
    s.r.bits = 0;
    s.r.pad = 0;
    s.out = static_cast<uint8_t*>(outputData);
    s.outStart = s.out;
    s.outEnd = s.out + outputBytes;
    s.old = static_cast<const uint8_t*>(oldSourceData);
    s.oldBytes = oldSourceBytes;
    s.cursorBias = 0;
    s.previousOld = 0;

    const unsigned method = s.r.Read(4);
    if (method != CMP_METHOD_PLAIN && method != CMP_METHOD_DELTA)
        return Corrupt();
    const unsigned windowMin = s.r.Read(4) + 1;
    const unsigned deltaMin = method == CMP_METHOD_DELTA ? s.r.Read(4) + 1 : MIN_LENGTH_DELTA;
    s.nearLimit = deltaMin + CMP_MAX_LENGTH_VALUE;

    // About 20 KB of tables: on the heap, so that the decoder keeps a small
    // stack on any thread.
    DecodeTables* tables = static_cast<DecodeTables*>(MEM_ALLOC(sizeof(DecodeTables)));
    InitInfo(tables, windowMin, deltaMin);
    s.tail = tables->tail;
    if (s.r.inEnd - s.r.in >= static_cast<ptrdiff_t>(FAST_INPUT_MARGIN))
        s.fastInLimit = s.r.inEnd - FAST_INPUT_MARGIN;
    else
        SwitchToTail(s);   // a short stream is read from the padded copy throughout
    bool ok = method == CMP_METHOD_DELTA ? CmpDictDecompressDelta(s, tables) : CmpDictDecompress(s, tables);
    MemFree(tables);
    return ok ? true : Corrupt();
}
