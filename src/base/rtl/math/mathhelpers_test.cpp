/*
 * Checks bit counting, rounding up to a multiple of four, the float minimum, fast vector
 * normalisation and the rectangle predicates. Tables of inputs and expected results drive several
 * of the tests, and a failing row streams its inputs so that it can be identified. NaN, wrapping
 * and in-place use are covered beside ordinary values.
 */
#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"

#include "testing/zv_test.h"

#include <cmath>
#include <limits>

namespace {

TEST(MathHelpers, BitCountAndRaise4) {
    struct Case {
        uint32_t x, bits, raised;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 1, 4}, {3, 2, 4}, {4, 1, 4}, {5, 2, 8}, {0x80, 1, 0x80}, {0x00FF00FF, 16, 0x00FF0100},
        {0xFFFFFFFC, 30, 0xFFFFFFFC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathBitCount(c.x), c.bits) << std::hex << c.x;
        EXPECT_EQ(MathRaise4(c.x), c.raised) << std::hex << c.x;
    }
    EXPECT_EQ(MathBitCount(0xFFFFFFFF), 32u);
    // 0xFFFFFFFC is the largest multiple of four in 32 bits. One more would have to round up to
    // 2^32, which does not fit, so the helper asserts.
    EXPECT_ASSERT(MathRaise4(0xFFFFFFFD), "x <= 0xFFFFFFFCu");
}

TEST(MathHelpers, MinFloat) {
    float a = 1.5f, b = -2.0f, nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(MathMinFloat(&a, &b), -2.0f);
    EXPECT_EQ(MathMinFloat(&b, &a), -2.0f);
    EXPECT_EQ(MathMinFloat(&a, &a), 1.5f);
    // Comparisons with NaN are false, so argument order decides the result: a NaN passed first is
    // dropped, a NaN passed second is returned.
    EXPECT_EQ(MathMinFloat(&nan, &a), 1.5f);
    EXPECT_TRUE(std::isnan(MathMinFloat(&a, &nan)));
}

TEST(MathHelpers, NormalizeFast3) {
    const CVector3 vectors[] = {{3, 0, 4}, {0, 0, -1}, {1e-3f, 2e-3f, -2e-3f}, {1000, -2000, 50}};
    for (const CVector3& v : vectors) {
        // The same steps as the helper, so the result is exact.
        float scale = v.x * v.x + v.y * v.y + v.z * v.z;
        // Replaces the squared length in scale with roughly its reciprocal root: {3, 0, 4} gives
        // 25, then about 0.2.
        MathFastRecipSqrt(&scale);
        CVector3 out;
        EXPECT_EQ(MathNormalizeFast3(&out, v), &out);
        EXPECT_EQ(out.x, v.x * scale);
        EXPECT_EQ(out.y, v.y * scale);
        EXPECT_EQ(out.z, v.z * scale);
        // And about unit length.
        float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
        EXPECT_NEAR(length, 1.0f, 0.01f);
    }
    // In place.
    CVector3 v = {0, 2, 0};
    // Source and destination are one vector, which works only if the scale is found before a
    // component is overwritten.
    MathNormalizeFast3(&v, v);
    EXPECT_NEAR(v.y, 1.0f, 0.01f);
}

TEST(MathHelpers, RectValidAndEmpty) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        CRect rect;
        bool valid, empty;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, true, false},
        {{-5, -5, -5, 3}, true, true},     // zero width
        {{0, 2, 1, 2}, true, true},        // zero height
        {{0, 0, 0, 0}, true, true},
        {{1, 0, 0, 1}, false, true},       // inverted x
        {{0, 1, 1, 0}, false, true},       // inverted y
        {{nan, 0, 1, 1}, false, true},
        {{0, 0, 1, nan}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathRectIsValid(c.rect), c.valid) << c.rect.x0 << " " << c.rect.y0 << " " << c.rect.x1 << " " << c.rect.y1;
        EXPECT_EQ(MathRectIsEmpty(c.rect), c.empty) << c.rect.x0 << " " << c.rect.y0 << " " << c.rect.x1 << " " << c.rect.y1;
    }
}

}  // namespace
