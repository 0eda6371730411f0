// Posing: geo anims and texture animations into the transform stacks.
#include "engine/model/anim/mdlanim.h"

#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanim_internal.h"
#include "engine/model/file/mdlfile.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <initializer_list>

namespace {

constexpr uint32_t WORLD = GR_TRANSFORM_WORLD;
constexpr uint32_t TEXTURE = GR_TRANSFORM_TEXTURE;

// World matrices a geo anim's local transform may add on top of its parent's:
// the rotation (or a copy for the translation), the billboard and the scale.
constexpr uint32_t SLOTS_PER_LEVEL = 3;

float s_billboards[2][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

using IMdlAnim::Axes;
using IMdlAnim::LoadF32;
using IMdlAnim::Nlerp;
using IMdlAnim::QuatAt;
using IMdlAnim::VectorAt;

inline GrVector3 LoadVector(const uint8_t* p) { return {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)}; }

// Consecutive tracks of one key blob: count times, then count values.
const uint8_t* TakeTrack(MdlTrack* track, const uint8_t* p, uint32_t count, uint32_t valueBytes) {
    track->count = count;
    track->times = p;
    track->values = p + 4 * count;
    return p + (4 + valueBytes) * count;
}

// The world stack refuses a scale that is not positive; a track that scales
// a part to nothing (to hide it) or mirrors it gets the smallest scale that
// keeps the matrix usable instead of ending the program.
GrVector3 PositiveScale(GrVector3 s) {
    constexpr float SMALLEST = 1e-6f;
    s.x = s.x > SMALLEST ? s.x : SMALLEST;
    s.y = s.y > SMALLEST ? s.y : SMALLEST;
    s.z = s.z > SMALLEST ? s.z : SMALLEST;
    return s;
}

void Billboard(uint32_t flags) {
    if (flags < MDL_GEOANIM_BILLBOARD_MIN)
        return;
    GrTransformStrip(WORLD, GR_STRIP_ROTATION);
    const float(*rows)[4] = s_billboards[(flags & MDL_GEOANIM_BILLBOARD_VERTICAL) ? 1 : 0];
    GrTransformAxes(WORLD, rows[0], rows[1], rows[2]);
}

inline GrVector3 Mix(const GrVector3& a, const GrVector3& b, float w) {
    const float v = 1.0f - w;
    return {v * a.x + w * b.x, v * a.y + w * b.y, v * a.z + w * b.z};
}

// The deepest level the walk pushes to above where it starts (each geo anim
// pushes before it climbs), and the depth left after the last geo anim. A
// geo anim may climb back to the model but not above it.
bool Depths(const CModelSkeleton& skel, uint32_t* deepest, uint32_t* last) {
    uint32_t depth = 0, most = 0;
    for (uint32_t i = 0; i < skel.m_geoAnimCount; ++i) {
        const uint32_t pop = EndianLoad32(skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * i + 12) &
                             MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        if (pop > depth)
            return false;
        most = depth + 1 > most ? depth + 1 : most;
        depth = depth + 1 - pop;
    }
    *deepest = most;
    *last = depth;
    return true;
}

}  // namespace

void MdlGeoAnimGet(const CModelSkeleton& skel, uint32_t index, MdlGeoAnim* out) {
    const uint8_t* fixed = skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * index;
    out->pivot = LoadVector(fixed);
    out->flags = EndianLoad32(fixed + 12);
    const uint8_t* keys = skel.geoAnims.keys.Record(index);
    const uint8_t* p = keys + 6;
    p = TakeTrack(&out->translation, p, EndianLoad16(keys), 12);
    p = TakeTrack(&out->rotation, p, EndianLoad16(keys + 2), 16);
    TakeTrack(&out->scale, p, EndianLoad16(keys + 4), 12);
}

void MdlTexAnimGet(const CModelSkeleton& skel, uint32_t index, MdlTexAnim* out) {
    const uint8_t* fixed = skel.texAnims.fixed.data() + MDL_TEX_ANIM_BYTES * index;
    out->base = LoadVector(fixed);
    out->flags = EndianLoad32(fixed + 12);
    const uint8_t* keys = skel.texAnims.keys.Record(index);
    const uint8_t* p = keys + 4;
    p = TakeTrack(&out->translation, p, EndianLoad16(keys), 12);
    TakeTrack(&out->scale, p, EndianLoad16(keys + 2), 12);
}

namespace {

// A track copied into the cache's bytes after the used ones, its times
// shared with an earlier track that has the same ones. False when it does
// not fit, which a skeleton the reader accepted never gives.
bool CopyTrack(MdlTrack* track, uint32_t valueBytes, std::vector<uint8_t>* bytes, size_t* used,
               std::unordered_map<std::string_view, const uint8_t*>* times) {
    if (!track->count)
        return true;
    const std::string_view key(reinterpret_cast<const char*>(track->times), size_t(4) * track->count);
    const size_t values = size_t(valueBytes) * track->count;
    const auto found = times->find(key);
    const size_t need = (found == times->end() ? key.size() : 0) + values;
    if (bytes->size() - *used < need)
        return false;
    uint8_t* at = bytes->data() + *used;
    if (found != times->end()) {
        track->times = found->second;
    } else {
        std::memcpy(at, track->times, key.size());
        track->times = at;
        times->emplace(std::string_view(reinterpret_cast<const char*>(at), key.size()), at);
        at += key.size();
    }
    std::memcpy(at, track->values, values);
    track->values = at;
    *used += need;
    return true;
}

}  // namespace

void MdlPoseKeysPrepare(CModelSkeleton* skel) {
    if (MdlPoseKeysOf(*skel))
        return;
    auto keys = std::make_shared<MdlPoseKeys>();
    keys->fixed = skel->geoAnims.fixed.data();
    keys->keys = skel->geoAnims.keys.bytes.data();
    keys->keyBytes = skel->geoAnims.keys.bytes.size();
    keys->geoAnims.resize(skel->m_geoAnimCount);
    // Room for every track as it stands (shared times only take less); the
    // bytes never move, since the tracks point into them.
    keys->bytes.resize(keys->keyBytes);
    size_t used = 0;
    std::unordered_map<std::string_view, const uint8_t*> times;
    for (uint32_t i = 0; i < skel->m_geoAnimCount; ++i) {
        MdlGeoAnim& anim = keys->geoAnims[i];
        MdlGeoAnimGet(*skel, i, &anim);
        if (!CopyTrack(&anim.translation, 12, &keys->bytes, &used, &times) ||
            !CopyTrack(&anim.rotation, 16, &keys->bytes, &used, &times) ||
            !CopyTrack(&anim.scale, 12, &keys->bytes, &used, &times))
            return;
    }
    skel->m_poseKeys = std::move(keys);
}

const MdlPoseKeys* MdlPoseKeysOf(const CModelSkeleton& skel) {
    const MdlPoseKeys* keys = skel.m_poseKeys.get();
    if (!keys || keys->fixed != skel.geoAnims.fixed.data() || keys->keys != skel.geoAnims.keys.bytes.data() ||
        keys->keyBytes != skel.geoAnims.keys.bytes.size() || keys->geoAnims.size() != skel.m_geoAnimCount)
        return nullptr;
    return keys;
}

void MdlAnimSetBillboards(const float spherical[3][4], const float vertical[3][4]) {
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            s_billboards[0][r][c] = spherical[r][c];
            s_billboards[1][r][c] = vertical[r][c];
        }
}

namespace {

// A geo anim's local transform before its pivot comes off: translation T,
// rotation q (when rotated) and scale (when scaled).
struct Local {
    GrVector3 T;
    MdlQuat q;
    GrVector3 scale;
    bool rotated, scaled;
};

// A row of a matrix as four lanes; the operations on it are the scalar
// ones lane by lane, in the same order, so the results are the same bits.
using Lanes = float __attribute__((vector_size(16)));

// GrMatrixMultiply's affine product of a and the rows b, in its order of
// operations, inline and a row at a time: the walk makes one per bone of
// every model each frame. Adding -0 leaves a lane as it is, so the
// translation column alone takes a's translation.
[[gnu::always_inline]] inline void Multiply(GrMatrix* out, const GrMatrix& a, const Lanes b[3], uint32_t flags) {
    for (int i = 0; i < 3; ++i) {
        const float* ai = a.m[i];
        const Lanes row = ai[0] * b[0] + ai[1] * b[1] + ai[2] * b[2] + Lanes{-0.0f, -0.0f, -0.0f, ai[3]};
        std::memcpy(out->m[i], &row, sizeof(row));
    }
    out->flags = a.flags | flags;
}

// A billboard's local transform onto the current world matrix, a step at
// a time, since the billboard strips the rotation of the product so far.
[[gnu::noinline]] void ApplyBillboard(const Local& l, uint32_t flags, const GrVector3* pivotOff) {
    if (l.rotated) {
        float rows[3][4];
        Axes(l.q, l.T, rows);
        GrTransformAxes(WORLD, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(WORLD, &l.T);
    }
    Billboard(flags);
    if (l.scaled)
        GrTransformScaleXyz(WORLD, &l.scale);
    if (pivotOff)
        GrTransformTranslate(WORLD, pivotOff);
}

// The local transform onto the current world matrix. The steps (the axes
// or the translation, then the scale, then the pivot taken off) are one
// product here: current x [R S | T - R S p], which is the same matrix in one
// stack slot instead of three. Inline in the walk, with the geo anim's
// evaluation before it, so that the local transform never leaves registers.
[[gnu::always_inline]] inline void Apply(const Local& l, uint32_t flags, const GrVector3* pivotOff) {
    if (flags >= MDL_GEOANIM_BILLBOARD_MIN) {
        ApplyBillboard(l, flags, pivotOff);
        return;
    }
    // The local matrix stays in registers, a row in named floats at a time:
    // written to memory a float at a time and read back a row at a time, it
    // would stall every bone.
    float axes[3][4];
    uint32_t localFlags = 0;
    if (l.rotated) {
        Axes(l.q, l.T, axes);
        localFlags = GR_MATRIX_ROTATION;
    } else {
        axes[0][0] = 1, axes[0][1] = 0, axes[0][2] = 0, axes[0][3] = l.T.x;
        axes[1][0] = 0, axes[1][1] = 1, axes[1][2] = 0, axes[1][3] = l.T.y;
        axes[2][0] = 0, axes[2][1] = 0, axes[2][2] = 1, axes[2][3] = l.T.z;
    }
    if (l.scaled) {
        const float dxy = l.scale.x - l.scale.y, dyz = l.scale.y - l.scale.z;
        localFlags |= dxy * dxy + dyz * dyz < 0.0001f ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    }
    // Scaled, then with the pivot taken off.
    auto finish = [&l, pivotOff](const float* in) -> Lanes {
        float x = in[0], y = in[1], z = in[2], w = in[3];
        if (l.scaled) {
            x *= l.scale.x;
            y *= l.scale.y;
            z *= l.scale.z;
        }
        if (pivotOff)
            w += x * pivotOff->x + y * pivotOff->y + z * pivotOff->z;
        return Lanes{x, y, z, w};
    };
    const Lanes rows[3] = {finish(axes[0]), finish(axes[1]), finish(axes[2])};
    GrMatrix product;
    Multiply(&product, *GrTransformGetCurrent(WORLD), rows, localFlags);
    GrTransformLoad(WORLD, &product);
}

[[gnu::always_inline]] inline Local SingleLocal(const MdlGeoAnim& a, int32_t t, IMdlAnim::KeyMemo* memo = nullptr) {
    Local l;
    l.T = a.pivot;
    if (a.translation.count) {
        const GrVector3 tr = VectorAt(a.translation, t, memo);
        l.T = {l.T.x + tr.x, l.T.y + tr.y, l.T.z + tr.z};
    }
    l.rotated = a.rotation.count != 0;
    if (l.rotated)
        l.q = QuatAt(a.rotation, t, memo);
    l.scaled = a.scale.count != 0;
    if (l.scaled)
        l.scale = PositiveScale(VectorAt(a.scale, t, memo));
    return l;
}

Local BlendLocal(const MdlGeoAnim& a, int32_t ta, const MdlGeoAnim& b, int32_t tb, float w,
                 IMdlAnim::KeyMemo* memoA = nullptr, IMdlAnim::KeyMemo* memoB = nullptr) {
    Local l;
    const GrVector3 none{0, 0, 0};
    const GrVector3 trA = a.translation.count ? VectorAt(a.translation, ta, memoA) : none;
    const GrVector3 trB = b.translation.count ? VectorAt(b.translation, tb, memoB) : none;
    const GrVector3 mixed = Mix(trA, trB, w);
    l.T = {a.pivot.x + mixed.x, a.pivot.y + mixed.y, a.pivot.z + mixed.z};
    l.rotated = a.rotation.count || b.rotation.count;
    if (l.rotated) {
        const MdlQuat identity{0, 0, 0, 1};
        const MdlQuat qA = a.rotation.count ? QuatAt(a.rotation, ta, memoA) : identity;
        const MdlQuat qB = b.rotation.count ? QuatAt(b.rotation, tb, memoB) : identity;
        l.q = Nlerp(qA, qB, w);
    }
    l.scaled = a.scale.count || b.scale.count;
    if (l.scaled) {
        const GrVector3 unit{1, 1, 1};
        const GrVector3 sA = a.scale.count ? VectorAt(a.scale, ta, memoA) : unit;
        const GrVector3 sB = b.scale.count ? VectorAt(b.scale, tb, memoB) : unit;
        l.scale = PositiveScale(Mix(sA, sB, w));
    }
    return l;
}

// What rides a geo anim needs its frame before the pivot comes off.
constexpr uint32_t RIDERS = MDL_GEOANIM_LIGHT | (MDL_GEOANIM_ACTION_POINT_MASK << MDL_GEOANIM_ACTION_POINT_SHIFT);

}  // namespace

void MdlPoseSingle(const MdlGeoAnim& a, int32_t t) { Apply(SingleLocal(a, t), a.flags, nullptr); }

void MdlPoseBlend(const MdlGeoAnim& a, int32_t ta, const MdlGeoAnim& b, int32_t tb, float w) {
    Apply(BlendLocal(a, ta, b, tb, w), a.flags, nullptr);
}

bool MdlSkelPoseWalk(const CModelSkeleton& own, const CModelSkeleton& skelA, int32_t ta,
                     const CModelSkeleton* skelB, int32_t tb, float w, const MdlPoseHooks& hooks) {
    const uint32_t count = own.m_geoAnimCount;
    if (skelA.m_geoAnimCount < count || (w != 0 && skelB && skelB->m_geoAnimCount < count)) {
        LogMsg(LOG_SEVERITY_WARNING, u"Model: a sequence's skeleton has fewer geo anims than the model's");
        return false;
    }
    // A hierarchy deeper than the stacks hold from here, or one that climbs
    // above the model, is content the pose cannot show: the model keeps its
    // last pose rather than reaching the stacks' fatal checks.
    uint32_t deepest = 0, last = 0;
    if (!Depths(own, &deepest, &last) || !GrTransformHasRoom(WORLD, deepest, SLOTS_PER_LEVEL * (deepest + 1))) {
        LogMsg(LOG_SEVERITY_WARNING, u"Model: a skeleton hierarchy too deep to pose (%u levels)", deepest);
        return false;
    }
    const MdlPoseKeys* keysA = MdlPoseKeysOf(skelA);
    const MdlPoseKeys* keysB = w != 0 && skelB ? MdlPoseKeysOf(*skelB) : nullptr;
    IMdlAnim::KeyMemo memoA, memoB;
    uint32_t slot = 0;
    for (uint32_t i = 0; i < count; ++i) {
        MdlGeoAnim readA;
        if (!keysA)
            MdlGeoAnimGet(skelA, i, &readA);
        const MdlGeoAnim& a = keysA ? keysA->geoAnims[i] : readA;
        // The hierarchy, the slots and what rides the geo anims are the own
        // skeleton's (the stacks and the action points were checked on it);
        // the pivot is the posed one's, which the local transform put on.
        const uint32_t flags = EndianLoad32(own.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * i + 12);
        GrTransformRevert(WORLD, flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK);
        const GrVector3 back{-a.pivot.x, -a.pivot.y, -a.pivot.z};
        const bool riders = hooks.attach && (flags & RIDERS);
        if (hooks.local && hooks.local(hooks.context, i)) {
            if (riders)
                hooks.attach(hooks.context, i, flags);
            GrTransformTranslate(WORLD, &back);
        } else {
            Local l;
            if (w != 0 && skelB) {
                MdlGeoAnim readB;
                if (!keysB)
                    MdlGeoAnimGet(*skelB, i, &readB);
                l = BlendLocal(a, ta, keysB ? keysB->geoAnims[i] : readB, tb, w, &memoA, &memoB);
            } else {
                l = SingleLocal(a, ta, &memoA);
            }
            if (riders) {
                Apply(l, a.flags, nullptr);
                hooks.attach(hooks.context, i, flags);
                GrTransformTranslate(WORLD, &back);
            } else {
                Apply(l, a.flags, &back);
            }
        }
        if (!(flags & MDL_GEOANIM_NO_SLOT)) {
            if (hooks.store)
                hooks.store(hooks.context, slot);
            ++slot;
        }
    }
    if (last)
        GrTransformPop(WORLD, last);
    return true;
}

int32_t MdlTexAnimClockTime(const MdlTexAnim& anim, int32_t now) {
    int32_t length = 0;
    for (const MdlTrack* track : {&anim.translation, &anim.scale})
        if (track->count) {
            const int32_t last = int32_t(EndianLoad32(track->times + 4 * (track->count - 1)));
            length = last > length ? last : length;
        }
    return length > 0 ? int32_t(uint32_t(now) % uint32_t(length)) : 0;
}

void MdlTexAnimPose(const MdlTexAnim& a, int32_t ta, const MdlTexAnim* b, int32_t tb, float w) {
    GrTransformIdentity(TEXTURE);
    const bool blend = b && w != 0;
    GrVector3 T = a.base;
    const GrVector3 none{0, 0, 0};
    if (blend && (a.translation.count || b->translation.count)) {
        const GrVector3 trA = a.translation.count ? VectorAt(a.translation, ta) : none;
        const GrVector3 trB = b->translation.count ? VectorAt(b->translation, tb) : none;
        const GrVector3 mixed = Mix(trA, trB, w);
        T = {T.x + mixed.x, T.y + mixed.y, T.z + mixed.z};
    } else if (!blend && a.translation.count) {
        const GrVector3 tr = VectorAt(a.translation, ta);
        T = {T.x + tr.x, T.y + tr.y, T.z + tr.z};
    }
    GrTransformTranslate(TEXTURE, &T);
    if (blend && (a.scale.count || b->scale.count)) {
        const GrVector3 unit{1, 1, 1};
        const GrVector3 s = Mix(a.scale.count ? VectorAt(a.scale, ta) : unit,
                                b->scale.count ? VectorAt(b->scale, tb) : unit, w);
        GrTransformScaleXyz(TEXTURE, &s);
    } else if (!blend && a.scale.count) {
        const GrVector3 s = VectorAt(a.scale, ta);
        GrTransformScaleXyz(TEXTURE, &s);
    }
    const GrVector3 centre{-0.5f, -0.5f, 0};
    GrTransformTranslate(TEXTURE, &centre);
    if (a.flags & MDL_TEXANIM_PROJECTIVE) {
        const GrVector3 half{0.5f, 0.5f, 0};
        const GrVector3 flip{0.5f, -0.5f, 1};
        GrTransformTranslate(TEXTURE, &half);
        GrTransformScaleXyz(TEXTURE, &flip);
    }
}
