// The animation test skeletons.
#include "engine/model/anim/mdlanim_testing.h"

#include "core/endian/endian.h"

#include <bit>
#include <cmath>

namespace {

// Builds animation data in memory for tests, in the byte layout the pose code reads back. The
// fixed part of each record goes to the list's fixed bytes; its keys go to one shared blob, whose
// offsets array gets one start per record. A key record is its 16-bit track counts followed by the
// tracks, the order MdlGeoAnimGet and MdlTexAnimGet walk them in. MdlTestRig only generates bones,
// which reach a skeleton through MdlTestSetGeoAnims.
void Append16(std::vector<uint8_t>& v, uint32_t value) {
    // Low byte first; only the low 16 bits are kept, so a track can hold at most 65535 keys.
    v.push_back(uint8_t(value));
    v.push_back(uint8_t(value >> 8));
}

void Append32(std::vector<uint8_t>& v, uint32_t value) {
    const size_t at = v.size();
    v.resize(at + 4);
    EndianStore32(v.data() + at, value);
}

void AppendF32(std::vector<uint8_t>& v, float value) { Append32(v, std::bit_cast<uint32_t>(value)); }

void AppendVector(std::vector<uint8_t>& v, const GrVector3& value) {
    AppendF32(v, value.x);
    AppendF32(v, value.y);
    AppendF32(v, value.z);
}

// TakeTrack expects every time before the first value: two keys make 8 bytes of times, then 24
// bytes of vectors.
void AppendVectorTrack(std::vector<uint8_t>& v, const std::vector<MdlTestVectorKey>& keys) {
    for (const MdlTestVectorKey& key : keys)
        Append32(v, uint32_t(key.t));
    for (const MdlTestVectorKey& key : keys)
        AppendVector(v, key.v);
}

// A deterministic generator, so that every run poses the same rig.
struct Lcg {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result is at least 0 and stays below 1.
        return float(state >> 8) / float(1u << 24);
    }
};

}  // namespace

void MdlTestSetGeoAnims(CModelSkeleton* skel, const std::vector<MdlTestGeoAnim>& anims) {
    skel->geoAnims = CMdlAnimList{};
    // The pose walk takes its bone count from here, not from the list, so the two must agree.
    skel->m_geoAnimCount = uint32_t(anims.size());
    for (const MdlTestGeoAnim& anim : anims) {
        AppendVector(skel->geoAnims.fixed, anim.pivot);
        Append32(skel->geoAnims.fixed, anim.flags);
        std::vector<uint8_t>& keys = skel->geoAnims.keys.bytes;
        // Taken before the counts are written, so the offset points at them. A geo anim without
        // keys still takes 6 bytes, which puts the one after it 6 further on.
        skel->geoAnims.keys.offsets.push_back(uint32_t(keys.size()));
        Append16(keys, uint32_t(anim.translation.size()));
        Append16(keys, uint32_t(anim.rotation.size()));
        Append16(keys, uint32_t(anim.scale.size()));
        AppendVectorTrack(keys, anim.translation);
        for (const MdlTestQuatKey& key : anim.rotation)
            Append32(keys, uint32_t(key.t));
        for (const MdlTestQuatKey& key : anim.rotation) {
            AppendF32(keys, key.q.x);
            AppendF32(keys, key.q.y);
            AppendF32(keys, key.q.z);
            AppendF32(keys, key.q.w);
        }
        AppendVectorTrack(keys, anim.scale);
    }
}

void MdlTestSetTexAnims(CModelSkeleton* skel, const std::vector<MdlTestTexAnim>& anims) {
    skel->texAnims = CMdlAnimList{};
    for (const MdlTestTexAnim& anim : anims) {
        AppendVector(skel->texAnims.fixed, anim.base);
        Append32(skel->texAnims.fixed, anim.flags);
        Append32(skel->texAnims.fixed, anim.id);
        std::vector<uint8_t>& keys = skel->texAnims.keys.bytes;
        skel->texAnims.keys.offsets.push_back(uint32_t(keys.size()));
        // Two counts, not three: texture animations have no rotation track, so their tracks start
        // 4 bytes into the record.
        Append16(keys, uint32_t(anim.translation.size()));
        Append16(keys, uint32_t(anim.scale.size()));
        AppendVectorTrack(keys, anim.translation);
        AppendVectorTrack(keys, anim.scale);
    }
}

void MdlTestAddSequence(CModelSkeleton* skel, uint32_t animationId, int32_t start, int32_t end, uint32_t loopOffset,
                        uint32_t skeletonIndex) {
    CModelSequence seq{};
    seq.animationId = animationId;
    seq.byte0 = skeletonIndex;
    seq.word5 = uint32_t(start);
    seq.word9 = uint32_t(end);
    // A nonzero value here also keeps SeqBlendAdvance from cross-fading the ends of the loop.
    seq.word15 = loopOffset;
    seq.firstTime = uint32_t(skel->seqTimes.size());
    skel->sequences.push_back(seq);
}

std::vector<MdlTestGeoAnim> MdlTestRig(uint32_t boneCount, uint32_t chainLength, uint32_t keyCount, int32_t length,
                                       uint32_t seed) {
    Lcg random{seed};
    std::vector<MdlTestGeoAnim> rig(boneCount);
    uint32_t depth = 0;   // of the previous bone below the root
    for (uint32_t i = 0; i < boneCount; ++i) {
        MdlTestGeoAnim& bone = rig[i];
        // Braced initialisers are evaluated left to right, so the draws come in a fixed order and
        // a seed gives the same rig again.
        bone.pivot = {random.Next() * 4 - 2, random.Next() * 4 - 2, random.Next() * 4};
        // The root, then chains hanging from it: a new chain climbs back to
        // the root, the others are children of the bone before.
        uint32_t pop = 0;
        // With chainLength 2, five bones get the pops 0, 0, 0, 2, 0: bones 1 and 2 form a chain,
        // and bone 3 climbs past both to hang from bone 0.
        if (i && depth == chainLength) {
            pop = depth;
            depth = 0;
        }
        if (i)
            ++depth;
        // The pop is stored as the whole flags word, so chainLength has to fit the low byte.
        bone.flags = pop;
        // Each key turns a little from the one before, as animation keys do.
        MdlQuat q{random.Next() - 0.5f, random.Next() - 0.5f, random.Next() - 0.5f, random.Next() + 0.5f};
        for (uint32_t k = 0; k < keyCount; ++k) {
            // Times are spread evenly and include both ends: length 1000 with 5 keys gives 0, 250,
            // 500, 750, 1000. The product is 64-bit so that it cannot overflow, and a single key
            // skips the division by zero.
            const int32_t t = keyCount > 1 ? int32_t(int64_t(length) * k / (keyCount - 1)) : 0;
            bone.translation.push_back({t, {random.Next() - 0.5f, random.Next() - 0.5f, random.Next() - 0.5f}});
            // Never near zero: w starts at 0.5 or more, and a later step moves a unit quaternion
            // by at most 0.4.
            const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            q = {q.x / n, q.y / n, q.z / n, q.w / n};
            bone.rotation.push_back({t, q});
            q = {q.x + 0.4f * (random.Next() - 0.5f), q.y + 0.4f * (random.Next() - 0.5f),
                 q.z + 0.4f * (random.Next() - 0.5f), q.w + 0.4f * (random.Next() - 0.5f)};
            // Uniform and between 0.8 and 1.2, so PositiveScale leaves it alone.
            const float s = 0.8f + 0.4f * random.Next();
            bone.scale.push_back({t, {s, s, s}});
        }
    }
    return rig;
}
