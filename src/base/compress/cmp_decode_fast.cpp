// The decoder's fast loop: it runs while the input and the output have room
// to spare, so that refills and copies need no bounds checks, and it is
// built twice, once for processors with BMI2 (shifts by a register without
// the flags dependency, bit-field extraction) and SSSE3 (the byte shuffle of
// short repeating matches), picked at run time. Its state fills the
// registers, so this file is built without the frame pointer.
#include "base/compress/cmp_decode.h"

#include <atomic>

#include <emmintrin.h>
#include <tmmintrin.h>

namespace ICmp {
namespace {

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
CMP_INLINE uint64_t ConsumeLiteral(uint64_t rack, uint32_t e) {
    return rack << ((e >> ENTRY_LITERAL_LENGTH_SHIFT) & 63);
}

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

// The literal/length entry at the buffer's top. The tables are reached from
// `t` at fixed offsets, which keeps one register for them: the loop has
// barely enough for its own state.
CMP_INLINE uint32_t LitLenEntry(const DecodeTables& t, uint64_t rack) {
    return t.litLen.fast[rack >> (64 - LITLEN_TABLE_BITS)];
}

// The first-level index of the code after the symbol of entry `e`, whose
// bits are still at the buffer's top: the entry's control says where it lies
// (see the entry layout). Each symbol's lookup waits on this; with BMI's
// bextr it is one instruction.
// Not forced inline, for the reason CopyShortPeriod gives.
// The index stays 64 bits wide: a narrower one kept across other work
// costs a zero-extension before the load.
__attribute__((target("bmi"))) inline uint64_t IndexAfterBmi(uint64_t rack, uint32_t e) {
    return __builtin_ia32_bextr_u64(rack, e);
}

template <unsigned WIDTH, bool BMI>
CMP_INLINE uint64_t IndexAfter(uint64_t rack, uint32_t e) {
    if constexpr (BMI)
        return IndexAfterBmi(rack, e);
    else
        return (rack >> (e & 63)) & ((1u << WIDTH) - 1);
}

// The literal/length entry after a literal or a distance.
template <bool BMI>
CMP_INLINE uint32_t LitLenEntryAfter(const DecodeTables& t, uint64_t rack, uint32_t e) {
    return t.litLen.fast[IndexAfter<LITLEN_TABLE_BITS, BMI>(rack, e)];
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
            uint32_t next = LitLenEntryAfter<SHUFFLE>(t, rack, e);
            rack = ConsumeLiteral(rack, e);
            bits -= e >> ENTRY_LITERAL_LENGTH_SHIFT;
            *out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
            e = next;
            --symbols;
            // An entry marked slow never has the literal flag too, so one
            // test tells a first-level literal.
            if (e & ENTRY_LITERAL) {
                next = LitLenEntryAfter<SHUFFLE>(t, rack, e);
                rack = ConsumeLiteral(rack, e);
                bits -= e >> ENTRY_LITERAL_LENGTH_SHIFT;
                *out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
                e = next;
                --symbols;
                if ((e & ENTRY_LITERAL) && (bits & 63) >= LITLEN_TABLE_BITS) {
                    next = LitLenEntryAfter<SHUFFLE>(t, rack, e);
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
            if (e & ENTRY_LITERAL) {
                *out++ = static_cast<uint8_t>(e >> ENTRY_VALUE_SHIFT);
                --symbols;
                e = LitLenEntry(t, rack);
                continue;
            }
            // The rest of the match goes on as that of a code of no bits.
            e = MakeEntry<LitLenDecoder>(e & ~ENTRY_TOTAL_MASK, 0);
        }
        --symbols;

        // A match: its length, then its distance or its offset, whose index
        // the length's entry finds in the buffer as it is.
        const uint64_t next = IndexAfter<DIST_TABLE_BITS, SHUFFLE>(rack, e);
        uint64_t saved = rack;
        unsigned total = 64 - DIST_TABLE_BITS - (e & 0xFF);
        rack <<= total;
        bits -= total;
        uint32_t length = (e >> ENTRY_VALUE_SHIFT) & 0x1FF;
        unsigned extra = (e >> ENTRY_MATCH_EXTRA_SHIFT) & 7;
        if constexpr (SHUFFLE)
            length += ExtraBitsBmi2(saved, total, extra);
        else
            length += ExtraBits(saved, total, extra);

        if (DELTA && (e & ENTRY_DELTA)) {
            uint32_t o = t.distDelta.fast[next];
            CMP_REFILL_FAST();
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
            extra = s_extraBitsDistanceDelta[sym >> 1];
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
        uint32_t d = t.distWindow.fast[next];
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
            d = MakeEntry<DistDecoder>(d & ~ENTRY_TOTAL_MASK, 0);
        }
        // The next code's entry first, which the distance's entry finds in
        // the buffer as it is.
        e = LitLenEntryAfter<SHUFFLE>(t, rack, d);
        saved = rack;
        total = 64 - LITLEN_TABLE_BITS - (d & 0xFF);
        rack <<= total;
        bits -= total;
        uint32_t distance = s_baseDistance[(d >> ENTRY_VALUE_SHIFT) & 31];
        extra = (d >> ENTRY_DIST_EXTRA_SHIFT) & 15;
        if constexpr (SHUFFLE)
            distance += ExtraBitsBmi2(saved, total, extra);
        else
            distance += ExtraBits(saved, total, extra);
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

bool DecodeFastPlain(DecodeState& s, const DecodeTables& t, uint32_t& n) {
    return DecodeFastLoop<false, false>(s, t, n);
}
bool DecodeFastDelta(DecodeState& s, const DecodeTables& t, uint32_t& n) {
    return DecodeFastLoop<true, false>(s, t, n);
}
// Every processor with BMI2 has BMI and SSSE3's byte shuffle too; all are checked.
__attribute__((target("bmi,bmi2,ssse3"))) bool DecodeFastPlainBmi2(DecodeState& s, const DecodeTables& t,
                                                                            uint32_t& n) {
    return DecodeFastLoop<false, true>(s, t, n);
}
__attribute__((target("bmi,bmi2,ssse3"))) bool DecodeFastDeltaBmi2(DecodeState& s, const DecodeTables& t,
                                                                            uint32_t& n) {
    return DecodeFastLoop<true, true>(s, t, n);
}

std::atomic<bool> s_withoutBmi2{false};

}  // namespace

void UseFastLoopWithoutBmi2(bool use) { s_withoutBmi2.store(use, std::memory_order_relaxed); }

DecodeFastFn PickFastLoop(bool delta) {
    static const bool s_bmi2 =
        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("ssse3");
    const bool bmi2 = s_bmi2 && !s_withoutBmi2.load(std::memory_order_relaxed);
    if (delta)
        return bmi2 ? DecodeFastDeltaBmi2 : DecodeFastDelta;
    return bmi2 ? DecodeFastPlainBmi2 : DecodeFastPlain;
}

}  // namespace ICmp
