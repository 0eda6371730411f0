// The VisData writer and its run-code encoder.
#include "engine/map/mapvis.h"
#include "engine/map/testing/mapwrite_testing.h"

#include "core/error/error.h"

#include <cstring>

namespace {

// Shifting the value out low byte first gives little-endian output whatever the host's byte order.
void PutU32(MapBytes* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

void PutF32(MapBytes* out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    PutU32(out, bits);
}

}  // namespace

// Cells 5 5 5 7 become 5 5 1 7, and a lone pair 5 5 becomes 5 5 0, so a reader can expect a count
// after any repeated byte.
void MapWriteVisRuns(const uint8_t* cells, MapBytes* out) {
    const uint32_t count = BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y;
    uint32_t i = 0;
    while (i < count) {
        uint32_t run = 1;
        while (i + run < count && cells[i + run] == cells[i])
            ++run;
        out->push_back(cells[i]);
        if (run >= 2) {
            // The same byte twice, then the cells after those two; runs are
            // maximal, so the byte before was another and a run of 256
            // needs a count of 254 at most.
            out->push_back(cells[i]);
            out->push_back(uint8_t(run - 2));
        }
        i += run;
    }
}

MapBytes MapWriteVisDataPayload(float margin, uint32_t chunksPerRow, uint32_t chunkRows,
                                const std::vector<MapWriteVisChunk>& chunks) {
    ASSERT(chunks.size() == size_t(chunksPerRow) * chunkRows);
    MapBytes heights;
    // Reserves one offset word per chunk, so the records start after a table of known size.
    for (size_t i = 0; i < chunks.size(); ++i)
        PutU32(&heights, 0);
    for (size_t i = 0; i < chunks.size(); ++i) {
        uint32_t offset = 0xFFFFFFFF;
        if (!chunks[i].cells.empty()) {
            ASSERT(chunks[i].cells.size() == BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y);
            // Offsets count from the start of the table, not of the payload: with 4 chunks the
            // first record lies at 16.
            offset = uint32_t(heights.size());
            PutF32(&heights, chunks[i].base);
            PutF32(&heights, chunks[i].scale);
            MapWriteVisRuns(chunks[i].cells.data(), &heights);
        }
        // Patched by index, because appending the record may have moved the vector's storage.
        for (int b = 0; b < 4; ++b)
            heights[4 * i + b] = uint8_t(offset >> (8 * b));
    }
    MapBytes out;
    PutU32(&out, VIS_DATA_SIGNATURE);
    PutU32(&out, 0);
    PutF32(&out, margin);
    // The size covers the offset table and the records, not the 16 bytes of fields before them.
    PutU32(&out, uint32_t(heights.size()));
    out.insert(out.end(), heights.begin(), heights.end());
    return out;
}
