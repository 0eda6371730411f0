// Sample intensities: the light a sample gets from the fixed light direction
// through the normal of its four neighbouring triangles, raised so that
// slopes turned a little away stay bright and only steep ones darken.
#include "engine/map/terrain/trntexmgr.h"

#include "core/error/error.h"

#include <algorithm>

namespace {

// Distance between neighbouring samples, in the same units as the heights; together they set how
// steep a slope is.
constexpr float SAMPLE_STEP = 96.0f;

// (c - b) x (a - b), normalised twice.
CVector3 TriangleNormal(const CVector3& a, const CVector3& b, const CVector3& c) {
    const CVector3 e1 = {c.x - b.x, c.y - b.y, c.z - b.z};
    const CVector3 e2 = {a.x - b.x, a.y - b.y, a.z - b.z};
    // In the calls below the points lie on a fixed grid, so z is always 96 * 96 = 9216 whatever
    // the heights are. The length can therefore never be zero, and the normal always points up.
    CVector3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    float scale = n.x * n.x + n.y * n.y + n.z * n.z;
    // Replaces the squared length by its reciprocal root in place, which makes scale the factor
    // that follows.
    MathFastRecipSqrt(&scale);
    n = {n.x * scale, n.y * scale, n.z * scale};
    CVector3 out;
    MathNormalizeFast3(&out, n);
    return out;
}

}  // namespace

uint8_t TrnSampleIntensity(float h0, float hN, float hW, float hE, float hS, const CVector3& lightDir) {
    const CVector3 pN = {0, -SAMPLE_STEP, hN}, pW = {-SAMPLE_STEP, 0, hW}, p0 = {0, 0, h0}, pE = {SAMPLE_STEP, 0, hE},
                   pS = {0, SAMPLE_STEP, hS};
    // The order of the points gives all four normals the same upward side; swapping two of them
    // would turn one down and cancel part of the sum. Each has unit length, so the triangles count
    // equally however steep they are.
    const CVector3 n1 = TriangleNormal(pN, p0, pW), n2 = TriangleNormal(pN, pE, p0), n3 = TriangleNormal(pW, p0, pS),
                   n4 = TriangleNormal(p0, pE, pS);
    CVector3 n = {n1.x + n2.x + n3.x + n4.x, n1.y + n2.y + n3.y + n4.y, n1.z + n2.z + n3.z + n4.z};
    float scale = n.x * n.x + n.y * n.y + n.z * n.z;
    MathFastRecipSqrt(&scale);
    n = {n.x * scale, n.y * scale, n.z * scale};
    // The y term is left out, which holds only because both callers assert that lightDir.y is 0.
    const float d = std::clamp(n.x * lightDir.x + n.z * lightDir.z, 0.0f, 1.0f);
    const float e = 1.0f - d;
    const float e2 = e * e;
    // The result is 1 - (1 - d)^4: for d = 0.5 that is 1 - 0.0625 = 0.9375, or 239 of 255, while d
    // = 0 stays 0.
    return uint8_t(std::min(MathRoundToUnsigned((1.0f - e2 * e2) * 255.0f), 255u));
}

void TrnComputeIntensity(TrnCoord dims, const CVector3& lightDir, const float* heights, TArray<uint8_t>* out) {
    ASSERT(lightDir.y == 0);
    TArray<uint8_t> grid;
    grid.SetCountAlloc(dims.x * dims.y, dims.x * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            const float* h = heights + size_t(y) * dims.x + x;
            const float h0 = *h;
            // The cast matters: negating the unsigned width would give a huge positive index. At
            // the map's edge the sample's own height stands in for the missing neighbour.
            const float hN = y ? h[-int32_t(dims.x)] : h0;
            const float hS = y + 1 < dims.y ? h[dims.x] : h0;
            const float hW = x ? h[-1] : h0;
            const float hE = x + 1 < dims.x ? h[1] : h0;
            grid.Ptr()[size_t(y) * dims.x + x] = TrnSampleIntensity(h0, hN, hW, hE, hS, lightDir);
        }
    }
    // Reorders the rows of the map into chunk after chunk and appends them, keeping what out
    // already holds. Samples past the last whole chunk are left out.
    for (uint32_t by = 0; by < dims.y / CHUNK_SIZE; ++by) {
        for (uint32_t bx = 0; bx < dims.x / CHUNK_SIZE; ++bx) {
            for (uint32_t r = 0; r < CHUNK_SIZE; ++r)
                out->Append(grid.Ptr() + size_t(by * CHUNK_SIZE + r) * dims.x + bx * CHUNK_SIZE, CHUNK_SIZE);
        }
    }
}

TrnRect TrnChunkIntensityRect(const ITerrain::MapMgr* mapMgr, TrnCoord chunk) {
    // The end is exclusive. It is clipped to dims + 1 because the grids have one sample more than
    // tiles on each axis.
    TrnRect rect = {chunk.x * CHUNK_SIZE, chunk.y * CHUNK_SIZE, chunk.x * CHUNK_SIZE + 34, chunk.y * CHUNK_SIZE + 34};
    rect.x1 = std::min(rect.x1, mapMgr->dims.x + 1);
    rect.y1 = std::min(rect.y1, mapMgr->dims.y + 1);
    return rect;
}

// Updates the intensities in place from the current heights. A sample reads its four neighbours,
// so after a height change the rectangle has to reach one sample further on each side.
void TrnComputeIntensityRect(ITerrain::MapMgr* mapMgr, const CVector3& lightDir, TrnRect rect) {
    ASSERT(lightDir.y == 0);
    const TrnCoord dims = mapMgr->dims;
    rect.x1 = std::min(rect.x1, dims.x + 1);
    rect.y1 = std::min(rect.y1, dims.y + 1);
    const TBlockGrid<float>& hg = mapMgr->heights;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            const float h0 = hg.Cell(x, y);
            const float hN = y ? hg.Cell(x, y - 1) : h0;
            // Index dims.y is itself a valid sample here, so the south neighbour is missing only
            // there, not at dims.y - 1 as in TrnComputeIntensity.
            const float hS = y < dims.y ? hg.Cell(x, y + 1) : h0;
            const float hW = x ? hg.Cell(x - 1, y) : h0;
            const float hE = x < dims.x ? hg.Cell(x + 1, y) : h0;
            mapMgr->intensity.Cell(x, y) = TrnSampleIntensity(h0, hN, hW, hE, hS, lightDir);
        }
    }
}
