// The VisData chunk: precomputed occluder tops per visibility cell. It is
// map data, so every record is checked once at load; the window refills
// then decode it without checks of their own.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/mapvis.h"

#include <cmath>
#include <cstring>

namespace {

// Four fields of four bytes each: signature, version, margin as a float, and the byte count of
// what follows. The table of chunk offsets starts right behind them.
constexpr uint32_t VIS_DATA_HEADER_BYTES = 16;
constexpr uint32_t VIS_DATA_RECORD_HEADER = 8;
constexpr uint32_t VIS_DATA_CELLS = BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y;
constexpr uint32_t VIS_DATA_NONE = 0xFFFFFFFF;
// No terrain is wider than 4096 tiles: 128 chunks.
constexpr uint32_t VIS_DATA_MAX_CHUNKS = 128;

// Put together byte by byte, so p needs no alignment: a record may start at any offset.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

float ReadF32(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Decodes the run codes at [p, end) into 256 bytes; false when they run
// past the data or cover other than 256 cells.
bool DecodeRuns(const uint8_t* p, const uint8_t* end, uint8_t* cells) {
    uint32_t height = 0;
    int remembered = -1;
    while (height < VIS_DATA_CELLS) {
        if (p >= end)
            return false;
        const uint8_t d = *p++;
        cells[height++] = d;
        // A value seen twice in a row is followed by a count of further repeats: 5 5 3 gives five
        // cells of 5, and 5 5 0 just two. The count byte must be there even when the pair fills
        // the last cell.
        if (d == remembered) {
            if (p >= end)
                return false;
            const uint32_t count = *p++;
            // height already includes both cells of the pair and is at most VIS_DATA_CELLS, so the
            // subtraction cannot wrap and the memset stays inside cells.
            if (count > VIS_DATA_CELLS - height)
                return false;
            std::memset(cells + height, d, count);
            height += count;
            // The byte after a count starts afresh, even if it repeats the same value.
            remembered = -1;
        } else {
            remembered = d;
        }
    }
    return true;
}

uint32_t ChunkCount(float extent) {
    // A part of a chunk counts as a whole one: at 32 tiles to a chunk, a map 33 tiles wide is 3168
    // / 3072 and gives 2.
    return uint32_t(std::ceil(extent / (96.0f * float(MAP_CHUNK_TILES))));
}

}  // namespace

// The checks all run before the first allocation, so a refusal has nothing to free.
VisData* VisDataLoad(const CRect& mapRect, uint32_t dataBytes, const uint8_t* data) {
    if (!data || dataBytes < VIS_DATA_HEADER_BYTES) {
        LogMsg(LOG_SEVERITY_ERROR, "VisDataLoad() %u bytes: too few", dataBytes);
        return nullptr;
    }
    const uint32_t signature = ReadU32(data), version = ReadU32(data + 4), byteCount = ReadU32(data + 12);
    const float margin = ReadF32(data + 8);
    if (signature != VIS_DATA_SIGNATURE || version != 0) {
        LogMsg(LOG_SEVERITY_ERROR, "VisDataLoad() signature %08x version %u", signature, version);
        return nullptr;
    }
    if (byteCount > dataBytes - VIS_DATA_HEADER_BYTES || !std::isfinite(margin)) {
        LogMsg(LOG_SEVERITY_ERROR, "VisDataLoad() damaged header (%u bytes of %u)", byteCount, dataBytes);
        return nullptr;
    }
    const float width = mapRect.x1 - mapRect.x0, height = mapRect.y1 - mapRect.y0;
    // Written as a negation so that a NaN extent fails as well. The upper bound keeps cols * rows
    // at or below 128 * 128 = 16384.
    if (!(width > 0 && height > 0 && width <= 96.0f * 4096 && height <= 96.0f * 4096)) {
        LogMsg(LOG_SEVERITY_ERROR, "VisDataLoad() unusable map rectangle");
        return nullptr;
    }
    const uint32_t cols = ChunkCount(width), rows = ChunkCount(height);
    ASSERT(cols <= VIS_DATA_MAX_CHUNKS && rows <= VIS_DATA_MAX_CHUNKS);
    const uint8_t* heights = data + VIS_DATA_HEADER_BYTES;
    if (uint64_t(cols) * rows * 4 > byteCount) {
        LogMsg(LOG_SEVERITY_ERROR, "VisDataLoad() %u bytes hold no offset table of %u x %u chunks", byteCount, cols,
               rows);
        return nullptr;
    }
    uint8_t cells[VIS_DATA_CELLS];
    for (uint32_t i = 0; i < cols * rows; ++i) {
        const uint32_t offset = ReadU32(heights + 4 * i);
        if (offset == VIS_DATA_NONE)
            continue;
        // Offsets count from the start of the table. The first comparison keeps the subtraction
        // from wrapping: with byteCount 100, offset 92 leaves exactly the eight bytes of base and
        // scale, and offset 93 is refused.
        bool good = offset <= byteCount && byteCount - offset >= VIS_DATA_RECORD_HEADER;
        if (good) {
            const float base = ReadF32(heights + offset), scale = ReadF32(heights + offset + 4);
            // The tops a record can give are finite.
            good = std::isfinite(base) && std::isfinite(scale) && std::isfinite(base + 255.0f * scale) &&
                   DecodeRuns(heights + offset + VIS_DATA_RECORD_HEADER, heights + byteCount, cells);
        }
        if (!good) {
            LogMsg(LOG_SEVERITY_ERROR, "VisDataLoad() chunk %u: damaged record at %u", i, offset);
            return nullptr;
        }
    }
    VisData* visData = new VisData;
    visData->chunksPerRow = cols;
    visData->chunkRows = rows;
    visData->margin = margin;
    visData->byteCount = byteCount;
    visData->heights = new uint8_t[byteCount ? byteCount : 1];
    std::memcpy(visData->heights, heights, byteCount);
    return visData;
}

// Only ever lowers tops, which must hold a value for each of the chunk's cells on entry. A chunk
// outside the map or without a record leaves them as they are.
void VisDataApply(const VisData* visData, uint32_t chunkX, uint32_t chunkY, float* tops) {
    ASSERT(visData && tops);
    if (chunkX >= visData->chunksPerRow || chunkY >= visData->chunkRows)
        return;
    const uint32_t offset = ReadU32(visData->heights + 4 * (chunkY * visData->chunksPerRow + chunkX));
    if (offset == VIS_DATA_NONE)
        return;
    ASSERT_MSG(offset < visData->byteCount, "offset < visData->heights.Count()");
    const uint8_t* record = visData->heights + offset;
    const float base = ReadF32(record), scale = ReadF32(record + 4);
    uint8_t cells[VIS_DATA_CELLS];
    const bool decoded = DecodeRuns(record + VIS_DATA_RECORD_HEADER, visData->heights + visData->byteCount, cells);
    ASSERT_MSG(decoded, "height == heightTerm");
    for (uint32_t i = 0; i < VIS_DATA_CELLS; ++i) {
        // A zero cell leaves its top alone; it does not stand for base.
        if (!cells[i])
            continue;
        // With base 100 and scale 2, a cell of 10 gives 120: a top of 150 drops to 120, one of 90
        // stays.
        const float top = base + float(cells[i]) * scale;
        if (top < tops[i])
            tops[i] = top;
    }
}

void VisDataFree(VisData* visData) {
    // MapChunkVisDataDestroy passes null here when the load refused the chunk.
    if (!visData)
        return;
    delete[] visData->heights;
    delete visData;
}
