/*
 * Tests the math helpers with small tables of exact cases, sweeps against the C library and checks
 * of the approximation tables entry by entry. Hand-picked inputs are chosen so that the expected
 * floats are exact or correctly rounded, which allows plain equality; tolerances appear for the
 * fast approximations. Out-of-range inputs are expected to fail an assertion, and the text names
 * the condition that must fire. Random inputs come from fixed seeds, so failures repeat.
 */
#include "base/rtl/math/math.h"

#include "testing/zv_test.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace {

// The pattern of f, for comparisons stricter than ==: it tells -0 from +0 and shows a difference
// in the last bit.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(Math, BitPositions) {
    struct Case {
        uint32_t x, low, high;
    };
    // In 0x00F0F000 the set bits are 12 to 15 and 20 to 23, hence 12 and 23; the gap between them
    // must not matter.
    const Case cases[] = {
        {1, 0, 0}, {2, 1, 1}, {3, 0, 1}, {0x80000000, 31, 31}, {0xFFFFFFFF, 0, 31}, {0x00F0F000, 12, 23},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathLowBitPos(c.x), c.low) << std::hex << c.x;
        EXPECT_EQ(MathHighBitPos(c.x), c.high) << std::hex << c.x;
    }
    EXPECT_EQ(MathLowBitPos(0), 32u);
    EXPECT_ASSERT(MathHighBitPos(0), "x");
}

TEST(Math, PowersOfTwoAndMasks) {
    EXPECT_FALSE(MathIsPow2(0));
    EXPECT_TRUE(MathIsPow2(1));
    EXPECT_TRUE(MathIsPow2(0x80000000));
    EXPECT_FALSE(MathIsPow2(6));
    // 0 is already a multiple and stays 0, and so does 32; 1 becomes (1 + 15) & ~15 = 16.
    EXPECT_EQ(MathNextMultiplePow2(0, 16), 0u);
    EXPECT_EQ(MathNextMultiplePow2(1, 16), 16u);
    EXPECT_EQ(MathNextMultiplePow2(32, 16), 32u);
    EXPECT_EQ(MathNextMultiplePow2(33, 1), 33u);
    // 0 is stopped by the first assertion and 12 by the second, so the two texts differ.
    EXPECT_ASSERT(MathNextMultiplePow2(5, 0), "multiple");
    EXPECT_ASSERT(MathNextMultiplePow2(5, 12), "MathIsPow2(multiple)");
    EXPECT_EQ(MathBitMaskCreate(0), 0u);
    EXPECT_EQ(MathBitMaskCreate(5), 0x1Fu);
    EXPECT_EQ(MathBitMaskCreate(31), 0x7FFFFFFFu);
    // 32 needs its own branch in the helper, because shifting a 32-bit value by 32 is undefined in
    // C++.
    EXPECT_EQ(MathBitMaskCreate(32), 0xFFFFFFFFu);
}

TEST(Math, RoundingEdgeCases) {
    // Ties go to the even neighbour: 2.5 to 2, 3.5 to 4, and -0.5 to 0.
    EXPECT_EQ(MathRoundToInt(2.5f), 2);
    EXPECT_EQ(MathRoundToInt(3.5f), 4);
    EXPECT_EQ(MathRoundToInt(-2.5f), -2);
    EXPECT_EQ(MathRoundToInt(-0.5f), 0);
    // The rounded value is 0, which lies above -0.5, so floor takes one off; the ceiling on the
    // next line keeps the 0.
    EXPECT_EQ(MathFloorToInt(-0.5f), -1);
    EXPECT_EQ(MathCeilToInt(-0.5f), 0);
    EXPECT_EQ(MathCeilToUnsigned(0.2f), 1u);
    // -0.5 is the lowest input allowed: 12582912 - 0.5 is a tie, which goes to the even 12582912,
    // whose low 22 bits are 0.
    EXPECT_EQ(MathRoundToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathCeilToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathFloorToUnsigned(0.99f), 0u);
    EXPECT_EQ(MathRoundToUnsigned(0.5f), 0u);
    EXPECT_EQ(MathRoundToUnsigned(1.5f), 2u);
    EXPECT_EQ(MathRoundToInt(float(0x1FFFFF)), 0x1FFFFF);
    EXPECT_EQ(MathRoundToInt(-float(0x1FFFFF)), -0x1FFFFF);
    EXPECT_EQ(MathFloorToInt(-float(0x1FFFFF)), -0x1FFFFF);
    // 2097150.5 ties down to the even 2097150, which is below the input, so the ceiling adds one
    // and lands on the top of the range.
    EXPECT_EQ(MathCeilToInt(float(0x1FFFFF) - 0.5f), 0x1FFFFF);
    EXPECT_EQ(MathRoundToUnsigned(float(0x3FFFFF)), 0x3FFFFFu);
    EXPECT_EQ(MathCeilToUnsigned(float(0x3FFFFF) - 0.25f), 0x3FFFFFu);
    EXPECT_EQ(MathFloorToUnsigned(float(0x3FFFFF)), 0x3FFFFFu);
    EXPECT_EQ(MathRound(-1.5f), -2.0f);
    EXPECT_EQ(MathCeil(1.25f), 2.0f);
    EXPECT_EQ(MathFloor(-1.25f), -2.0f);
}

// Against the C library over the whole valid range: nearbyint rounds ties to
// even in the default mode.
TEST(Math, RoundingMatchesTheCLibrary) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> signedRange(-float(0x1FFFFF), float(0x1FFFFF));
    std::uniform_real_distribution<float> unsignedRange(0, float(0x3FFFFF));
    // Divided by 4 below, these give multiples of 0.25 from -1000 to 1000, so about a quarter of
    // them are exact ties.
    std::uniform_int_distribution<int> quarters(-4000, 4000);
    for (int i = 0; i < 200000; ++i) {
        // Alternately anywhere in range and on the quarters near 0, where the
        // ties and the sign changes are.
        float s = (i & 1) ? signedRange(rng) : float(quarters(rng)) / 4;
        ASSERT_EQ(MathRoundToInt(s), int32_t(std::nearbyint(s))) << s;
        ASSERT_EQ(MathCeilToInt(s), int32_t(std::ceil(s))) << s;
        ASSERT_EQ(MathFloorToInt(s), int32_t(std::floor(s))) << s;
        // nearbyint(-0.25f) is -0; adding 0 makes it +0, which is what MathRound gives because it
        // passes through an integer.
        ASSERT_EQ(MathRound(s), std::nearbyint(s) + 0.0f) << s;
        // The unsigned forms reject values below -0.5, and floor rejects all below 0, so the
        // quarters are used without their sign.
        float u = (i & 1) ? unsignedRange(rng) : std::fabs(s);
        ASSERT_EQ(MathRoundToUnsigned(u), uint32_t(std::nearbyint(u))) << u;
        ASSERT_EQ(MathCeilToUnsigned(u), uint32_t(std::ceil(u))) << u;
        ASSERT_EQ(MathFloorToUnsigned(u), uint32_t(std::floor(u))) << u;
    }
}

TEST(Math, RoundingOutOfRangeIsFatal) {
    struct Case {
        std::function<void(float)> call;
        float value;
        const char* text;
    };
    // Comparisons with NaN are false, so it fails the first range assertion, the lower bound.
    const float nan = std::nanf("");
    // float(0x200000) is one past the signed limit and float(0x400000) one past the unsigned one.
    // 0x3FFFFF + 0.5 is still exact in a float, so it really exceeds the bound instead of rounding
    // onto it.
    const Case cases[] = {
        {[](float v) { MathRoundToInt(v); }, -float(0x200000), "val >= -0x001FFFFF"},
        {[](float v) { MathRoundToInt(v); }, float(0x200000), "val <= 0x001FFFFF"},
        {[](float v) { MathCeilToInt(v); }, 1e9f, "val <= 0x001FFFFF"},
        {[](float v) { MathFloorToInt(v); }, -1e9f, "val >= -0x001FFFFF"},
        {[](float v) { MathRound(v); }, nan, "val >= -0x001FFFFF"},
        {[](float v) { MathCeil(v); }, float(0x200000), "val <= 0x001FFFFF"},
        {[](float v) { MathFloor(v); }, -float(0x200000), "val >= -0x001FFFFF"},
        {[](float v) { MathRoundToUnsigned(v); }, -0.75f, "val >= -0.5f"},
        {[](float v) { MathRoundToUnsigned(v); }, float(0x400000), "val <= 0x003FFFFF"},
        {[](float v) { MathCeilToUnsigned(v); }, -0.75f, "val >= -0.5f"},
        {[](float v) { MathCeilToUnsigned(v); }, float(0x3FFFFF) + 0.5f, "val <= 0x003FFFFF"},
        {[](float v) { MathFloorToUnsigned(v); }, -0.25f, "val >= 0"},
        {[](float v) { MathFloorToUnsigned(v); }, float(0x400000), "val <= 0x003FFFFF"},
    };
    for (const Case& c : cases)
        EXPECT_ASSERT(c.call(c.value), c.text);
}

TEST(Math, ClosestPointOnSegment) {
    struct Case {
        CVector3 p, expected;
    };
    // The segment lies along x with length 4, so the third case has the fraction 4 / 16 = 0.25 and
    // the point 1 + 0.25 x 4 = 2, exact in binary.
    const CVector3 a = {1, 1, 1};
    const CVector3 b = {5, 1, 1};
    const Case cases[] = {
        {{0, 3, 0}, a},            // before a
        {{9, -2, 4}, b},           // past b
        {{2, 7, 1}, {2, 1, 1}},    // in between
        {{1, 0, 0}, a},            // level with a
    };
    for (const Case& c : cases) {
        CVector3 out;
        MathClosestPointOnSegment(&out, c.p, a, b);
        EXPECT_EQ(out.x, c.expected.x);
        EXPECT_EQ(out.y, c.expected.y);
        EXPECT_EQ(out.z, c.expected.z);
    }
    CVector3 out;
    // With a equal to b the squared length is 0; dividing by it would give NaN, which fails the
    // comparison below.
    MathClosestPointOnSegment(&out, {3, 3, 3}, a, a);   // zero length
    EXPECT_EQ(out.x, 1);
}

TEST(Math, DistancePointSegment) {
    struct Case {
        CVector2 p, a, b;
        float distSq, s;
    };
    // Beyond an end the distance is to that end: (-3, 4) to (0, 0) and (7, 4) to (4, 0) both give
    // 9 + 16 = 25. The last row gives 4 + 9 = 13.
    const Case cases[] = {
        {{2, 3}, {0, 0}, {4, 0}, 9, 0.5f},
        {{-3, 4}, {0, 0}, {4, 0}, 25, 0},
        {{7, 4}, {0, 0}, {4, 0}, 25, 1},
        {{3, 4}, {1, 1}, {1, 1}, 13, 0},   // zero length: the point a
    };
    for (const Case& c : cases) {
        // -1 lies outside [0, 1], so a call that leaves s unwritten is noticed.
        float s = -1;
        EXPECT_EQ(MathDistSqPointSegmentParam(c.p, c.a, c.b, &s), c.distSq);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(MathDistSqPointSegment(c.p, c.a, c.b), c.distSq);
    }
}

TEST(Math, LinesAndSegments) {
    struct Case {
        CVector2 p1, d1, p2, d2;
        int lines;
        float t1, t2;
        int segments;
    };
    // In the last two rows cross(d1, d2) = -2 x 2 = -4. A segment test that avoids division has to
    // turn its comparisons round for that sign, so one row meets and the other has t2 = -0.5,
    // before the start.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, -1}, {0, 2}, 1, 0.5f, 0.5f, 1},     // a cross
        {{0, 0}, {2, 0}, {3, -1}, {0, 2}, 1, 1.5f, 0.5f, 0},     // lines meet past the first end
        {{0, 0}, {2, 0}, {2, 0}, {0, 1}, 1, 1, 0, 1},            // end on end
        {{0, 0}, {2, 0}, {0, 1}, {4, 0}, 0, 0, 0, 0},            // parallel
        {{0, 0}, {2, 0}, {1, 0}, {1, 0}, 0, 0, 0, 0},            // collinear overlap
        {{0, 0}, {0, 0}, {1, 0}, {0, 1}, 0, 0, 0, 0},            // zero direction
        {{0, 0}, {-2, 0}, {-1, -1}, {0, 2}, 1, 0.5f, 0.5f, 1},   // negative cross product
        {{0, 0}, {-2, 0}, {-1, 1}, {0, 2}, 1, 0.5f, -0.5f, 0},
    };
    for (const Case& c : cases) {
        float t1 = -7, t2 = -7;
        EXPECT_EQ(MathIntersectLines(c.p1, c.d1, c.p2, c.d2, &t1, &t2), c.lines);
        // For parallel lines only the return value is checked; t1 and t2 have no meaning then.
        if (c.lines) {
            EXPECT_EQ(t1, c.t1);
            EXPECT_EQ(t2, c.t2);
        }
        EXPECT_EQ(MathSegmentsIntersect(c.p1, c.d1, c.p2, c.d2), c.segments)
            << c.p1.x << "," << c.p1.y << " " << c.d1.x << "," << c.d1.y << " / " << c.p2.x << ","
            << c.p2.y << " " << c.d2.x << "," << c.d2.y;
    }
}

TEST(Math, LinesAndSegmentsAgainstCircles) {
    struct Case {
        CVector2 p, d;
        int line, segment;
        float t1, t2;
    };
    // On the line y = 1 the circle spans x from -1 to 3. The first row solves -3 + 8t = -1 and -3
    // + 8t = 3, which gives 0.25 and 0.75.
    const CCircle circle = {1, 1, 2};
    const Case cases[] = {
        {{-3, 1}, {8, 0}, 1, 1, 0.25f, 0.75f},    // through the middle
        {{-5, 1}, {2, 0}, 1, 0, 2, 4},            // stops short
        {{2, 1}, {1, 0}, 1, 1, -3, 1},            // leaves at the end
        {{0.5f, 1}, {1, 0}, 1, 1, -1.5f, 2.5f},   // wholly inside
        {{-3, 3}, {8, 0}, 1, 1, 0.5f, 0.5f},      // touches
        {{-3, 4}, {8, 0}, 0, 0, 0, 0},            // misses
        {{1, 1}, {0, 0}, 0, 0, 0, 0},             // zero direction
        {{5, 1}, {1, 0}, 1, 0, -6, -2},           // the circle lies behind
    };
    for (const Case& c : cases) {
        float t1 = 99, t2 = 99;
        EXPECT_EQ(MathIntersectLineCircle(circle, c.p, c.d, &t1, &t2), c.line) << c.p.x << "," << c.p.y;
        // The expected t values belong to the endless line and may lie outside [0, 1], as in the
        // second row, where the segment misses but the line hits at 2 and 4.
        if (c.line) {
            EXPECT_EQ(t1, c.t1);
            EXPECT_EQ(t2, c.t2);
        }
        EXPECT_EQ(MathIntersectSegmentCircle(circle, c.p, c.d, &t1, &t2), c.segment)
            << c.p.x << "," << c.p.y;
    }
}

TEST(Math, NormaliseAndPlanes) {
    CVector3 v;
    // The length is 5, so the parts are 3/5 and 4/5.
    MathNormalize3(&v, {0, 3, 4});
    EXPECT_EQ(v.y, 0.6f);
    EXPECT_EQ(v.z, 0.8f);
    MathNormalize3(&v, {0, 0, 0});
    // The OR is 0 only when all three are +0, so NaN and -0 would both fail.
    EXPECT_EQ(Bits(v.x) | Bits(v.y) | Bits(v.z), 0u);
    // Equality with 0 would accept -0; the pattern check below asks for +0 even from these inputs.
    MathNormalize3(&v, {-0.0f, 0, -0.0f});   // no NaN from a negative zero either
    EXPECT_EQ(Bits(v.x) | Bits(v.y) | Bits(v.z), 0u);
    CVector2 w = {-6, 8};
    MathNormalizeInPlace2(&w);
    EXPECT_EQ(w.x, -0.6f);
    EXPECT_EQ(w.y, 0.8f);
    CVector2 zero = {0, 0};
    MathNormalizeInPlace2(&zero);
    EXPECT_EQ(zero.x, 0);
    CVector3 u = {2, 0, 0};
    MathNormalizeInPlace3(&u);
    EXPECT_EQ(u.x, 1);

    // The plane z = 2: (c - b) x (a - b) points up for this winding.
    CPlane plane;
    // c - b = (1, 0, 0) and a - b = (0, 1, 0) have the cross product (0, 0, 1), and d = -(n . a) =
    // -2.
    MathPlaneFromPoints(&plane, {0, 1, 2}, {0, 0, 2}, {1, 0, 2});
    EXPECT_EQ(plane.nx, 0);
    EXPECT_EQ(plane.ny, 0);
    EXPECT_EQ(plane.nz, 1);
    EXPECT_EQ(plane.d, -2);
    // Collinear points: a zero normal, no NaN.
    MathPlaneFromPoints(&plane, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(plane.nx, 0);
    EXPECT_EQ(plane.nz, 0);
    EXPECT_EQ(plane.d, 0);
}

// The tables through the functions: for an input in [0.5, 2) the table word
// comes out with a fixed offset, so every entry can be checked against its
// definition.
TEST(Math, FastApproximationTables) {
    for (uint32_t i = 0; i < 256; ++i) {
        // 1/x: inputs in [1, 2); entry i covers mantissas with top bits i.
        uint32_t d = 513 + 2 * i;
        // d / 512 is the middle of step i, so the entry stands for 512 / d. As an offset within
        // [0.5, 1) in units of 2^-24 that is (512 / d - 0.5) x 2^24 = (1024 - d) x 2^23 / d.
        uint64_t num = uint64_t(1024 - d) << 23;
        // Integer division rounded to nearest; d is odd, so there is no tie to decide. For i = 0
        // it is 511 x 2^23 / 513, rounded to 0x7F8040.
        uint32_t recip = uint32_t(num / d + (2 * (num % d) > d ? 1 : 0));
        // i fills the top 8 mantissa bits, and 0x1234 stays below them, so it must not change
        // which entry is used.
        float x = std::bit_cast<float>(0x3F800000 | (i << 15) | 0x1234);
        MathFastRecip(&x);
        EXPECT_EQ(Bits(x), recip + 0x3F000001) << "recip " << i;

        // 1/sqrt and sqrt: y is the largest input of step i.
        uint32_t yBits = (i < 128 ? 0x3F000000 : 0x3F800000) | ((i & 127) << 16) | 0xFFFF;
        // The first 128 steps cover [0.5, 1) and the rest [1, 2). Two binades are needed because a
        // square root halves the exponent, so odd and even exponents have different mantissas.
        double y = std::bit_cast<float>(yBits);
        float low = std::bit_cast<float>(yBits & ~0xFFFFu);   // another input of the step
        // Starting from the smallest input of the step while expecting the root of the largest
        // shows that the low 16 bits do not affect the result.
        float r = low;
        MathFastRecipSqrt(&r);
        EXPECT_EQ(Bits(r), Bits(float(1 / std::sqrt(y)))) << "recip sqrt " << i;
        float s = low;
        MathFastSqrt(&s);
        EXPECT_EQ(Bits(s), Bits(float(std::sqrt(y)))) << "sqrt " << i;
    }
    // The entries given as anchors.
    float one = 1;
    MathFastRecip(&one);
    EXPECT_EQ(Bits(one), 0x7F8040u + 0x3F000001);
    one = 1;
    MathFastRecipSqrt(&one);
    // 1 falls in step 128, whose largest input is about 1.0078, so the result is about 0.9961 and
    // not 1.
    EXPECT_EQ(Bits(one) - 0x3F000000, 0x7F017Fu);
    float nearTwo = 1.999f;
    MathFastSqrt(&nearTwo);
    // 1.999 falls in the last step, whose largest input is just under 2; the result is the float
    // nearest to the square root of 2.
    EXPECT_EQ(Bits(nearTwo) - 0x3F000000, 0xB504F3u);
}

TEST(Math, FastApproximationsAreClose) {
    float four = 4;
    MathFastSqrt(&four);
    EXPECT_NEAR(four, 2, 2 * 0.004);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> mantissa(1, 2);
    // The exponents run through odd and even values on both sides of 0, so both halves of the
    // square root table are used.
    for (int e = -40; e <= 40; ++e) {
        for (int k = 0; k < 50; ++k) {
            float v = std::ldexp(mantissa(rng), e);
            float r = v, rs = v, s = v;
            MathFastRecip(&r);
            MathFastRecipSqrt(&rs);
            MathFastSqrt(&s);
            // The entry fits the middle of a step 1/256 wide, so the error is near 1/512, or
            // 0.002, at worst.
            ASSERT_NEAR(r * v, 1, 0.004) << v;
            // The square root entries fit the end of a step up to 1/128 of the input wide; the
            // root halves that to about 0.004, hence the wider limit.
            ASSERT_NEAR(rs * std::sqrt(double(v)), 1, 0.008) << v;
            ASSERT_NEAR(s / std::sqrt(double(v)), 1, 0.008) << v;
        }
    }
}

// The fast 2-D normalisation is exactly the vector times the fast reciprocal
// square root of its squared length, so that its users' results repeat.
TEST(Math, NormalizeFast2ScalesByTheFastRecipSqrt) {
    // The last pair squares and sums to 2e36, large but still below the float maximum of about
    // 3.4e38.
    const CVector2 cases[] = {{3, 4}, {-3, 4}, {1, 0}, {0, -2}, {1e-3f, 2e-3f}, {12345.0f, -678.0f}, {1e18f, 1e18f}};
    for (const CVector2& v : cases) {
        // Kept in float and in this order, since the patterns compared below would differ if the
        // sum were rounded in another way.
        float scale = v.x * v.x + v.y * v.y;
        MathFastRecipSqrt(&scale);
        CVector2 out{};
        EXPECT_EQ(MathNormalizeFast2(&out, v), &out);
        EXPECT_EQ(Bits(out.x), Bits(v.x * scale)) << v.x << "," << v.y;
        EXPECT_EQ(Bits(out.y), Bits(v.y * scale)) << v.x << "," << v.y;
        EXPECT_NEAR(std::hypot(double(out.x), double(out.y)), 1, 0.008) << v.x << "," << v.y;
    }
    // In place.
    CVector2 v{6, 8};
    // Input and output are one object here, so the squared length must be taken before either
    // component is overwritten.
    MathNormalizeFast2(&v, v);
    EXPECT_NEAR(v.x, 0.6, 0.006);
    EXPECT_NEAR(v.y, 0.8, 0.006);
}

}  // namespace
