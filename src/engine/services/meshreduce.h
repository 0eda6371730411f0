// Mesh reduction: simplifies an indexed triangle mesh by collapsing edges.
//
// Each collapse moves one vertex onto the other end of an edge (no new
// positions are made) and drops the faces that become empty. Collapses are
// taken cheapest first by a quadric error: the area-weighted squared
// distance to the planes of the input faces around a vertex, blended with a
// quadric on the first texture coordinate set, with strong extra planes
// along borders and texture seams, with vertices that share a position (seam
// duplicates) moving together, and with a penalty for collapses that flip
// faces, make them degenerate or squash their texture area. The result is a
// new index list over the unchanged vertex buffer.
//
// Vertex format: the graphics vertex format word. Each vertex starts with
// its position (3 f32); with texture coordinate set 0 (bit 8) its (u, v) is
// read after the attributes of the format's low byte.
//
// Locked vertices never move, though others may move onto them. A locked
// vertex holds its whole shared group: the group moves together, so one
// member's lock keeps every member in place.
//
// A triangle that names one vertex twice has no area and no edge to
// collapse; it is left out of the output.
//
// The meshes come from downloaded models. A call that cannot read its mesh
// (no vertices or more than MESH_MAX_VERTICES, an index count that is 0 or
// no multiple of 3, an index or locked number out of range, a position or
// texture coordinate that is not finite, a vertex format without room for a
// position, or an adjacency that is not this mesh's) appends nothing and
// returns false; the caller logs it. What a call builds stays with its
// thread for the next call, so that models reduced one after another reuse
// the same memory instead of touching fresh pages; it is freed when the
// thread ends, or as the call ends when the mesh had more than 16,384
// triangles or vertices. Any thread may reduce.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/services/meshadj.h"

#include <cstdint>

// Texture coordinate set 0 in the vertex format word.
constexpr uint32_t MESH_FVF_TEX0 = 0x100;

// Collapses while the cheapest collapse costs less than maxCost and appends
// the remaining triangles' indices to output, in input order. adjacency is
// MeshBuildAdjacency's result for this mesh; borderWeight and seamWeight
// scale the planes along borders and seams.
bool MeshReduceToCost(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                      const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                      const MeshAdjacency* adjacency, float maxCost, float borderWeight, float seamWeight,
                      TArray<uint16_t>* output);

// The same, with at most (indexCount / 3 - targetCount) / 2 collapses, the
// cheapest first, for about targetCount triangles. False also when
// targetCount exceeds the triangle count.
bool MeshReduceToCount(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, uint32_t targetCount, float borderWeight,
                       float seamWeight, TArray<uint16_t>* output);
