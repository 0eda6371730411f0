// Meshes the mesh service tests build: flat and bumpy grids, with or without
// texture coordinates and a texture seam, and a closed torus.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

struct TestVertex {
    float x, y, z;
    float u, v;
};

struct TestMesh {
    std::vector<TestVertex> vertices;
    std::vector<uint16_t> indices;

    uint32_t VertexCount() const { return uint32_t(vertices.size()); }
    uint32_t IndexCount() const { return uint32_t(indices.size()); }
    uint32_t TriangleCount() const { return IndexCount() / 3; }
};

// A grid of cols x rows quads in the plane z = height(x, y), two triangles
// each, wound counter-clockwise seen from +z. With seamAt > 0 the column of
// vertices at x = seamAt is doubled: the quads left of it use one copy (u =
// 0.5) and the quads right of it the other (u = 0.6), as where a texture
// chart ends.
template <class Height>
TestMesh MakeGrid(uint32_t cols, uint32_t rows, float step, Height height, uint32_t seamAt = 0) {
    TestMesh mesh;
    auto add = [&](uint32_t i, uint32_t j, float u) {
        float x = float(i) * step, y = float(j) * step;
        mesh.vertices.push_back({x, y, height(x, y), u, float(j) / float(rows)});
    };
    std::vector<uint16_t> left((cols + 1) * (rows + 1)), right((cols + 1) * (rows + 1));
    for (uint32_t j = 0; j <= rows; ++j)
        for (uint32_t i = 0; i <= cols; ++i) {
            uint32_t at = j * (cols + 1) + i;
            left[at] = right[at] = uint16_t(mesh.vertices.size());
            if (seamAt && i == seamAt) {
                add(i, j, 0.5f);
                right[at] = uint16_t(mesh.vertices.size());
                add(i, j, 0.6f);
            } else {
                float u = !seamAt ? float(i) / float(cols)
                          : i < seamAt ? 0.5f * float(i) / float(seamAt)
                                       : 0.6f + float(i - seamAt) / float(cols);
                add(i, j, u);
            }
        }
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < cols; ++i) {
            // The quad's vertices come from the copy on its side of the seam.
            const std::vector<uint16_t>& side = seamAt && i >= seamAt ? right : left;
            uint16_t a = side[j * (cols + 1) + i], b = side[j * (cols + 1) + i + 1];
            uint16_t c = side[(j + 1) * (cols + 1) + i], d = side[(j + 1) * (cols + 1) + i + 1];
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
    return mesh;
}

inline TestMesh MakeFlatGrid(uint32_t cols, uint32_t rows, float step = 1.0f, uint32_t seamAt = 0) {
    return MakeGrid(cols, rows, step, [](float, float) { return 0.0f; }, seamAt);
}

// A closed torus of rings x sides quads: every edge has a face on each side.
inline TestMesh MakeTorus(uint32_t rings, uint32_t sides, float major = 10.0f, float minor = 3.0f) {
    TestMesh mesh;
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < sides; ++j) {
            float a = 6.2831853f * float(i) / float(rings), b = 6.2831853f * float(j) / float(sides);
            float r = major + minor * std::cos(b);
            mesh.vertices.push_back({r * std::cos(a), r * std::sin(a), minor * std::sin(b), 0, 0});
        }
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < sides; ++j) {
            uint16_t a = uint16_t(i * sides + j), b = uint16_t(((i + 1) % rings) * sides + j);
            uint16_t c = uint16_t(i * sides + (j + 1) % sides), d = uint16_t(((i + 1) % rings) * sides + (j + 1) % sides);
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
    return mesh;
}
