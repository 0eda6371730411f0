// The height codec of the Terrain chunk's Stripped stage: blocks of 32 x 32
// samples, each with its own canonical Huffman table, as 64 sub-blocks of
// 4 x 4 integer coefficients that a small integer transform turns into
// samples.
#pragma once

#include "engine/map/terrain/trnbitstore.h"
#include "engine/map/terrain/trntypes.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t TRN_HEIGHT_SYMBOLS = 1024;
constexpr uint32_t TRN_HEIGHT_MAX_CODE = 18;
constexpr uint32_t TRN_HEIGHT_ESCAPE = 1023;
constexpr uint32_t TRN_HEIGHT_BLOCK_SAMPLES = CHUNK_SIZE * CHUNK_SIZE;

class CTrnHeightCodec {
public:
    // Asserts that both dims are multiples of CHUNK_SIZE.
    void Init(TrnCoord dims);

    // One block into 1024 samples (32 rows of 32). False when the bits run
    // out or the block's table is malformed.
    bool DecodeBlock(CTrnBitReader& reader, float* samples);

    uint32_t BlockCount() const { return m_blockCount; }
    uint32_t SampleCount() const { return m_sampleCount; }

private:
    uint32_t m_blockCount = 0;
    uint32_t m_sampleCount = 0;
    uint32_t m_blocksPerRow = 0;
    uint32_t m_blocksPerColumn = 0;
};

// One sub-block's samples (row r, column k at out[4 r + k]) from its 16
// coefficients c0..c15; exact 32-bit integer arithmetic.
void TrnHeightTransform(const int32_t coefficients[16], int32_t out[16]);

// Decodes the dims.x / 32 * dims.y / 32 blocks at *cursor, in row-major block
// order, and appends their samples to output, 1024 consecutive floats per
// block. Moves *cursor past the bytes consumed. On failure output and
// *cursor are as they were. The dims come from map data: dims that are not
// positive multiples of 32, or more blocks than the bytes could hold, fail
// rather than assert or allocate.
bool TrnHeightDecode(TrnCoord dims, const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* output);
