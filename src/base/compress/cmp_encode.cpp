// The encoder: hash-chain match search over a 32 KB window (and, in delta
// coding, over the old source), lazy evaluation by one position, and blocks
// cut where an estimate of the coded size says a new table pays for itself.
//
// Any encoder that writes the stream layout is correct: the search only
// decides how small the output gets. This one is tuned to compress at least
// as fast as zlib at level 6, and a little smaller.
#include "base/compress/compress.h"

#include "base/compress/cmp_internal.h"
#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "core/endian/endian.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Chain heads: up to 2^15 for the 4-byte hash, fewer for a small source (the
// heads are cleared on every call). 3-byte matches only pay near by (see
// FAR_SHORT_MATCH): a table of at most 2^12 heads, which stays in the
// first-level cache, serves them.
constexpr unsigned HASH_BITS_WINDOW = 15;
constexpr unsigned HASH_BITS_WINDOW_MIN = 10;
constexpr unsigned HASH_BITS_SHORT = 12;
constexpr unsigned HASH_BITS_DELTA = 18;
constexpr unsigned HASH_SIZE_DELTA = 1u << HASH_BITS_DELTA;

// Window chain entries hold position + WINDOW_BIAS, so that the empty value 0
// lies outside the window of every position: a candidate c is in the window
// of p while p - c <= 32768, that is while entry > p.
constexpr uint32_t WINDOW_BIAS = CMP_WINDOW_BYTES + 1;

// Search effort (window). A pending match of GOOD_LENGTH makes the next
// search look at a quarter of the chain; one of LAZY_LENGTH is emitted
// without a next search; a match of NICE_LENGTH ends a search.
constexpr unsigned MAX_CHAIN = 96;
constexpr unsigned GOOD_LENGTH = 8;
constexpr unsigned LAZY_LENGTH = 32;
constexpr unsigned NICE_LENGTH = 160;
// A 3-byte match this far back costs about as much as its three literals.
constexpr uint32_t FAR_SHORT_MATCH = 4096;
// After this many positions without a match, search every second position,
// and after the second number every fourth.
constexpr uint32_t SKIP_SEARCH_AFTER = 512;
constexpr uint32_t SKIP_MORE_AFTER = 4096;

// Search effort (old source).
constexpr unsigned DELTA_MAX_CHAIN = 64;
constexpr unsigned DELTA_NICE_LENGTH = 160;

constexpr unsigned SYMBOL_WINDOW = 256;   // symbol list: 256 + (length - 3)
constexpr unsigned SYMBOL_DELTA = 512;    //              512 + (length - 6)

constexpr int64_t MAX_DELTA_MAGNITUDE = 0x7FFFFFFF;

// Histograms of the three alphabets side by side; plain coding uses only the
// first FREQ_PLAIN counts.
constexpr unsigned FREQ_DIST = 0;
constexpr unsigned FREQ_LITLEN = CMP_DIST_SYMBOLS;
constexpr unsigned FREQ_DELTA = FREQ_LITLEN + CMP_LITLEN_SYMBOLS_DELTA;
constexpr unsigned FREQ_ALL = FREQ_DELTA + CMP_DELTA_SYMBOLS;
constexpr unsigned FREQ_PLAIN = FREQ_LITLEN + CMP_LITLEN_SYMBOLS;

// A block is a whole number of 4096-symbol groups (only the stream's last
// group may be short); up to 16 groups wait for the cut decision.
constexpr unsigned MAX_GROUPS = CMP_MAX_BLOCK_SYMBOLS / CMP_GROUP_SYMBOLS;

// Hashes of the next 3 and 4 bytes (window) and 6 bytes (old source).
// Multiplicative hashes rather than sums of table words: a sum gives every
// permutation of the same bytes one chain ("the", "eth" and "het" collide),
// which makes chains of text long.
inline uint32_t Hash3(const uint8_t* p, unsigned shift) {
    uint32_t v = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (v * 0x9E3779B1u) >> shift;
}

inline uint32_t Hash4(const uint8_t* p, unsigned shift) { return (CmpLoad32(p) * 0x9E3779B1u) >> shift; }

inline uint32_t HashDelta(const uint8_t* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, 6);
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - HASH_BITS_DELTA));
}

// Common prefix of a and b, at most maxLen bytes; reads nothing beyond it.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t maxLen) {
    uint32_t len = 0;
    while (len + 8 <= maxLen) {
        uint64_t diff = CmpLoad64(a + len) ^ CmpLoad64(b + len);
        if (diff)
            return len + (static_cast<uint32_t>(__builtin_ctzll(diff)) >> 3);
        len += 8;
    }
    while (len < maxLen && a[len] == b[len])
        ++len;
    return len;
}

struct Match {
    uint32_t length;   // 0: none
    uint32_t where;    // window: distance value; delta: old-source position
};

struct CmpEncoder {
    const uint8_t* m_source;
    uint32_t m_sourceBytes;
    const uint8_t* m_oldSource;
    uint32_t m_oldSourceBytes;
    bool m_delta;

    // Window chains join positions whose next 4 bytes hash alike; 3-byte
    // matches come from the latest position with the same 3-byte hash.
    uint32_t* m_head;        // 4-byte hash
    uint32_t* m_link;        // CMP_WINDOW_BYTES, by position mod 32768
    uint32_t* m_head3;       // 3-byte hash
    unsigned m_shift4;       // 32 - bits of the 4-byte hash
    unsigned m_shift3;       // 32 - bits of the 3-byte hash
    uint32_t* m_deltaHead;   // HASH_SIZE_DELTA, old position + 1 (0: none)
    uint32_t* m_deltaLink;   // one per old-source byte, old position + 1

    // Symbols waiting for their block: literal byte, 256 + (len - 3) or
    // 512 + (len - 6), with the distances and offsets of the matches.
    uint16_t* m_symbols;
    uint16_t* m_distances;
    int32_t* m_offsets;
    uint32_t m_symbolCount;
    uint32_t m_distanceCount;
    uint32_t m_offsetCount;

    // Complete groups waiting, where each starts in the three lists, and the
    // histograms of those groups and of the one being filled.
    uint32_t m_groups;
    uint32_t m_groupSymbol[MAX_GROUPS + 1];
    uint32_t m_groupDistance[MAX_GROUPS + 1];
    uint32_t m_groupOffset[MAX_GROUPS + 1];
    uint32_t m_freq[MAX_GROUPS + 1][FREQ_ALL];
    uint32_t m_cum[MAX_GROUPS + 2][FREQ_ALL];   // running sums for the cut decision

    CmpBitWriter m_writer;
};

// ---------------------------------------------------------------------------
// Blocks

// Writes the symbols of groups [first, last) as one block: its tables, its
// group count and its symbols.
void CmpDictFlushBlock(CmpEncoder* enc, const uint32_t* freq, unsigned first, unsigned last) {
    CmpBitWriter* writer = &enc->m_writer;
    uint8_t litLenBits[CMP_LITLEN_SYMBOLS_DELTA];
    uint32_t litLenCode[CMP_LITLEN_SYMBOLS_DELTA];
    uint8_t distBits[CMP_DIST_SYMBOLS];
    uint32_t distCode[CMP_DIST_SYMBOLS];
    uint8_t deltaBits[CMP_DELTA_SYMBOLS];
    uint32_t deltaCode[CMP_DELTA_SYMBOLS];

    CmpHuffBuildCodes(freq + FREQ_LITLEN, enc->m_delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS, litLenBits,
                      litLenCode, writer);
    CmpHuffBuildCodes(freq + FREQ_DIST, CMP_DIST_SYMBOLS, distBits, distCode, writer);
    if (enc->m_delta)
        CmpHuffBuildCodes(freq + FREQ_DELTA, CMP_DELTA_SYMBOLS, deltaBits, deltaCode, writer);

    const uint32_t begin = enc->m_groupSymbol[first];
    const uint32_t end = last <= enc->m_groups ? enc->m_groupSymbol[last] : enc->m_symbolCount;
    CmpBitWriterWrite(writer, (end - begin + CMP_GROUP_SYMBOLS - 1) / CMP_GROUP_SYMBOLS - 1, 4);

    const uint16_t* distance = enc->m_distances + enc->m_groupDistance[first];
    const int32_t* offset = enc->m_offsets ? enc->m_offsets + enc->m_groupOffset[first] : nullptr;
    for (uint32_t i = begin; i < end; ++i) {
        unsigned sym = enc->m_symbols[i];
        if (sym < SYMBOL_WINDOW) {
            CmpBitWriterWrite(writer, litLenCode[sym], litLenBits[sym]);
        } else if (sym < SYMBOL_DELTA) {
            unsigned value = sym - SYMBOL_WINDOW;
            unsigned code = s_codeLength[value];
            unsigned lit = 256 + code;
            CmpBitWriterWrite(writer, litLenCode[lit], litLenBits[lit]);
            CmpBitWriterWrite(writer, value - s_baseLength[code], s_extraBitsLength[code]);
            uint32_t d = *distance++;
            unsigned dcode = CmpMagnitudeCode(d);
            CmpBitWriterWrite(writer, distCode[dcode], distBits[dcode]);
            CmpBitWriterWrite(writer, d - s_baseDistance[dcode], s_extraBitsDistance[dcode]);
        } else {
            unsigned value = sym - SYMBOL_DELTA;
            unsigned code = s_codeLength[value];
            unsigned lit = CMP_LITLEN_SYMBOLS + code;
            CmpBitWriterWrite(writer, litLenCode[lit], litLenBits[lit]);
            CmpBitWriterWrite(writer, value - s_baseLength[code], s_extraBitsLength[code]);
            int32_t off = *offset++;
            uint32_t magnitude = off > 0 ? static_cast<uint32_t>(off) : 0u - static_cast<uint32_t>(off);
            unsigned k = CmpMagnitudeCode(magnitude);
            unsigned c = 2 * k + (off <= 0 ? 1 : 0);
            CmpBitWriterWrite(writer, deltaCode[c], deltaBits[c]);
            CmpBitWriterWrite(writer, magnitude - s_baseDistanceDelta[k], s_extraBitsDistanceDelta[k]);
        }
    }
}

// log2 to about 0.01 bits, which is all a size estimate needs.
float Log2(uint32_t v) {
    static const auto s_fraction = [] {
        std::array<float, 257> t{};
        for (unsigned i = 0; i <= 256; ++i)
            t[i] = std::log2(1.0f + float(i) / 256.0f);
        return t;
    }();
    unsigned e = 31 - static_cast<unsigned>(__builtin_clz(v));
    uint32_t m = e >= 8 ? (v >> (e - 8)) & 255 : (v << (8 - e)) & 255;
    return float(e) + s_fraction[m];
}

// Estimated bits of one alphabet's symbols and table in a block (counts
// are hi - lo): the entropy of the counts, and about 5 bits per table entry
// that occurs plus a little for the runs of unused ones.
float AlphabetCost(const uint32_t* hi, const uint32_t* lo, unsigned symbols) {
    uint32_t total = 0;
    unsigned used = 0;
    unsigned cut = 0;
    float sumFLogF = 0;
    for (unsigned s = 0; s < symbols; ++s) {
        uint32_t f = hi[s] - lo[s];
        if (!f)
            continue;
        total += f;
        ++used;
        cut = s + 1;
        sumFLogF += float(f) * Log2(f);
    }
    if (!total)
        return 16;
    return float(total) * Log2(total) - sumFLogF + 16 + 5.0f * float(used) + 0.7f * float(cut - used);
}

float BlockCost(const CmpEncoder* enc, const uint32_t* hi, const uint32_t* lo) {
    float bits =
        AlphabetCost(hi + FREQ_LITLEN, lo + FREQ_LITLEN, enc->m_delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS) +
        AlphabetCost(hi + FREQ_DIST, lo + FREQ_DIST, CMP_DIST_SYMBOLS);
    if (enc->m_delta)
        bits += AlphabetCost(hi + FREQ_DELTA, lo + FREQ_DELTA, CMP_DELTA_SYMBOLS);
    return bits;
}

// Chooses the cheapest cut of the waiting groups into blocks by their
// estimated sizes and writes the blocks. Unless the stream ends here, the
// last block waits for more groups (a block reaching the 16-group limit is
// written all the same).
void CmpDictCutBlocks(CmpEncoder* enc, bool final) {
    const unsigned groups = enc->m_groups + (enc->m_symbolCount > enc->m_groupSymbol[enc->m_groups] ? 1 : 0);
    if (!groups)
        return;

    // Running sums of the group histograms, then the best cut by dynamic
    // programming over group boundaries.
    const unsigned used = enc->m_delta ? FREQ_ALL : FREQ_PLAIN;
    uint32_t (*cum)[FREQ_ALL] = enc->m_cum;
    std::fill(cum[0], cum[0] + used, 0u);
    for (unsigned g = 0; g < groups; ++g)
        for (unsigned s = 0; s < used; ++s)
            cum[g + 1][s] = cum[g][s] + enc->m_freq[g][s];
    float best[MAX_GROUPS + 2];
    unsigned from[MAX_GROUPS + 2];
    best[0] = 0;
    uint32_t freq[FREQ_ALL];
    for (unsigned j = 1; j <= groups; ++j) {
        best[j] = -1;
        for (unsigned i = 0; i < j; ++i) {
            float cost = best[i] + BlockCost(enc, cum[j], cum[i]);
            if (best[j] < 0 || cost < best[j]) {
                best[j] = cost;
                from[j] = i;
            }
        }
    }
    unsigned cuts[MAX_GROUPS + 2];
    unsigned blocks = 0;
    for (unsigned j = groups; j > 0; j = from[j])
        cuts[blocks++] = j;
    cuts[blocks] = 0;
    std::reverse(cuts, cuts + blocks + 1);   // cuts[0] = 0 ... cuts[blocks] = groups

    unsigned written = blocks;
    if (!final && blocks > 1)
        written = blocks - 1;
    for (unsigned b = 0; b < written; ++b) {
        std::fill(freq, freq + FREQ_ALL, 0u);
        for (unsigned s = 0; s < used; ++s)
            freq[s] = cum[cuts[b + 1]][s] - cum[cuts[b]][s];
        CmpDictFlushBlock(enc, freq, cuts[b], cuts[b + 1]);
    }

    if (final)
        return;
    if (written == blocks) {
        enc->m_symbolCount = enc->m_distanceCount = enc->m_offsetCount = 0;
        enc->m_groups = 0;
        enc->m_groupSymbol[0] = enc->m_groupDistance[0] = enc->m_groupOffset[0] = 0;
        std::fill(enc->m_freq[0], enc->m_freq[0] + FREQ_ALL, 0u);
        return;
    }
    // Move the last block's groups, and the group being filled, to the front.
    const unsigned keep = cuts[written];
    const uint32_t symbolBase = enc->m_groupSymbol[keep];
    const uint32_t distanceBase = enc->m_groupDistance[keep];
    const uint32_t offsetBase = enc->m_groupOffset[keep];
    std::memmove(enc->m_symbols, enc->m_symbols + symbolBase, (enc->m_symbolCount - symbolBase) * sizeof(uint16_t));
    std::memmove(enc->m_distances, enc->m_distances + distanceBase,
                 (enc->m_distanceCount - distanceBase) * sizeof(uint16_t));
    if (enc->m_offsets)
        std::memmove(enc->m_offsets, enc->m_offsets + offsetBase,
                     (enc->m_offsetCount - offsetBase) * sizeof(int32_t));
    enc->m_symbolCount -= symbolBase;
    enc->m_distanceCount -= distanceBase;
    enc->m_offsetCount -= offsetBase;
    for (unsigned g = keep; g <= enc->m_groups; ++g) {
        enc->m_groupSymbol[g - keep] = enc->m_groupSymbol[g] - symbolBase;
        enc->m_groupDistance[g - keep] = enc->m_groupDistance[g] - distanceBase;
        enc->m_groupOffset[g - keep] = enc->m_groupOffset[g] - offsetBase;
        std::copy(enc->m_freq[g], enc->m_freq[g] + FREQ_ALL, enc->m_freq[g - keep]);
    }
    enc->m_groups -= keep;
}

// After every symbol: a full group closes, and 16 waiting groups force a cut.
inline void AfterSymbol(CmpEncoder* enc) {
    if (enc->m_symbolCount % CMP_GROUP_SYMBOLS)
        return;
    unsigned g = ++enc->m_groups;
    enc->m_groupSymbol[g] = enc->m_symbolCount;
    enc->m_groupDistance[g] = enc->m_distanceCount;
    enc->m_groupOffset[g] = enc->m_offsetCount;
    std::fill(enc->m_freq[g], enc->m_freq[g] + FREQ_ALL, 0u);
    if (g == MAX_GROUPS)
        CmpDictCutBlocks(enc, false);
}

inline void EmitLiteral(CmpEncoder* enc, uint8_t byte) {
    enc->m_symbols[enc->m_symbolCount++] = byte;
    enc->m_freq[enc->m_groups][FREQ_LITLEN + byte]++;
    AfterSymbol(enc);
}

inline void EmitWindowMatch(CmpEncoder* enc, uint32_t length, uint32_t distance) {
    unsigned value = length - MIN_LENGTH;
    uint32_t* freq = enc->m_freq[enc->m_groups];
    enc->m_symbols[enc->m_symbolCount++] = static_cast<uint16_t>(SYMBOL_WINDOW + value);
    enc->m_distances[enc->m_distanceCount++] = static_cast<uint16_t>(distance);
    freq[FREQ_LITLEN + 256 + s_codeLength[value]]++;
    freq[FREQ_DIST + CmpMagnitudeCode(distance)]++;
    AfterSymbol(enc);
}

inline void EmitDeltaMatch(CmpEncoder* enc, uint32_t length, int32_t offset) {
    unsigned value = length - MIN_LENGTH_DELTA;
    uint32_t* freq = enc->m_freq[enc->m_groups];
    enc->m_symbols[enc->m_symbolCount++] = static_cast<uint16_t>(SYMBOL_DELTA + value);
    enc->m_offsets[enc->m_offsetCount++] = offset;
    freq[FREQ_LITLEN + CMP_LITLEN_SYMBOLS + s_codeLength[value]]++;
    uint32_t magnitude = offset > 0 ? static_cast<uint32_t>(offset) : 0u - static_cast<uint32_t>(offset);
    freq[FREQ_DELTA + 2 * CmpMagnitudeCode(magnitude) + (offset <= 0 ? 1 : 0)]++;
    AfterSymbol(enc);
}

// ---------------------------------------------------------------------------
// Match search

// The hashes of a position, worked out once for its search and its entry;
// h4 only when 4 bytes follow it.
struct PositionHash {
    uint32_t h3;
    uint32_t h4;
};

inline PositionHash HashAt(const CmpEncoder* enc, uint32_t p) {
    const uint8_t* here = enc->m_source + p;
    return {Hash3(here, enc->m_shift3), p + 4 <= enc->m_sourceBytes ? Hash4(here, enc->m_shift4) : 0};
}

// Positions are entered while the bytes their hashes need follow them.
inline void EnterWindow(CmpEncoder* enc, uint32_t p, PositionHash h) {
    if (p + 4 <= enc->m_sourceBytes) {
        enc->m_link[p & (CMP_WINDOW_BYTES - 1)] = enc->m_head[h.h4];
        enc->m_head[h.h4] = p + WINDOW_BIAS;
        enc->m_head3[h.h3] = p + WINDOW_BIAS;
    }
}

inline void EnterWindow(CmpEncoder* enc, uint32_t p) {
    if (p + 4 <= enc->m_sourceBytes)
        EnterWindow(enc, p, HashAt(enc, p));
}

// The longest match for p among the nearest `depth` candidates of its hash
// chain; the nearest of equal ones wins. p + 3 <= the source size.
__attribute__((always_inline)) inline Match CmpDictFindMatch(const CmpEncoder* enc, uint32_t p, unsigned depth,
                                                           PositionHash h) {
    const uint32_t n = enc->m_sourceBytes;
    const uint8_t* src = enc->m_source;
    const uint8_t* here = src + p;
    const uint32_t maxLen = std::min<uint32_t>(n - p, MAX_LENGTH);
    const uint32_t nice = std::min(maxLen, NICE_LENGTH);
    uint32_t best = MIN_LENGTH - 1;
    uint32_t bestDistance = 0;
    uint32_t entry3 = enc->m_head3[h.h3];
    if (entry3 > p) {
        const uint32_t c = entry3 - WINDOW_BIAS;
        uint32_t len = MatchLength(src + c, here, maxLen);
        if (len >= MIN_LENGTH) {
            best = len;
            bestDistance = p - c - 1;
        }
    }
    if (p + 4 > n || best >= nice)
        return best >= MIN_LENGTH && (best > MIN_LENGTH || bestDistance < FAR_SHORT_MATCH) ? Match{best, bestDistance}
                                                                                          : Match{0, 0};
    uint32_t entry = enc->m_head[h.h4];
    for (unsigned k = 0; k < depth && entry > p; ++k) {
        const uint32_t c = entry - WINDOW_BIAS;
        // Only a candidate that matches the bytes around the best length so
        // far can beat it.
        if (EndianLoad16(src + c + best - 1) == EndianLoad16(here + best - 1)) {
            uint32_t len = MatchLength(src + c, here, maxLen);
            if (len > best) {
                best = len;
                bestDistance = p - c - 1;
                if (len >= nice)
                    break;
            }
        }
        entry = enc->m_link[c & (CMP_WINDOW_BYTES - 1)];
    }
    if (best < MIN_LENGTH || (best == MIN_LENGTH && bestDistance >= FAR_SHORT_MATCH))
        return {0, 0};
    return {best, bestDistance};
}

// The longest copy for p out of the old source: first at the cursor (a new
// version mostly goes on where the last copy ended, and an offset of 0 is
// the cheapest), then along the old source's 6-byte hash chain.
Match CmpDictFindDelta(const CmpEncoder* enc, uint32_t p, int64_t cursor) {
    const uint32_t n = enc->m_sourceBytes;
    if (p + MIN_LENGTH_DELTA > n)
        return {0, 0};
    const uint8_t* here = enc->m_source + p;
    const uint8_t* old = enc->m_oldSource;
    const uint32_t oldBytes = enc->m_oldSourceBytes;
    const uint32_t newMax = std::min<uint32_t>(n - p, MAX_LENGTH_DELTA);
    uint32_t best = MIN_LENGTH_DELTA - 1;
    uint32_t bestPos = 0;
    if (cursor >= 0 && cursor < oldBytes) {
        const uint32_t c = static_cast<uint32_t>(cursor);
        uint32_t len = MatchLength(old + c, here, std::min(oldBytes - c, newMax));
        if (len > best) {
            best = len;
            bestPos = c;
            if (len >= DELTA_NICE_LENGTH)
                return {best, bestPos};
        }
    }
    uint32_t entry = enc->m_deltaHead[HashDelta(here)];
    for (unsigned k = 0; k < DELTA_MAX_CHAIN && entry && best < newMax; ++k) {
        const uint32_t c = entry - 1;
        if (c + best < oldBytes && old[c + best] == here[best]) {
            uint32_t len = MatchLength(old + c, here, std::min(oldBytes - c, newMax));
            if (len > best) {
                best = len;
                bestPos = c;
                if (len >= DELTA_NICE_LENGTH)
                    break;
            }
        }
        entry = enc->m_deltaLink[c];
    }
    return best >= MIN_LENGTH_DELTA ? Match{best, bestPos} : Match{0, 0};
}

void IndexOldSource(CmpEncoder* enc) {
    const uint8_t* old = enc->m_oldSource;
    const uint32_t oldBytes = enc->m_oldSourceBytes;
    if (oldBytes < MIN_LENGTH_DELTA + 1)
        return;
    // Entered in increasing order, so every chain runs from the latest
    // position back.
    for (uint32_t c = 0; c + MIN_LENGTH_DELTA < oldBytes; ++c) {
        uint32_t h = HashDelta(old + c);
        enc->m_deltaLink[c] = enc->m_deltaHead[h];
        enc->m_deltaHead[h] = c + 1;
    }
}

// ---------------------------------------------------------------------------
// Parsing

// A match waiting one position to see whether the next one is longer. In
// delta coding it keeps the old-source cursor its emission will leave.
struct Pending {
    uint32_t length;   // 0: none
    bool delta;
    uint32_t distance;
    int32_t offset;
    int64_t oldPos;
    int64_t cursorAfter;
};

template <bool DELTA>
void CmpDictCompressAny(CmpEncoder* enc) {
    CmpBitWriterWrite(&enc->m_writer, DELTA ? CMP_METHOD_DELTA : CMP_METHOD_PLAIN, 4);
    CmpBitWriterWrite(&enc->m_writer, MIN_LENGTH - 1, 4);
    if (DELTA) {
        CmpBitWriterWrite(&enc->m_writer, MIN_LENGTH_DELTA - 1, 4);
        IndexOldSource(enc);
    }

    const uint8_t* src = enc->m_source;
    const uint32_t n = enc->m_sourceBytes;
    // Both sides keep a cursor into the old source: a literal or a window
    // match moves it on by its length; a delta copy near the previous one
    // moves it to the copy's end, a far one only moves it on.
    const int64_t nearLimit = MIN_LENGTH_DELTA + CMP_MAX_LENGTH_VALUE;
    int64_t cursor = 0;
    int64_t previousOldPos = 0;
    Pending deferred = {};
    uint32_t p = 0;
    uint32_t literalRun = 0;   // positions since the last one with a match

    auto emitDeferred = [&] {
        if (DELTA && deferred.delta) {
            EmitDeltaMatch(enc, deferred.length, deferred.offset);
            previousOldPos = deferred.oldPos;
        } else {
            EmitWindowMatch(enc, deferred.length, deferred.distance);
        }
        cursor = deferred.cursorAfter;
        // The match began at p - 1; enter what it covers and go on after it.
        uint32_t next = p + deferred.length - 1;
        for (uint32_t q = p; q < next; ++q)
            EnterWindow(enc, q);
        p = next;
        deferred.length = 0;
    };

    while (p < n && !enc->m_writer.m_full) {
        if (deferred.length >= LAZY_LENGTH) {
            emitDeferred();
            continue;
        }
        const unsigned depth = deferred.length >= GOOD_LENGTH ? MAX_CHAIN / 4 : MAX_CHAIN;
        // Deep in a run of literals (data that does not compress) only every
        // second or fourth position is searched; every one is still entered,
        // so that a repeat of such data is found all the same.
        const bool search = literalRun < SKIP_SEARCH_AFTER || (literalRun & (literalRun < SKIP_MORE_AFTER ? 1 : 3)) == 0;
        PositionHash h = {0, 0};
        Match window = {0, 0};
        if (p + MIN_LENGTH <= n) {
            h = HashAt(enc, p);
            if (search)
                window = CmpDictFindMatch(enc, p, depth, h);
        }
        Pending found = {};
        if (DELTA && search) {
            const Match copy = CmpDictFindDelta(enc, p, cursor);
            if (copy.length > window.length) {
                const int64_t offset = static_cast<int64_t>(copy.where) - cursor;
                if (offset >= -MAX_DELTA_MAGNITUDE && offset <= MAX_DELTA_MAGNITUDE) {
                    const int64_t jump = static_cast<int64_t>(copy.where) - previousOldPos;
                    const bool near = jump <= nearLimit && jump >= -nearLimit;
                    found = {copy.length, true, 0, static_cast<int32_t>(offset), copy.where,
                             near ? static_cast<int64_t>(copy.where) + copy.length : cursor + copy.length};
                }
            }
        }
        if (!found.length && window.length)
            found = {window.length, false, window.where, 0, 0, cursor + window.length};

        if (deferred.length) {
            if (deferred.length >= found.length) {
                emitDeferred();
                continue;
            }
            EmitLiteral(enc, src[p - 1]);
            deferred = found;
        } else if (found.length) {
            deferred = found;
        } else {
            EmitLiteral(enc, src[p]);
        }
        literalRun = found.length ? 0 : literalRun + 1;
        // A literal, or a match deferred by one position, moves the cursor on
        // by one byte.
        ++cursor;
        EnterWindow(enc, p, h);
        ++p;
    }
    if (!enc->m_writer.m_full)
        CmpDictCutBlocks(enc, true);
}

void CmpDictCompress(CmpEncoder* enc) { CmpDictCompressAny<false>(enc); }
void CmpDictCompressDelta(CmpEncoder* enc) { CmpDictCompressAny<true>(enc); }

bool Overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    auto x = reinterpret_cast<uintptr_t>(a);
    auto y = reinterpret_cast<uintptr_t>(b);
    return aBytes && bBytes && x < y + bBytes && y < x + aBytes;
}

}  // namespace

void CmpCompress(void* outputData, unsigned* outputBytes, const void* sourceData, unsigned sourceBytes,
                 const void* oldSourceData, unsigned oldSourceBytes, unsigned flags) {
    ASSERT(outputBytes);
    ASSERT(!flags);
    ASSERT(!Overlaps(outputData, sourceBytes, sourceData, sourceBytes));
    ASSERT(!Overlaps(outputData, sourceBytes, oldSourceData, oldSourceBytes));

    // A compressed form is kept only when it is at least 4 bytes shorter, and
    // the shortest one is a word: below 8 bytes the source is always stored.
    // (This also spares an empty source with an empty old source the delta
    // precondition below.)
    if (sourceBytes < 8) {
        if (sourceBytes)
            MemCopy(outputData, sourceData, sourceBytes);
        *outputBytes = sourceBytes;
        return;
    }

    const uint64_t newBytes = sourceBytes;
    const uint64_t oldBytes = oldSourceBytes;
    const bool delta = oldSourceData && 2 * oldBytes >= newBytes && 2 * newBytes >= oldBytes;
    if (delta)
        ASSERT(oldSourceData && oldSourceBytes);

    CmpEncoder* enc = static_cast<CmpEncoder*>(MEM_ALLOC(sizeof(CmpEncoder)));
    enc->m_source = static_cast<const uint8_t*>(sourceData);
    enc->m_sourceBytes = sourceBytes;
    enc->m_oldSource = static_cast<const uint8_t*>(oldSourceData);
    enc->m_oldSourceBytes = delta ? oldSourceBytes : 0;
    enc->m_delta = delta;

    // Chain heads and links are allocated once per call; no more symbols
    // wait than 16 groups, or than the source has bytes.
    const size_t listSymbols = std::min<size_t>(sourceBytes, CMP_MAX_BLOCK_SYMBOLS);
    unsigned hashBits = HASH_BITS_WINDOW_MIN;
    while (hashBits < HASH_BITS_WINDOW && (1u << hashBits) < sourceBytes)
        ++hashBits;
    const unsigned shortBits = std::min(hashBits, HASH_BITS_SHORT);
    enc->m_shift4 = 32 - hashBits;
    enc->m_shift3 = 32 - shortBits;
    const size_t windowBytes = ((1u << hashBits) + CMP_WINDOW_BYTES + (1u << shortBits)) * sizeof(uint32_t);
    const size_t deltaBytes = delta ? (HASH_SIZE_DELTA + size_t(oldSourceBytes)) * sizeof(uint32_t) : 0;
    const size_t listBytes = listSymbols * (2 * sizeof(uint16_t) + (delta ? sizeof(int32_t) : 0));
    uint8_t* arena = static_cast<uint8_t*>(MEM_ALLOC(windowBytes + deltaBytes + listBytes));
    uint8_t* at = arena;
    enc->m_head = reinterpret_cast<uint32_t*>(at);
    MemZero(enc->m_head, (1u << hashBits) * sizeof(uint32_t));
    enc->m_link = enc->m_head + (1u << hashBits);
    enc->m_head3 = enc->m_link + CMP_WINDOW_BYTES;
    MemZero(enc->m_head3, (1u << shortBits) * sizeof(uint32_t));
    at += windowBytes;
    enc->m_deltaHead = nullptr;
    enc->m_deltaLink = nullptr;
    enc->m_offsets = nullptr;
    if (delta) {
        enc->m_deltaHead = reinterpret_cast<uint32_t*>(at);
        MemZero(enc->m_deltaHead, HASH_SIZE_DELTA * sizeof(uint32_t));
        enc->m_deltaLink = enc->m_deltaHead + HASH_SIZE_DELTA;
        at += deltaBytes;
        enc->m_offsets = reinterpret_cast<int32_t*>(at);
        at += listSymbols * sizeof(int32_t);
    }
    enc->m_symbols = reinterpret_cast<uint16_t*>(at);
    enc->m_distances = enc->m_symbols + listSymbols;
    enc->m_symbolCount = enc->m_distanceCount = enc->m_offsetCount = 0;
    enc->m_groups = 0;
    enc->m_groupSymbol[0] = enc->m_groupDistance[0] = enc->m_groupOffset[0] = 0;
    std::fill(enc->m_freq[0], enc->m_freq[0] + FREQ_ALL, 0u);

    // The stream must come out at least 4 bytes shorter than the source; the
    // writer stops at that size, and a stream that does not fit is stored.
    CmpBitWriterInit(&enc->m_writer, outputData, sourceBytes - 4);
    if (delta)
        CmpDictCompressDelta(enc);
    else
        CmpDictCompress(enc);
    CmpBitWriterFlush(&enc->m_writer);

    if (enc->m_writer.m_full) {
        MemCopy(outputData, sourceData, sourceBytes);
        *outputBytes = sourceBytes;
    } else {
        *outputBytes = static_cast<unsigned>(enc->m_writer.m_word - static_cast<uint8_t*>(outputData));
    }
    MemFree(arena);
    MemFree(enc);
}
