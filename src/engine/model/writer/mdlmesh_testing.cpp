/*
 * Gathers positions, normals, texture coordinates and triangle indices, and packs them into a
 * geoset. Box builds on Face and Face on Vertex, and each appends, so one mesh can hold several
 * shapes. Into copies what has been gathered so far and leaves the mesh unchanged, so it is called
 * last.
 */
#include "engine/model/writer/mdlmesh_testing.h"

#include "engine/model/file/mdlfvf.h"

// Returns the new vertex's index. It has 16 bits, so a mesh can hold at most 65536 vertices.
uint16_t MdlMesh::Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    positions.insert(positions.end(), {x, y, z});
    normals.insert(normals.end(), {nx, ny, nz});
    uv.insert(uv.end(), {u, v});
    return uint16_t(positions.size() / 3 - 1);
}

void MdlMesh::Face(const float topLeft[3], const float right[3], const float down[3], const float normal[3], float v0,
                   float v1, float u0, float u1) {
    // Taken before the corners are added, so that the indices below refer to this face's own
    // vertices.
    const auto base = uint16_t(positions.size() / 3);
    // Bit 0 of corner steps along right and bit 1 along down: corner 2 is topLeft + down with (u0,
    // v1).
    for (uint32_t corner = 0; corner < 4; ++corner) {
        const float u = float(corner & 1), v = float(corner >> 1);
        Vertex(topLeft[0] + u * right[0] + v * down[0], topLeft[1] + u * right[1] + v * down[1],
               topLeft[2] + u * right[2] + v * down[2], normal[0], normal[1], normal[2], u0 + u * (u1 - u0),
               v0 + v * (v1 - v0));
    }
    // Both triangles wind the same way, facing along right × down; the normals Box passes agree
    // with that.
    indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                                   uint16_t(base + 1), uint16_t(base + 3)});
}

void MdlMesh::Box(float cx, float cy, float halfX, float halfY, float bottom, float height, float v0, float v1,
                  float u0, float u1) {
    // Up is towards smaller z: bottom 0 and height 2 give top -2, and down leads back to 0. Four
    // sides and the top are made but no underside, 20 vertices and 30 indices.
    const float x0 = cx - halfX, x1 = cx + halfX, y0 = cy - halfY, y1 = cy + halfY, top = bottom - height;
    const float w = 2 * halfX, d = 2 * halfY;
    const float down[3] = {0, 0, height};
    const float a[3] = {x0, y0, top}, ar[3] = {w, 0, 0}, an[3] = {0, -1, 0};
    Face(a, ar, down, an, v0, v1, u0, u1);
    const float b[3] = {x1, y0, top}, br[3] = {0, d, 0}, bn[3] = {1, 0, 0};
    Face(b, br, down, bn, v0, v1, u0, u1);
    const float c[3] = {x1, y1, top}, cr[3] = {-w, 0, 0}, cn[3] = {0, 1, 0};
    Face(c, cr, down, cn, v0, v1, u0, u1);
    const float e[3] = {x0, y1, top}, er[3] = {0, -d, 0}, en[3] = {-1, 0, 0};
    Face(e, er, down, en, v0, v1, u0, u1);
    const float f[3] = {x0, y1, top}, fr[3] = {w, 0, 0}, fd[3] = {0, -d, 0}, fn[3] = {0, 0, -1};
    Face(f, fr, fd, fn, v0, v1, u0, u1);
}

void MdlMesh::Into(CModelGeoset* set, bool grouped) const {
    const auto count = uint32_t(positions.size() / 3);
    uint32_t vertexSize = 0;
    // Also yields vertexSize, which the buffer below is sized by.
    set->fileFvf = MdlFvfMake(true, false, false, grouped, 1, 1, &vertexSize);
    set->fvf = MdlFvfToGrFvf(set->fileFvf);
    set->vertexSize = vertexSize;
    set->vertexCount = count;
    set->vertices.assign(size_t(count) * vertexSize, 0);
    const float* texCoords[MDL_FVF_MAX_TEXCOORDS] = {uv.data()};
    MdlFvfInterleave(set->vertices.data(), set->fvf, vertexSize, count, positions.data(), normals.data(), nullptr,
                     nullptr, texCoords, 1, &count);
    set->indices = indices;
    // One group of one transform, id 0. When not grouped, the set's groups and transforms stay as
    // they were.
    if (grouped) {
        set->groups = {1};
        set->transforms = {0};
        set->groupCount = set->transformCount = 1;
    }
    // The three levels share the whole index list, so none is a reduced one.
    for (uint32_t level = 0; level < 3; ++level) {
        set->indexCount[level] = uint32_t(indices.size());
        set->indexStart[level] = 0;
    }
}
