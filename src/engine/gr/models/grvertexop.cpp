/*
 * Keeps eight vertex writers, one template instance for each number of texture-coordinate sets and
 * choice of negation, in a hash table. GrVertexOpRegisterAll fills the table from static records,
 * and GrVertexOpFind looks a writer up by the same two values. Registration has to come first.
 */
#include "engine/gr/models/grvertexop.h"

#include "core/error/error.h"

namespace {

template <uint32_t N, bool NEGATE>
void Write(float* out, const float* positions, const float* normals, const float* texCoords, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t k = 0; k < 3; ++k)
            *out++ = positions[3 * i + k];
        for (uint32_t k = 0; k < 3; ++k)
            *out++ = NEGATE ? -normals[3 * i + k] : normals[3 * i + k];
        for (uint32_t k = 0; k < 2 * N; ++k)
            *out++ = texCoords[2 * N * i + k];
    }
}

GrVertexOp s_ops[8];

THash<GrVertexOp, GrVertexOpKey>& VertexOps() {
    static THash<GrVertexOp, GrVertexOpKey> s_vertexOps(&GrVertexOp::m_link);
    return s_vertexOps;
}

}  // namespace

void GrVertexOpRegisterAll() {
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    const GrVertexOpFn writers[8] = {Write<1, false>, Write<2, false>, Write<3, false>, Write<4, false>,
                                     Write<1, true>,  Write<2, true>,  Write<3, true>,  Write<4, true>};
    for (uint32_t i = 0; i < 8; ++i) {
        GrVertexOp& op = s_ops[i];
        // i = 5 gives two sets with negation (5 % 4 + 1 = 2, 5 / 4 = 1), which matches writers[5],
        // Write<2, true>.
        op.m_texCoordSets = i % 4 + 1;
        op.m_negate = i / 4;
        op.m_write = writers[i];
        VertexOps().Add(&op, op.GetHash());
    }
}

const GrVertexOp* GrVertexOpFind(uint32_t texCoordSets, uint32_t negate) {
    GrVertexOpKey key;
    key.m_texCoordSets = texCoordSets;
    // Any non-zero value becomes 1, the form the stored keys have.
    key.m_negate = negate ? 1 : 0;
    return VertexOps().Find(key);
}
