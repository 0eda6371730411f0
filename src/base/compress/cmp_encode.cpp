// The encoder: hash-chain match search over a 32 KB window (and, in delta
// coding, over the old source), lazy evaluation by one position, and blocks
// cut where the share of matches changes.
#include "base/compress/compress.h"

#include "base/compress/cmp_internal.h"
#include "base/os/error/error.h"
#include "base/rtl/mem.h"

#include <algorithm>

namespace {

constexpr unsigned HASH_SIZE_WINDOW = 32768;
constexpr unsigned HASH_MASK_WINDOW = HASH_SIZE_WINDOW - 1;
constexpr unsigned HASH_SIZE_DELTA = 1u << 18;
constexpr unsigned HASH_MASK_DELTA = HASH_SIZE_DELTA - 1;

// Window chain entries hold position + WINDOW_BIAS, so that the empty value 0
// lies outside the window of every position: a candidate c is in the window
// of p while p - c <= 32768, that is while entry > p.
constexpr uint32_t WINDOW_BIAS = CMP_WINDOW_BYTES + 1;

constexpr unsigned CHAIN_CANDIDATES = 256;   // the 256th candidate is never looked at
constexpr unsigned CHAIN_CHECK_EVERY = 64;
constexpr unsigned GOOD_LENGTH_WINDOW = 9;   // early stop once the best is longer
constexpr unsigned GOOD_LENGTH_DELTA = 12;

// Block cut: checked at every multiple of 4096 symbols.
constexpr int BLOCK_CUT_SCORE = 5120;

constexpr unsigned SYMBOL_WINDOW = 256;   // symbol list: 256 + (length - 3)
constexpr unsigned SYMBOL_DELTA = 512;    //              512 + (length - 6)

constexpr int64_t MAX_DELTA_MAGNITUDE = 0x7FFFFFFF;

inline uint32_t HashWindow(const uint8_t* p) {
    return (s_hashTable[p[0]] + s_hashTable[p[1]] + s_hashTable[p[2]]) & HASH_MASK_WINDOW;
}

inline uint32_t HashSum6(const uint8_t* p) {
    return s_hashTable[p[0]] + s_hashTable[p[1]] + s_hashTable[p[2]] + s_hashTable[p[3]] + s_hashTable[p[4]] +
           s_hashTable[p[5]];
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

    uint32_t* m_head;        // HASH_SIZE_WINDOW
    uint32_t* m_link;        // CMP_WINDOW_BYTES, by position mod 32768
    uint32_t* m_deltaHead;   // HASH_SIZE_DELTA, old position + 1 (0: none)
    uint32_t* m_deltaLink;   // one per old-source byte, old position + 1

    // Block state.
    uint16_t* m_symbols;     // literal byte, or 256 + (len - 3), or 512 + (len - 6)
    uint16_t* m_distances;
    int32_t* m_offsets;
    uint32_t m_symbolCount;
    uint32_t m_distanceCount;
    uint32_t m_offsetCount;
    uint32_t m_notedMatches;
    uint32_t m_litLenFreq[CMP_LITLEN_SYMBOLS_DELTA];
    uint32_t m_distWindowFreq[CMP_DIST_SYMBOLS];
    uint32_t m_distDeltaFreq[CMP_DELTA_SYMBOLS];

    CmpBitWriter m_writer;
};

void ClearBlock(CmpEncoder* enc) {
    enc->m_symbolCount = 0;
    enc->m_distanceCount = 0;
    enc->m_offsetCount = 0;
    enc->m_notedMatches = 0;
    std::fill(std::begin(enc->m_litLenFreq), std::end(enc->m_litLenFreq), 0u);
    std::fill(std::begin(enc->m_distWindowFreq), std::end(enc->m_distWindowFreq), 0u);
    std::fill(std::begin(enc->m_distDeltaFreq), std::end(enc->m_distDeltaFreq), 0u);
}

// Writes one block: its tables, its group count and its symbols.
void CmpDictFlushBlock(CmpEncoder* enc) {
    CmpBitWriter* writer = &enc->m_writer;
    uint8_t litLenBits[CMP_LITLEN_SYMBOLS_DELTA];
    uint32_t litLenCode[CMP_LITLEN_SYMBOLS_DELTA];
    uint8_t distBits[CMP_DIST_SYMBOLS];
    uint32_t distCode[CMP_DIST_SYMBOLS];
    uint8_t deltaBits[CMP_DELTA_SYMBOLS];
    uint32_t deltaCode[CMP_DELTA_SYMBOLS];

    CmpHuffBuildCodes(enc->m_litLenFreq, enc->m_delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS, litLenBits,
                      litLenCode, writer);
    CmpHuffBuildCodes(enc->m_distWindowFreq, CMP_DIST_SYMBOLS, distBits, distCode, writer);
    if (enc->m_delta)
        CmpHuffBuildCodes(enc->m_distDeltaFreq, CMP_DELTA_SYMBOLS, deltaBits, deltaCode, writer);
    CmpBitWriterWrite(writer, (enc->m_symbolCount + CMP_GROUP_SYMBOLS - 1) / CMP_GROUP_SYMBOLS - 1, 4);

    const uint16_t* distance = enc->m_distances;
    const int32_t* offset = enc->m_offsets;
    for (uint32_t i = 0; i < enc->m_symbolCount; ++i) {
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
    ClearBlock(enc);
}

// After every symbol: at each multiple of 4096 symbols a full block is
// written, and so is one whose share of matches grew since the last mark.
inline void AfterSymbol(CmpEncoder* enc) {
    if (enc->m_symbolCount % CMP_GROUP_SYMBOLS)
        return;
    uint32_t matches = enc->m_distanceCount + enc->m_offsetCount;
    if (enc->m_symbolCount == CMP_MAX_BLOCK_SYMBOLS ||
        2 * static_cast<int>(matches) - static_cast<int>(enc->m_notedMatches) >= BLOCK_CUT_SCORE)
        CmpDictFlushBlock(enc);
    else
        enc->m_notedMatches = matches;
}

inline void EmitLiteral(CmpEncoder* enc, uint8_t byte) {
    enc->m_symbols[enc->m_symbolCount++] = byte;
    enc->m_litLenFreq[byte]++;
    AfterSymbol(enc);
}

inline void EmitWindowMatch(CmpEncoder* enc, uint32_t length, uint32_t distance) {
    unsigned value = length - MIN_LENGTH;
    enc->m_symbols[enc->m_symbolCount++] = static_cast<uint16_t>(SYMBOL_WINDOW + value);
    enc->m_distances[enc->m_distanceCount++] = static_cast<uint16_t>(distance);
    enc->m_litLenFreq[256 + s_codeLength[value]]++;
    enc->m_distWindowFreq[CmpMagnitudeCode(distance)]++;
    AfterSymbol(enc);
}

inline void EmitDeltaMatch(CmpEncoder* enc, uint32_t length, int32_t offset) {
    unsigned value = length - MIN_LENGTH_DELTA;
    enc->m_symbols[enc->m_symbolCount++] = static_cast<uint16_t>(SYMBOL_DELTA + value);
    enc->m_offsets[enc->m_offsetCount++] = offset;
    enc->m_litLenFreq[CMP_LITLEN_SYMBOLS + s_codeLength[value]]++;
    uint32_t magnitude = offset > 0 ? static_cast<uint32_t>(offset) : 0u - static_cast<uint32_t>(offset);
    enc->m_distDeltaFreq[2 * CmpMagnitudeCode(magnitude) + (offset <= 0 ? 1 : 0)]++;
    AfterSymbol(enc);
}

// Positions are entered only while 3 more bytes follow them.
inline void EnterWindow(CmpEncoder* enc, uint32_t p) {
    if (p + 3 < enc->m_sourceBytes) {
        uint32_t h = HashWindow(enc->m_source + p);
        enc->m_link[p & (CMP_WINDOW_BYTES - 1)] = enc->m_head[h];
        enc->m_head[h] = p + WINDOW_BIAS;
    }
}

// The longest match for p among the nearest candidates of its hash chain:
// at most 255 of them, and at every 64th none once the best is longer than 9.
Match CmpDictFindMatch(const CmpEncoder* enc, uint32_t p) {
    const uint32_t n = enc->m_sourceBytes;
    if (p + 3 > n)
        return {0, 0};
    const uint8_t* src = enc->m_source;
    const uint8_t* here = src + p;
    const uint32_t maxLen = std::min<uint32_t>(n - p, MAX_LENGTH);
    uint32_t best = MIN_LENGTH - 1;
    uint32_t bestDistance = 0;
    uint32_t entry = enc->m_head[HashWindow(here)];
    for (unsigned k = 1; entry > p; ++k) {
        if (k % CHAIN_CHECK_EVERY == 0 && (best > GOOD_LENGTH_WINDOW || k == CHAIN_CANDIDATES))
            break;
        if (best >= maxLen)   // p + best reached the end of the source
            break;
        uint32_t c = entry - WINDOW_BIAS;
        if (src[c + best] == here[best]) {
            uint32_t len = MatchLength(src + c, here, maxLen);
            if (len > best) {
                best = len;
                bestDistance = p - c - 1;
                if (len == MAX_LENGTH)
                    break;
            }
        }
        entry = enc->m_link[c & (CMP_WINDOW_BYTES - 1)];
    }
    return best >= MIN_LENGTH ? Match{best, bestDistance} : Match{0, 0};
}

// The longest copy for p out of the old source, by the old source's 6-byte
// hash chains.
Match CmpDictFindDelta(const CmpEncoder* enc, uint32_t p) {
    const uint32_t n = enc->m_sourceBytes;
    if (p + MIN_LENGTH_DELTA > n)
        return {0, 0};
    const uint8_t* here = enc->m_source + p;
    const uint8_t* old = enc->m_oldSource;
    const uint32_t oldBytes = enc->m_oldSourceBytes;
    const uint32_t limit = std::min(oldBytes, n);
    uint32_t best = MIN_LENGTH_DELTA - 1;
    uint32_t bestPos = 0;
    uint32_t entry = enc->m_deltaHead[HashSum6(here) & HASH_MASK_DELTA];
    for (unsigned k = 1; entry; ++k) {
        if (k % CHAIN_CHECK_EVERY == 0 && (best > GOOD_LENGTH_DELTA || k == CHAIN_CANDIDATES))
            break;
        if (p + best >= n)
            break;
        uint32_t c = entry - 1;
        if (c + best < limit && old[c + best] == here[best]) {
            uint32_t maxLen = std::min({oldBytes - c, n - p, MAX_LENGTH_DELTA});
            uint32_t len = MatchLength(old + c, here, maxLen);
            if (len > best) {
                best = len;
                bestPos = c;
                if (len == MAX_LENGTH_DELTA)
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
    // Rolling sum of the table words of 6 bytes; entered in increasing
    // order, so every chain runs from the latest position back.
    uint32_t sum = HashSum6(old);
    for (uint32_t c = 0;; ++c) {
        uint32_t h = sum & HASH_MASK_DELTA;
        enc->m_deltaLink[c] = enc->m_deltaHead[h];
        enc->m_deltaHead[h] = c + 1;
        if (c + MIN_LENGTH_DELTA + 1 >= oldBytes)
            break;
        sum += s_hashTable[old[c + MIN_LENGTH_DELTA]] - s_hashTable[old[c]];
    }
}

void CmpDictCompress(CmpEncoder* enc) {
    CmpBitWriterWrite(&enc->m_writer, CMP_METHOD_PLAIN, 4);
    CmpBitWriterWrite(&enc->m_writer, MIN_LENGTH - 1, 4);

    const uint8_t* src = enc->m_source;
    const uint32_t n = enc->m_sourceBytes;
    bool pending = false;
    Match deferred = {0, 0};
    uint32_t p = 0;
    while (p < n && !enc->m_writer.m_full) {
        Match found = CmpDictFindMatch(enc, p);
        if (pending) {
            if (deferred.length >= found.length) {
                EmitWindowMatch(enc, deferred.length, deferred.where);
                uint32_t next = p + deferred.length - 1;
                for (uint32_t q = p; q < next; ++q)
                    EnterWindow(enc, q);
                p = next;
                pending = false;
                continue;
            }
            EmitLiteral(enc, src[p - 1]);
            deferred = found;
        } else if (found.length) {
            pending = true;
            deferred = found;
        } else {
            EmitLiteral(enc, src[p]);
        }
        EnterWindow(enc, p);
        ++p;
    }
    if (enc->m_symbolCount && !enc->m_writer.m_full)
        CmpDictFlushBlock(enc);
}

// The pending match of delta coding keeps what its emission needs, including
// the old-source cursor it leaves.
struct Pending {
    uint32_t length;   // 0: none
    bool delta;
    uint32_t distance;
    int32_t offset;
    int64_t oldPos;
    int64_t cursorAfter;
};

void CmpDictCompressDelta(CmpEncoder* enc) {
    CmpBitWriterWrite(&enc->m_writer, CMP_METHOD_DELTA, 4);
    CmpBitWriterWrite(&enc->m_writer, MIN_LENGTH - 1, 4);
    CmpBitWriterWrite(&enc->m_writer, MIN_LENGTH_DELTA - 1, 4);
    IndexOldSource(enc);

    const uint8_t* src = enc->m_source;
    const uint32_t n = enc->m_sourceBytes;
    // Both sides keep a cursor into the old source; a delta copy near the
    // previous one moves it to the copy's end, a far one only advances it.
    const int64_t nearLimit = MIN_LENGTH_DELTA + CMP_MAX_LENGTH_VALUE;
    int64_t cursor = 0;
    int64_t previousOldPos = 0;
    Pending deferred = {};
    uint32_t p = 0;
    while (p < n && !enc->m_writer.m_full) {
        Match window = CmpDictFindMatch(enc, p);
        Match copy = CmpDictFindDelta(enc, p);
        Pending found = {};
        if (copy.length > window.length) {
            int64_t offset = static_cast<int64_t>(copy.where) - cursor;
            if (offset >= -MAX_DELTA_MAGNITUDE && offset <= MAX_DELTA_MAGNITUDE) {
                int64_t jump = static_cast<int64_t>(copy.where) - previousOldPos;
                found = {copy.length, true, 0, static_cast<int32_t>(offset), copy.where,
                         (jump > nearLimit || jump < -nearLimit) ? cursor + copy.length
                                                                 : static_cast<int64_t>(copy.where) + copy.length};
            }
        }
        if (!found.length && window.length)
            found = {window.length, false, window.where, 0, 0, cursor + window.length};

        if (deferred.length) {
            if (deferred.length >= found.length) {
                if (deferred.delta) {
                    EmitDeltaMatch(enc, deferred.length, deferred.offset);
                    previousOldPos = deferred.oldPos;
                } else {
                    EmitWindowMatch(enc, deferred.length, deferred.distance);
                }
                cursor = deferred.cursorAfter;
                uint32_t next = p + deferred.length - 1;
                for (uint32_t q = p; q < next; ++q)
                    EnterWindow(enc, q);
                p = next;
                deferred.length = 0;
                continue;
            }
            EmitLiteral(enc, src[p - 1]);
            deferred = found;
        } else if (found.length) {
            deferred = found;
        } else {
            EmitLiteral(enc, src[p]);
        }
        // A literal, or a match deferred by one position, moves the cursor on
        // by one byte.
        ++cursor;
        EnterWindow(enc, p);
        ++p;
    }
    if (enc->m_symbolCount && !enc->m_writer.m_full)
        CmpDictFlushBlock(enc);
}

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

    // Chain heads and links are allocated once per call; a block never holds
    // more symbols than the source has bytes.
    const size_t listSymbols = std::min<size_t>(sourceBytes, CMP_MAX_BLOCK_SYMBOLS);
    const size_t windowBytes = (HASH_SIZE_WINDOW + CMP_WINDOW_BYTES) * sizeof(uint32_t);
    const size_t deltaBytes = delta ? (HASH_SIZE_DELTA + size_t(oldSourceBytes)) * sizeof(uint32_t) : 0;
    const size_t listBytes = listSymbols * (2 * sizeof(uint16_t) + (delta ? sizeof(int32_t) : 0));
    uint8_t* arena = static_cast<uint8_t*>(MEM_ALLOC(windowBytes + deltaBytes + listBytes));
    uint8_t* at = arena;
    enc->m_head = reinterpret_cast<uint32_t*>(at);
    MemZero(enc->m_head, HASH_SIZE_WINDOW * sizeof(uint32_t));
    enc->m_link = enc->m_head + HASH_SIZE_WINDOW;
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
    ClearBlock(enc);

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
