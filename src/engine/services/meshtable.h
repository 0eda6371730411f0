// What the mesh services' hashed records share: the mark of no record, and
// the mix that spreads packed coordinates over buckets.
#pragma once

#include <cstdint>

constexpr uint32_t MESH_NONE = 0xFFFFFFFFu;

// Packed cube coordinates run in steps: a full mix keeps them from
// gathering in few buckets. Its high bits are the best mixed; take those.
inline uint64_t MeshMix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h;
}
