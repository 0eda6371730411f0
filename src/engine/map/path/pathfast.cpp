#include "engine/map/path/pathfast.h"

namespace {

PathFastTables Build() {
    PathFastTables t;
    t.exact = true;
    for (uint32_t i = 0; i < 256; ++i) {
        // An input whose index bits are i, and the rest of the function's
        // arithmetic taken back out of its result.
        const uint32_t sqrtIn = 0x40000000u | i << 16;
        float x = std::bit_cast<float>(sqrtIn);
        MathFastSqrt(&x);
        t.sqrt[i] = std::bit_cast<uint32_t>(x) - (((sqrtIn >> 24) + 63) << 23);
        const uint32_t recipIn = 0x3F800000u | i << 15;
        x = std::bit_cast<float>(recipIn);
        MathFastRecip(&x);
        t.recip[i] = std::bit_cast<uint32_t>(x) + (recipIn & 0xFF800000) - 0x7E800001;
    }
    // A sample over many magnitudes, both signs for the reciprocal.
    for (uint32_t bits = 0x00800000; bits < 0x7F000000 && t.exact; bits += 0x000F4243) {
        const float v = std::bit_cast<float>(bits);
        float s = v, r = v, n = -v;
        MathFastSqrt(&s);
        MathFastRecip(&r);
        MathFastRecip(&n);
        t.exact = std::bit_cast<uint32_t>(PathFastSqrt(v, t)) == std::bit_cast<uint32_t>(s) &&
                  std::bit_cast<uint32_t>(PathFastRecip(v, t)) == std::bit_cast<uint32_t>(r) &&
                  std::bit_cast<uint32_t>(PathFastRecip(-v, t)) == std::bit_cast<uint32_t>(n);
    }
    return t;
}

}  // namespace

const PathFastTables& PathFastTablesGet() {
    static const PathFastTables s_tables = Build();
    return s_tables;
}
