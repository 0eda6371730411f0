// Model animation: the model clock, key tracks and their interpolation, and
// the walk that poses a skeleton's geo anims into the graphics front end's
// world transform stack (grtransform.h), one matrix per transform slot.
//
// Key data stays as the skeleton file stores it (mdlfile.h): little-endian
// and unaligned inside the geo anim and texture animation blobs, so the
// tracks here are views of those bytes, read with the endian loads.
#pragma once

#include "engine/gr/gr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CModelSkeleton;

// ---------------------------------------------------------------------------
// Model time: a signed 32-bit count of 1/100000 s. The clock runs past 2^31
// units after about six hours of play, so it wraps explicitly (as unsigned
// arithmetic) and times are compared by their signed difference, never by
// their order.

constexpr int32_t MODEL_TIME_PER_SECOND = 100000;

// a + b and a - b, wrapping at 32 bits.
inline int32_t ModelTimeAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t ModelTimeDiff(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// seconds x 100000 (in double precision) truncated toward zero, held within
// the range of a model time.
int32_t ModelTimeFromSeconds(double seconds);

// The model clock, advanced once per frame.
int32_t ModelTimeNow();
void ModelTimeAdvance(int32_t step);
// Tests set the clock where they need it.
void ModelTimeSet(int32_t now);

// ---------------------------------------------------------------------------
// Key tracks: count times (little-endian i32, strictly increasing), then the
// count values, packed. A present track has two keys or more.

struct MdlTrack {
    uint32_t count;           // 0: the track is absent
    const uint8_t* times;
    const uint8_t* values;
};

struct MdlQuat {
    float x, y, z, w;
};

// The segment [lo, lo + 1] that holds t and the fraction f of t along it.
void KeyFind(const uint8_t* keyTimes, uint32_t keyCount, int32_t t, uint32_t* lo, float* f);
// The last key at or before t (0 when t lies before the second key).
uint32_t KeyIndex(const uint8_t* keyTimes, uint32_t keyCount, int32_t t);
uint32_t KeyIndex(const uint32_t* keyTimes, uint32_t keyCount, int32_t t);

GrVector3 TrackVector(const MdlTrack& track, int32_t t);
MdlQuat TrackQuat(const MdlTrack& track, int32_t t);
// Bytes 0-2 interpolated, byte 3 the alpha times alphaScale; truncated.
uint32_t TrackColor(const MdlTrack& track, int32_t t, float alphaScale);
uint8_t TrackByte(const MdlTrack& track, int32_t t);
float TrackScalar(const MdlTrack& track, int32_t t);
void TrackVector4(const MdlTrack& track, int32_t t, float out[4]);

// Normalised linear interpolation along the short arc; the length is
// corrected by one Newton step when |q|^2 lies in [0.9, 1.1].
MdlQuat QuatNlerp(const MdlQuat& a, const MdlQuat& b, float w);
// The rotation's three rows, each with a translation component, for
// GrTransformAxes.
void QuatToAxes(const MdlQuat& q, const GrVector3& translation, float rows[3][4]);

// ---------------------------------------------------------------------------
// Geo anims: a skeleton's animated nodes in depth-first order.

// Flag bits of a geo anim (the low byte is its pop count).
constexpr uint32_t MDL_GEOANIM_ACTION_POINT_SHIFT = 8;
constexpr uint32_t MDL_GEOANIM_ACTION_POINT_MASK = 0x1F;
constexpr uint32_t MDL_GEOANIM_LIGHT = 0x4000000;
constexpr uint32_t MDL_GEOANIM_NO_SLOT = 0x10000000;
constexpr uint32_t MDL_GEOANIM_BILLBOARD_MIN = 0x40000000;   // above 0x3FFFFFFF: a billboard
constexpr uint32_t MDL_GEOANIM_BILLBOARD_VERTICAL = 0x80000000;
// Texture animation flags.
constexpr uint32_t MDL_TEXANIM_MODEL_CLOCK = 0x8000000;
constexpr uint32_t MDL_TEXANIM_PROJECTIVE = 0x20000000;

struct MdlGeoAnim {
    GrVector3 pivot;
    uint32_t flags;
    MdlTrack translation, rotation, scale;
};

struct MdlTexAnim {
    GrVector3 base;
    uint32_t flags;
    MdlTrack translation, scale;
};

void MdlGeoAnimGet(const CModelSkeleton& skel, uint32_t index, MdlGeoAnim* out);

// A skeleton's geo anims read once, for the walk that poses them every
// frame: each one's record as MdlGeoAnimGet gives it, its tracks copied
// into bytes of its own, where tracks whose key times are the same (as an
// exporter that samples every channel at the same frames writes them)
// share one copy of those times, so that the walk finds a segment once for
// all of them.
struct MdlPoseKeys {
    const uint8_t* fixed;      // the skeleton's bytes it was made from
    const uint8_t* keys;
    size_t keyBytes;
    std::vector<MdlGeoAnim> geoAnims;
    std::vector<uint8_t> bytes;
};
// Made outside the per-frame path (when a model is built), once per
// skeleton; again when the geo anims were replaced since.
void MdlPoseKeysPrepare(CModelSkeleton* skel);
// The skeleton's, when they were made from the geo anims it holds now;
// null otherwise (the walk then reads the records as they stand).
const MdlPoseKeys* MdlPoseKeysOf(const CModelSkeleton& skel);
void MdlTexAnimGet(const CModelSkeleton& skel, uint32_t index, MdlTexAnim* out);

// The local transform of a geo anim at time t, multiplied onto the current
// world matrix: translation to pivot + track, rotation, billboard, scale.
void MdlPoseSingle(const MdlGeoAnim& a, int32_t t);
// The blend of a at ta and b at tb with weight w of b (a gives the pivot and
// the flags): translations and scales mixed linearly, rotations by QuatNlerp,
// an absent side counting as no offset, no rotation and unit scale.
void MdlPoseBlend(const MdlGeoAnim& a, int32_t ta, const MdlGeoAnim& b, int32_t tb, float w);

// The rows of the two billboards of the current model view (the spherical
// one and the one that turns about the vertical axis only), which the view
// sets each frame; identity until it does.
void MdlAnimSetBillboards(const float spherical[3][4], const float vertical[3][4]);

// What a model adds to the walk over its geo anims.
struct MdlPoseHooks {
    void* context;
    // Multiplies geo anim i's local transform in place of the sequences'
    // (its deformers); false leaves it to the walk. Null: never.
    bool (*local)(void* context, uint32_t geoAnim);
    // Called after the local transform, before the pivot is taken off: what
    // rides the geo anim (its light, its action points). Null: nothing.
    void (*attach)(void* context, uint32_t geoAnim, uint32_t flags);
    // Stores the current world matrix as transform slot.
    void (*store)(void* context, uint32_t slot);
};

// Poses every geo anim of the own skeleton in its hierarchy: geo anim i of
// skelA at ta, blended with geo anim i of skelB at tb by w when w is not 0
// (skelA and skelB are the skeletons of the two sequences: the own one or
// one of its lineage). The world matrix current on entry is the model's and
// is current again on return. False, posing nothing, when the hierarchy
// would outgrow the transform stacks from where they stand now.
bool MdlSkelPoseWalk(const CModelSkeleton& own, const CModelSkeleton& skelA, int32_t ta,
                     const CModelSkeleton* skelB, int32_t tb, float w, const MdlPoseHooks& hooks);

// The time of a texture animation that loops on the model clock: the clock
// modulo its length (the later of its tracks' last keys), 0 without length.
// The clock is read as unsigned, so the loop runs on through its wrap.
int32_t MdlTexAnimClockTime(const MdlTexAnim& anim, int32_t now);

// Texture animation i at time t (its own clock or a sequence's) into the
// current texture matrix (kind 3); blended like the geo anims when w is not 0.
void MdlTexAnimPose(const MdlTexAnim& a, int32_t ta, const MdlTexAnim* b, int32_t tb, float w);
