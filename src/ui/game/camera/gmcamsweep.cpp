// The sphere sweep that keeps the eye clear of the terrain's surface: a
// sphere dropped from far above the eye onto the two triangles of every
// height-grid cell under it. It reads the few samples it needs straight from
// the grid; nothing is built in advance.
#include "ui/game/camera/gmcamstate.h"
#include "ui/game/camera/gmcamworld.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Double precision inside: the sphere starts 10,000 units away, and in
// single precision the squares of that eat the last units of the contact.
struct Vec {
    double x, y, z;
};
Vec Sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The sweep runs along +z from o; answers the smallest t >= 0 at which the
// sphere of radius r touches each piece, +inf when never.
constexpr double NEVER = __builtin_huge_val();

// A sphere around a corner.
double HitCorner(const Vec& o, const Vec& v, double r) {
    const Vec m = Sub(o, v);
    const double c = Dot(m, m) - r * r;
    const double disc = m.z * m.z - c;
    if (disc < 0)
        return NEVER;
    const double t = -m.z - std::sqrt(disc);
    if (t >= 0)
        return t;
    return c <= 0 ? 0 : NEVER;
}

// A cylinder around an edge, between its ends.
double HitEdge(const Vec& o, const Vec& a, const Vec& b, double r) {
    const Vec e = Sub(b, a);
    const double ee = Dot(e, e);
    if (ee == 0)
        return NEVER;
    const Vec m = Sub(o, a);
    // Parts of m and of the direction (0, 0, 1) across the edge.
    const double md = Dot(m, e) / ee, dd = e.z / ee;
    const Vec mp = {m.x - e.x * md, m.y - e.y * md, m.z - e.z * md};
    const Vec dp = {-e.x * dd, -e.y * dd, 1.0 - e.z * dd};
    const double qa = Dot(dp, dp);
    if (qa < 1e-12)
        return NEVER;
    const double qb = 2.0 * Dot(mp, dp), qc = Dot(mp, mp) - r * r;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0)
        return NEVER;
    double t = (-qb - std::sqrt(disc)) / (2.0 * qa);
    if (t < 0) {
        if (qc > 0)
            return NEVER;
        t = 0;
    }
    const double u = md + dd * t;   // along the edge, 0..1 between its ends
    return (u >= 0 && u <= 1) ? t : NEVER;
}

bool InsideTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c, const Vec& n) {
    return Dot(Cross(Sub(b, a), Sub(p, a)), n) >= 0 && Dot(Cross(Sub(c, b), Sub(p, b)), n) >= 0 &&
           Dot(Cross(Sub(a, c), Sub(p, c)), n) >= 0;
}

double HitTriangle(const Vec& o, const Vec& a, const Vec& b, const Vec& c, double r) {
    Vec n = Cross(Sub(b, a), Sub(c, a));
    const double len = std::sqrt(Dot(n, n));
    if (len == 0)
        return NEVER;
    n = {n.x / len, n.y / len, n.z / len};
    // The inside test goes by the winding's normal, the plane by the side
    // the sphere comes from (up is -z).
    const Vec winding = n;
    if (n.z > 0)
        n = {-n.x, -n.y, -n.z};
    const double s0 = Dot(n, Sub(o, a));
    if (n.z < 0 && s0 >= -r) {
        const double t = s0 >= r ? (s0 - r) / -n.z : 0.0;
        // The sphere's point nearest the plane when it first touches it (or,
        // starting across it, the centre's foot on it).
        const double back = s0 >= r ? r : s0;
        const Vec contact = {o.x - back * n.x, o.y - back * n.y, o.z + t - back * n.z};
        if (InsideTriangle(contact, a, b, c, winding))
            return t;
    }
    double t = std::min({HitEdge(o, a, b, r), HitEdge(o, b, c, r), HitEdge(o, c, a, r)});
    t = std::min({t, HitCorner(o, a, r), HitCorner(o, b, r), HitCorner(o, c, r)});
    return t;
}

void ReadWorldHeights(void* context, uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1, float* out) {
    static_cast<CGmCamWorld*>(context)->MapTerrainHeights({c0, r0, c1, r1}, out);
}

}  // namespace

bool GmCamSweepSphere(const GmCamHeightGrid& grid, const CVector3& point, float radius, float height,
                      float* distance) {
    if (grid.columns < 2 || grid.rows < 2)
        return false;
    // Cells under the square, as sample indices clamped to the grid.
    const float maxC = float(grid.columns - 1), maxR = float(grid.rows - 1);
    const float fc0 = std::floor((point.x - radius - grid.x0) / GMCAM_CELL_SIZE);
    const float fc1 = std::ceil((point.x + radius - grid.x0) / GMCAM_CELL_SIZE);
    const float fr0 = std::floor((grid.y1 - (point.y + radius)) / GMCAM_CELL_SIZE);
    const float fr1 = std::ceil((grid.y1 - (point.y - radius)) / GMCAM_CELL_SIZE);
    if (!(fc1 > 0 && fr1 > 0 && fc0 < maxC && fr0 < maxR))
        return false;
    const uint32_t c0 = uint32_t(std::max(fc0, 0.0f)), c1 = uint32_t(std::min(fc1, maxC));
    const uint32_t r0 = uint32_t(std::max(fr0, 0.0f)), r1 = uint32_t(std::min(fr1, maxR));
    if (c0 >= c1 || r0 >= r1)
        return false;
    const uint32_t w = c1 - c0 + 1, h = r1 - r0 + 1;
    float small[64];
    std::vector<float> large;
    float* z = small;
    if (w * h > 64) {
        large.resize(size_t(w) * h);
        z = large.data();
    }
    grid.read(grid.context, c0, r0, c1 + 1, r1 + 1, z);

    // Relative to the point, so that the large coordinates of a map cost no
    // precision.
    const Vec o = {0, 0, -double(height)};
    const double bx = double(grid.x0) + double(c0) * GMCAM_CELL_SIZE - point.x;
    const double by = double(grid.y1) - double(r0) * GMCAM_CELL_SIZE - point.y;
    const auto sample = [&](uint32_t i, uint32_t j) {
        return Vec{bx + double(i) * GMCAM_CELL_SIZE, by - double(j) * GMCAM_CELL_SIZE, double(z[j * w + i]) - point.z};
    };
    double best = NEVER;
    for (uint32_t j = 0; j + 1 < h; ++j) {
        for (uint32_t i = 0; i + 1 < w; ++i) {
            const Vec tl = sample(i, j), tr = sample(i + 1, j), bl = sample(i, j + 1), br = sample(i + 1, j + 1);
            best = std::min({best, HitTriangle(o, tl, tr, bl, radius), HitTriangle(o, tr, br, bl, radius)});
        }
    }
    if (!(best <= height))
        return false;
    *distance = float(best);
    return true;
}

void GmCamSweepEye(CVector3* eye, float radius) {
    CGmCamWorld* world = GmCamWorld();
    const CRect rect = world->MapRect();
    if (!(eye->x >= rect.x0 && eye->x <= rect.x1 && eye->y >= rect.y0 && eye->y <= rect.y1))
        return;
    TrnRect samples;
    if (!world->MapTerrainGrid(&samples))
        return;
    GmCamHeightGrid grid = {rect.x0, rect.y1, samples.x1, samples.y1, ReadWorldHeights, world};
    float distance = 0;
    if (GmCamSweepSphere(grid, *eye, radius, GMCAM_SWEEP_HEIGHT, &distance))
        eye->z = (eye->z - GMCAM_SWEEP_HEIGHT) + distance;
}
