#include "engine/gr/img/imgscale.h"

#include "testing/zv_test.h"

#include <cmath>
#include <vector>

namespace {

uint32_t Channel(uint32_t p, uint32_t k) { return (p >> (8 * k)) & 0xFF; }

std::vector<uint32_t> Noise(uint32_t count, uint32_t seed, uint32_t alphaMask = 0xFF000000u) {
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = (seed & 0x00FFFFFFu) | (alphaMask & (seed << 5)) | (~alphaMask & 0xFF000000u);
    }
    return pixels;
}

// The pixel rule written out on doubles: alpha first, colour weighted by
// alpha only where the result is partly transparent.
uint32_t Reference(const uint32_t* taps, const double* weights, uint32_t n) {
    double a = 0, c[3] = {}, ac[3] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const double alpha = double(taps[i] >> 24);
        a += weights[i] * alpha;
        for (uint32_t k = 0; k < 3; ++k) {
            c[k] += weights[i] * Channel(taps[i], k);
            ac[k] += weights[i] * alpha * Channel(taps[i], k);
        }
    }
    auto round = [](double v) { return uint32_t(std::nearbyint(std::fmin(255.0, std::fmax(0.0, v)))); };
    const double clamped = std::fmin(255.0, std::fmax(0.0, a));
    const uint32_t alpha = round(clamped);
    uint32_t out = alpha << 24;
    for (uint32_t k = 0; k < 3; ++k)
        out |= round(alpha == 0 || alpha == 255 ? c[k] : ac[k] / clamped) << (8 * k);
    return out;
}

bool Near(uint32_t p, uint32_t q) {
    for (uint32_t k = 0; k < 4; ++k)
        if (std::abs(int(Channel(p, k)) - int(Channel(q, k))) > 1)
            return false;
    return true;
}

TEST(ImgScale, KernelWeights) {
    for (float s : {0.0f, 0.5f, 1.0f, 2.0f}) {
        for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
            const float sum = ImgScaleB0(t, s) + ImgScaleB1(t, s) + ImgScaleB2(t, s) + ImgScaleB3(t, s);
            EXPECT_NEAR(sum, 1.0f, 1e-6f) << s << " " << t;
        }
        EXPECT_EQ(ImgScaleB1(0, s), 1.0f);
        EXPECT_EQ(ImgScaleB0(0, s), 0.0f);
        EXPECT_EQ(ImgScaleB2(0, s), 0.0f);
        EXPECT_FLOAT_EQ(ImgScaleB0(0.5f, s), -s / 8);
        EXPECT_FLOAT_EQ(ImgScaleB1(0.5f, s), (s + 4) / 8);
    }
}

// The 2:1 path with sharpness 0 is a 2 x 2 box with the alpha rule; with
// sharpness 1 the outer taps are negative and overshoot is clamped.
TEST(ImgScale, HalfPathAgainstThePixelRule) {
    for (float s : {0.0f, 1.0f, 0.5f}) {
        for (uint32_t alphaMask : {0xFF000000u, 0x00000000u, 0xC0000000u}) {
            const Coord2u src{8, 4};
            const std::vector<uint32_t> source = Noise(src.x * src.y, 11, alphaMask);
            std::vector<uint32_t> dest(4 * 2);
            ImgScale(dest.data(), {4, 2}, source.data(), src, s);
            const double w[4] = {-s / 8.0, (s + 4) / 8.0, (s + 4) / 8.0, -s / 8.0};
            for (uint32_t y = 0; y < 2; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    uint32_t taps[16];
                    double weights[16];
                    for (uint32_t r = 0; r < 4; ++r)
                        for (uint32_t c = 0; c < 4; ++c) {
                            const uint32_t row = (2 * y + r - 1) & (src.y - 1), col = (2 * x + c - 1) & (src.x - 1);
                            taps[r * 4 + c] = source[row * src.x + col];
                            weights[r * 4 + c] = w[r] * w[c];
                        }
                    EXPECT_TRUE(Near(dest[y * 4 + x], Reference(taps, weights, 16)))
                        << std::hex << dest[y * 4 + x] << " " << Reference(taps, weights, 16);
                }
            }
        }
    }
    // A box of two opaque and two transparent pixels: colour from the
    // opaque ones only, alpha the mean.
    const uint32_t quad[4] = {0xFF0000FFu, 0x00FFFFFFu, 0xFF0000FFu, 0x00FF0000u};
    uint32_t one = 0;
    ImgScaleHalf(&one, quad, {2, 2}, 0);
    EXPECT_EQ(one, 0x800000FFu);
    // Sharpness 1 over a hard edge: the overshoot clamps at 255 and 0.
    uint32_t edge[16];
    for (uint32_t i = 0; i < 16; ++i)
        edge[i] = (i % 4) < 2 ? 0xFF000000u : 0xFFFFFFFFu;
    uint32_t halved[4];
    ImgScaleHalf(halved, edge, {4, 4}, 1);
    EXPECT_EQ(halved[0], 0xFF000000u);
    EXPECT_EQ(halved[1], 0xFFFFFFFFu);
}

TEST(ImgScale, GeneralPathCases) {
    // Its own size copies the image, whatever the sharpness.
    const std::vector<uint32_t> source = Noise(100 * 3, 5, 0xFF000000u);
    std::vector<uint32_t> same(100 * 3);
    ImgScale(same.data(), {100, 3}, source.data(), {100, 3}, 1);
    EXPECT_EQ(same, source);

    // 4 x 1 to 2 x 1 is no 2:1 case: the row copies, the columns take the
    // half-way weights.
    const uint32_t row[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
    uint32_t two[2];
    ImgScale(two, {2, 1}, row, {4, 1}, 0.5f);
    const double w[4] = {-0.5 / 8, 4.5 / 8, 4.5 / 8, -0.5 / 8};
    const uint32_t taps0[4] = {row[3], row[0], row[1], row[2]};
    EXPECT_EQ(two[0], Reference(taps0, w, 4));
    const uint32_t taps1[4] = {row[1], row[2], row[3], row[0]};
    EXPECT_EQ(two[1], Reference(taps1, w, 4));

    // Doubling: the first destination row sits at -0.25 and takes rows -2,
    // -1, 0, 1, the first two from the bottom of the source.
    const uint32_t column[4] = {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u};
    uint32_t doubled[8];
    ImgScale(doubled, {1, 8}, column, {1, 4}, 0.5f);
    {
        const float t = 0.75f;
        const double wy[4] = {ImgScaleB0(t, 0.5f), ImgScaleB1(t, 0.5f), ImgScaleB2(t, 0.5f), ImgScaleB3(t, 0.5f)};
        const uint32_t taps[4] = {column[2], column[3], column[0], column[1]};
        EXPECT_TRUE(Near(doubled[0], Reference(taps, wy, 4)));
        EXPECT_NE(doubled[0], column[0]);   // pulled towards the wrapped bottom rows
    }

    // 100 x 100 to 64 x 64: the general path, wrapping at 99.
    const std::vector<uint32_t> big = Noise(100 * 100, 9, 0x7F000000u);
    std::vector<uint32_t> small(64 * 64);
    ImgScale(small.data(), {64, 64}, big.data(), {100, 100}, 0.5f);
    {
        const float sy = 0.5f * 100.0f * (1.0f / 64) - 0.5f;   // row 0: a = 0, rows -1..2
        const float t = sy;
        const double wt[4] = {ImgScaleB0(t, 0.5f), ImgScaleB1(t, 0.5f), ImgScaleB2(t, 0.5f), ImgScaleB3(t, 0.5f)};
        uint32_t taps[16];
        double weights[16];
        const uint32_t idx[4] = {99, 0, 1, 2};
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c) {
                taps[r * 4 + c] = big[idx[r] * 100 + idx[c]];
                weights[r * 4 + c] = wt[r] * wt[c];
            }
        EXPECT_TRUE(Near(small[0], Reference(taps, weights, 16)));
    }

    // One pixel wide: every column tap is column 0.
    const uint32_t narrow[2] = {0x80FF0000u, 0x8000FF00u};
    uint32_t wide[6];
    ImgScale(wide, {3, 2}, narrow, {1, 2}, 0.5f);
    for (uint32_t x = 1; x < 3; ++x) {
        EXPECT_EQ(wide[x], wide[0]);
        EXPECT_EQ(wide[3 + x], wide[3]);
    }
}

TEST(ImgScale, TransparentResultsKeepAnUnweightedColour) {
    const uint32_t clear[4] = {0x00FF0000u, 0x0000FF00u, 0x00FF0000u, 0x0000FF00u};
    uint32_t one = 0xFFFFFFFFu;
    ImgScaleHalf(&one, clear, {2, 2}, 0);
    EXPECT_EQ(one, 0x00808000u);
}

}  // namespace
