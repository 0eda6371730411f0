#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/cubemap/cubemapwrite_testing.h"
#include "testing/zv_test.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Not called for null, so a refused load does not reach the assertion in CubeMapsDestroy.
struct CubeMapsDeleter {
    void operator()(CubeMaps* c) const { CubeMapsDestroy(c); }
};
using CubeMapsPtr = std::unique_ptr<CubeMaps, CubeMapsDeleter>;

class CubeMapsTest : public ::testing::Test {
protected:
    // The image formats have to be registered before a load can read a picture, and the reset
    // gives the live-object count a fresh start.
    void SetUp() override {
        ImgRegisterAll();
        GrTestReset();
        m_device = GrTestDeviceCreate();
    }
    void TearDown() override {
        // Flushed while the device is still open, ahead of the count, so that work still queued
        // does not show up as live objects.
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        GrTestReset();
    }
    static CubeMapsPtr Load(const std::vector<uint8_t>& bytes) {
        return CubeMapsPtr(CubeMapsLoad(uint32_t(bytes.size()), bytes.data(), nullptr));
    }
    HGrDevice m_device = nullptr;
};

std::vector<uint8_t> Sky(uint32_t side = 8) { return CubeMapWriteSkyImage(side, 0xFF2060C0, 0xFFB0D0F0, 0xFF406020); }

TEST_F(CubeMapsTest, NearestSampleGivesItsTexture) {
    // The second sample alone has side 16, which lets its texture be told from the others by size.
    const std::vector<CubeMapWriteSample> samples = {
        {{0, 0, 0}, CUBEMAPS_FLAG_FIRST, Sky()},
        {{1000, 0, 0}, 0, Sky(16)},
        {{0, 1000, -500}, 0, Sky()},
        {{-1000, 0, 0}, 0, Sky()},   // as far from the origin as the second
    };
    CubeMapsPtr cubes = Load(CubeMapWritePayload(samples));
    ASSERT_TRUE(cubes);
    ASSERT_EQ(cubes->samples.Count(), 4u);
    EXPECT_EQ(GrTestTextureDims(cubes->samples[1].texture).x, 16u);   // the image's own texture
    EXPECT_EQ(cubes->samples[1].solidColor, 0u);
    struct Case {
        CVector3 point;
        uint32_t sample;
    };
    // For the last point the third sample wins through its height: 1000 squared plus 9500 squared
    // is 91,250,000, against 100,000,000 for the first sample.
    const Case cases[] = {
        {{10, 10, 0}, 0},      {{900, 0, 0}, 1},   {{0, 900, -400}, 2}, {{-700, 0, 0}, 3},
        {{500, 0, 0}, 0},      // half way: the first listed wins
        {{0, 0, -10000}, 2},   // height counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(CubeMapsGetNearest(cubes.get(), c.point), cubes->samples[c.sample].texture)
            << c.point.x << "," << c.point.y << "," << c.point.z;
    HGrTextureCube first = CubeMapsGetFirst(cubes.get(), CUBEMAPS_KIND_FIRST);
    ASSERT_NE(first, nullptr);   // a reference of its own
    EXPECT_EQ(GrTestTextureDims(first).x, 8u);
    // The layer keeps its own reference, so this one must be closed here or the leak check in
    // TearDown fails.
    HandleClose(first);
    EXPECT_EQ(CubeMapsGetFirst(cubes.get(), 0), nullptr);
    EXPECT_EQ(CubeMapsGetFirst(cubes.get(), 2), nullptr);
}

TEST_F(CubeMapsTest, WithoutSamplesTheGreyDefaultIsMadeOnce) {
    CubeMapsPtr cubes = Load(CubeMapWritePayload({}));
    ASSERT_TRUE(cubes);
    HGrTextureCube a = CubeMapsGetNearest(cubes.get(), {0, 0, 0});
    ASSERT_NE(a, nullptr);
    // The same handle for a distant point shows that the default is kept and not made anew.
    EXPECT_EQ(CubeMapsGetNearest(cubes.get(), {5000, 1, 2}), a);
    EXPECT_EQ(GrTestTextureDims(a).x, 4u);
    EXPECT_EQ(CubeMapsGetFirst(cubes.get(), CUBEMAPS_KIND_FIRST), nullptr);
    // A sample that may not serve as the first gives no first either.
    CubeMapsPtr one = Load(CubeMapWritePayload({{{0, 0, 0}, 0, Sky()}}));
    EXPECT_EQ(CubeMapsGetFirst(one.get(), CUBEMAPS_KIND_FIRST), nullptr);
}

// An image that is not a whole six-face cube gets the white solid cube and
// one log line per such sample.
TEST_F(CubeMapsTest, BadImagesBecomeWhiteSolidCubes) {
    std::vector<uint8_t> flat = Sky();
    flat[112] = 0, flat[113] = 0;   // no longer a cube
    std::vector<uint8_t> shortCube = Sky();
    shortCube.resize(shortCube.size() - 10);
    // Side 6 is a complete cube but not a power of two, so it is refused by the side check.
    std::vector<uint8_t> oddSide = CubeMapWriteSkyImage(6, 1, 2, 3);
    // Five bad images followed by a good one: the last loads only if each bad image was skipped by
    // its exact length. The empty entry is a sample with an image length of 0.
    const std::vector<std::vector<uint8_t>> images = {flat, shortCube, oddSide, {}, {1, 2, 3}, Sky()};
    std::vector<CubeMapWriteSample> samples;
    for (size_t i = 0; i < images.size(); ++i)
        samples.push_back({{float(i) * 100, 0, 0}, 0, images[i]});
    LogCapture capture;
    CubeMapsPtr cubes = Load(CubeMapWritePayload(samples));
    ASSERT_TRUE(cubes);
    uint32_t lines = 0;
    for (const LogCapture::Line& line : capture.Lines())
        lines += line.severity == LOG_SEVERITY_ERROR &&
                 line.text.find(u"Failed to load cubeMap sample cube texture data.") != std::u16string::npos;
    EXPECT_EQ(lines, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cubes->samples[i].solidColor, CUBEMAPS_FAILED_COLOR) << i;
        EXPECT_NE(cubes->samples[i].texture, nullptr);
        // Position and flags come from the sample's header, so a bad image does not lose them.
        EXPECT_EQ(cubes->samples[i].position.x, float(i) * 100);
    }
    EXPECT_EQ(cubes->samples[5].solidColor, 0u);
}

TEST_F(CubeMapsTest, PayloadsThatDoNotFitAreRefused) {
    const std::vector<uint8_t> good = CubeMapWritePayload({{{1, 2, 3}, 1, Sky()}});
    ASSERT_TRUE(Load(good));
    // Each shorter length has to fail, up to the one that lacks only the end byte.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(Load(std::vector<uint8_t>(good.begin(), good.begin() + long(n)))) << n;
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    };
    // The signature fills bytes 0 to 3, the version 4 to 7, the tag byte 8, the count 9 and 10,
    // and the first image length starts at 11. With a count of 2, only the end byte is left where
    // a second 20-byte header should be.
    const Case cases[] = {{"signature", 0, 'X'}, {"version", 4, 1}, {"tag", 8, 1}, {"count", 9, 2},
                          {"image bytes", 11, 0xFF}, {"end", good.size() - 1, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(Load(bad)) << c.name;
    }
}

}  // namespace
