// Vertex writers: interleave separate arrays of positions, normals and
// texture-coordinate pairs into vertices of the formats 0x105, 0x305, 0x705
// and 0xf05 (position, normal, one to four pairs), optionally negating the
// normals. The cloth writes its output through them.
#pragma once

#include "base/rtl/container/hash.h"

#include <cstdint>

struct GrVertexOpKey {
    uint32_t m_texCoordSets = 1;   // 1 to 4
    uint32_t m_negate = 0;         // 0 or 1

    // Both fields overlap in the hash: a lookup compares both.
    static uint32_t GetHash(uint32_t sets, uint32_t negate) { return negate ? sets << 1 : sets; }
    uint32_t GetHash() const { return GetHash(m_texCoordSets, m_negate); }
    bool operator==(const GrVertexOpKey& other) const {
        return m_texCoordSets == other.m_texCoordSets && m_negate == other.m_negate;
    }
};

// out: count records of 3 + 3 + 2 n floats; texCoords: n pairs per vertex.
using GrVertexOpFn = void (*)(float* out, const float* positions, const float* normals, const float* texCoords,
                              uint32_t count);

struct GrVertexOp : GrVertexOpKey {
    GrVertexOpFn m_write = nullptr;
    CHashLink m_link;
};

// The eight writers (n = 1 to 4, without and then with negation), added
// once; later calls do nothing. Part of the front end's start-up.
void GrVertexOpRegisterAll();
// The writer for (n, negate), or null before the registration.
const GrVertexOp* GrVertexOpFind(uint32_t texCoordSets, uint32_t negate);
