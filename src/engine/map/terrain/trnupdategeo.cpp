/*
 * Turns the map's height, tile-id and two-bit samples into the data one chunk is drawn and queried
 * with. Each of the three chunk functions finds its first sample at chunk times CHUNK_SIZE and
 * reads the map-wide grids directly, so normals at a chunk's edge already take account of the
 * neighbouring chunk. The two vertex builders share TrnSampleNormal, while the peak field works on
 * heights alone. Nothing is kept between calls: results go into the caller's arrays, which must
 * have room for a whole chunk.
 */
#include "engine/map/terrain/trnupdategeo.h"

#include <cstring>

// The gradient of z times two, which is why the third component is -2. With east 96 above west in
// z, the normal is (1, 0, -2), a slope of 0.5 over the two tiles between them.
void TrnSampleNormal(const ITerrain::MapMgr* mapMgr, uint32_t x, uint32_t y, float normal[3]) {
    const TBlockGrid<float>& h = mapMgr->heights;
    const float here = h.Cell(x, y);
    // Sample dims.x is itself read, as the 33rd column of the last chunk; only the one after it is
    // replaced.
    const float east = x + 1 > mapMgr->dims.x ? here : h.Cell(x + 1, y);
    const float west = x == 0 ? here : h.Cell(x - 1, y);
    const float north = y == 0 ? here : h.Cell(x, y - 1);
    const float south = y + 1 > mapMgr->dims.y ? here : h.Cell(x, y + 1);
    normal[0] = (east - west) / XY_DIST;
    normal[1] = (north - south) / XY_DIST;
    normal[2] = -2.0f;
}

void TrnUpdateSharedVertices(const ITerrain::MapMgr* mapMgr, const CRect& mapRect, TrnCoord chunk,
                             ITerrain::SharedVertex* out) {
    const uint32_t x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    for (uint32_t row = 0; row < TRN_VERT_SIDE; ++row) {
        for (uint32_t col = 0; col < TRN_VERT_SIDE; ++col) {
            // Rows are walked in order but stored through vertIndex, so out must not be read as a
            // row-by-row grid.
            ITerrain::SharedVertex& v = out[g_trnTables.vertIndex[row * TRN_VERT_SIDE + col]];
            // The position comes from the map-wide sample number, so column 32 of one chunk and
            // column 0 of the next give exactly the same vertex and leave no crack.
            v.x = mapRect.x0 + XY_DIST * float(x0 + col);
            v.y = mapRect.y1 - XY_DIST * float(y0 + row);
            v.z = mapMgr->heights.Cell(x0 + col, y0 + row);
            float n[3];
            TrnSampleNormal(mapMgr, x0 + col, y0 + row, n);
            v.nx = n[0];
            v.ny = n[1];
            v.nz = n[2];
            v.u = g_trnTables.texCoord[col];
            v.v = g_trnTables.texCoord[row];
        }
    }
}

void TrnUpdateNearQuads(const ITerrain::MapMgr* mapMgr, const CRect& mapRect, TrnCoord chunk,
                        ITerrain::NearVertex* out, ITerrain::NearTile* tiles) {
    const uint32_t x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    // Worked out once per sample, because an inner sample is a corner of four tiles.
    float normals[TRN_VERT_COUNT][3];
    for (uint32_t row = 0; row < TRN_VERT_SIDE; ++row)
        for (uint32_t col = 0; col < TRN_VERT_SIDE; ++col)
            TrnSampleNormal(mapMgr, x0 + col, y0 + row, normals[row * TRN_VERT_SIDE + col]);
    const uint32_t twoBitRow = mapMgr->twoBitDims.x / 4;
    ITerrain::NearVertex* v = out;
    for (uint32_t r = 0; r < CHUNK_SIZE; ++r) {
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c) {
            ITerrain::NearTile& tile = tiles[r * CHUNK_SIZE + c];
            for (uint32_t corner = 0; corner < 4; ++corner) {
                // Bit 0 of corner steps east and bit 1 steps south: corner 2 is (c, r + 1).
                const uint32_t col = c + (corner & 1), row = r + (corner >> 1);
                std::memset(v, 0, sizeof(*v));
                v->x = mapRect.x0 + XY_DIST * float(x0 + col);
                v->y = mapRect.y1 - XY_DIST * float(y0 + row);
                v->z = mapMgr->heights.Cell(x0 + col, y0 + row);
                const float* n = normals[row * TRN_VERT_SIDE + col];
                v->nx = n[0];
                v->ny = n[1];
                v->nz = n[2];
                v->u = float(col) / 32.0f;
                v->v = float(row) / 32.0f;
                tile.cornerIds[corner] = mapMgr->tileIds.Cell(x0 + col, y0 + row);
                ++v;
            }
            const uint32_t tx = x0 + c, ty = y0 + r;
            // Four tiles share a byte, lowest bits first: tile column 37 is in byte 9 of its row,
            // bits 2 and 3.
            tile.twoBit = uint8_t((mapMgr->twoBitMap[ty * twoBitRow + tx / 4] >> (2 * (tx % 4))) & 3);
        }
    }
}

void TrnUpdatePeakField(const ITerrain::MapMgr* mapMgr, TrnCoord chunk, uint8_t* peakField, float* minZ,
                        float* maxZ) {
    const uint32_t x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    float value[TRN_BOX_SPLITTABLE];
    uint16_t entry[TRN_BOX_SPLITTABLE];
    float lo = mapMgr->heights.Cell(x0, y0), hi = lo;
    // The boxes above the leaves number 1 + 4 + 16 + 64 = 85. A leaf covers 2 x 2 tiles, hence 3 x
    // 3 samples.
    constexpr uint32_t firstLeaf = 85;
    for (uint32_t box = firstLeaf; box < TRN_BOX_SPLITTABLE; ++box) {
        const TrnBoxInfo& info = g_trnTables.box[box];
        float best = 0.0f;
        uint16_t bestVert = 0;
        for (uint32_t j = 0; j <= 2; ++j) {
            for (uint32_t i = 0; i <= 2; ++i) {
                const float z = mapMgr->heights.Cell(x0 + info.x + i, y0 + info.y + j);
                if ((i == 0 && j == 0) || z < best) {
                    best = z;
                    bestVert = g_trnTables.vertIndex[(info.y + j) * TRN_VERT_SIDE + info.x + i];
                }
                lo = z < lo ? z : lo;
                hi = z > hi ? z : hi;
            }
        }
        value[box] = best;
        entry[box] = bestVert;
    }
    // Counting down from 84 handles children before their parent: box 84 takes the best of 337 to
    // 340.
    for (uint32_t box = firstLeaf; box-- > 0;) {
        uint32_t best = 4 * box + 1;
        for (uint32_t child = 4 * box + 2; child <= 4 * box + 4; ++child)
            if (value[child] < value[best])
                best = child;
        value[box] = value[best];
        entry[box] = entry[best];
    }
    for (uint32_t box = 0; box < TRN_BOX_SPLITTABLE; ++box) {
        // Low byte first, as TrnPeakFieldGet reads it: vertex 300 is stored as 44, 1.
        peakField[2 * box] = uint8_t(entry[box]);
        peakField[2 * box + 1] = uint8_t(entry[box] >> 8);
    }
    *minZ = lo;
    *maxZ = hi;
}

uint16_t TrnPeakFieldGet(const uint8_t* peakField, uint32_t box) {
    ASSERT(box < TRN_BOX_SPLITTABLE);
    return uint16_t(peakField[2 * box] | peakField[2 * box + 1] << 8);
}
