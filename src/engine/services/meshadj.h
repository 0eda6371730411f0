// Mesh adjacency and welding.
//
// For an indexed triangle mesh: the vertices that lie at one position within
// a tolerance are welded, and for every triangle edge the triangle on the
// other side is found twice, once by vertex numbers (the neighbour uses the
// same two vertices, so every attribute is continuous across the edge) and
// once by welded positions (the neighbour may use other vertices at the same
// places, as across a texture or normal seam). Mesh reduction reads borders,
// seams and duplicated vertices from the result.
//
// Meshes come from downloaded models: indices out of range and positions
// that are not finite, or so large that their weld cell has no number, are
// refused instead of read.
//
// The working arrays stay with the calling thread for its next mesh, so
// that meshes built one after another reuse the same memory instead of
// touching fresh pages; those a mesh of more than 16,384
// triangles or vertices needed go when its call ends. The weld's own arrays
// follow a rule of their own: they stay, and give back what a
// later, much smaller mesh leaves unused. Any thread may build.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

// Vertex numbers are 16-bit.
constexpr uint32_t MESH_MAX_VERTICES = 65536;

struct MeshAdjacency {
    // One entry per index: for triangle t and corner k, the triangle across
    // the edge from corner k to corner (k + 1) mod 3, found by vertex
    // numbers, or -1.
    TArray<int32_t> rawAdjacency;
    // The same, found by welded positions.
    TArray<int32_t> weldedAdjacency;
    // One record per welded position held by two or more vertices: a count n
    // and then n vertex numbers, the last welded first.
    TArray<uint16_t> sharedGroups;
};

// Fills result for the mesh: each vertex starts with its position (3 f32)
// and vertices lie vertexSize bytes apart; tolerance is the weld distance
// (the callers use 0.1). Both adjacency arrays get indexCount entries.
// False, with result emptied, for a mesh it cannot read (the caller logs it,
// naming the model): no
// vertices or more than MESH_MAX_VERTICES, an index count that is 0 or no
// multiple of 3, an index out of range, or a position that is not finite or
// that lies 2^30 weld tolerances or more from the origin.
bool MeshBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                        const uint16_t* indices, float tolerance, MeshAdjacency* result);
