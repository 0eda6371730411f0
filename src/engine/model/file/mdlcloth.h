// The full cloth record of the geometry chunk's cloth section: a 46-byte head
// and arrays whose sizes follow from it. The reader walks the section with
// it, and the instance build, the effects, the materials and combining
// locate the arrays with it.
#pragma once

#include <cstdint>

// A full cloth record located in the geometry's cloth bytes: its head and
// where each of its arrays starts (the arrays are not aligned).
struct CMdlClothRecord {
    uint32_t groupCount, transformCount, mtlIndex;
    uint8_t flags;
    uint8_t rigidness;
    uint32_t texSets, vertexCount, indexCount, lockCount, attachCount;
    uint32_t softLockCount, springCount, reducedSpringCount, reducedVertexCount, reducedIndexCount;
    uint32_t perVertexCount;   // vertexCount with flag 0x40, else lockCount
    uint32_t baryCount;        // rebuilt vertices of the reduced level
    const uint8_t *groups, *transforms, *perVertex, *vertices, *indices, *attachments, *softWeights;
    const uint8_t *pairs, *rests, *reducedPairs, *reducedRests, *reducedIndices, *baryWeights, *baryIndices;
    uint32_t bytes;            // the whole record
};
constexpr uint32_t MDL_CLOTH_HEAD_BYTES = 46;
constexpr uint32_t MDL_CLOTH_ATTACH_BYTES = 36;
constexpr uint8_t MDL_CLOTH_DOUBLE_SIDED = 0x1;
constexpr uint8_t MDL_CLOTH_NO_REDUCED = 0x2;
constexpr uint8_t MDL_CLOTH_ALL_VERTEX_VALUES = 0x40;

// The record at the start of bytes; false when it does not fit.
bool MdlClothRecordRead(const uint8_t* bytes, uint64_t left, CMdlClothRecord* cloth);

// Whether count records follow one another and fill the section's bytes
// exactly: a short head, a record longer or shorter than its head says, a
// missing record or bytes after the last one make a section the reader
// refuses.
bool MdlClothSectionFits(const uint8_t* bytes, uint64_t size, uint32_t count);
