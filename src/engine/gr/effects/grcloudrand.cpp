// The effects' generator, ranges, random vectors and tables over age.
#include "engine/gr/effects/grcloudrand.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "engine/gr/models/grdyngeo.h"

namespace {

// Each thread has its own state, so draws on one thread never shift the sequence on another. From
// seed 1 the first new state is 1 x 214013 + 2531011 = 2745024, and its bits 16 to 30 give 41 as
// the first number.
thread_local uint32_t t_randState = 1;

constexpr float BOUND_LIMIT = 1e6f;

// The segment of the keys that the sample at age h falls in, advanced as h
// grows: (ta, a) to (tb, b), a and b key numbers.
struct RampCursor {
    // Starting with a and b both on key 0 makes ages before the first key time blend key 0 with
    // itself, which is the clamp at the low end. next is the key to load when the cursor advances.
    uint32_t a = 0, b = 0, next = 1;
    float ta = 0, tb = 0;

    float Weight(float h, uint32_t keyCount, const float* keyTimes) {
        // The cursor moves forward only, so h must not fall between calls. With keys at 0, 1 and 3
        // and h = 2, two passes leave ta = 1, tb = 3, a = 1 and b = 2, and the weight is (2 - 1) /
        // (3 - 1) = 0.5.
        while (tb < h && next < keyCount) {
            ta = tb, a = b;
            b = next++;
            tb = keyTimes[b];
        }
        // Two keys at the same time would divide by zero below; the earlier one wins.
        if (tb <= ta)
            return 0;
        // Reached when h sits on key b or has passed the last key, where the loop above runs out
        // of keys.
        if (tb <= h)
            return 1;
        // Within 0 to 1 for key times that are numbers and ascending, as a
        // model file should give them; anything else takes the first end.
        const float w = (h - ta) / (tb - ta);
        return w >= 0 && w <= 1 ? w : 0;
    }
};

template <typename Fn>
void SampleKeys(uint32_t count, float rate, uint32_t keyCount, const float* keyTimes, Fn sample) {
    RampCursor cursor;
    // Read without a check, so there must be at least one key.
    cursor.tb = keyTimes[0];
    // A rate of 0 comes from IGrFxTableSize together with a count of 1: the single sample is taken
    // at age 0, before the step is ever used.
    const float step = 1.0f / rate;
    float h = 0;
    for (uint32_t j = 0; j < count; ++j) {
        sample(j, cursor.a, cursor.b, cursor.Weight(h, keyCount, keyTimes));
        h += step;
    }
}

}  // namespace

uint32_t GrRand() {
    // The product relies on unsigned wrap at 32 bits; a signed state would overflow, which the
    // language leaves undefined.
    t_randState = t_randState * 214013u + 2531011u;
    return (t_randState >> 16) & 0x7FFF;
}

void GrRandSeed(uint32_t seed) { t_randState = seed; }

GrRange GrRangeMake(const GrRangeF& range) {
    ASSERT_MSG(range.min <= range.max, "range.min <= range.max");
    return {range.min, range.max - range.min};
}

float GrRangeValue(const GrRange& range) {
    if (range.span == 0)
        return range.min;
    return float(GrRand()) * range.span / 32767.0f + range.min;
}

void GrRandomVectorInRange(GrVector3* out, const GrRange& range) {
    if (range.min == 0) {
        if (range.span == 0) {
            *out = {0, 0, 0};
            return;
        }
        const float scale = 2 * range.span / 32767.0f;
        const float limit = range.span * range.span;
        float x, y, z;
        // Points are drawn in the cube around the ball and those outside it are drawn again, so a
        // call takes three draws or a larger multiple of three.
        do {
            x = float(GrRand()) * scale - range.span;
            y = float(GrRand()) * scale - range.span;
            z = float(GrRand()) * scale - range.span;
        } while (x * x + y * y + z * z > limit);
        *out = {x, y, z};
        return;
    }
    float x, y, z, q;
    do {
        x = float(GrRand()) * (2 / 32767.0f) - 1;
        y = float(GrRand()) * (2 / 32767.0f) - 1;
        z = float(GrRand()) * (2 / 32767.0f) - 1;
        // The square of the length: zero has no direction to normalise, and above 1 the cube's
        // corners would be favoured.
        q = x * x + y * y + z * z;
    } while (q == 0 || q > 1);
    MathFastSqrt(&q);
    // Drawn after the direction is accepted; moving it up would change what a seeded thread
    // replays.
    const float length = GrRangeValue(range);
    *out = {x / q * length, y / q * length, z / q * length};
}

void GrRandomVectorInHemisphere(GrVector3* out, const GrRange& range, const GrVector3& normal) {
    GrRandomVectorInRange(out, range);
    if (out->x * normal.x + out->y * normal.y + out->z * normal.z < 0)
        *out = {-out->x, -out->y, -out->z};
}

void IGrFxTableSize(float longestAge, uint32_t maxCount, uint32_t* count, float* rate) {
    // An age long enough to fill the table needs no floor, whose argument
    // must stay within 22 bits (ages come from model files).
    if (!(longestAge > 0)) {
        *count = 1;
        *rate = 0;
        return;
    }
    // Sixty samples a second. An age of 0.5 gives 30, so n = 31 and rate = 30 / 0.5 = 60; with
    // maxCount 16, n stays 16 and rate is 15 / 0.5 = 30, so the table still ends at the longest
    // age.
    const float samples = longestAge * 60;
    uint32_t n = maxCount;
    if (samples >= 0 && samples < float(maxCount))
        n = MathFloorToUnsigned(samples) + 1;
    if (n > maxCount)
        n = maxCount;
    *count = n;
    *rate = float(n - 1) / longestAge;
}

void IGrFxSampleColors(uint32_t* out, uint32_t count, float rate, uint32_t keyCount, const float* keyTimes,
                       const uint32_t* keyColors) {
    SampleKeys(count, rate, keyCount, keyTimes, [&](uint32_t j, uint32_t a, uint32_t b, float w) {
        uint32_t color = 0;
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            // The bytes are blended apart so that none carries into its neighbour: 0 and 255 at
            // weight 0.5 give 127.5, stored as 127.
            const float va = float((keyColors[a] >> shift) & 0xFF), vb = float((keyColors[b] >> shift) & 0xFF);
            color |= uint32_t(va * (1 - w) + vb * w) << shift;
        }
        out[j] = color;
    });
}

void IGrFxSampleFloats(float* out, uint32_t count, float rate, uint32_t keyCount, const float* keyTimes,
                       const float* keyValues) {
    SampleKeys(count, rate, keyCount, keyTimes, [&](uint32_t j, uint32_t a, uint32_t b, float w) {
        out[j] = keyValues[a] * (1 - w) + keyValues[b] * w;
    });
}

CGrDynGeo* IGrFxFromHandle(HHandle handle) {
    auto* ptr = dynamic_cast<CGrIdObject*>(HandleGetObject(handle, HandleTag("grgm")));
    ASSERT_MSG(ptr, "ptr");
    if (ptr->IdType() != DDI_ID_DYNASET) {
        LogMsg(LOG_SEVERITY_ERROR, "Unexpected type on id object.  Expected %u, got %u.\n", DDI_ID_DYNASET,
               ptr->IdType());
        ASSERT_MSG(ptr->IdType() == DDI_ID_DYNASET, "ptr->m_type == type");
    }
    // The static cast rests on the id type checked above.
    return static_cast<CGrDynGeo*>(ptr);
}

void IGrFxSetBounds(CGrDynGeo* geometry, const GrVector3& min, const GrVector3& max) {
    // Testing the low side of min and the high side of max is enough while min <= max. One axis
    // out of range clears the whole bound.
    if (min.x < -BOUND_LIMIT || min.y < -BOUND_LIMIT || min.z < -BOUND_LIMIT || max.x > BOUND_LIMIT ||
        max.y > BOUND_LIMIT || max.z > BOUND_LIMIT)
        GrBoundClear(&geometry->m_bound);
    else
        GrBoundFromBox(&geometry->m_bound, &min, &max);
}

void IGrFxViewFromDevice(GrMatrix* out, const float* device) {
    if (!device) {
        GrMatrixIdentity(out);
        return;
    }
    float rows[3][4];
    // The device form is transposed, so row r, column c is at c * 4 + r: the translation of row 0
    // comes from device[12]. Elements 3, 7, 11 and 15 are dropped.
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            rows[r][c] = device[c * 4 + r];
    GrMatrixFromRows(out, rows[0], rows[1], rows[2]);
}
