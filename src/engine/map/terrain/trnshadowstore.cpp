/*
 * Keeps two things for each terrain chunk: a fixed-size block of bytes and a run-coded shadow map
 * of varying length. The blocks share one array and the coded maps another, m_shadowData, and the
 * entries only point into them, so whatever reallocates an array must set those pointers again.
 * Creation sizes the entries and blocks and has to come first; after it, a reset gives every chunk
 * the same blank map, or a read fills each from the record that the write function lays out.
 * Decompression then decodes one chunk's map from its entry.
 */
#include "engine/map/terrain/trnshadowstore.h"

#include "engine/map/terrain/trncodecshadow.h"

#include <cstring>

namespace {

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of p matters.
uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Clears the run pointers along with the data they point into. The block pointers stay, since the
// blocks are not freed here.
void ClearRuns(ITerrain::ShadowStore* store) {
    for (ITerrain::ShadowEntry& entry : store->entries) {
        entry.runLength = 0;
        entry.runs = nullptr;
    }
    store->m_shadowData.Free();
}

}  // namespace

void TrnShadowStoreCreate(ITerrain::ShadowStore* store, TrnCoord chunkDims) {
    const uint32_t chunks = chunkDims.x * chunkDims.y;
    store->chunkDims = chunkDims;
    store->blocks.SetAlloc(chunks * TRN_SHADOW_BLOCK_BYTES, chunks * TRN_SHADOW_BLOCK_BYTES);
    if (chunks)
        std::memset(store->blocks.Ptr(), 0, store->blocks.Bytes());
    store->entries.SetAlloc(chunks, chunks);
    // Only block pointers are set here; an entry has no runs until a reset or a read supplies
    // them.
    for (uint32_t i = 0; i < chunks; ++i)
        store->entries[i] = {0, nullptr, store->blocks.Ptr() + size_t(i) * TRN_SHADOW_BLOCK_BYTES};
    store->m_shadowData.Free();
}

void TrnShadowStoreDestroy(ITerrain::ShadowStore* store) {
    store->entries.Free();
    store->blocks.Free();
    store->m_shadowData.Free();
    store->chunkDims = {0, 0};
}

void TrnShadowStoreReset(ITerrain::ShadowStore* store) {
    static const uint8_t s_zero[TRN_SHADOW_MAP_BYTES] = {};
    // An all-zero map codes as 255, 18 per row.
    constexpr uint32_t CODED = 2 * TRN_SHADOW_ROWS;
    store->m_shadowData.SetAlloc(CODED, CODED);
    size_t count = 0;
    VERIFY_MSG(TrnShadowEncode(s_zero, TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS,
                               store->m_shadowData.Ptr(), CODED, &count),
               "result");
    ASSERT_MSG(count <= store->m_shadowData.Count(), "count <= this->m_count");
    if (store->blocks.Count())
        std::memset(store->blocks.Ptr(), 0, store->blocks.Bytes());
    // All entries share the one coded map, so no entry owns its runs, and changing those bytes
    // would change every chunk.
    for (ITerrain::ShadowEntry& entry : store->entries) {
        entry.runLength = uint32_t(count);
        entry.runs = store->m_shadowData.Ptr();
    }
}

bool TrnShadowDecompress(const ITerrain::ShadowStore* store, TrnCoord chunk, uint8_t* out) {
    ASSERT(chunk.x < store->chunkDims.x && chunk.y < store->chunkDims.y);
    const ITerrain::ShadowEntry& entry = store->entries[chunk.y * store->chunkDims.x + chunk.x];
    return TrnShadowDecode(entry.runs, entry.runLength, out, TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS);
}

// Each entry is written as a four-byte length, lowest byte first, then the runs, then the block. A
// map shared after a reset is written out again for each entry.
void TrnShadowStoreWrite(const ITerrain::ShadowStore* store, TArray<uint8_t>* out) {
    for (const ITerrain::ShadowEntry& entry : store->entries) {
        const uint8_t length[4] = {uint8_t(entry.runLength), uint8_t(entry.runLength >> 8),
                                   uint8_t(entry.runLength >> 16), uint8_t(entry.runLength >> 24)};
        out->Append(length, 4);
        if (entry.runLength)
            out->Append(entry.runs, entry.runLength);
        out->Append(entry.block, TRN_SHADOW_BLOCK_BYTES);
    }
}

// The number of entries comes from the store, not from the record, so the store must already have
// the right chunk dimensions. *cursor moves only when every entry was read; on failure all runs
// are cleared.
bool TrnShadowStoreRead(ITerrain::ShadowStore* store, const uint8_t** cursor, const uint8_t* end) {
    ClearRuns(store);
    const uint8_t* at = *cursor;
    // First the offsets, checked against the record as they come; the
    // pointers follow once the data no longer moves.
    TArray<uint32_t> offsets;
    offsets.SetAlloc(store->entries.Count(), store->entries.Count());
    for (uint32_t i = 0; i < store->entries.Count(); ++i) {
        if (size_t(end - at) < 4) {
            ClearRuns(store);
            return false;
        }
        const uint32_t length = Load32(at);
        at += 4;
        // The first test ensures that the subtraction in the second cannot wrap. Comparing length
        // with what remains, rather than adding the block size to it, keeps a length near the
        // 32-bit limit from overflowing.
        if (size_t(end - at) < TRN_SHADOW_BLOCK_BYTES || length > size_t(end - at) - TRN_SHADOW_BLOCK_BYTES) {
            ClearRuns(store);
            return false;
        }
        // The offset is the count before the append, so an entry of length 0 gets the same offset
        // as the one after it.
        offsets[i] = store->m_shadowData.Count();
        store->m_shadowData.Append(at, length);
        store->entries[i].runLength = length;
        at += length;
        std::memcpy(store->entries[i].block, at, TRN_SHADOW_BLOCK_BYTES);
        at += TRN_SHADOW_BLOCK_BYTES;
    }
    const uint32_t total = store->m_shadowData.Count();
    store->m_shadowData.SetAlloc(total, total);
    for (uint32_t i = 0; i < store->entries.Count(); ++i)
        store->entries[i].runs = store->m_shadowData.Ptr() + offsets[i];
    *cursor = at;
    return true;
}
