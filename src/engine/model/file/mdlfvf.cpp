/*
 * Builds vertex format words, packs separate attribute streams into interleaved vertices, and
 * compares texture coordinates within such vertices. Offsets are not stored: each is the size of a
 * vertex holding just the lower format bits, so bit order and memory order must agree. Two
 * independent helpers compute a triangle's area and a clamped impostor distance.
 */
#include "engine/model/file/mdlfvf.h"

#include "core/error/error.h"

#include <cmath>
#include <cstring>

// Returns 0 with a vertexSize of 0 when there are too many texture coordinate sets; otherwise the
// word always has at least the position bit.
uint32_t MdlFvfMake(bool hasNormal, bool hasTangent, bool hasBitangent, bool forceGroup, uint32_t texCoordSets,
                    uint32_t groupCount, uint32_t* vertexSize) {
    ASSERT(vertexSize);
    *vertexSize = 0;
    if (texCoordSets > MDL_FVF_MAX_TEXCOORDS)
        return 0;
    // One bit per set, filled from the lowest: 3 sets give (1 << 3) - 1 = 7, three adjacent bits.
    uint32_t word = GR_FVF_POSITION | (((1u << texCoordSets) - 1) << MDL_FVF_TEXCOORD_SHIFT);
    if (hasNormal)
        word |= GR_FVF_NORMAL;
    if (hasTangent)
        word |= MDL_FVF_TANGENT;
    if (hasBitangent)
        word |= MDL_FVF_BITANGENT;
    // With a single group every index would be 0, so the field is left out unless forced.
    if (forceGroup || groupCount > 1)
        word |= GR_FVF_GROUP;
    *vertexSize = GrFvfGetVertexSize(MdlFvfToGrFvf(word));
    return word;
}

namespace {

// Copies one attribute of every vertex from its packed stream.
void Scatter(uint8_t* dest, uint32_t destStride, uint32_t count, uint32_t destOffset, const void* source,
             uint32_t sourceSize) {
    ASSERT(destOffset + sourceSize <= destStride);
    ASSERT(source);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    // The casts to size_t come before the multiplication, so the product is not limited to 32 bits
    // where size_t is wider.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(dest + size_t(i) * destStride + destOffset, s + size_t(i) * sourceSize, sourceSize);
}

}  // namespace

// The format is tested against the GR_ bits, the form MdlFvfToGrFvf produces. Each attribute whose
// bit is set needs a non-null stream unless noted by its own condition.
void MdlFvfInterleave(uint8_t* dest, uint32_t fvf, uint32_t stride, uint32_t count, const float* positions,
                      const float* normals, const float* tangents, const float* bitangents,
                      const float* const* texCoords, uint32_t groupCount, const uint32_t* verticesPerGroup) {
    ASSERT(dest || !count);
    if (fvf & GR_FVF_POSITION)
        Scatter(dest, stride, count, 0, positions, 12);
    if (fvf & GR_FVF_NORMAL)
        Scatter(dest, stride, count, GrFvfGetVertexSize(fvf & (GR_FVF_NORMAL - 1)), normals, 12);
    const uint32_t texBase = GrFvfGetVertexSize(fvf & 0xFF);
    // Stops at the first clear bit, so sets must be contiguous from 0. With texBase 24, set 1
    // starts at 32.
    for (uint32_t set = 0; set < MDL_FVF_MAX_TEXCOORDS && (fvf & (0x100u << set)); ++set)
        Scatter(dest, stride, count, texBase + 8 * set, texCoords[set], 8);
    if (fvf & GR_FVF_TANGENT)
        Scatter(dest, stride, count, GrFvfGetVertexSize(fvf & (GR_FVF_TANGENT - 1)), tangents, 12);
    if (fvf & GR_FVF_BITANGENT)
        Scatter(dest, stride, count, GrFvfGetVertexSize(fvf & (GR_FVF_BITANGENT - 1)), bitangents, 12);
    if ((fvf & GR_FVF_GROUP) && groupCount) {
        const uint32_t offset = GrFvfGetVertexSize(fvf & (GR_FVF_GROUP - 1));
        ASSERT(offset + 4 <= stride);
        uint32_t vertex = 0;
        for (uint32_t group = 0; group < groupCount && vertex < count; ++group) {
            uint32_t run = verticesPerGroup[group];
            // Clamping against the vertices left also keeps vertex + run from wrapping. With count
            // 10 and groups of 6 and 8, the second run is cut to 4.
            if (run > count - vertex)
                run = count - vertex;
            for (uint32_t end = vertex + run; vertex < end; ++vertex) {
                uint8_t* p = dest + size_t(vertex) * stride + offset;
                // Lowest byte first whatever the host's byte order: group 300 is stored as 44, 1,
                // 0, 0.
                p[0] = uint8_t(group);
                p[1] = uint8_t(group >> 8);
                p[2] = uint8_t(group >> 16);
                p[3] = uint8_t(group >> 24);
            }
        }
    }
}

bool MdlFvfTexCoordsEqual(uint32_t fvf, uint32_t vertexSize, const uint8_t* a, const uint8_t* b) {
    ASSERT(fvf & GR_FVF_TEXCOORD_MASK);
    for (uint32_t offset = GrFvfGetVertexSize(fvf & 0xFF); offset + 4 <= vertexSize; offset += 4) {
        float u, v;
        std::memcpy(&u, a + offset, 4);
        std::memcpy(&v, b + offset, 4);
        const float difference = std::fabs(u - v);
        // The tolerance is 1/256 per component. The negated test makes a NaN difference count as
        // unequal.
        if (!(difference <= 0.00390625f))
            return false;
    }
    return true;
}

// Half the length of the cross product of two edges; corners on one line give 0 apart from
// rounding.
float TriangleArea(const MdlVec3& a, const MdlVec3& b, const MdlVec3& c) {
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const float cx = uy * vz - uz * vy;
    const float cy = uz * vx - ux * vz;
    const float cz = ux * vy - uy * vx;
    return std::sqrt(cx * cx + cy * cy + cz * cz) * 0.5f;
}

// Scales the smaller of 2x and y, then clamps: x = 300, y = 1000 takes 600 and gives about 4073,
// while x = 100 would give about 1357 and is raised to 3000.
float SkeletonDefaultImpostorDistance(float x, float y) {
    constexpr float MIN_DISTANCE = 3000.0f;
    constexpr float MAX_DISTANCE = 16000.0f;
    float m = 2 * x;
    if (!(y < m))   // y >= 2x, or one of them is not a number
        m = y;
    const float d = float(double(m) * 5.208333492279053 / 0.7673270106315613);
    // A cylinder of no number gives the nearest distance rather than a
    // distance that no comparison can place.
    if (!(d >= MIN_DISTANCE))
        return MIN_DISTANCE;
    return d > MAX_DISTANCE ? MAX_DISTANCE : d;
}
