// The decoder. Every archive stream that is locked and every downloaded file
// passes through here, so the symbol loop is built for speed: a 64-bit bit
// buffer refilled a word at a time, one table lookup for codes of up to 11
// bits, and word-wise match copies. The loop runs in two forms: a fast one
// while the input and output have room to spare (no bounds checks on the
// refill and the copies), and a careful one for the ends.
//
// Outside data never gets further than a failed call: tables that do not form
// a prefix code, symbols outside their alphabet, codes that no table holds,
// copies from outside the output or the old source, and streams that run out
// before the output is complete all fail.
#include "base/compress/compress.h"

#include "base/compress/cmp_internal.h"
#include "base/os/error/error.h"
#include "base/rtl/mem.h"

#include <algorithm>

namespace {

// A decoding table entry: what one code means, ready for the symbol loop.
//   bits 0-7    code length (0..31): bits to consume for the code
//   bits 8-12   extra bits that follow the code
//   bit 13      literal (value = the byte)
//   bit 14      delta match (value = its base length)
//   bit 15      not in the first-level table: a longer code or none at all
//   bits 16-31  value: literal byte, base length, base distance or symbol
// A window match has neither flag; its value is the base length.
constexpr uint32_t ENTRY_CODE_BITS = 0xFF;
constexpr unsigned ENTRY_EXTRA_SHIFT = 8;
constexpr uint32_t ENTRY_EXTRA_MASK = 31;
constexpr uint32_t ENTRY_LITERAL = 1u << 13;
constexpr uint32_t ENTRY_DELTA = 1u << 14;
constexpr uint32_t ENTRY_SLOW = 1u << 15;
constexpr unsigned ENTRY_VALUE_SHIFT = 16;

constexpr unsigned FAST_BITS_MAX = 11;   // first-level table: 2048 entries at most

// The fast loop needs this much room: its refills load 8 bytes and a symbol
// takes up to three of them; a match copy writes up to 7 bytes past its end.
constexpr size_t FAST_INPUT_MARGIN = 32;
constexpr size_t FAST_OUTPUT_MARGIN = MAX_LENGTH_DELTA + 15 + 8;

struct HuffDecoder {
    uint32_t fast[1u << FAST_BITS_MAX];
    unsigned shift;      // 64 - first-level bits
    unsigned fastBits;
    unsigned maxLength;
    // Codes longer than fastBits: per length the highest code, the number of
    // codes and where their symbols start in `sorted` (codes count down as
    // symbols count up).
    int64_t first[CMP_MAX_CODE_BITS + 1];
    uint32_t count[CMP_MAX_CODE_BITS + 1];
    uint32_t index[CMP_MAX_CODE_BITS + 1];
    uint16_t sorted[CMP_MAX_ALPHABET];
    const uint32_t* info;   // entry bits of each symbol, without its code length
};

// Builds the decoding tables of lengths[0..symbols). Fails when the lengths
// do not form a prefix code (the canonical assignment runs out of codes).
bool CmpHuffBuildDecoder(HuffDecoder* d, const uint8_t* lengths, unsigned symbols, const uint32_t* info) {
    d->info = info;
    std::fill(d->count, d->count + CMP_MAX_CODE_BITS + 1, 0u);
    for (unsigned s = 0; s < symbols; ++s)
        d->count[lengths[s]]++;
    unsigned maxLength = 0;
    for (unsigned len = 1; len <= CMP_MAX_CODE_BITS; ++len)
        if (d->count[len])
            maxLength = len;

    if (maxLength == 0) {
        // No symbol (an alphabet that does not occur: nothing decodes), or
        // only zero lengths: the highest symbol then has a code of 0 bits.
        d->fastBits = 1;
        d->shift = 63;
        d->maxLength = 0;
        uint32_t entry = symbols ? info[symbols - 1] : ENTRY_SLOW;
        d->fast[0] = d->fast[1] = entry;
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
        next += d->count[len];
        value -= d->count[len];
    }
    for (unsigned s = 0; s < symbols; ++s)
        if (lengths[s])
            d->sorted[start[lengths[s]]++] = static_cast<uint16_t>(s);

    const unsigned fastBits = std::min(maxLength, FAST_BITS_MAX);
    d->fastBits = fastBits;
    d->shift = 64 - fastBits;
    d->maxLength = maxLength;
    std::fill(d->fast, d->fast + (1u << fastBits), ENTRY_SLOW);
    for (unsigned len = 1; len <= fastBits; ++len) {
        const unsigned span = 1u << (fastBits - len);
        for (uint32_t i = 0; i < d->count[len]; ++i) {
            unsigned sym = d->sorted[d->index[len] + i];
            uint32_t code = static_cast<uint32_t>(d->first[len] - i);
            std::fill_n(d->fast + (code << (fastBits - len)), span, info[sym] | len);
        }
    }
    return true;
}

// Codes longer than the first-level table (and prefixes no code covers):
// tried length by length. Returns 0 when no code matches; a longer code's
// entry is never 0, since its code length is not.
uint32_t DecodeSlow(const HuffDecoder* d, uint64_t rack) {
    for (unsigned len = d->fastBits + 1; len <= d->maxLength; ++len) {
        if (!d->count[len])
            continue;
        int64_t x = static_cast<int64_t>(rack >> (64 - len));
        if (x <= d->first[len] && x > d->first[len] - d->count[len])
            return d->info[d->sorted[d->index[len] + (d->first[len] - x)]] | len;
    }
    return 0;
}

// Bit reader. The format reads through two 32-bit racks; here they are one
// 64-bit buffer whose top `bits` bits are the next ones of the stream. Past
// the last word it reads zero bits and counts them in `pad`; consuming any of
// them means the stream ran out, which fails the call.
struct CmpBitReader {
    const uint8_t* in;
    const uint8_t* inEnd;   // end of the whole words
    uint64_t rack;
    unsigned bits;          // 0..63
    unsigned pad;

    bool Overrun() const { return bits < pad; }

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

    // Tops the buffer up to at least 32 bits without a bounds check: the
    // caller made sure 8 bytes of input remain. Bits beyond the counted ones
    // are the stream's own, so loading them again later changes nothing.
    void RefillFast() {
        uint64_t pair = CmpLoad64(in);
        rack |= ((pair << 32) | (pair >> 32)) >> bits;
        unsigned take = (bits >> 5) ^ 1;
        in += 4 * take;
        bits += 32 * take;
    }

    void Consume(unsigned n) {
        rack <<= n;
        bits -= n;
    }

    // The top n bits (n <= 32), which the caller has made sure are there.
    uint32_t Peek(unsigned n) const { return static_cast<uint32_t>((rack >> 1) >> (63 - n)); }

    uint32_t Read(unsigned n) {
        Refill();
        uint32_t v = Peek(n);
        Consume(n);
        return v;
    }
};

// Decodes one symbol with the careful refill; 0 when no code matches.
uint32_t DecodeSymbol(CmpBitReader* r, const HuffDecoder* d) {
    r->Refill();
    uint32_t e = d->fast[r->rack >> d->shift];
    if (e & ENTRY_SLOW) {
        e = DecodeSlow(d, r->rack);
        if (!e)
            return 0;
    }
    r->Consume(e & ENTRY_CODE_BITS);
    return e | ENTRY_SLOW;   // never 0, even for a 0-bit code of symbol 0
}

struct CodeLenDecoder {
    HuffDecoder decoder;
    uint32_t info[CMP_CODELEN_SYMBOLS];
    CodeLenDecoder() {
        for (unsigned s = 0; s < CMP_CODELEN_SYMBOLS; ++s)
            info[s] = s << ENTRY_VALUE_SHIFT;
        bool valid = CmpHuffBuildDecoder(&decoder, s_codeLenCodeBits.data(), CMP_CODELEN_SYMBOLS, info);
        ASSERT(valid);
    }
};

// Reads one table: the symbol count, then runs of code lengths from the
// highest symbol down. A count beyond the alphabet (no encoder writes one), a
// run past symbol 0 or lengths that do not form a prefix code fail.
bool CmpHuffReadTable(CmpBitReader* r, HuffDecoder* d, unsigned alphabet, const uint32_t* info) {
    static const CodeLenDecoder s_codeLenDecoder;
    uint8_t lengths[CMP_MAX_ALPHABET];
    unsigned symbols = r->Read(16);
    if (symbols > alphabet)
        return false;
    unsigned s = symbols;
    while (s > 0) {
        uint32_t e = DecodeSymbol(r, &s_codeLenDecoder.decoder);
        if (!e)
            return false;
        unsigned sym = (e >> ENTRY_VALUE_SHIFT) & 0xFF;
        unsigned run = (sym >> 5) + 1;
        if (run > s)
            return false;
        std::fill_n(lengths + s - run, run, static_cast<uint8_t>(sym & 31));
        s -= run;
    }
    if (r->Overrun())
        return false;
    return CmpHuffBuildDecoder(d, lengths, symbols, info);
}

struct DecodeTables {
    HuffDecoder litLen;
    HuffDecoder distWindow;
    HuffDecoder distDelta;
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
    for (unsigned sym = 0; sym < CMP_DELTA_SYMBOLS; ++sym)
        t->distDeltaInfo[sym] = sym << ENTRY_VALUE_SHIFT;
}

// The decoder's state, kept in one record that the compiler holds in
// registers across the inlined symbol loop.
struct DecodeState {
    CmpBitReader r;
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

enum class Step { More, Fail };

inline uint8_t* CopyWindowFast(uint8_t* out, uint32_t distance, uint32_t length) {
    const uint8_t* from = out - distance - 1;
    uint8_t* end = out + length;
    if (distance >= 7) {
        do {
            CmpStore64(out, CmpLoad64(from));
            out += 8;
            from += 8;
        } while (out < end);
    } else if (distance == 0) {
        uint64_t pattern = 0x0101010101010101ull * *from;
        do {
            CmpStore64(out, pattern);
            out += 8;
        } while (out < end);
    } else {
        // A period of 2 to 7 bytes: lay down 16 bytes one by one, then copy
        // words from a whole number of periods back, at least 8 bytes, so
        // that every load reads bytes already written.
        const unsigned period = distance + 1;
        const unsigned step = period * ((8 + period - 1) / period);   // 8..14
        for (unsigned i = 0; i < 16; ++i)
            out[i] = from[i];
        for (uint8_t* at = out + 16; at < end; at += 8)
            CmpStore64(at, CmpLoad64(at - step));
    }
    return end;
}

template <bool FAST, bool DELTA>
inline Step DecodeMatch(DecodeState& s, const DecodeTables& t, uint32_t e) {
    CmpBitReader& r = s.r;
    const unsigned extra = (e >> ENTRY_EXTRA_SHIFT) & ENTRY_EXTRA_MASK;
    const uint32_t length = (e >> ENTRY_VALUE_SHIFT) + r.Peek(extra);
    r.Consume(extra);

    if (DELTA && (e & ENTRY_DELTA)) {
        FAST ? r.RefillFast() : r.Refill();
        uint32_t o = t.distDelta.fast[r.rack >> t.distDelta.shift];
        if (o & ENTRY_SLOW) {
            o = DecodeSlow(&t.distDelta, r.rack);
            if (!o)
                return Step::Fail;
        }
        r.Consume(o & ENTRY_CODE_BITS);
        const unsigned sym = o >> ENTRY_VALUE_SHIFT;
        const unsigned k = sym >> 1;
        const unsigned bits = s_extraBitsDistanceDelta[k];
        if (r.bits < bits)
            FAST ? r.RefillFast() : r.Refill();
        const int64_t magnitude = static_cast<int64_t>(s_baseDistanceDelta[k]) + r.Peek(bits);
        r.Consume(bits);
        const int64_t produced = s.out - s.outStart;
        const int64_t position = produced + s.cursorBias + ((sym & 1) ? -magnitude : magnitude);
        // Checked without wrap-around: the copy must lie inside the old source.
        if (position < 0 || position > s.oldBytes || length > s.oldBytes - position ||
            length > static_cast<size_t>(s.outEnd - s.out))
            return Step::Fail;
        std::memcpy(s.out, s.old + position, length);
        s.out += length;
        const int64_t jump = position - s.previousOld;
        if (jump <= s.nearLimit && jump >= -s.nearLimit)
            s.cursorBias = position - produced;   // cursor = position + length
        s.previousOld = position;
        return Step::More;
    }

    FAST ? r.RefillFast() : r.Refill();
    uint32_t d = t.distWindow.fast[r.rack >> t.distWindow.shift];
    if (d & ENTRY_SLOW) {
        d = DecodeSlow(&t.distWindow, r.rack);
        if (!d)
            return Step::Fail;
        r.Consume(d & ENTRY_CODE_BITS);
        FAST ? r.RefillFast() : r.Refill();
        d &= ~ENTRY_CODE_BITS;
    }
    r.Consume(d & ENTRY_CODE_BITS);
    const unsigned dextra = (d >> ENTRY_EXTRA_SHIFT) & ENTRY_EXTRA_MASK;
    const uint32_t distance = (d >> ENTRY_VALUE_SHIFT) + r.Peek(dextra);
    r.Consume(dextra);
    if (distance >= static_cast<size_t>(s.out - s.outStart))
        return Step::Fail;
    if (FAST) {
        s.out = CopyWindowFast(s.out, distance, length);
    } else {
        if (length > static_cast<size_t>(s.outEnd - s.out))
            return Step::Fail;
        const uint8_t* from = s.out - distance - 1;
        for (uint32_t i = 0; i < length; ++i)
            s.out[i] = from[i];
        s.out += length;
    }
    return Step::More;
}

// Decodes up to `symbols` symbols of the current block, stopping when the
// output is full.
template <bool DELTA>
bool DecodeBlockSymbols(DecodeState& s, const DecodeTables& t, uint32_t symbols) {
    CmpBitReader& r = s.r;
    const HuffDecoder& lit = t.litLen;

    // Fast loop: room for a whole symbol's input and output without checks.
    if (static_cast<size_t>(r.inEnd - r.in) >= FAST_INPUT_MARGIN &&
        static_cast<size_t>(s.outEnd - s.out) >= FAST_OUTPUT_MARGIN) {
        const uint8_t* inLimit = r.inEnd - FAST_INPUT_MARGIN;
        uint8_t* outLimit = s.outEnd - FAST_OUTPUT_MARGIN;
        while (symbols && r.in <= inLimit && s.out <= outLimit) {
            r.RefillFast();
            uint32_t e = lit.fast[r.rack >> lit.shift];
            if (e & ENTRY_SLOW) {
                e = DecodeSlow(&lit, r.rack);
                if (!e)
                    return false;
                r.Consume(e & ENTRY_CODE_BITS);
                r.RefillFast();
                e &= ~ENTRY_CODE_BITS;
            }
            r.Consume(e & ENTRY_CODE_BITS);
            --symbols;
            if (e & ENTRY_LITERAL) {
                *s.out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
                // A second literal fits in the bits still held.
                if (symbols) {
                    e = lit.fast[r.rack >> lit.shift];
                    if ((e & (ENTRY_LITERAL | ENTRY_SLOW)) == ENTRY_LITERAL) {
                        r.Consume(e & ENTRY_CODE_BITS);
                        *s.out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
                        --symbols;
                    }
                }
                continue;
            }
            if (DecodeMatch<true, DELTA>(s, t, e) == Step::Fail)
                return false;
        }
    }

    // Careful loop for the ends of the input and the output.
    while (symbols && s.out < s.outEnd) {
        r.Refill();
        if (r.Overrun())
            return false;
        uint32_t e = lit.fast[r.rack >> lit.shift];
        if (e & ENTRY_SLOW) {
            e = DecodeSlow(&lit, r.rack);
            if (!e)
                return false;
            r.Consume(e & ENTRY_CODE_BITS);
            r.Refill();
            e &= ~ENTRY_CODE_BITS;
        }
        r.Consume(e & ENTRY_CODE_BITS);
        --symbols;
        if (e & ENTRY_LITERAL) {
            *s.out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
            continue;
        }
        if (DecodeMatch<false, DELTA>(s, t, e) == Step::Fail)
            return false;
    }
    return !r.Overrun();
}

template <bool DELTA>
bool CmpDictDecompressBlocks(DecodeState& s, DecodeTables* t) {
    while (s.out < s.outEnd) {
        if (!CmpHuffReadTable(&s.r, &t->litLen, DELTA ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS,
                              t->litLenInfo) ||
            !CmpHuffReadTable(&s.r, &t->distWindow, CMP_DIST_SYMBOLS, t->distWindowInfo))
            return false;
        if (DELTA && !CmpHuffReadTable(&s.r, &t->distDelta, CMP_DELTA_SYMBOLS, t->distDeltaInfo))
            return false;
        const uint32_t groups = s.r.Read(4) + 1;
        if (s.r.Overrun() || !DecodeBlockSymbols<DELTA>(s, *t, groups * CMP_GROUP_SYMBOLS))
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

// The log line for corrupt data: "CmpDecompress(): corrupt data", severity 2.
bool Corrupt() { return false; }

}  // namespace

bool CmpDecompress(void* outputData, unsigned outputBytes, const void* compressedData, unsigned compressedBytes,
                   const void* oldSourceData, unsigned oldSourceBytes) {
    ASSERT(compressedBytes <= outputBytes);
    ASSERT(!Overlaps(outputData, outputBytes, compressedData, compressedBytes));
    ASSERT(!Overlaps(outputData, outputBytes, oldSourceData, oldSourceBytes));
    ASSERT(oldSourceData || !oldSourceBytes);

    if (compressedBytes == outputBytes) {
        if (outputBytes)
            MemCopy(outputData, compressedData, outputBytes);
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

    // About 30 KB of tables: on the heap, so that the decoder keeps a small
    // stack on any thread.
    DecodeTables* tables = static_cast<DecodeTables*>(MEM_ALLOC(sizeof(DecodeTables)));
    InitInfo(tables, windowMin, deltaMin);
    bool ok = method == CMP_METHOD_DELTA ? CmpDictDecompressDelta(s, tables) : CmpDictDecompress(s, tables);
    MemFree(tables);
    return ok ? true : Corrupt();
}
