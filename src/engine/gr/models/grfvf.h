// Vertex formats: the one 32-bit word that describes every vertex stream of
// the graphics system, the sizes and offsets it implies, the packing of
// tangent frames, and the conversion of vertex runs from one format into
// another, optionally skinned by a palette of matrices.
//
// Memory order. A vertex holds the elements whose bits are set, in
// ascending bit order, packed with nothing between them:
//   position (bit 0, 12 bytes), group (bit 1, u32), normal (bit 2, 12),
//   diffuse (bit 3, u32), tangent (bit 4, 12), bitangent (bit 5, 12),
//   tangent frame (bit 6, 12), bit 7 nothing, texture coordinate sets
//   (bits 8-15, 8 bytes each); bits 16-31 are ignored.
// This is the only order there is. A back end that describes vertices to
// a device lists its elements however the device likes (a Direct3D 9
// declaration names normal, tangent and bitangent before diffuse), but it
// takes every element's byte offset from GrFvfGetElementOffset and never
// from its own position in that list: with diffuse and a tangent in one
// format, the declaration order and the memory order differ.
#pragma once

#include <cstdint>

struct GrMatrix;

constexpr uint32_t GR_FVF_POSITION = 0x0001;        // x, y, z
constexpr uint32_t GR_FVF_GROUP = 0x0002;           // u32; its low byte picks the matrix
constexpr uint32_t GR_FVF_NORMAL = 0x0004;
constexpr uint32_t GR_FVF_DIFFUSE = 0x0008;         // u32 colour, never converted
constexpr uint32_t GR_FVF_TANGENT = 0x0010;
constexpr uint32_t GR_FVF_BITANGENT = 0x0020;
constexpr uint32_t GR_FVF_TANGENT_FRAME = 0x0040;   // packed normal, tangent, bitangent
constexpr uint32_t GR_FVF_TEXCOORD_MASK = 0xFF00;   // one bit per set of two floats, from bit 8
constexpr uint32_t GR_FVF_MAX_TEXCOORDS = 8;
// The mask of the first sets texture coordinate sets.
constexpr uint32_t GR_FVF_TEXCOORDS(uint32_t sets) { return ((1u << sets) - 1) << 8; }
// The highest set in use plus one (sets 0 and 2 count 3); -7 without any.
constexpr int32_t GR_FVF_TEXCOORD_COUNT(uint32_t fvf) {
    return int32_t(31 - __builtin_clz((fvf & GR_FVF_TEXCOORD_MASK) | 1)) - 7;
}

// The byte size of one vertex.
constexpr uint32_t GrFvfGetVertexSize(uint32_t fvf) {
    constexpr uint8_t low[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
    constexpr uint8_t frame[8] = {0, 12, 12, 24, 12, 24, 24, 36};
    constexpr uint8_t sets[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};
    return low[fvf & 0xF] + frame[(fvf >> 4) & 0x7] + sets[(fvf >> 8) & 0xF] + sets[(fvf >> 12) & 0xF];
}

// The byte offset of the element of bit element (one GR_FVF_* bit, or a
// texture coordinate set's bit) in a vertex of fvf: the size of the
// elements of the lower bits. The element need not be present.
constexpr uint32_t GrFvfGetElementOffset(uint32_t fvf, uint32_t element) {
    return GrFvfGetVertexSize(fvf & (element - 1));
}

// Position, the given number of texture coordinate sets, a normal when
// asked for and the group index when there is more than one group.
void GrFvfBuild(bool hasNormal, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf, uint32_t* vertexSize);

// A unit vector as one word: each component c becomes the byte
// floor((c * (0.5 - 2^-21) + 0.5) * 256), x << 16 | y << 8 | z.
uint32_t GrFvfPackVector(const float* vector);

// Rewrites count vertices read from source (packed at sourceFvf's size) into
// dest from vertex destFirstVertex on. With transform, or whenever a grouped
// source loses its group, positions go through M (p, 1) and normals,
// tangents and bitangents through M's linear part, M being matrices[the low
// byte of the vertex's group] or matrices[0] for a source without groups.
// Group bytes come from content: one at or above matrixCount takes
// matrices[0]. Elements the source lacks are written as zeros, except a
// tangent frame, which is packed from a source's normal, tangent and
// bitangent. A transforming conversion into a grouped format asserts.
void ConvertFvf(void* dest, uint32_t destFirstVertex, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                uint32_t count, const GrMatrix* matrices, uint32_t matrixCount, bool transform);
// ConvertFvf at vertex 0 without transform: the back end's accessor.
void IGrFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                   const GrMatrix* matrices, uint32_t matrixCount);
// out[i] = the distance of vertex i's position to planes[g] (a, b, c, d:
// a x + b y + c z + d), g the vertex's whole group word or 0 without groups;
// a group word at or above planeCount takes planes[0].
void IGrFvfComputeDepths(float* out, const void* vertices, uint32_t fvf, uint32_t count, const float* planes,
                         uint32_t planeCount);
// Transforms texture coordinate set texCoordSet of vertices firstVertex to
// firstVertex + count - 1 in place by the texture matrix (by its flags:
// translation only, scale and translation, or the full 2-D affine map). A
// format without texture coordinates is left alone.
void GrFvfTransformTexCoords(void* vertices, uint32_t firstVertex, uint32_t fvf, uint32_t texCoordSet,
                             uint32_t count, const GrMatrix* matrix);

// ---------------------------------------------------------------------------
// The converter registry (filled by GrRegisterAll, gr.h). Each record
// converts one (destination, source, transform) triple and writes exactly
// the bytes of the generic path; a triple without a record takes the generic
// path. Until the registry is filled every conversion does.

using GrFvfConvertProc = void (*)(uint8_t* dest, uint8_t* destTerm, const uint8_t* source, uint32_t count,
                                  const GrMatrix* matrices, uint32_t matrixCount);
constexpr uint32_t GR_FVF_FAST_PATHS = 44;
struct GrFvfPair {
    uint32_t sourceFvf, destFvf, transform;
};
// The registered triples, in registration order.
extern const GrFvfPair GR_FVF_FAST_PATH_PAIRS[GR_FVF_FAST_PATHS];
// Registers the fast paths (once; later calls do nothing).
void GrFvfRegisterConverters();
// The fast path of a triple, or null.
GrFvfConvertProc IGrFvfFindFastPath(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform);
// The generic path alone, for tests that hold the fast paths to it: the
// same arguments as ConvertFvf, transform already effective.
void IGrFvfConvertGeneric(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                          const GrMatrix* matrices, uint32_t matrixCount, bool transform);

// ---------------------------------------------------------------------------
// Vertex assemblers: count vertices of 24 + 8 k bytes, each a position, a
// second vector (negated by variant 1) and k texture coordinate pairs, from
// separate arrays (texCoords[0..k-1], two floats per vertex each).

using GrFvfAssembleProc = void (*)(void* dest, uint32_t count, const float* positions, const float* vectors,
                                   const float* const* texCoords);
constexpr uint32_t GR_FVF_ASSEMBLERS = 8;
// Registers set counts 1 to 4 in variant 0, then in variant 1 (once).
void GrFvfRegisterAssemblers();
// The assembler of k sets (1 to 4) and variant (0 or 1), or null.
GrFvfAssembleProc GrFvfFindAssembler(uint32_t setCount, uint32_t variant);
