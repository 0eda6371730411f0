// A textured mesh the sample models are built from: boxes of four sides and
// a top, faces and loose vertices, written into a model geoset.
#pragma once

#include "engine/model/file/mdlfile.h"

#include <cstdint>
#include <vector>

struct MdlMesh {
    std::vector<float> positions, normals, uv;
    std::vector<uint16_t> indices;

    // Returns the vertex's index.
    uint16_t Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v);
    // A face from its top-left corner along its right and down edges, the
    // texture's rows v0..v1 and columns u0..u1 on it.
    void Face(const float topLeft[3], const float right[3], const float down[3], const float normal[3], float v0,
              float v1, float u0 = 0, float u1 = 1);
    // A box around (cx, cy) from z = bottom up to z = bottom - height (the
    // world's up is -z): four sides and the top.
    void Box(float cx, float cy, float halfX, float halfY, float bottom, float height, float v0 = 0, float v1 = 1,
             float u0 = 0, float u1 = 1);
    // The mesh as the geoset's vertices (position, normal, one texture
    // coordinate) and its indices at every level of detail. grouped: every
    // vertex on group 0 of one transform (geo anim 0), as the parts of a
    // composite are.
    void Into(CModelGeoset* set, bool grouped = false) const;
};
