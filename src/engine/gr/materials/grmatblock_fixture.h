// A writer of material blocks for the tests and the fuzz seeds: the block
// head, chunks, a material header and a layer program, little-endian and
// field by field as the readers expect them.
#pragma once

#include "engine/gr/materials/grmatblock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using GrMmatBytes = std::vector<uint8_t>;

inline void GrMmatPut32(GrMmatBytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(uint8_t(v >> (8 * i)));
}

inline GrMmatBytes GrMmatBlock(uint32_t version = GR_MATERIAL_BLOCK_VERSION) {
    GrMmatBytes b{'M', 'M', 'A', 'T'};
    GrMmatPut32(&b, version);
    return b;
}

inline void GrMmatChunk(GrMmatBytes* b, const char (&id)[5], const GrMmatBytes& data) {
    GrMmatPut32(b, GrMaterialChunkId(id));
    GrMmatPut32(b, uint32_t(data.size()));
    b->insert(b->end(), data.begin(), data.end());
}

// The "GRMT" data (from offset 8 of the chunk on).
struct GrMmatHeader {
    uint8_t texArrayRange = 1;
    uint8_t textureCount = 1;
    uint8_t texTransformRange = 0;
    uint8_t sortCode = 1;   // sort order 2
    uint16_t flags = 0;
    uint16_t cubeMask = 0;
    uint32_t textureMasks[4] = {~0u, ~0u, ~0u, ~0u};
};

inline GrMmatBytes GrMmatHeaderData(const GrMmatHeader& h) {
    GrMmatBytes data{h.texArrayRange, h.textureCount, h.texTransformRange, h.sortCode, uint8_t(h.flags),
                     uint8_t(h.flags >> 8), uint8_t(h.cubeMask), uint8_t(h.cubeMask >> 8)};
    for (uint32_t mask : h.textureMasks)
        GrMmatPut32(&data, mask);
    return data;
}

// The "GRSN" data: `count` in the head, then the five arrays (file texOp
// codes, texArray, texTransform slots, file texFlags, texLayer) of
// ops.size() words each. Absent arrays: texArray 0, no transform, flags 0,
// layer i samples texture i.
inline GrMmatBytes GrMmatLayers(uint32_t count, const std::vector<uint32_t>& ops,
                                const std::vector<uint32_t>& flags = {}, const std::vector<int32_t>& texArray = {},
                                const std::vector<int32_t>& texTransform = {},
                                const std::vector<int32_t>& texLayer = {}) {
    const size_t n = ops.size();
    GrMmatBytes data;
    GrMmatPut32(&data, count);
    const uint32_t arrays = 32;
    for (uint32_t a = 0; a < 5; ++a)
        GrMmatPut32(&data, arrays + a * 4 * uint32_t(n) - (12 + 4 * a));
    for (size_t i = 0; i < n; ++i)
        GrMmatPut32(&data, ops[i]);
    for (size_t i = 0; i < n; ++i)
        GrMmatPut32(&data, uint32_t(i < texArray.size() ? texArray[i] : 0));
    for (size_t i = 0; i < n; ++i)
        GrMmatPut32(&data, uint32_t(i < texTransform.size() ? texTransform[i] : -1));
    for (size_t i = 0; i < n; ++i)
        GrMmatPut32(&data, i < flags.size() ? flags[i] : 0);
    for (size_t i = 0; i < n; ++i)
        GrMmatPut32(&data, uint32_t(i < texLayer.size() ? texLayer[i] : int32_t(i)));
    return data;
}

// A whole block: the header and, when ops are given, a layer program.
inline GrMmatBytes GrMmatMaterial(const GrMmatHeader& header, const std::vector<uint32_t>& ops = {}) {
    GrMmatBytes block = GrMmatBlock();
    GrMmatChunk(&block, "GRMT", GrMmatHeaderData(header));
    if (!ops.empty())
        GrMmatChunk(&block, "GRSN", GrMmatLayers(uint32_t(ops.size()), ops));
    return block;
}
