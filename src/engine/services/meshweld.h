// The welding step of the mesh adjacency: vertices within a tolerance of
// one another share a weld record. Declared apart for the benchmark that
// compares it with other welders.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives every vertex the number of its weld record (records numbered in the
// order they were made) and returns the record count; 0 when a position is
// not finite or too far out (see MeshBuildAdjacency). weldOf has vertexCount
// entries.
uint32_t MeshWeldPositions(uint32_t vertexSize, uint32_t vertexCount, const void* vertices, float tolerance,
                           uint32_t* weldOf);

// The bytes the calling thread's weld keeps from one mesh to the next: what
// the last mesh needed, or more while meshes of one size follow each other.
size_t MeshWeldScratchBytes();
