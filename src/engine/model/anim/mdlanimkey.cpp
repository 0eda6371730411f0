// The model clock, key lookup, track evaluation and quaternion blending.
#include "engine/model/anim/mdlanim.h"

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/anim/mdlanim_internal.h"

#include <cmath>

namespace {

// Holds the shared model clock and gives the inline key and track code of IMdlAnim its callable
// entry points. The evaluators here share one pattern: SegmentAt turns a time into a pointer to a
// key's value and a fraction, and the result is mixed from that value and the one stored right
// after it. The value size passed to SegmentAt must therefore match the track's layout.
int32_t s_modelTime = 0;

// Times inside a raw key blob. They may lie off a 4-byte boundary, since a geo anim's tracks start
// after a 6-byte header, so each is loaded from bytes.
struct ByteTimes {
    const uint8_t* times;
    int32_t operator[](uint32_t i) const { return int32_t(EndianLoad32(times + 4 * i)); }
};

struct WordTimes {
    const uint32_t* times;
    int32_t operator[](uint32_t i) const { return int32_t(times[i]); }
};

template <class Times>
uint32_t KeyIndexOf(Times times, uint32_t n, int32_t t) {
    ASSERT(n >= 2);
    // A time at or past the last key is settled here, before the search: with times 0, 100, 200, a
    // t of 200 gives index 2.
    if (t >= times[n - 1])
        return n - 1;
    return IMdlAnim::KeySearch([&times](uint32_t i) { return times[i]; }, n, t);
}

using IMdlAnim::Lerp;
using IMdlAnim::LoadF32;
using IMdlAnim::SegmentAt;

}  // namespace

int32_t ModelTimeFromSeconds(double seconds) {
    const double units = std::trunc(seconds * MODEL_TIME_PER_SECOND);
    // NaN lands on 0 by the first comparison failing both ways.
    if (!(units > double(INT32_MIN)))
        return units < 0 ? INT32_MIN : 0;
    // Converting a double outside the int32 range is undefined, so both limits are applied before
    // the cast.
    if (units > double(INT32_MAX))
        return INT32_MAX;
    return int32_t(units);
}

int32_t ModelTimeNow() { return s_modelTime; }
void ModelTimeAdvance(int32_t step) { s_modelTime = ModelTimeAdd(s_modelTime, step); }
void ModelTimeSet(int32_t now) { s_modelTime = now; }

void KeyFind(const uint8_t* keyTimes, uint32_t keyCount, int32_t t, uint32_t* lo, float* f) {
    IMdlAnim::FindKey(keyTimes, keyCount, t, lo, f);
}

uint32_t KeyIndex(const uint8_t* keyTimes, uint32_t keyCount, int32_t t) {
    return KeyIndexOf(ByteTimes{keyTimes}, keyCount, t);
}

uint32_t KeyIndex(const uint32_t* keyTimes, uint32_t keyCount, int32_t t) {
    return KeyIndexOf(WordTimes{keyTimes}, keyCount, t);
}

GrVector3 TrackVector(const MdlTrack& track, int32_t t) { return IMdlAnim::VectorAt(track, t); }

MdlQuat TrackQuat(const MdlTrack& track, int32_t t) { return IMdlAnim::QuatAt(track, t); }

uint32_t TrackColor(const MdlTrack& track, int32_t t, float alphaScale) {
    float f;
    const uint8_t* a = SegmentAt(track, t, 4, &f);
    const uint8_t* b = a + 4;
    uint32_t color = 0;
    // The difference is taken as int because it may be negative: from 200 to 100 at f 0.25 gives
    // 175. Only the top byte, alpha, is scaled by alphaScale.
    for (uint32_t i = 0; i < 3; ++i)
        color |= uint32_t(uint8_t(a[i] + f * float(int(b[i]) - int(a[i])))) << (8 * i);
    // Kept as a float until it is clamped: 200 at scale 2 is 400 and becomes 255, and a negative
    // result becomes 0.
    const float alpha = alphaScale * (a[3] + f * float(int(b[3]) - int(a[3])));
    // An alpha scale above 1 cannot make a byte of more than 255.
    color |= uint32_t(alpha >= 255.0f ? 255u : alpha > 0 ? uint32_t(alpha) : 0u) << 24;
    return color;
}

uint8_t TrackByte(const MdlTrack& track, int32_t t) {
    float f;
    const uint8_t* key = SegmentAt(track, t, 1, &f);
    const uint8_t a = key[0], b = key[1];
    // The cast drops the fraction: from 10 to 13 at f 0.5 is 11.5, which gives 11.
    return uint8_t(a + f * float(int(b) - int(a)));
}

float TrackScalar(const MdlTrack& track, int32_t t) {
    float f;
    const uint8_t* a = SegmentAt(track, t, 4, &f);
    return Lerp(LoadF32(a), LoadF32(a + 4), f);
}

// Each component is mixed on its own and nothing is normalised, so rotations belong in TrackQuat.
void TrackVector4(const MdlTrack& track, int32_t t, float out[4]) {
    float f;
    const uint8_t* a = SegmentAt(track, t, 16, &f);
    const uint8_t* b = a + 16;
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = Lerp(LoadF32(a + 4 * i), LoadF32(b + 4 * i), f);
}

MdlQuat QuatNlerp(const MdlQuat& a, const MdlQuat& b, float w) { return IMdlAnim::Nlerp(a, b, w); }

void QuatToAxes(const MdlQuat& q, const GrVector3& t, float rows[3][4]) { IMdlAnim::Axes(q, t, rows); }
