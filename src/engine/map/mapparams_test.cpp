/*
 * Tests creating map parameters from dimensions, the GUID key, and loading payloads that the
 * testing writer produces, both good and damaged. Loading is checked as a round trip: parameters
 * are written under a name, read back under the same name and compared. The model texture mode
 * outlives a single call, so the tests that switch it on reset it before they end.
 */
#include "engine/map/mapparams.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/model/model.h"

#include "base/file/file.h"
#include "base/rtl/str/str.h"

#include "testing/zv_test.h"

#include <limits>

namespace {

TEST(MapParams, DefaultRectangles) {
    struct Case {
        MapDims dims;
        CRect rect;
    };
    // The 9216 x 3072 row has odd counts both ways, 3 and 1, so its rectangle leans to the
    // positive side.
    const Case cases[] = {
        {{6144, 6144}, {-3072, -3072, 3072, 3072}},
        {{9216, 3072}, {-3072, 0, 6144, 3072}},
        {{3072, 3072}, {0, 0, 3072, 3072}},
        {{0, 0}, {0, 0, 3072, 3072}},   // no rectangle yet: one chunk each way
    };
    for (const Case& c : cases) {
        MapParams params;
        MapParamsCreate(c.dims, &params);
        EXPECT_EQ(params.rect.x0, c.rect.x0) << c.dims.x;
        EXPECT_EQ(params.rect.y0, c.rect.y0) << c.dims.x;
        EXPECT_EQ(params.rect.x1, c.rect.x1) << c.dims.x;
        EXPECT_EQ(params.rect.y1, c.rect.y1) << c.dims.x;
        EXPECT_EQ(params.flags, 0x03000020u);
        EXPECT_EQ(params.guid[0] | params.guid[1] | params.guid[2] | params.guid[3], 0u);
        EXPECT_EQ(ModelGetTexMode(), 1u);
    }
    MapParams params;
    // 1000 units round to 0 chunks, so the x assertion fires; y is a whole chunk and would pass.
    EXPECT_ASSERT(MapParamsCreate({1000, 3072}, &params), "float(chunksX) * MAP_CHUNK_SIZE == dims.x");
    MapParamsResetTextureMode();
}

// The key hashes the name's 16-bit units: an archive name's units are 256
// and above, so hashing bytes would give another key.
TEST(MapParams, GuidKeyOfAFileId) {
    std::u16string name = MapArchiveName(0x12345);
    EXPECT_EQ(name.size(), 2u);
    EXPECT_GE(uint32_t(name[0]), 0x100u);
    uint32_t key = MapParamsGuidKey(name.c_str());
    EXPECT_EQ(key, 2 * StrHashI(name.c_str() + 1) ^ StrHashI(name.c_str()));
    // A fixed value also catches a change in StrHashI itself, which the comparison above would
    // follow unnoticed.
    EXPECT_EQ(key, 0xC4B8A815u);
    EXPECT_EQ(MapParamsGuidKey(u"FILT"), 2 * StrHashI(u"ILT") ^ StrHashI(u"FILT"));
    // An empty name has no first character to skip: hashing from the second would start past the
    // terminator.
    EXPECT_ASSERT(MapParamsGuidKey(u""), "filename[0]");
}

TEST(MapParams, LoadUnscramblesTheGuidAndFixesTheLevel) {
    // The words 0 and 0xFFFFFFFF are stored as the key itself and as its complement.
    const uint32_t guid[4] = {0xDEADBEEF, 0, 1, 0xFFFFFFFF};
    std::u16string name = MapArchiveName(77);
    // Three chunks by one make x run from -3072 to 6144, so swapped or mirrored edges would show.
    MapParams written = MapWriteParamsOfChunks(3, 1, guid);
    struct Case {
        uint32_t flags;
        uint32_t loadedFlags;
        uint32_t texMode;   // after the map applies it
    };
    const Case cases[] = {
        {0x03000020, 0x03000020, 1},
        {0x00000000, 0x01000000, 0},   // level 0 becomes 1, bit 5 clear
        {0x02000020, 0x02000000, 0},   // bit 5 follows the level
        {0x04000001, 0x04000021, 1},
    };
    for (const Case& c : cases) {
        written.flags = c.flags;
        MapBytes bytes = MapWriteParams(written, name.c_str());
        EXPECT_EQ(bytes.size(), MAP_PARAMS_BYTES);
        MapParams read;
        ASSERT_TRUE(MapParamsLoad(name.c_str(), uint32_t(bytes.size()), bytes.data(), &read));
        EXPECT_EQ(read.flags, c.loadedFlags) << std::hex << c.flags;
        EXPECT_EQ(read.rect.x0, -3072.0f);
        EXPECT_EQ(read.rect.x1, 6144.0f);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(read.guid[i], guid[i]);
        // Loading sets the mode only for level 0, so the other rows rely on this call.
        MapParamsApplyTextureMode(read);
        EXPECT_EQ(ModelGetTexMode(), c.texMode);
    }
    // Under another name the GUID does not come back.
    MapBytes bytes = MapWriteParams(written, name.c_str());
    MapParams read;
    // The load still succeeds, since nothing in it can tell a wrong key from a right one.
    ASSERT_TRUE(MapParamsLoad(u"FILT", uint32_t(bytes.size()), bytes.data(), &read));
    EXPECT_NE(read.guid[0], guid[0]);
    // The last row, level 4, left the mode at 1, so the 0 expected next comes from this reset.
    MapParamsResetTextureMode();
    EXPECT_EQ(ModelGetTexMode(), 0u);
}

TEST(MapParams, BadPayloadsAndRectanglesFail) {
    const uint32_t guid[4] = {};
    std::u16string name = MapArchiveName(77);
    MapBytes good = MapWriteParams(MapWriteParamsOfChunks(2, 2, guid), name.c_str());
    MapParams read;
    // Each shorter prefix, from empty to one byte missing, has to be refused.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(MapParamsLoad(name.c_str(), uint32_t(cut), good.data(), &read)) << cut;
    MapBytes version = good;
    // Byte 4 is the version, right after the four signature bytes; only version 2 is accepted.
    version[4] = 3;
    EXPECT_FALSE(MapParamsLoad(name.c_str(), uint32_t(version.size()), version.data(), &read));

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In turn: no width, reversed edges, an infinite edge, a NaN edge, an edge far too large, and
    // a rectangle only 100000 wide that lies too far from the origin.
    const CRect rects[] = {
        {0, 0, 0, 3072}, {3072, 0, 0, 3072}, {0, 0, inf, 3072}, {nan, 0, 3072, 3072}, {0, 0, 1e9f, 3072},
        {-3e6f, 0, -2.9e6f, 3072},
    };
    for (const CRect& rect : rects) {
        MapParams params = MapWriteParamsOfChunks(2, 2, guid);
        // Replaced after a valid build, so the rectangle is the one thing that can fail the load.
        params.rect = rect;
        MapBytes bytes = MapWriteParams(params, name.c_str());
        EXPECT_FALSE(MapParamsLoad(name.c_str(), uint32_t(bytes.size()), bytes.data(), &read)) << rect.x0;
    }
}

}  // namespace
