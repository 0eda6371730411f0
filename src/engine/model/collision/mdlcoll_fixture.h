// What the collision tests check the queries against: meshes of random
// triangles and the nearest hit of a ray found by trying every triangle.
#pragma once

#include "engine/model/file/mdlfile.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>

struct MdlTestD3 {
    double x, y, z;
};
inline MdlTestD3 Sub(MdlTestD3 a, MdlTestD3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline MdlTestD3 Cross(MdlTestD3 a, MdlTestD3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(MdlTestD3 a, MdlTestD3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A triangle of the nine coordinates, seen from one side or both.
inline void MdlTestAddTriangle(CModelCollisionMesh* mesh, const float (&p)[9], bool bothSides) {
    const uint16_t base = uint16_t(mesh->positions.size() / 3);
    mesh->positions.insert(mesh->positions.end(), p, p + 9);
    for (uint16_t k : {0, 1, 2})
        mesh->indices.push_back(uint16_t(base + k));
    if (bothSides)
        for (uint16_t k : {0, 2, 1})
            mesh->indices.push_back(uint16_t(base + k));
}

// Two-sided triangles about centres within `spread` across and `depth` of z,
// their corners within `size` of the centre.
inline CModelCollisionMesh MdlTestRandomMesh(std::mt19937& rng, uint32_t triangles, float spread, float z,
                                             float depth, float size) {
    std::uniform_real_distribution<float> any(-1, 1);
    CModelCollisionMesh mesh;
    for (uint32_t t = 0; t < triangles; ++t) {
        const float c[3] = {spread * any(rng), spread * any(rng), z + depth * any(rng)};
        float p[9];
        for (int k = 0; k < 9; ++k)
            p[k] = c[k % 3] + size * any(rng);
        MdlTestAddTriangle(&mesh, p, true);
    }
    return mesh;
}

// The nearest hit of the ray on the mesh with its corners where `place`
// puts them, counting only hits this far inside their triangle (negative:
// also this far outside); infinity for none.
inline double MdlTestBruteRay(const CModelCollisionMesh& mesh, MdlTestD3 o, MdlTestD3 dir, double margin,
                              const std::function<MdlTestD3(const float*)>& place) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const MdlTestD3 a = place(&mesh.positions[3 * mesh.indices[t]]);
        const MdlTestD3 b = place(&mesh.positions[3 * mesh.indices[t + 1]]);
        const MdlTestD3 c = place(&mesh.positions[3 * mesh.indices[t + 2]]);
        const MdlTestD3 e1 = Sub(b, a), e2 = Sub(c, a), p = Cross(dir, e2);
        const double det = Dot(e1, p);
        if (std::fabs(det) < 1e-12)
            continue;
        const MdlTestD3 s = Sub(o, a), q = Cross(s, e1);
        const double u = Dot(s, p) / det, w = Dot(dir, q) / det, d = Dot(e2, q) / det;
        if (u >= margin && w >= margin && 1 - u - w >= margin && d >= 0 && d < best)
            best = d;
    }
    return best;
}
