// Bounds that let a thin segment pass a placement or a solid without
// testing its planes. They are found from the planes at load, in doubles:
// a payload's solid is only a set of planes, and one that is not closed
// (a half-space, a prism open at one end) must reject nothing.
#include "engine/map/sight/sight_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ISight {
namespace {

// A box far beyond any map: a solid with a corner on it is not closed.
constexpr double FAR_AWAY = 1e7;
// A corner lies on the solid when it is inside every plane by this much.
constexpr double CORNER_SLACK = 1e-3;
// Three normals closer to lying in a plane than this (their determinant
// over the product of their lengths) meet in no corner.
constexpr double SINGULAR = 1e-9;
// Boxes grow by this much of their size and this many units.
constexpr double PAD_RELATIVE = 1e-3;
constexpr double PAD_UNITS = 0.5;

struct P {
    double n[3], d;
};

double Dot(const P& p, const double v[3]) { return p.n[0] * v[0] + p.n[1] * v[1] + p.n[2] * v[2] + p.d; }

double Length(const P& p) { return std::sqrt(p.n[0] * p.n[0] + p.n[1] * p.n[1] + p.n[2] * p.n[2]); }

// The point on three planes, by Cramer's rule.
bool Corner(const P& a, const P& b, const P& c, double out[3]) {
    const double m[3][3] = {{a.n[0], a.n[1], a.n[2]}, {b.n[0], b.n[1], b.n[2]}, {c.n[0], c.n[1], c.n[2]}};
    const double r[3] = {-a.d, -b.d, -c.d};
    auto det3 = [](const double x[3][3]) {
        return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) - x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
               x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
    };
    const double det = det3(m);
    if (!(std::fabs(det) > SINGULAR * Length(a) * Length(b) * Length(c)))
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        double k[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                k[row][col] = col == axis ? r[row] : m[row][col];
        out[axis] = det3(k) / det;
    }
    return true;
}

}  // namespace

bool InvertRows(const float m[3][4], float out[3][4]) {
    const float a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
                h = m[2][1], i = m[2][2];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(std::fabs(det) > 1e-8f))
        return false;
    const float inv[3][3] = {{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                             {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                             {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t k = 0; k < 3; ++k)
            out[r][k] = inv[r][k];
        out[r][3] = -(inv[r][0] * m[0][3] + inv[r][1] * m[1][3] + inv[r][2] * m[2][3]);
    }
    return true;
}

Box SolidBounds(const CPlane* planes, uint32_t count) {
    if (count == 0 || count > SIGHT_BOUNDED_PLANES)
        return {};
    std::vector<P> all;
    all.reserve(count + 6);
    for (uint32_t i = 0; i < count; ++i) {
        const P p = {{planes[i].nx, planes[i].ny, planes[i].nz}, planes[i].d};
        if (!std::isfinite(p.n[0]) || !std::isfinite(p.n[1]) || !std::isfinite(p.n[2]) || !std::isfinite(p.d) ||
            !(Length(p) > 0))
            return {};
        all.push_back(p);
    }
    // The solid cut by the far box: a corner on that box means the solid
    // reaches out there.
    for (int axis = 0; axis < 3; ++axis)
        for (double sign : {1.0, -1.0}) {
            P p{{0, 0, 0}, -FAR_AWAY};
            p.n[axis] = sign;
            all.push_back(p);
        }
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool found = false;
    const uint32_t n = uint32_t(all.size());
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            for (uint32_t k = j + 1; k < n; ++k) {
                double v[3];
                if (!Corner(all[i], all[j], all[k], v))
                    continue;
                bool inside = true;
                for (uint32_t m = 0; m < n && inside; ++m)
                    inside = Dot(all[m], v) <= CORNER_SLACK * std::max(1.0, Length(all[m]));
                if (!inside)
                    continue;
                if (k >= count)
                    return {};   // on the far box: not closed
                found = true;
                for (int axis = 0; axis < 3; ++axis) {
                    lo[axis] = std::min(lo[axis], v[axis]);
                    hi[axis] = std::max(hi[axis], v[axis]);
                }
            }
    if (!found)
        return {};
    Box box;
    float* outLo[3] = {&box.lo.x, &box.lo.y, &box.lo.z};
    float* outHi[3] = {&box.hi.x, &box.hi.y, &box.hi.z};
    for (int axis = 0; axis < 3; ++axis) {
        const double pad = PAD_UNITS + PAD_RELATIVE * (hi[axis] - lo[axis] + std::fabs(lo[axis]) + std::fabs(hi[axis]));
        *outLo[axis] = float(lo[axis] - pad);
        *outHi[axis] = float(hi[axis] + pad);
    }
    return box;
}

Box TransformBox(const float rows[3][4], const Box& box) {
    const float* lo = &box.lo.x;
    const float* hi = &box.hi.x;
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(lo[axis]) || !std::isfinite(hi[axis]))
            return {};
    Box out;
    float* outLo = &out.lo.x;
    float* outHi = &out.hi.x;
    for (int r = 0; r < 3; ++r) {
        // Each row's extreme is at the corner its factors pick.
        double low = rows[r][3], high = rows[r][3];
        for (int k = 0; k < 3; ++k) {
            const double a = double(rows[r][k]) * lo[k], b = double(rows[r][k]) * hi[k];
            low += std::min(a, b);
            high += std::max(a, b);
        }
        if (!std::isfinite(low) || !std::isfinite(high))
            return {};
        const double pad = PAD_UNITS + PAD_RELATIVE * (std::fabs(low) + std::fabs(high));
        outLo[r] = float(low - pad);
        outHi[r] = float(high + pad);
    }
    return out;
}

Box Union(const Box& a, const Box& b) {
    // A NaN corner makes the union infinite: it rejects nothing.
    Box out;
    const float* alo = &a.lo.x;
    const float* ahi = &a.hi.x;
    const float* blo = &b.lo.x;
    const float* bhi = &b.hi.x;
    float* lo = &out.lo.x;
    float* hi = &out.hi.x;
    for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = alo[axis] <= blo[axis] ? alo[axis] : blo[axis];
        hi[axis] = ahi[axis] >= bhi[axis] ? ahi[axis] : bhi[axis];
        if (std::isnan(lo[axis]) || std::isnan(hi[axis]))
            return {};
    }
    return out;
}

}  // namespace ISight
