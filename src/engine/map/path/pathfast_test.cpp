/*
 * Compares the table-based square root and reciprocal with the library calls on repeatable
 * pseudo-random floats.
 */
#include "engine/map/path/pathfast.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace {

// The search's inline approximations are the runtime's, bit for bit.
TEST(PathFast, InlineFormsAreTheRuntimesFunctions) {
    const PathFastTables& t = PathFastTablesGet();
    // Were this false, the inline forms would call those same functions and the loop would prove
    // nothing.
    ASSERT_TRUE(t.exact);
    std::mt19937 rng(1);
    for (uint32_t i = 0; i < 200000; ++i) {
        // The mask clears the sign and lowest exponent bit, so no negative, infinity or NaN
        // occurs.
        const float v = std::bit_cast<float>(uint32_t(rng() & 0x7F7FFFFF));
        float s = v, r = v;
        MathFastSqrt(&s);
        MathFastRecip(&r);
        ASSERT_EQ(std::bit_cast<uint32_t>(PathFastSqrt(v, t)), std::bit_cast<uint32_t>(s)) << v;
        ASSERT_EQ(std::bit_cast<uint32_t>(PathFastRecip(v, t)), std::bit_cast<uint32_t>(r)) << v;
    }
}

}  // namespace
