// The key lookup and the quaternion arithmetic of the animation, inline for
// the pose walk, which runs them for every bone of every model each frame;
// mdlanim.h's functions are these same ones out of line.
#pragma once

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/anim/mdlanim.h"

#include <bit>
#include <cmath>

namespace IMdlAnim {

inline float LoadF32(const uint8_t* p) { return std::bit_cast<float>(EndianLoad32(p)); }
inline int32_t TimeAt(const uint8_t* times, uint32_t i) { return int32_t(EndianLoad32(times + 4 * i)); }

// The binary search of both lookups: the last key at or before t among keys
// [0, n - 1), for t inside the track.
template <class Times>
inline uint32_t KeySearch(Times times, uint32_t n, int32_t t) {
    uint32_t lo = 0, hi = n - 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (t < times(mid))
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

[[gnu::always_inline]] inline void FindKey(const uint8_t* keyTimes, uint32_t keyCount, int32_t t, uint32_t* lo, float* f) {
    ASSERT_MSG(keyCount >= 2, "keyCount >= 2");
    if (t <= TimeAt(keyTimes, 0)) {
        *lo = 0;
        *f = 0;
        return;
    }
    if (t >= TimeAt(keyTimes, keyCount - 1)) {
        *lo = keyCount - 2;
        *f = 1;
        return;
    }
    const uint32_t l = KeySearch([keyTimes](uint32_t i) { return TimeAt(keyTimes, i); }, keyCount, t);
    const int32_t t0 = TimeAt(keyTimes, l), t1 = TimeAt(keyTimes, l + 1);
    ASSERT_MSG(t1 > t0, "keyTimes[lo+1]>keyTimes[lo]");
    *lo = l;
    // Both differences are below 2^31 here: t0 < t <= t1 within one track.
    *f = float(int64_t(t) - t0) / float(int64_t(t1) - t0);
}

inline float Lerp(float a, float b, float f) { return a + f * (b - a); }

// The segment last found: a track whose times are the same bytes takes it
// again at the same t (MdlPoseKeys shares equal times between tracks).
struct KeyMemo {
    const uint8_t* times = nullptr;
    uint32_t count = 0;
    int32_t t = 0;
    uint32_t lo = 0;
    float f = 0;
};

// The value of the key that starts the segment holding t (the next key's
// value follows it) and the fraction of t along the segment.
[[gnu::always_inline]] inline const uint8_t* SegmentAt(const MdlTrack& track, int32_t t, uint32_t valueBytes,
                                                       float* f, KeyMemo* memo = nullptr) {
    uint32_t lo;
    if (memo && track.times == memo->times && track.count == memo->count && t == memo->t) {
        lo = memo->lo;
        *f = memo->f;
    } else {
        FindKey(track.times, track.count, t, &lo, f);
        if (memo)
            *memo = {track.times, track.count, t, lo, *f};
    }
    return track.values + valueBytes * lo;
}

[[gnu::always_inline]] inline GrVector3 VectorAt(const MdlTrack& track, int32_t t, KeyMemo* memo = nullptr) {
    float f;
    const uint8_t* a = SegmentAt(track, t, 12, &f, memo);
    const uint8_t* b = a + 12;
    return {Lerp(LoadF32(a), LoadF32(b), f), Lerp(LoadF32(a + 4), LoadF32(b + 4), f),
            Lerp(LoadF32(a + 8), LoadF32(b + 8), f)};
}

[[gnu::always_inline]] inline MdlQuat Nlerp(const MdlQuat& a, const MdlQuat& b, float w) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float sw = dot < 0 ? -w : w;
    const float aw = 1.0f - w;
    const MdlQuat q{aw * a.x + sw * b.x, aw * a.y + sw * b.y, aw * a.z + sw * b.z, aw * a.w + sw * b.w};
    const float m = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // One Newton step of 1/sqrt(m) from the guess (3 - m) / 2 near unit
    // length; the root itself further away.
    float k;
    if (m >= 0.9f && m <= 1.1f) {
        const float g = 3.0f - m;
        k = g * (12.0f - m * (g * g)) * 0.0625f;
    } else {
        k = 1.0f / std::sqrt(m);
    }
    return {q.x * k, q.y * k, q.z * k, q.w * k};
}

[[gnu::always_inline]] inline MdlQuat QuatAt(const MdlTrack& track, int32_t t, KeyMemo* memo = nullptr) {
    float f;
    const uint8_t* a = SegmentAt(track, t, 16, &f, memo);
    const uint8_t* b = a + 16;
    const MdlQuat qa{LoadF32(a), LoadF32(a + 4), LoadF32(a + 8), LoadF32(a + 12)};
    const MdlQuat qb{LoadF32(b), LoadF32(b + 4), LoadF32(b + 8), LoadF32(b + 12)};
    return Nlerp(qa, qb, f);
}

inline void Axes(const MdlQuat& q, const GrVector3& t, float rows[3][4]) {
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

}  // namespace IMdlAnim
