// The compact form's number codes: key times as delta-delta codes (each
// value predicted from the two before it), rotation angles as signed deltas
// of quantised steps.
#include "engine/model/compact/mdldecomp.h"

#include "base/rtl/log/log.h"

#include <cmath>

// Each code is one to five bytes. The first holds six magnitude bits, the add flag 0x40 and the
// continuation flag 0x80; later bytes add seven bits each and the fifth the last five, 6 + 21 + 5
// = 32. The bytes 4A 40 45 give 10, then 20 (predicted 20, plus 0), then 35 (predicted 30, plus
// 5). *in moves on only when all count codes were read; after a failure out may already hold the
// earlier values.
uint32_t ExpandUnsignedDeltaDeltaVLEToDword(uint32_t* out, const uint8_t** in, const uint8_t* end, uint32_t count) {
    const uint8_t* p = *in;
    uint32_t last = 0, before = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (p >= end)
            return 0;
        uint8_t byte = *p++;
        uint32_t magnitude = byte & 0x3F;
        const bool add = byte & 0x40;
        uint32_t shift = 6;
        for (int level = 0; byte & 0x80; ++level) {
            if (p >= end) {
                LogMsg(LOG_SEVERITY_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
                return 0;
            }
            byte = *p++;
            if (level == 3) {
                // By the fifth byte 27 bits are taken, so just five are left. A byte of 32 or more
                // would shift bits out of the dword, and this test also refuses a further
                // continuation flag.
                if (byte >= 32) {
                    LogMsg(LOG_SEVERITY_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", 4);
                    return 0;
                }
                magnitude |= uint32_t(byte) << 27;
                break;
            }
            magnitude |= uint32_t(byte & 0x7F) << shift;
            shift += 7;
        }
        const uint32_t predicted = 2 * last - before;
        const uint32_t value = add ? predicted + magnitude : predicted - magnitude;
        // Key times may repeat but not go back. With before 2 and last 5 the prediction is 8:
        // subtracting 3 gives 5 and passes, subtracting 4 gives 4 and fails.
        if (value < last) {
            LogMsg(LOG_SEVERITY_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value, last,
                   before, magnitude);
            LogMsg(LOG_SEVERITY_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", 5);
            return 0;
        }
        out[i] = value;
        before = last;
        last = value;
    }
    *in = p;
    return 1;
}

// Here 0x40 means subtract, the opposite sense of the flag in the dword codes. The bytes C1 02
// give 1 | 2 << 6 = 129 to subtract, so a previous 1000 becomes 871. The sum is cut to 16 bits and
// wraps, 5 - 10 giving 65531. Both *out and *in stay untouched on failure.
uint32_t ExpandSignedDeltaVLEToWord(const uint8_t** in, const uint8_t* end, uint16_t* out, uint16_t previous) {
    const uint8_t* p = *in;
    if (p >= end) {
        LogMsg(LOG_SEVERITY_ERROR, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", 0);
        return 0;
    }
    uint8_t byte = *p++;
    uint32_t magnitude = byte & 0x3F;
    const bool subtract = byte & 0x40;
    if (byte & 0x80) {
        if (p >= end) {
            LogMsg(LOG_SEVERITY_ERROR, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", 1);
            return 0;
        }
        byte = *p++;
        magnitude |= uint32_t(byte & 0x7F) << 6;
        if (byte & 0x80) {
            if (p >= end) {
                LogMsg(LOG_SEVERITY_ERROR, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", 2);
                return 0;
            }
            byte = *p++;
            // Thirteen bits are taken by now, so the third byte may add three; anything above 7
            // would not fit a 16-bit step.
            if (byte > 7) {
                LogMsg(LOG_SEVERITY_ERROR, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", 3);
                return 0;
            }
            magnitude |= uint32_t(byte) << 13;
        }
    }
    *out = uint16_t(subtract ? previous - magnitude : previous + magnitude);
    *in = p;
    return 1;
}

// The steps 0 to 65535 span about -pi to pi. The angles become a rotation matrix, and the matrix a
// quaternion in x, y, z, w order.
void MdlDecompRotation(const uint16_t angles[3], float quaternion[4]) {
    float radians[3];
    for (uint32_t k = 0; k < 3; ++k)
        radians[k] = float(double(angles[k]) * 9.587526437826455e-05 - 3.1415927410125732);
    const float ca = std::cos(radians[0]), sa = std::sin(radians[0]);
    const float cb = std::cos(radians[1]), sb = std::sin(radians[1]);
    const float cc = std::cos(radians[2]), sc = std::sin(radians[2]);
    // X(a)·Y(b)·Z(c) for row vectors.
    const float m00 = cb * cc, m01 = cb * sc, m02 = -sb;
    const float m10 = sa * sb * cc - ca * sc, m11 = sa * sb * sc + ca * cc, m12 = sa * cb;
    const float m20 = ca * sb * cc + sa * sc, m21 = ca * sb * sc - sa * cc, m22 = ca * cb;
    const float trace = m00 + m11 + m22;
    float x, y, z, w;
    // Each branch takes the root for a component that is large here, so the division by s stays
    // well away from zero. For the identity the trace is 3, s is 2 and w is 1.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1);
        w = s * 0.5f;
        const float t = 0.5f / s;
        x = (m12 - m21) * t;
        y = (m20 - m02) * t;
        z = (m01 - m10) * t;
    } else if (m11 < m00 && m22 < m00) {
        // A half turn about x has the diagonal 1, -1, -1: the trace is -1, s is 2 and x is 1,
        // where dividing by w would divide by zero.
        const float s = std::sqrt(m00 - m11 - m22 + 1);
        x = s * 0.5f;
        const float t = 0.5f / s;
        y = (m01 + m10) * t;
        z = (m02 + m20) * t;
        w = (m12 - m21) * t;
    } else if (m11 <= m22) {
        const float s = std::sqrt(m22 - m00 - m11 + 1);
        z = s * 0.5f;
        const float t = 0.5f / s;
        x = (m02 + m20) * t;
        y = (m12 + m21) * t;
        w = (m01 - m10) * t;
    } else {
        const float s = std::sqrt(m11 - m00 - m22 + 1);
        y = s * 0.5f;
        const float t = 0.5f / s;
        x = (m01 + m10) * t;
        z = (m12 + m21) * t;
        w = (m20 - m02) * t;
    }
    quaternion[0] = x, quaternion[1] = y, quaternion[2] = z, quaternion[3] = w;
}
