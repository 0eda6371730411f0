// What the mesh services' hashed records share: the mark of no record, and
// the mix that spreads packed coordinates over buckets.
#pragma once

#include <cstdint>

constexpr uint32_t MESH_NONE = 0xFFFFFFFFu;

// The working arrays a thread keeps from one call to the next serve meshes
// of up to this many triangles and vertices, which most models' meshes
// are; a larger mesh's arrays go when its call ends, so that a thread that
// once met a large mesh does not hold its memory for good.
constexpr uint32_t MESH_KEPT_TRIANGLES = 16384;

// Packed cube coordinates run in steps: a full mix keeps them from
// gathering in few buckets. Its high bits are the best mixed; take those.
inline uint64_t MeshMix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h;
}
