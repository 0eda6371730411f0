// The terrain's shadow store: per chunk a run-coded 272 x 272-bit shadow
// map (trncodecshadow.h) and a 128-byte block of per-sample bits. The run
// data of all chunks lives in one byte array; each chunk keeps where its
// runs start and how long they are.
#pragma once

#include "engine/map/terrain/trntypes.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t TRN_SHADOW_BLOCK_BYTES = 128;

namespace ITerrain {

struct ShadowEntry {
    uint32_t runLength;
    const uint8_t* runs;   // into m_shadowData
    uint8_t* block;        // into blocks
};

struct ShadowStore {
    TArray<ShadowEntry> entries;   // row-major by chunk
    TrnCoord chunkDims = {0, 0};
    TArray<uint8_t> blocks;        // TRN_SHADOW_BLOCK_BYTES per chunk
    TArray<uint8_t> m_shadowData{256};
};

}  // namespace ITerrain

// Entries and blocks (zeroed) for chunkDims.x x chunkDims.y chunks, no runs.
void TrnShadowStoreCreate(ITerrain::ShadowStore* store, TrnCoord chunkDims);
void TrnShadowStoreDestroy(ITerrain::ShadowStore* store);

// Every chunk without shadow: one coding of an all-zero map shared by all
// entries, and zero blocks. For a terrain made without data.
void TrnShadowStoreReset(ITerrain::ShadowStore* store);

// Decodes a chunk's runs into TRN_SHADOW_MAP_BYTES bytes; false when they do
// not make a whole map.
bool TrnShadowDecompress(const ITerrain::ShadowStore* store, TrnCoord chunk, uint8_t* out);

// The shadow record of the Terrain chunk: per chunk in row order, u32 run
// length, the runs, the 128-byte block. Read checks every chunk's length
// against the bytes left (a length the record cannot hold fails the read,
// and with it the import) and moves *cursor past the record on success. A
// failed read leaves every entry without runs.
void TrnShadowStoreWrite(const ITerrain::ShadowStore* store, TArray<uint8_t>* out);
bool TrnShadowStoreRead(ITerrain::ShadowStore* store, const uint8_t** cursor, const uint8_t* end);
