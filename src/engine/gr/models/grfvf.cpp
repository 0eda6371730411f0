// The vertex format word's helpers: building a format, depths for sorting
// and texture coordinate transforms.
#include "engine/gr/models/grfvf.h"

#include "core/error/error.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstring>

namespace {

// Builds vertex format words and walks packed vertices by the stride such a word implies.
// GrFvfGetVertexSize supplies both strides and offsets, so all three public functions agree on the
// layout. Vertices are handled as raw bytes and floats are moved with memcpy, so a vertex buffer
// needs no particular alignment. The depth function only reads its vertices, while the texture
// coordinate function rewrites them in place.
inline float LoadFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

}  // namespace

void GrFvfBuild(bool hasNormal, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf, uint32_t* vertexSize) {
    ASSERT(texCoordCount <= GR_FVF_MAX_TEXCOORDS);
    uint32_t word = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordCount);
    if (hasNormal)
        word |= GR_FVF_NORMAL;
    // A single group needs no index, so its vertices stay 4 bytes smaller. A normal, two sets and
    // three groups give 0x0307 and 44 bytes: 12 + 4 + 12 + 16.
    if (groupCount > 1)
        word |= GR_FVF_GROUP;
    *fvf = word;
    *vertexSize = GrFvfGetVertexSize(word);
}

void IGrFvfComputeDepths(float* out, const void* vertices, uint32_t fvf, uint32_t count, const float* planes,
                         uint32_t planeCount) {
    ASSERT(fvf & GR_FVF_POSITION);
    ASSERT(planes && planeCount);
    const uint32_t size = GrFvfGetVertexSize(fvf);
    const uint8_t* v = static_cast<const uint8_t*>(vertices);
    for (uint32_t i = 0; i < count; ++i, v += size) {
        uint32_t g = 0;
        if (fvf & GR_FVF_GROUP) {
            // Position is the only element below the group bit, so the group word is always at
            // byte 12.
            std::memcpy(&g, v + 12, 4);
            // The group word is content: past the planes it takes plane 0.
            if (g >= planeCount)
                g = 0;
        }
        const float* p = planes + 4 * size_t(g);
        out[i] = p[0] * LoadFloat(v) + p[1] * LoadFloat(v + 4) + p[2] * LoadFloat(v + 8) + p[3];
    }
}

void GrFvfTransformTexCoords(void* vertices, uint32_t firstVertex, uint32_t fvf, uint32_t texCoordSet,
                             uint32_t count, const GrMatrix* matrix) {
    // The count is signed because a format without sets yields -7; the cast to unsigned in the
    // assertion is valid only after the early return.
    const int32_t sets = GR_FVF_TEXCOORD_COUNT(fvf);
    // No set to transform: nothing is written (never past the vertex).
    if (sets <= 0)
        return;
    ASSERT_MSG(texCoordSet < uint32_t(sets), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    const uint32_t size = GrFvfGetVertexSize(fvf);
    if (!count || !size)
        return;
    // The mask keeps the elements stored before the texture coordinates. For 0x0301 and set 1 this
    // gives 12 + 8 = 20.
    const uint32_t offset = GrFvfGetVertexSize(fvf & 0x7F) + 8 * texCoordSet;
    // With a gap in the sets the offset of a high set can reach the end.
    if (offset + 8 > size)
        return;
    const float (*m)[4] = matrix->m;
    uint8_t* p = static_cast<uint8_t*>(vertices) + size_t(firstVertex) * size + offset;
    switch (matrix->flags) {
    case 0:
        // Leaving early keeps the bytes identical; adding 0 would turn a stored -0.0 into +0.0.
        if (m[0][3] == 0 && m[1][3] == 0)
            return;
        for (uint32_t i = 0; i < count; ++i, p += size) {
            float uv[2];
            std::memcpy(uv, p, 8);
            uv[0] += m[0][3];
            uv[1] += m[1][3];
            std::memcpy(p, uv, 8);
        }
        break;
    case GR_MATRIX_SCALE:
        for (uint32_t i = 0; i < count; ++i, p += size) {
            float uv[2];
            std::memcpy(uv, p, 8);
            uv[0] = uv[0] * m[0][0] + m[0][3];
            uv[1] = uv[1] * m[1][1] + m[1][3];
            std::memcpy(p, uv, 8);
        }
        break;
    // Any other flags take the full 2-D map, with column 3 as the translation and column 2 unused.
    default:
        for (uint32_t i = 0; i < count; ++i, p += size) {
            float uv[2];
            std::memcpy(uv, p, 8);
            // Both results are computed before either is stored, since each needs the old pair.
            const float u = uv[0] * m[0][0] + uv[1] * m[0][1] + m[0][3];
            const float v = uv[0] * m[1][0] + uv[1] * m[1][1] + m[1][3];
            uv[0] = u;
            uv[1] = v;
            std::memcpy(p, uv, 8);
        }
        break;
    }
}
