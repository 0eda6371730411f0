// The decoder. Every archive stream that is locked and every downloaded file
// passes through here, so the symbol loop is built for speed: a 64-bit bit
// buffer refilled a word at a time, one lookup in a first-level table for
// codes of up to 10 or 11 bits whose entry already says how many bits the
// whole symbol takes, and word-wise match copies. The loop runs in two forms:
// a fast one while the input and output have room to spare (no bounds checks
// on refills and copies; cmp_decode_fast.cpp), and a careful one for the
// ends, here with the tables and the block structure.
//
// Outside data never gets further than a failed call: tables that do not form
// a prefix code, table counts beyond their alphabet, codes that no table
// holds, copies from outside the output or the old source, and streams that
// run out before the output is complete all fail.
#include "base/compress/compress.h"

#include "base/compress/cmp_decode.h"
#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"

#include <algorithm>

#include <emmintrin.h>

namespace {

using namespace ICmp;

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
template <unsigned BITS, TableKind KIND>
bool CmpHuffBuildDecoder(HuffDecoder<BITS, KIND>* d, const uint32_t* runs, unsigned runCount, unsigned symbols,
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
        uint32_t entry = symbols ? MakeEntry<HuffDecoder<BITS, KIND>>(info[symbols - 1], 0) : ENTRY_SLOW;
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
        using Decoder = HuffDecoder<BITS, KIND>;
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

// One symbol with the careful reader: its info (see the entry layout), with
// its code consumed and its extra bits there to read; 0 when no code
// matches.
template <unsigned BITS, TableKind KIND>
uint32_t DecodeCareful(CmpBitReader* r, const HuffDecoder<BITS, KIND>* d) {
    r->Refill();
    uint32_t e = d->fast[r->rack >> (64 - BITS)];
    unsigned code;
    uint32_t info;
    if (e & ENTRY_SLOW) {
        e = DecodeSlow(d, r->rack);
        if (!e)
            return 0;
        code = e & ENTRY_TOTAL_MASK;
        info = e & ~ENTRY_TOTAL_MASK;
    } else {
        info = EntryInfo<HuffDecoder<BITS, KIND>>(e, &code);
    }
    r->Consume(code);
    r->Refill();
    return info | INFO_DECODED;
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
template <unsigned BITS, TableKind KIND>
bool CmpHuffReadTable(CmpBitReader* r, HuffDecoder<BITS, KIND>* d, unsigned alphabet, const uint32_t* info) {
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

void InitInfo(DecodeTables* t, unsigned windowMin, unsigned deltaMin) {
    for (unsigned s = 0; s < 256; ++s)
        t->litLenInfo[s] = ENTRY_LITERAL | (s << ENTRY_VALUE_SHIFT);
    for (unsigned code = 0; code < CMP_LENGTH_CODES; ++code) {
        uint32_t extra = static_cast<uint32_t>(s_extraBitsLength[code]) << ENTRY_EXTRA_SHIFT;
        t->litLenInfo[256 + code] = ((windowMin + s_baseLength[code]) << ENTRY_VALUE_SHIFT) | extra;
        t->litLenInfo[CMP_LITLEN_SYMBOLS + code] =
            INFO_DELTA | ((deltaMin + s_baseLength[code]) << ENTRY_VALUE_SHIFT) | extra;
    }
    // Window distances carry their code, whose base (up to 49152 for the
    // codes no encoder writes) comes from its table.
    for (unsigned code = 0; code < CMP_DIST_SYMBOLS; ++code)
        t->distWindowInfo[code] =
            (code << ENTRY_VALUE_SHIFT) | (static_cast<uint32_t>(s_extraBitsDistance[code]) << ENTRY_EXTRA_SHIFT);
    // Delta offsets carry their symbol; the magnitude's extra bits are read
    // apart, since its base does not fit in an entry.
    for (unsigned sym = 0; sym < CMP_DELTA_SYMBOLS; ++sym)
        t->distDeltaInfo[sym] = sym << ENTRY_VALUE_SHIFT;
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
        const uint32_t length = InfoValue(e) + r.Read(EntryExtra(e));
        if (DELTA && (e & INFO_DELTA)) {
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
        const uint32_t distance = s_baseDistance[InfoValue(d)] + r.Read(EntryExtra(d));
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
    const DecodeFastFn fast = PickFastLoop(DELTA);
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

    // The tables are on the stack: a heap block per call cost about 1 % on
    // archives of many small files, and the threads that decode keep the
    // system's default stack.
    static_assert(sizeof(DecodeTables) <= 24 * 1024, "the decoder's tables must stay a modest stack frame");
    DecodeTables tables;
    InitInfo(&tables, windowMin, deltaMin);
    s.tail = tables.tail;
    if (s.r.inEnd - s.r.in >= static_cast<ptrdiff_t>(FAST_INPUT_MARGIN))
        s.fastInLimit = s.r.inEnd - FAST_INPUT_MARGIN;
    else
        SwitchToTail(s);   // a short stream is read from the padded copy throughout
    bool ok = method == CMP_METHOD_DELTA ? CmpDictDecompressDelta(s, &tables) : CmpDictDecompress(s, &tables);
    return ok ? true : Corrupt();
}
