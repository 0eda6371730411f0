// What the expansion's files share: little-endian output helpers and the
// sequence sources of the skeleton expansion.
#pragma once

#include "core/endian/endian.h"
#include "engine/model/compact/mdldecomp.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace IMdlDecomp {

inline void Put8(std::vector<uint8_t>* out, uint32_t x) { out->push_back(uint8_t(x)); }
inline void Put16(std::vector<uint8_t>* out, uint32_t x) {
    Put8(out, x);
    Put8(out, x >> 8);
}
inline void Put32(std::vector<uint8_t>* out, uint32_t x) {
    Put16(out, x);
    Put16(out, x >> 16);
}
inline void PutF32(std::vector<uint8_t>* out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}
inline void PutBytes(std::vector<uint8_t>* out, const uint8_t* p, uint64_t n) {
    if (n)
        out->insert(out->end(), p, p + n);
}

// A sequence record as the merge and the sound keys see it.
struct SeqRecord {
    uint8_t bytes[23];
    uint32_t AnimationId() const { return EndianLoad32(bytes + 1); }
};

// One skeleton taking part in the sequence table: the model itself (index
// 0) or a lineage skeleton.
struct SeqInfo {
    std::u16string name;
    uint32_t skeletonIndex = 0;
    std::vector<SeqRecord> sequences;
    std::vector<uint32_t> times;       // s32 values as stored
    std::vector<uint8_t> timeBytes;
};

// A full skeleton chunk (4001) walked section by section: its signatures,
// geo anim count, sequences and times. False when the walk does not end
// exactly at the chunk end.
struct PartialSkeleton {
    uint32_t modelSignature = 0, visSignature = 0, geoAnimCount = 0;
    SeqInfo seq;
};
bool ReadPartialSkeleton(const uint8_t* chunk, uint32_t bytes, PartialSkeleton* skel);

// The lineage walk: sources beyond the model's own, appended to sources.
struct LineageWalk {
    CMdlLineageSource* source = nullptr;
    const std::u16string* modelName = nullptr;
    uint32_t modelSignature = 0, visSignature = 0, geoAnimCount = 0;
    std::vector<SeqInfo>* sources = nullptr;
    std::vector<std::u16string> visited;
    CMdlSkeletonExpansion* result = nullptr;
};
// Chunk 3005 of the file called from, processed depth first.
void WalkLineage(LineageWalk* walk, const uint8_t* chunk, uint32_t bytes, const std::u16string& from, uint32_t depth);

}  // namespace IMdlDecomp
