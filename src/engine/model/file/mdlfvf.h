// Vertex formats of model files and the small geometric routines shared by
// the model file reader, the compact geometry expansion, the cloth expansion
// and model combining.
//
// A model file stores its own 16-bit vertex format word: bits 0-3 as in the
// graphics word (position, group, normal, diffuse), bits 4-11 one bit per
// texture coordinate set, bits 12 and 13 tangent and bitangent. The graphics
// word keeps the texture coordinate sets in bits 8-15 and tangent and
// bitangent in bits 4 and 5.
#pragma once

#include "engine/gr/models/grfvf.h"

#include <cstdint>

// Model-file format bits.
constexpr uint32_t MDL_FVF_TEXCOORD_SHIFT = 4;    // sets in bits 4-11
constexpr uint32_t MDL_FVF_TANGENT = 0x1000;
constexpr uint32_t MDL_FVF_BITANGENT = 0x2000;
constexpr uint32_t MDL_FVF_MAX_TEXCOORDS = 8;

// The graphics word of a model-file word, cut to 16 bits (bits 14 and 15 of
// the file word are dropped).
constexpr uint32_t MdlFvfToGrFvf(uint32_t mdlFvf) {
    return ((mdlFvf & 0xF) | (((mdlFvf >> 12) << 4) & 0x30) | ((mdlFvf >> 4) << 8)) & 0xFFFF;
}

// The model-file word for the attributes a geoset has, and its graphics
// vertex size in vertexSize. Position is always there; the group index is
// there when forced or when there is more than one group. 0 when the set
// count is above MDL_FVF_MAX_TEXCOORDS (no file format can hold it).
uint32_t MdlFvfMake(bool hasNormal, bool hasTangent, bool hasBitangent, bool forceGroup, uint32_t texCoordSets,
                    uint32_t groupCount, uint32_t* vertexSize);

// Fills count vertices of the graphics format fvf, stride bytes apart, from
// tightly packed streams: 12-byte positions, normals, tangents and
// bitangents, 8-byte texture coordinates (one stream per set). With the
// group index in the format and groupCount non-zero, group i covers the next
// verticesPerGroup[i] vertices (cut at the vertex count). Every attribute
// must fit in the stride.
void MdlFvfInterleave(uint8_t* dest, uint32_t fvf, uint32_t stride, uint32_t count, const float* positions,
                      const float* normals, const float* tangents, const float* bitangents,
                      const float* const* texCoords, uint32_t groupCount, const uint32_t* verticesPerGroup);

// True when every texture coordinate of the two vertices is within 1/256
// (and none of the differences is not a number). The format has at least
// one texture coordinate set.
bool MdlFvfTexCoordsEqual(uint32_t fvf, uint32_t vertexSize, const uint8_t* a, const uint8_t* b);

struct MdlVec3 {
    float x, y, z;
};

// Half the length of the cross product of (b - a) and (c - a).
float TriangleArea(const MdlVec3& a, const MdlVec3& b, const MdlVec3& c);

// The impostor distance of a skeleton whose file gives none, from the first
// two values of its slot-0 bounding cylinder: between 3000 and 16000.
float SkeletonDefaultImpostorDistance(float x, float y);
