// Ray, cylinder and cone queries on geometry sets. Each query moves the
// vertices in use into ray space once (the ray's origin at 0, its direction
// the z axis), gives every vertex an outcode, and rejects the whole geoset,
// then each triangle, by outcodes before computing any plane or root.
//
// Vertices are content, so the numeric checks a query could trip on odd
// data (a degenerate triangle, a hit that rounding puts outside its
// triangle's depth range, a hit behind the origin) give no hit or a clamped
// distance instead of stopping the program.
#include "engine/gr/models/grgeoset.h"

#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "engine/gr/transform/grtransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct RayVertex {
    float x, y, z;
};

// Process-wide scratch, grown to the largest vertex count seen: the
// queries run on the game context's thread only and are not reentrant.
std::vector<RayVertex> s_rayVertices;
std::vector<uint8_t> s_outcodes;

enum Shape { SHAPE_RAY, SHAPE_CYLINDER, SHAPE_CONE };

struct Query {
    Shape shape;
    float size;   // radius or slope
};

// The ray frame composed with a group's matrix: ray-space = F (M p - o).
void RayMatrix(GrMatrix* out, const GrMatrix* m, const GrVector3* origin, const GrVector3* direction) {
    float dx = direction->x, dy = direction->y, dz = direction->z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx /= len, dy /= len, dz /= len;
    // A reference axis away from the direction.
    const float rx = std::fabs(dy) > std::fabs(dx) ? 1.0f : 0.0f;
    const float ry = 1.0f - rx;
    // x = normalize(reference x direction), y = direction x x.
    float xx = ry * dz, xy = -rx * dz, xz = rx * dy - ry * dx;
    const float xl = std::sqrt(xx * xx + xy * xy + xz * xz);
    xx /= xl, xy /= xl, xz /= xl;
    const float yx = dy * xz - dz * xy, yy = dz * xx - dx * xz, yz = dx * xy - dy * xx;
    const float rows[3][3] = {{xx, xy, xz}, {yx, yy, yz}, {dx, dy, dz}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = rows[i][0] * m->m[0][j] + rows[i][1] * m->m[1][j] + rows[i][2] * m->m[2][j];
        out->m[i][3] -= rows[i][0] * origin->x + rows[i][1] * origin->y + rows[i][2] * origin->z;
    }
    out->flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
}

uint8_t Outcode(const RayVertex& v, const Query& q, float distance) {
    uint8_t code = 0;
    float lo, hi;
    switch (q.shape) {
    case SHAPE_RAY:
        code |= v.x < 0 ? 0x1 : 0x2;
        code |= v.y < 0 ? 0x4 : 0x8;
        code |= v.z < 0 ? 0x10 : 0;
        code |= v.z > distance ? 0x20 : 0;
        return code;
    case SHAPE_CYLINDER:
        lo = -q.size, hi = q.size;
        break;
    default:
        if (v.z <= 0) {
            code |= v.x < 0 ? 0x1 : 0x2;
            code |= v.y < 0 ? 0x4 : 0x8;
            return code | 0x10;
        }
        hi = q.size * v.z;
        lo = -hi;
        break;
    }
    code |= v.x < lo ? 0x1 : 0;
    code |= v.x > hi ? 0x2 : 0;
    code |= v.y < lo ? 0x4 : 0;
    code |= v.y > hi ? 0x8 : 0;
    code |= q.shape == SHAPE_CYLINDER && v.z < 0 ? 0x10 : 0;
    code |= v.z > distance ? 0x20 : 0;
    return code;
}

// The 2-D cross product of the edge x -> y with the point p: <= 0 when p
// lies on the inner side of a front face's edge.
inline float EdgeCross(const RayVertex& x, const RayVertex& y, float px, float py) {
    return (y.x - x.x) * (py - x.y) - (y.y - x.y) * (px - x.x);
}

bool ThinRay(const RayVertex& a, const RayVertex& b, const RayVertex& c, float* distance) {
    if (EdgeCross(a, b, 0, 0) > 0 || EdgeCross(b, c, 0, 0) > 0 || EdgeCross(c, a, 0, 0) > 0)
        return false;
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float minZ = std::min(a.z, std::min(b.z, c.z));
    const float maxZ = std::max(a.z, std::max(b.z, c.z));
    float scale = nx * nx + ny * ny + nz * nz;
    float z;
    if (!(scale > 0) || !std::isfinite(scale)) {
        // A degenerate triangle (or one of no numbers): the ray passes
        // along it, as along an edge-on one.
        if (std::isnan(minZ))
            return false;
        z = minZ;
    } else {
        MathFastRecipSqrt(&scale);
        nx *= scale, ny *= scale, nz *= scale;
        if (nz != 0) {
            z = (nx * a.x + ny * a.y + nz * a.z) / nz;
            // Rounding can put the plane's height a little outside the
            // triangle's depth range.
            z = std::clamp(z, minZ, maxZ);
        } else {
            z = minZ;
        }
    }
    if (!(z >= 0) || !(z < *distance))
        return false;
    *distance = z;
    return true;
}

inline bool Inside(const Query& q, float x, float y, float z) {
    const float r = q.shape == SHAPE_CYLINDER ? q.size : q.size * z;
    return x * x + y * y <= r * r && (q.shape == SHAPE_CYLINDER || z >= 0);
}

// The lowest z at or beyond the origin of the part of the edge p -> p + e
// inside the shape, or +infinity.
float EdgeLowest(const Query& q, const RayVertex& p, const RayVertex& end) {
    const float ex = end.x - p.x, ey = end.y - p.y, ez = end.z - p.z;
    float a, b, c;
    if (q.shape == SHAPE_CYLINDER) {
        a = ex * ex + ey * ey;
        b = 2 * (p.x * ex + p.y * ey);
        c = p.x * p.x + p.y * p.y - q.size * q.size;
    } else {
        const float s2 = q.size * q.size;
        a = ex * ex + ey * ey - s2 * ez * ez;
        b = 2 * (p.x * ex + p.y * ey - s2 * p.z * ez);
        c = p.x * p.x + p.y * p.y - s2 * p.z * p.z;
    }
    float best = std::numeric_limits<float>::infinity();
    auto consider = [&](float t) {
        if (!(t >= 0 && t <= 1))
            return;
        const float z = p.z + t * ez;
        if (z >= 0 && z < best)
            best = z;
    };
    // The ends that lie inside.
    if (Inside(q, p.x, p.y, p.z))
        consider(0);
    if (Inside(q, end.x, end.y, end.z))
        consider(1);
    // Where the edge crosses the surface. An edge parallel to a cylinder's
    // axis (a = b = 0) crosses nowhere: only its ends inside count.
    if (a == 0) {
        if (b != 0)
            consider(-c / b);
    } else {
        const float disc = b * b - 4 * a * c;
        if (disc >= 0) {
            const float root = std::sqrt(disc);
            consider((-b - root) / (2 * a));
            consider((-b + root) / (2 * a));
        }
    }
    return best;
}

bool Shaped(const Query& q, const RayVertex& a, const RayVertex& b, const RayVertex& c, float* distance) {
    const float m = std::min(a.z, std::min(b.z, c.z));
    if (!(m < *distance))
        return false;
    if (Inside(q, a.x, a.y, a.z) && Inside(q, b.x, b.y, b.z) && Inside(q, c.x, c.y, c.z)) {
        // The whole triangle is inside; one reaching behind the origin
        // touches the shape at the origin.
        *distance = std::max(m, 0.0f);
        return true;
    }
    // The triangle's plane n . p + d = 0, n = (c - b) x (a - b); a front
    // face has n.z <= 0.
    GrPlane plane;
    const GrVector3 pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z}, pc{c.x, c.y, c.z};
    GrPlaneFromPoints(&plane, &pa, &pb, &pc);
    if (plane.z != 0 && std::isfinite(plane.z) && std::isfinite(plane.d)) {
        const float lateral = std::sqrt(plane.x * plane.x + plane.y * plane.y);
        float px = 0, py = 0, t;
        if (q.shape == SHAPE_CYLINDER) {
            if (lateral > 0) {
                px = -q.size * plane.x / lateral;
                py = -q.size * plane.y / lateral;
                t = -(plane.x * px + plane.y * py + plane.d) / plane.z;
            } else {
                t = -plane.z * plane.d;
            }
        } else {
            const float t0 = -plane.d / plane.z;
            const float k = lateral / plane.z;
            const float h = t0 * q.size / (1 - k * q.size);
            t = t0 + k * h;
            if (lateral > 0) {
                px = -h * plane.x / lateral;
                py = -h * plane.y / lateral;
            }
        }
        if (!(t < *distance))
            return false;
        if (EdgeCross(a, b, px, py) <= 0 && EdgeCross(b, c, px, py) <= 0 && EdgeCross(c, a, px, py) <= 0) {
            if (!(t >= 0))
                return false;
            *distance = t;
            return true;
        }
    }
    float lowest = std::min(EdgeLowest(q, a, b), std::min(EdgeLowest(q, b, c), EdgeLowest(q, c, a)));
    if (!(lowest < *distance))
        return false;
    *distance = lowest;
    return true;
}

bool TestTriangle(const Query& q, const RayVertex& a, const RayVertex& b, const RayVertex& c, float* distance) {
    if (q.shape == SHAPE_RAY)
        return ThinRay(a, b, c, distance);
    return Shaped(q, a, b, c, distance);
}

// Moves the vertices in use into ray space and gives them outcodes; false
// when the whole geoset is rejected.
bool Prepare(const CGrGeoData* data, const GrMatrix* groupMatrices, uint32_t matrixCount, const GrMatrix* world,
             const GrVector3* origin, const GrVector3* direction, const Query& q, float distance) {
    const uint32_t count = data->m_vertexCountInUse;
    if (s_rayVertices.size() < count) {
        s_rayVertices.resize(count);
        s_outcodes.resize(count);
    }
    uint32_t vertex = 0;
    uint8_t all = 0x3F;
    for (uint32_t g = 0; g < data->m_groupCountInUse && vertex < count; ++g) {
        const GrMatrix* m = world;
        if (groupMatrices)
            m = &groupMatrices[g < matrixCount ? g : 0];
        GrMatrix r;
        RayMatrix(&r, m, origin, direction);
        const uint32_t run = std::min(data->m_groupVertexCount[g], count - vertex);
        const uint8_t* p = data->m_vertex.data() + size_t(vertex) * data->m_vertexSize;
        for (uint32_t end = vertex + run; vertex < end; ++vertex, p += data->m_vertexSize) {
            float x, y, z;
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + 4, 4);
            std::memcpy(&z, p + 8, 4);
            RayVertex& v = s_rayVertices[vertex];
            v.x = r.m[0][0] * x + r.m[0][1] * y + r.m[0][2] * z + r.m[0][3];
            v.y = r.m[1][0] * x + r.m[1][1] * y + r.m[1][2] * z + r.m[1][3];
            v.z = r.m[2][0] * x + r.m[2][1] * y + r.m[2][2] * z + r.m[2][3];
            const uint8_t code = Outcode(v, q, distance);
            s_outcodes[vertex] = code;
            all &= code;
        }
    }
    return vertex && !all;
}

// Visits every triangle of the vertices in use that outcodes and facing do
// not reject.
template <class Visit>
void ForEachTriangle(const CGrGeoData* data, const Query& q, float* distance, Visit visit) {
    const uint32_t count = data->m_vertexCountInUse;
    const uint16_t* index = data->m_index.data();
    const size_t triangles = data->m_index.size() / 3;
    for (size_t t = 0; t < triangles; ++t, index += 3) {
        const uint32_t ia = index[0], ib = index[1], ic = index[2];
        // Indices are content: one past the vertices in use names nothing.
        if (ia >= count || ib >= count || ic >= count)
            continue;
        if (s_outcodes[ia] & s_outcodes[ib] & s_outcodes[ic])
            continue;
        const RayVertex &a = s_rayVertices[ia], &b = s_rayVertices[ib], &c = s_rayVertices[ic];
        if ((a.y - b.y) * (c.x - b.x) - (c.y - b.y) * (a.x - b.x) > 0)
            continue;
        visit(t, a, b, c, q, distance);
    }
}

uint32_t Intersect(const CGrGeoData* data, const GrMatrix* groupMatrices, uint32_t matrixCount,
                   const GrVector3* origin, const GrVector3* direction, const Query& q, float* distance) {
    if (!Prepare(data, groupMatrices, matrixCount, GrTransformGetCurrent(GR_TRANSFORM_WORLD), origin, direction, q,
                 *distance))
        return 0;
    uint32_t lowered = 0;
    ForEachTriangle(data, q, distance,
                    [&lowered](size_t, const RayVertex& a, const RayVertex& b, const RayVertex& c, const Query& query,
                               float* dist) { lowered |= TestTriangle(query, a, b, c, dist); });
    return lowered;
}

}  // namespace

uint32_t GrGeosetIntersectCone(HGrGeoset geoset, const GrVector3* origin, const GrVector3* direction, float slope,
                               float* distance) {
    return IGrGeosetIntersectRay(IGrGeosetFromHandle(geoset), nullptr, 0, origin, direction, slope, distance);
}

uint32_t GrGeosetIntersectCylinder(HGrGeoset geoset, const GrVector3* origin, const GrVector3* direction,
                                   float radius, float* distance) {
    const Query q{radius == 0 ? SHAPE_RAY : SHAPE_CYLINDER, radius};
    return Intersect(IGrGeosetFromHandle(geoset)->m_data, nullptr, 0, origin, direction, q, distance);
}

uint32_t IGrGeosetIntersectRay(const CGrGeoset* geoset, const GrMatrix* groupMatrices, uint32_t matrixCount,
                               const GrVector3* origin, const GrVector3* direction, float slope, float* distance) {
    const Query q{slope == 0 ? SHAPE_RAY : SHAPE_CONE, slope};
    return Intersect(geoset->m_data, groupMatrices, matrixCount, origin, direction, q, distance);
}

void GrGeosetCollectTriangles(HGrGeoset geoset, const GrVector3* origin, const GrVector3* direction, float radius,
                              std::vector<GrVector3>* triangles) {
    const CGrGeoData* data = IGrGeosetFromHandle(geoset)->m_data;
    const Query q{radius == 0 ? SHAPE_RAY : SHAPE_CYLINDER, radius};
    float distance = std::numeric_limits<float>::infinity();
    if (!Prepare(data, nullptr, 0, GrTransformGetCurrent(GR_TRANSFORM_WORLD), origin, direction, q, distance))
        return;
    ForEachTriangle(data, q, &distance,
                    [data, triangles](size_t t, const RayVertex& a, const RayVertex& b, const RayVertex& c,
                                      const Query& query, float*) {
                        float fresh = std::numeric_limits<float>::infinity();
                        if (!TestTriangle(query, a, b, c, &fresh))
                            return;
                        for (uint32_t k = 0; k < 3; ++k) {
                            GrVector3 p;
                            std::memcpy(&p, data->m_vertex.data() + size_t(data->m_index[3 * t + k]) * data->m_vertexSize, 12);
                            triangles->push_back(p);
                        }
                    });
}
