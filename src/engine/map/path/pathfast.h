// The runtime's table approximations of sqrt(x) and 1/x (MathFastSqrt,
// MathFastRecip) inlined for the search's inner loop, where the calls into
// the maths library cost a sixth of the time. The tables are taken once
// from the runtime's own functions, and each inline form is checked against
// its function over a sample of values; should they ever differ (a changed
// approximation), the inline forms call the functions instead. Internal to
// the path layer.
#pragma once

#include "base/rtl/math/math.h"

#include <bit>
#include <cstdint>

struct PathFastTables {
    uint32_t sqrt[256];
    uint32_t recip[256];
    bool exact;   // the inline forms agree with the functions
};
const PathFastTables& PathFastTablesGet();

inline float PathFastSqrt(float x, const PathFastTables& t) {
    if (!t.exact) {
        MathFastSqrt(&x);
        return x;
    }
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    return std::bit_cast<float>(t.sqrt[(bits >> 16) & 0xFF] + (((bits >> 24) + 63) << 23));
}

inline float PathFastRecip(float x, const PathFastTables& t) {
    if (!t.exact) {
        MathFastRecip(&x);
        return x;
    }
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    return std::bit_cast<float>(t.recip[(bits >> 15) & 0xFF] - (bits & 0xFF800000) + 0x7E800001);
}
