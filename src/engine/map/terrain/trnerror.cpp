/*
 * Measures how far the heights in a square box stray from two flat triangles through its corners,
 * as a byte. One function does the measurement; the other runs it over a chunk's splittable boxes
 * from the shared box table.
 */
#include "engine/map/terrain/trnerror.h"

#include "engine/map/terrain/trntable.h"
#include "engine/gr/transform/grmatrix.h"

uint8_t TrnBoxError(TrnCoord origin, uint32_t size, float sizeUnits, const ITerrain::MapMgr* mapMgr) {
    const TBlockGrid<float>& h = mapMgr->heights;
    const float hTL = h.Cell(origin.x, origin.y);
    const float hTR = h.Cell(origin.x + size, origin.y);
    const float hBL = h.Cell(origin.x, origin.y + size);
    // The corner lies size cells on, so a box at the chunk's edge reads the neighbouring samples.
    const float hBR = h.Cell(origin.x + size, origin.y + size);
    // The box's own frame: x east, y north, the height as z.
    const GrVector3 tl = {0.0f, 0.0f, hTL};
    const GrVector3 tr = {sizeUnits, 0.0f, hTR};
    const GrVector3 bl = {0.0f, -sizeUnits, hBL};
    const GrVector3 br = {sizeUnits, -sizeUnits, hBR};
    GrPlane planes[2];
    GrPlaneFromPoints(&planes[0], &tl, &tr, &bl);
    GrPlaneFromPoints(&planes[1], &bl, &tr, &br);

    TBlockGridCursor<float> cursor;
    TrnHeightCursor(&cursor, mapMgr, {origin.x, origin.y, origin.x + size + 1, origin.y + size + 1});
    float sum = 0.0f;
    for (uint32_t j = 0; j <= size; ++j) {
        for (uint32_t i = 0; i <= size; ++i) {
            const float z = *cursor.Next();
            // Cells up to the diagonal from bottom left to top right use the first triangle.
            const GrPlane& p = planes[i + j <= size ? 0 : 1];
            const float d = p.x * (XY_DIST * float(i)) + p.y * (-XY_DIST * float(j)) + p.z * z + p.d;
            sum += d * d;
        }
    }
    if (sum <= 0.0f)
        return 0;
    float root = sum;
    MathFastSqrt(&root);
    // The root is divided by the sample count: size 2 with a sum of 81 gives 9 / 9 * 4 = 4.
    float recip = float((size + 1) * (size + 1));
    MathFastRecip(&recip);
    const float error = root * recip * 4.0f;
    // Clamped before rounding so the byte cannot wrap.
    return error >= 255.0f ? 255 : uint8_t(MathRoundToUnsigned(error));
}

void TrnComputeBoxErrors(const ITerrain::MapMgr* mapMgr, TrnCoord chunk, uint8_t* errorField) {
    for (uint32_t box = 0; box < TRN_BOX_SPLITTABLE; ++box) {
        const TrnBoxInfo& info = g_trnTables.box[box];
        const TrnCoord origin = {chunk.x * CHUNK_SIZE + info.x, chunk.y * CHUNK_SIZE + info.y};
        errorField[box] = TrnBoxError(origin, info.size, XY_DIST * float(info.size), mapMgr);
    }
}
