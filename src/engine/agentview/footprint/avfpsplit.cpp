// Cutting footprints along the terrain's triangles.
#include "engine/agentview/footprint/avfootprint.h"

#include "core/error/error.h"

#include <cmath>

namespace {

// Distances this small count as lying on the plane, so a corner that misses it only by rounding
// does not produce a sliver.
constexpr double ON_PLANE = 1e-8;
// The terrain squares' diagonal: the line y - x = c.
constexpr float DIAGONAL_NX = -0.70710677f, DIAGONAL_NY = 0.70710677f;

// c is the value of y - x along the line. The normal has unit length, so d is c scaled by 0.7071:
// c = 96 gives about 67.9. The front is where y - x is greater than c.
FpPlane Diagonal(float c) { return {DIAGONAL_NX, DIAGONAL_NY, DIAGONAL_NY * c}; }

double Distance(const FpPlane& plane, const FpVertex& v) {
    return double(plane.nx) * v.x + double(plane.ny) * v.y - double(plane.d);
}

int Side(double d) { return d > ON_PLANE ? 1 : d < -ON_PLANE ? -1 : 0; }

}  // namespace

// Classifies all corners first, so a miss returns before the outputs are touched, then walks the
// edges and hands corners to the sides in their old order, which keeps the winding. front and back
// must not be poly itself, as they are cleared while poly is still being read.
bool PolySplit(const FpPoly& poly, const FpPlane& plane, std::vector<FpVertex>* verts, FpPoly* front,
               FpPoly* back) {
    const uint32_t n = poly.Count();
    ASSERT_MSG(n, "poly.Count()");
    bool anyFront = false, anyBack = false;
    for (uint32_t i = 0; i < n; ++i) {
        const int side = Side(Distance(plane, (*verts)[poly[i]]));
        anyFront |= side > 0;
        anyBack |= side < 0;
    }
    if (!anyFront || !anyBack)
        return false;
    front->Clear();
    back->Clear();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = poly[i], b = poly[(i + 1) % n];
        const double da = Distance(plane, (*verts)[a]), db = Distance(plane, (*verts)[b]);
        const int sa = Side(da), sb = Side(db);
        // A corner on the plane goes to both sides, so the halves share it and no crossing point
        // is needed there.
        if (sa >= 0)
            front->Add(a);
        if (sa <= 0)
            back->Add(a);
        if (sa != 0 && sb != 0 && sa != sb) {
            const double t = da / (da - db);
            // Copies, because push_back may reallocate verts.
            const FpVertex va = (*verts)[a], vb = (*verts)[b];
            const auto lerp = [t](float x, float y) { return float(double(x) + (double(y) - double(x)) * t); };
            verts->push_back({lerp(va.x, vb.x), lerp(va.y, vb.y), lerp(va.z, vb.z), lerp(va.u, vb.u), lerp(va.v, vb.v)});
            const auto k = uint32_t(verts->size() - 1);
            front->Add(k);
            back->Add(k);
        }
    }
    return true;
}

void FootprintCutQuad(const FpVertex quad[4], std::vector<FpVertex>* verts, std::vector<FpPoly>* pieces) {
    pieces->clear();
    // verts is appended to, not cleared, so indices start at its old size and several quads can
    // share one list.
    const auto first = uint32_t(verts->size());
    float minX = quad[0].x, maxX = quad[0].x, minY = quad[0].y, maxY = quad[0].y;
    FpPoly whole;
    for (int i = 0; i < 4; ++i) {
        verts->push_back(quad[i]);
        whole.Add(first + uint32_t(i));
        minX = std::fmin(minX, quad[i].x);
        maxX = std::fmax(maxX, quad[i].x);
        minY = std::fmin(minY, quad[i].y);
        maxY = std::fmax(maxY, quad[i].y);
    }
    pieces->push_back(whole);
    const auto gx0 = int32_t(std::floor(minX / TERRAIN_TILE)), gx1 = int32_t(std::ceil(maxX / TERRAIN_TILE));
    const auto gy0 = int32_t(std::floor(minY / TERRAIN_TILE)), gy1 = int32_t(std::ceil(maxY / TERRAIN_TILE));
    std::vector<FpPlane> planes;
    if (gx1 - gx0 > 1 || gy1 - gy0 > 1) {
        for (int32_t k = gx0 + 1; k < gx1; ++k)
            planes.push_back({1, 0, float(k) * TERRAIN_TILE});
        for (int32_t k = gy0 + 1; k < gy1; ++k)
            planes.push_back({0, 1, float(k) * TERRAIN_TILE});
        // The diagonals through the corners in range: y - x = (j - i) tiles.
        for (int32_t c = gy0 - gx1; c <= gy1 - gx0; ++c)
            planes.push_back(Diagonal(float(c) * TERRAIN_TILE));
    } else {
        // Within a single square only its own diagonal can cut.
        planes.push_back(Diagonal(float(gy0 - gx0) * TERRAIN_TILE));
    }
    FpPoly front, back;
    for (const FpPlane& plane : planes) {
        // The count is fixed before splitting: back pieces appended in this pass already lie
        // behind this plane and wait for the next one.
        const size_t count = pieces->size();
        for (size_t i = 0; i < count; ++i) {
            if (PolySplit((*pieces)[i], plane, verts, &front, &back)) {
                (*pieces)[i] = front;
                pieces->push_back(back);
            }
        }
    }
}
