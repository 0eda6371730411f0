// The model clock, key lookup, track evaluation and quaternion blending.
#include "engine/model/mdlanim.h"

#include "core/endian/endian.h"
#include "core/error/error.h"

#include <bit>
#include <cmath>

namespace {

int32_t s_modelTime = 0;

// Track values are stored as raw bytes, so the word is loaded first and its bits are then taken as
// a float.
inline float LoadF32(const uint8_t* p) { return std::bit_cast<float>(EndianLoad32(p)); }

// Gives times packed as bytes the same indexing as WordTimes, so one search serves both. The
// stored words are read as signed times.
struct ByteTimes {
    const uint8_t* times;
    int32_t operator[](uint32_t i) const { return int32_t(EndianLoad32(times + 4 * i)); }
};

struct WordTimes {
    const uint32_t* times;
    int32_t operator[](uint32_t i) const { return int32_t(times[i]); }
};

// The binary search of both lookups: the last key at or before t among keys
// [0, n - 1), for t inside the track.
template <class Times>
uint32_t KeySearch(Times times, uint32_t n, int32_t t) {
    // The search keeps times[lo] <= t < times[hi] until the two are neighbours. With keys 0, 10,
    // 20, 30 and t = 15, lo goes to 1, hi to 2, and 1 is returned. Of several keys equal to t, the
    // last is found.
    uint32_t lo = 0, hi = n - 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (t < times[mid])
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

template <class Times>
uint32_t KeyIndexOf(Times times, uint32_t n, int32_t t) {
    ASSERT(n >= 2);
    // KeySearch never returns the last key, so it is handled here. A time before the first key
    // needs no test, as the search then ends at 0.
    if (t >= times[n - 1])
        return n - 1;
    return KeySearch(times, n, t);
}

// Segment and fraction; the fraction's parts are converted to f32 before
// the division, as the key times are.
inline void Segment(const MdlTrack& track, int32_t t, uint32_t* lo, float* f) {
    KeyFind(track.times, track.count, t, lo, f);
}

inline float Lerp(float a, float b, float f) { return a + f * (b - a); }

}  // namespace

int32_t ModelTimeFromSeconds(double seconds) {
    // Truncates toward zero, so -1.5 units become -1. The range is checked while the value is
    // still a double, because converting one that does not fit int32_t is undefined.
    const double units = std::trunc(seconds * MODEL_TIME_PER_SECOND);
    // NaN lands on 0 by the first comparison failing both ways.
    if (!(units > double(INT32_MIN)))
        return units < 0 ? INT32_MIN : 0;
    if (units > double(INT32_MAX))
        return INT32_MAX;
    return int32_t(units);
}

int32_t ModelTimeNow() { return s_modelTime; }
void ModelTimeAdvance(int32_t step) { s_modelTime = ModelTimeAdd(s_modelTime, step); }
void ModelTimeSet(int32_t now) { s_modelTime = now; }

// Gives a segment and a fraction from 0 to 1, holding the end values outside the track. lo is at
// most keyCount - 2, so callers can read key lo + 1 without a check.
void KeyFind(const uint8_t* keyTimes, uint32_t keyCount, int32_t t, uint32_t* lo, float* f) {
    ASSERT_MSG(keyCount >= 2, "keyCount >= 2");
    const ByteTimes times{keyTimes};
    if (t <= times[0]) {
        *lo = 0;
        *f = 0;
        return;
    }
    // The end of the track is the last segment at fraction 1, not the last key at 0, which would
    // have no key after it.
    if (t >= times[keyCount - 1]) {
        *lo = keyCount - 2;
        *f = 1;
        return;
    }
    const uint32_t l = KeySearch(times, keyCount, t);
    // The search leaves t0 <= t < t1, so the division below cannot be by zero. Keys at 100 and 200
    // with t = 150 give 0.5.
    const int32_t t0 = times[l], t1 = times[l + 1];
    ASSERT_MSG(t1 > t0, "keyTimes[lo+1]>keyTimes[lo]");
    *lo = l;
    // Both differences are below 2^31 here: t0 < t <= t1 within one track.
    *f = float(int64_t(t) - t0) / float(int64_t(t1) - t0);
}

// Unlike KeyFind, this returns a key to hold, not a segment to blend, so the result can be the
// last key.
uint32_t KeyIndex(const uint8_t* keyTimes, uint32_t keyCount, int32_t t) {
    return KeyIndexOf(ByteTimes{keyTimes}, keyCount, t);
}

uint32_t KeyIndex(const uint32_t* keyTimes, uint32_t keyCount, int32_t t) {
    return KeyIndexOf(WordTimes{keyTimes}, keyCount, t);
}

GrVector3 TrackVector(const MdlTrack& track, int32_t t) {
    uint32_t lo;
    float f;
    Segment(track, t, &lo, &f);
    // A vector key is three packed floats, 12 bytes; the next key exists because KeyFind stops at
    // count - 2.
    const uint8_t* a = track.values + 12 * lo;
    const uint8_t* b = a + 12;
    return {Lerp(LoadF32(a), LoadF32(b), f), Lerp(LoadF32(a + 4), LoadF32(b + 4), f),
            Lerp(LoadF32(a + 8), LoadF32(b + 8), f)};
}

MdlQuat TrackQuat(const MdlTrack& track, int32_t t) {
    uint32_t lo;
    float f;
    Segment(track, t, &lo, &f);
    const uint8_t* a = track.values + 16 * lo;
    const uint8_t* b = a + 16;
    const MdlQuat qa{LoadF32(a), LoadF32(a + 4), LoadF32(a + 8), LoadF32(a + 12)};
    const MdlQuat qb{LoadF32(b), LoadF32(b + 4), LoadF32(b + 8), LoadF32(b + 12)};
    return QuatNlerp(qa, qb, f);
}

// Blends the low three bytes as they are and scales only the top byte, the alpha.
uint32_t TrackColor(const MdlTrack& track, int32_t t, float alphaScale) {
    uint32_t lo;
    float f;
    Segment(track, t, &lo, &f);
    const uint8_t* a = track.values + 4 * lo;
    const uint8_t* b = a + 4;
    uint32_t color = 0;
    // Each channel is cut down to a whole byte, not rounded: from 10 to 20 at 0.25 gives 12.5,
    // stored as 12.
    for (uint32_t i = 0; i < 3; ++i)
        color |= uint32_t(uint8_t(a[i] + f * float(int(b[i]) - int(a[i])))) << (8 * i);
    // The scale is applied before the cut to a byte. A blended alpha of 200 scaled by 1.5 is 300
    // and is held at 255, and a negative result becomes 0.
    const float alpha = alphaScale * (a[3] + f * float(int(b[3]) - int(a[3])));
    // An alpha scale above 1 cannot make a byte of more than 255.
    color |= uint32_t(alpha >= 255.0f ? 255u : alpha > 0 ? uint32_t(alpha) : 0u) << 24;
    return color;
}

uint8_t TrackByte(const MdlTrack& track, int32_t t) {
    uint32_t lo;
    float f;
    Segment(track, t, &lo, &f);
    const uint8_t a = track.values[lo], b = track.values[lo + 1];
    // The difference is taken as int so that falling values work: 200 to 100 at 0.5 gives 150.
    return uint8_t(a + f * float(int(b) - int(a)));
}

float TrackScalar(const MdlTrack& track, int32_t t) {
    uint32_t lo;
    float f;
    Segment(track, t, &lo, &f);
    const uint8_t* a = track.values + 4 * lo;
    return Lerp(LoadF32(a), LoadF32(a + 4), f);
}

void TrackVector4(const MdlTrack& track, int32_t t, float out[4]) {
    uint32_t lo;
    float f;
    Segment(track, t, &lo, &f);
    const uint8_t* a = track.values + 16 * lo;
    const uint8_t* b = a + 16;
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = Lerp(LoadF32(a + 4 * i), LoadF32(b + 4 * i), f);
}

MdlQuat QuatNlerp(const MdlQuat& a, const MdlQuat& b, float w) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so a negative dot product flips b's weight and the blend
    // takes the shorter way round.
    const float sw = dot < 0 ? -w : w;
    const float aw = 1.0f - w;
    const MdlQuat q{aw * a.x + sw * b.x, aw * a.y + sw * b.y, aw * a.z + sw * b.z, aw * a.w + sw * b.w};
    const float m = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    float k;
    // For unit inputs and w from 0 to 1, m lies between 0.5 and 1, and keys close together stay
    // near 1, where the cheap form is enough. At m = 0.9 it gives about 1.05407 against an exact
    // 1.05409.
    if (m >= 0.9f && m <= 1.1f) {
        // One Newton step of 1/sqrt(m) from the guess (3 - m) / 2.
        const float g = 3.0f - m;
        k = g * (12.0f - m * (g * g)) / 16.0f;
    } else {
        // Keys far apart shorten the blend too much for the estimate: perpendicular quaternions at
        // w = 0.5 give m = 0.5.
        k = 1.0f / std::sqrt(m);
    }
    return {q.x * k, q.y * k, q.z * k, q.w * k};
}

// Each row holds the image of one axis, with t in the fourth column. A quarter turn about z (z = w
// = 0.7071) makes row 0 (0, 1, 0). The formulas assume a unit quaternion, as QuatNlerp returns;
// any other length distorts the axes.
void QuatToAxes(const MdlQuat& q, const GrVector3& t, float rows[3][4]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    rows[0][0] = 1 - 2 * (y * y + z * z);
    rows[0][1] = 2 * (x * y + w * z);
    rows[0][2] = 2 * (x * z - w * y);
    rows[0][3] = t.x;
    rows[1][0] = 2 * (x * y - w * z);
    rows[1][1] = 1 - 2 * (x * x + z * z);
    rows[1][2] = 2 * (y * z + w * x);
    rows[1][3] = t.y;
    rows[2][0] = 2 * (x * z + w * y);
    rows[2][1] = 2 * (y * z - w * x);
    rows[2][2] = 1 - 2 * (x * x + y * y);
    rows[2][3] = t.z;
}
