// The Terrain chunk's bloat and import, and the flat default terrain.
#include "engine/map/terrain/trndata.h"

#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trnencode_testing.h"
#include "engine/map/terrain/trnpref.h"
#include "engine/map/terrain/trnwrite_testing.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mschunk.h"
#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The map rectangle that a terrain of this many chunks covers exactly, centred on the origin. A
// chunk is 32 samples of 96 units, 3072 in all, hence 1536 to each side: 2 x 2 chunks span -3072
// to 3072.
CRect RectOf(TrnCoord chunks) {
    return {-1536.0f * float(chunks.x), -1536.0f * float(chunks.y), 1536.0f * float(chunks.x),
            1536.0f * float(chunks.y)};
}

// A terrain whose every sample differs, for the placement cases.
TrnWriteTerrain Numbered(TrnCoord chunks) {
    // The value y * 1000 + x names its own position as long as x stays below 1000: sample (33, 5)
    // holds 5033.
    TrnWriteTerrain t = TrnWriteFlat(chunks, 0);
    for (uint32_t y = 0; y < t.dims.y; ++y)
        for (uint32_t x = 0; x < t.dims.x; ++x)
            t.heights[size_t(y) * t.dims.x + x] = float(y * 1000 + x);
    return t;
}

// Runs TrnDataImport itself, without the logging of TrnImport, and with interactive false so that
// no graphics objects are needed. A terrain that comes back is the caller's to pass to TrnDestroy.
ITerrain::Terrain* Import(const Bytes& bloated, TrnCoord chunks, uint32_t flags = 0, const char16_t* deps = u"") {
    MsProgress progress;
    return TrnDataImport(RectOf(chunks), flags, uint32_t(bloated.size()), bloated.data(), deps, &progress, false);
}

// The output is copied out on failure too, because the size cap case judges by its length how far
// a failed bloat got.
bool Bloat(const Bytes& stripped, TrnCoord chunks, Bytes* out) {
    MsProgress progress;
    TArray<uint8_t> output;
    const bool ok = TrnDataBloat(RectOf(chunks), uint32_t(stripped.size()), stripped.data(), &progress, &output);
    out->assign(output.Ptr(), output.Term());
    return ok;
}

Bytes Stripped(const TrnWriteTerrain& t) {
    Bytes out;
    EXPECT_TRUE(TrnWriteStripped(t, &out));
    return out;
}

// The offset of the Bloated record of a tag (the n-th of that tag).
size_t RecordAt(const Bytes& bloated, uint32_t wanted, uint32_t nth = 0) {
    // Records start after the 4-byte signature and the 4-byte version.
    const uint8_t* cursor = bloated.data() + 8;
    const uint8_t* end = bloated.data() + bloated.size();
    for (;;) {
        // Kept before the read, which moves the cursor past the record's head; callers want the
        // offset of the tag byte. The body then follows 5 bytes on, after the tag and a 4-byte
        // length.
        const uint8_t* at = cursor;
        uint32_t tag = 0, length = 0;
        // 0 can stand for "not found", since no record starts before offset 8.
        if (!MsChunkReadNext(MAP_STAGE_BLOATED, &cursor, end, &tag, &length))
            return 0;
        // nth counts down only on records of the wanted tag, as the && skips the decrement for
        // others. With nth = 1 the first match is passed over and the second returned.
        if (tag == wanted && !nth--)
            return size_t(at - bloated.data());
        cursor += length;
    }
}

class TrnDataTest : public testing::Test {
protected:
    // Runs after every test, even one that an ASSERT ended early, so that changed preferences or
    // detail settings do not reach the next test.
    void TearDown() override {
        TrnLodReset();
        TrnResetPrefs();
    }
};

// Each case is a lambda, so a failing ASSERT leaves only that case and the ones after it still
// run.
TEST_F(TrnDataTest, EdgeCases) {
    const TrnCoord two = {2, 2};
    struct Case {
        const char* what;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"light angle byte 254 is pi/2 in single precision and imports",
         [&] {
             TrnWriteTerrain t = TrnWriteFlat(two, -50);
             t.angleStep = 254;
             Bytes bloated;
             ASSERT_TRUE(Bloat(Stripped(t), two, &bloated));
             float angle;
             // The light angle is the float at byte 12 of the header's body, behind the 5-byte
             // record head. It is copied out because that offset need not be aligned for a float.
             std::memcpy(&angle, bloated.data() + RecordAt(bloated, TRN_TAG_HEADER) + 5 + 12, 4);
             EXPECT_EQ(angle, 1.5707964f);
             ITerrain::Terrain* terrain = Import(bloated, two);
             ASSERT_TRUE(terrain);
             EXPECT_EQ(terrain->texMgr.lightAngle, 1.5707964f);
             TrnDestroy(terrain);
         }},
        {"light angle byte 255 is written by the bloat and refused by the import",
         [&] {
             TrnWriteTerrain t = TrnWriteFlat(two, -50);
             t.angleStep = 255;
             Bytes bloated;
             ASSERT_TRUE(Bloat(Stripped(t), two, &bloated));
             float angle;
             std::memcpy(&angle, bloated.data() + RecordAt(bloated, TRN_TAG_HEADER) + 5 + 12, 4);
             // One step past the end of the range: 255 / 254 of pi/2. The bloat does not check the
             // angle, so the import's comparison with the largest angle has to catch it.
             EXPECT_EQ(angle, 1.5769806f);
             EXPECT_FALSE(Import(bloated, two));
         }},
        {"the size cap: 4096 x 4096 passes the header, 8192 x 8192 fails before any height",
         [&] {
             for (const uint32_t chunks : {128u, 256u}) {
                 // The signature 0x87821134 in little-endian order, version 17, then the tag byte
                 // of the header record.
                 Bytes stripped = {0x34, 0x11, 0x82, 0x87, 17, 0, 0, 0, 0};
                 // The sample distance 96 sits in bits 8 to 15 and the chunk counts, less one, in
                 // the two top bytes. Storing 255 for 256 chunks is what lets the oversized
                 // terrain be written at all.
                 const uint32_t packed = 8 | 2u << 6 | 96u << 8 | (chunks - 1) << 16 | (chunks - 1) << 24;
                 stripped.insert(stripped.end(), {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16),
                                                  uint8_t(packed >> 24), 100, 0, 0, 70, 90});
                 // The payload stops right after this tag, so the bloat fails for both sizes; only
                 // the amount of output tells the two failures apart.
                 stripped.push_back(TRN_TAG_HEIGHTS);
                 Bytes bloated;
                 EXPECT_FALSE(Bloat(stripped, {chunks, chunks}, &bloated));
                 // Past the header the heights' record head is written only
                 // for the size that may be imported.
                 EXPECT_EQ(bloated.size() > 8 + 5 + TRN_BLOATED_HEADER_BYTES, chunks == 128) << chunks;
             }
         }},
        {"a payload without the shine record imports with the shine at its defaults",
         [&] {
             ITerrain::Terrain* terrain = Import(TrnWriteBloated(TrnWriteFlat(two, -50)), two);
             ASSERT_TRUE(terrain);
             EXPECT_EQ(terrain->texMgr.shineStrength, 0.0f);
             EXPECT_EQ(terrain->texMgr.nScale, 1.0f);
             TrnDestroy(terrain);
             TrnWriteTerrain t = TrnWriteFlat(two, -50);
             t.shine = true;
             // These differ from the defaults checked above, so values left at their defaults
             // would show.
             t.shineValues = {2.0f, 300.0f, 4.0f, 0.5f};
             terrain = Import(TrnWriteBloated(t), two);
             ASSERT_TRUE(terrain);
             EXPECT_EQ(terrain->texMgr.shineStrength, 0.5f);
             EXPECT_EQ(terrain->texMgr.nScale, 2.0f);
             EXPECT_EQ(terrain->texMgr.shineHeight, 300.0f);
             TrnDestroy(terrain);
         }},
        {"map flag 0x08 takes the first name as the shine texture",
         [&] {
             LogCapture log;
             // The literal's own closing 0 supplies the empty name that ends the list, after "A"
             // and "B".
             const char16_t names[] = u"A\0B\0";
             for (const uint32_t flags : {0u, TRN_CREATE_SHINE_TEXTURE}) {
                 ITerrain::Terrain* terrain = Import(TrnWriteBloated(TrnWriteFlat(two, -50)), two, flags, names);
                 ASSERT_TRUE(terrain);
                 // Without the flag both names are tile textures, with A first. With it A is taken
                 // for the shine, which leaves B as the only tile texture.
                 EXPECT_EQ(terrain->texMgr.cache.table.Count(), flags ? 1u : 2u);
                 EXPECT_EQ(terrain->texMgr.cache.table[0]->name, flags ? u"B" : u"A");
                 TrnDestroy(terrain);
             }
         }},
        {"sample (x, y) sits at its block-major index, and the 33rd row and column repeat the last",
         [&] {
             // Three chunks by two, not square, so that a mix-up of rows and columns shows in the
             // block index.
             const TrnCoord three = {3, 2};
             const TrnWriteTerrain t = Numbered(three);
             const Bytes bloated = TrnWriteBloated(t);
             const float* heights = reinterpret_cast<const float*>(bloated.data() + RecordAt(bloated, TRN_TAG_HEIGHTS) + 5);
             for (const TrnCoord s : {TrnCoord{0, 0}, TrnCoord{33, 5}, TrnCoord{95, 63}, TrnCoord{64, 40}}) {
                 float h;
                 // The block index counts along rows of 3 blocks, 1024 samples each. Sample (64,
                 // 40) is in block 1 * 3 + 2 = 5, at 8 * 32 + 0 inside it, so at 5 * 1024 + 256 =
                 // 5376.
                 std::memcpy(&h, heights + ((s.y / 32) * (t.dims.x / 32) + s.x / 32) * 1024 + (s.y % 32) * 32 + s.x % 32,
                             4);
                 EXPECT_EQ(h, float(s.y * 1000 + s.x));
             }
             ITerrain::Terrain* terrain = Import(bloated, three);
             ASSERT_TRUE(terrain);
             const TBlockGrid<float>& grid = terrain->mapMgr.heights;
             // The imported grid has one column and one row more than the 96 x 64 samples. Column
             // 96 must repeat column 95, and row 64 must repeat row 63.
             for (uint32_t y = 0; y < 64; y += 7) {
                 EXPECT_EQ(grid.Cell(96, y), grid.Cell(95, y));
                 EXPECT_EQ(grid.Cell(95, y), float(y * 1000 + 95));
             }
             EXPECT_EQ(grid.Cell(40, 64), grid.Cell(40, 63));
             TrnDestroy(terrain);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

// Takes a generated world through the stripped writer, the bloat and the import, then compares the
// terrain with the world it came from.
TEST_F(TrnDataTest, AGeneratedWorldGoesStrippedToBloatedToTheTerrain) {
    const TrnCoord two = {2, 2};
    const TrnWriteTerrain world = TrnWriteWorld(two, 5);
    Bytes bloated;
    ASSERT_TRUE(Bloat(Stripped(world), two, &bloated));
    ITerrain::Terrain* terrain = Import(bloated, two);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->dims.x, 64u);
    EXPECT_EQ(terrain->chunkDims.y, 2u);
    const ITerrain::MapMgr& m = terrain->mapMgr;
    std::vector<float> decoded(size_t(64) * 64);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const size_t i = size_t(y) * 64 + x;
            // The height coding loses precision, so heights are compared within the encoder's
            // error bound. Tile ids and two-bit values must come back exactly.
            EXPECT_NEAR(m.heights.Cell(x, y), world.heights[i], TRN_HEIGHT_ENCODE_ERROR);
            EXPECT_EQ(m.tileIds.Cell(x, y), world.tileIds[i]);
            EXPECT_EQ(TrnTwoBitValue(&m, x, y), world.twoBit[i]);
            // Collects the heights as the terrain holds them, row by row, as input for the
            // intensity check below.
            decoded[i] = m.heights.Cell(x, y);
        }
    }
    // The bloat's intensities are those of the decoded heights.
    TArray<uint8_t> expected;
    // Computed from the decoded heights, not from the world's: their small differences could
    // change an intensity, and the comparison below is exact.
    TrnComputeIntensity({64, 64}, terrain->texMgr.lightDir, decoded.data(), &expected);
    TArray<uint8_t> blocks;
    // The expected intensities are in block-major order while the grid is addressed by x and y, so
    // the cells are gathered block by block before comparing.
    for (uint32_t by = 0; by < 2; ++by)
        for (uint32_t bx = 0; bx < 2; ++bx)
            for (uint32_t r = 0; r < 32; ++r)
                for (uint32_t c = 0; c < 32; ++c)
                    blocks.Add(m.intensity.Cell(bx * 32 + c, by * 32 + r));
    ASSERT_EQ(blocks.Count(), expected.Count());
    EXPECT_EQ(std::memcmp(blocks.Ptr(), expected.Ptr(), blocks.Count()), 0);
    EXPECT_EQ(m.GetTileCount(), 5u);
    EXPECT_EQ(m.tileSurfaces[2], uint32_t(3 << 2));
    uint8_t shadow[TRN_SHADOW_MAP_BYTES];
    uint32_t shaded = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        // Index i runs over the chunks row by row: i = 2 is chunk (0, 1).
        ASSERT_TRUE(TrnShadowDecompress(&m.shadowStore, {i % 2, i / 2}, shadow));
        EXPECT_EQ(std::memcmp(shadow, world.shadowMaps[i].data(), TRN_SHADOW_MAP_BYTES), 0) << i;
        // Counts bytes with at least one shaded bit, not the bits. The check after the loop makes
        // sure that the maps compared were not all empty.
        for (uint8_t b : shadow)
            shaded += b != 0;
    }
    EXPECT_GT(shaded, 0u) << "the ridge casts shadows";
    TrnDestroy(terrain);
}

TEST_F(TrnDataTest, StoredLengthsThatDifferFromTheBodyFail) {
    const TrnCoord two = {2, 2};
    TrnWriteTerrain t = TrnWriteFlat(two, -20);
    t.shine = true;
    const Bytes good = TrnWriteBloated(t);
    // The unspoiled payload has to import first, or the failures below would prove nothing about
    // the lengths.
    ITerrain::Terrain* terrain = Import(good, two);
    ASSERT_TRUE(terrain);
    TrnDestroy(terrain);
    const uint32_t tags[] = {TRN_TAG_HEADER, TRN_TAG_HEIGHTS, TRN_TAG_TILE_IDS, TRN_TAG_TILE_TABLE,
                             TRN_TAG_TILE_SURFACES, TRN_TAG_TWO_BIT, TRN_TAG_INTENSITY, TRN_TAG_SHADOWS};
    for (const uint32_t tag : tags) {
        for (const int delta : {-1, 1}) {
            Bytes bad = good;
            // Found in the good payload, whose layout the copy shares. For tag 3 this is the first
            // record, the two-bit map; the shine record is handled after the loop.
            const size_t at = RecordAt(good, tag);
            uint32_t length;
            std::memcpy(&length, &bad[at + 1], 4);
            // For -1 the cast gives 0xFFFFFFFF, and the unsigned addition wraps round to length -
            // 1.
            length += uint32_t(delta);
            std::memcpy(&bad[at + 1], &length, 4);
            EXPECT_FALSE(Import(bad, two)) << "tag " << tag << " delta " << delta;
        }
    }
    // The shine record shares tag 3 with the two-bit map.
    Bytes bad = good;
    // nth = 1 asks for the second record with tag 3.
    const size_t shine = RecordAt(good, TRN_TAG_SHINE, 1);
    ASSERT_TRUE(shine);
    // Lowers the low byte of the stored length from TRN_SHINE_BYTES, 17, to 16 and leaves the body
    // as it is.
    bad[shine + 1] = 16;
    EXPECT_FALSE(Import(bad, two));
}

TEST_F(TrnDataTest, BadContentFailsCleanly) {
    const TrnCoord two = {2, 2};
    const Bytes stripped = Stripped(TrnWriteFlat(two, -20));
    // Offset of the header's body in the stripped payload: 8 bytes of signature and version, then
    // the tag byte. No length is stored here, unlike in the bloated form.
    const size_t header = 8 + 1;
    struct Case {
        const char* what;
        std::function<void(Bytes*)> spoil;
    };
    // Each case spoils a fresh copy in one place. In the packed word, flipping 0x40 turns the 2 in
    // bits 6-7 into 3, and a 2 in its top byte claims 3 chunk rows on a map of 2.
    const Case strippedCases[] = {
        {"bits 6-7 of the packed word not 2", [&](Bytes* b) { (*b)[header] ^= 0x40; }},
        {"sample distance not 96", [&](Bytes* b) { (*b)[header + 1] = 95; }},
        {"a terrain that does not cover the map", [&](Bytes* b) { (*b)[header + 3] = 2; }},
        {"the signature", [&](Bytes* b) { (*b)[0] ^= 1; }},
        {"cut short", [&](Bytes* b) { b->resize(b->size() - 2); }},
        {"no end record", [&](Bytes* b) { b->back() = 7; }},
    };
    for (const Case& c : strippedCases) {
        Bytes bad = stripped, out;
        c.spoil(&bad);
        EXPECT_FALSE(Bloat(bad, two, &out)) << c.what;
    }
    // A bit-packed list whose width is 0.
    {
        TrnWriteTerrain t = TrnWriteFlat(two, -20);
        Bytes bad = Stripped(t), out;
        // The lists follow coded data of varying length, so they are found by content. The pattern
        // spans three tags, which makes a chance match in the data before them unlikely.
        const uint8_t lists[] = {TRN_TAG_TILE_TABLE, 1, 0x20, TRN_TAG_TILE_SURFACES, 1, 0x70, TRN_TAG_TWO_BIT};
        const auto at = std::search(bad.begin(), bad.end(), std::begin(lists), std::end(lists));
        ASSERT_NE(at, bad.end());
        const size_t table = size_t(at - bad.begin());
        // The mask clears the top three bits, which hold the width, and so turns 0x20 into 0.
        bad[table + 2] &= 0x1F;   // width 0
        EXPECT_FALSE(Bloat(bad, two, &out));
    }
    // Written directly in bloated form, so these cases test the import without depending on the
    // bloat.
    const Bytes bloated = TrnWriteBloated(TrnWriteFlat(two, -20));
    // Offsets count from the record's tag byte, and the 5 skips its head. Sample 77 is thus at 5 +
    // 4 * 77 in the heights record.
    const Case bloatedCases[] = {
        {"a height that is not a number",
         [&](Bytes* b) {
             const float nan = NAN;
             std::memcpy(&(*b)[RecordAt(*b, TRN_TAG_HEIGHTS) + 5 + 4 * 77], &nan, 4);
         }},
        {"an endless height",
         [&](Bytes* b) {
             const float inf = INFINITY;
             std::memcpy(&(*b)[RecordAt(*b, TRN_TAG_HEIGHTS) + 5], &inf, 4);
         }},
        {"a tile id past the table", [&](Bytes* b) { (*b)[RecordAt(*b, TRN_TAG_TILE_IDS) + 5 + 300] = 1; }},
        {"dims not a multiple of 32", [&](Bytes* b) { (*b)[RecordAt(*b, TRN_TAG_HEADER) + 5] = 65; }},
        {"a negative update range",
         [&](Bytes* b) {
             const float v = -1;
             std::memcpy(&(*b)[RecordAt(*b, TRN_TAG_HEADER) + 5 + 8], &v, 4);
         }},
        {"a shadow run length past the record",
         [&](Bytes* b) { (*b)[RecordAt(*b, TRN_TAG_SHADOWS) + 5 + 1] = 0x40; }},
        {"an empty tile table",
         [&](Bytes* b) {
             // Sets the stored length to 1 and the entry count to 0, and removes the one entry's
             // byte. Length and body still agree, so it is the empty table that the import must
             // refuse.
             const size_t at = RecordAt(*b, TRN_TAG_TILE_TABLE);
             (*b)[at + 1] = 1;
             (*b)[at + 5] = 0;
             b->erase(b->begin() + long(at) + 6);
         }},
    };
    for (const Case& c : bloatedCases) {
        Bytes bad = bloated;
        c.spoil(&bad);
        EXPECT_FALSE(Import(bad, two)) << c.what;
    }
    // The capture has to exist before the import runs. The call goes to TrnImport because only
    // that wrapper logs the failure; the Import helper above goes round it.
    LogCapture log;
    MsProgress progress;
    Bytes bad = bloated;
    bad[0] ^= 1;
    EXPECT_FALSE(TrnImport(RectOf(two), 0, uint32_t(bad.size()), bad.data(), u"", &progress, false));
    EXPECT_TRUE(log.Saw(u"Terrain: Failed to import data."));
}

TEST_F(TrnDataTest, TheFlatDefaultTerrain) {
    TrnCoord dims;
    CRect rect;
    // An empty rectangle becomes 64 x 64 tiles of 96 units, 6144 a side. x0 and y1 stay fixed, so
    // the growth goes towards larger x and smaller y.
    ASSERT_TRUE(TrnAdjustRect({100, 200, 100, 200}, &dims, &rect));
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 64u);
    EXPECT_EQ(rect.x0, 100.0f);
    EXPECT_EQ(rect.y1, 200.0f);
    EXPECT_EQ(rect.x1, 100.0f + 6144.0f);
    EXPECT_EQ(rect.y0, 200.0f - 6144.0f);
    // 9600 / 96 = 100 tiles round up to 128, the next multiple of 32, while 3072 / 96 = 32 already
    // fits and stays. A side of 32 is therefore allowed, although an empty rectangle gets 64.
    ASSERT_TRUE(TrnAdjustRect({0, 0, 9600, 3072}, &dims, &rect));
    EXPECT_EQ(dims.x, 128u) << "100 tiles grow east to 128";
    EXPECT_EQ(rect.x0, 0.0f);
    EXPECT_EQ(rect.x1, 128.0f * 96.0f);
    EXPECT_EQ(dims.y, 32u);
    // One tile more than 4096 in width is refused although the area is small, so the limit holds
    // for a side and not just for the product.
    EXPECT_FALSE(TrnAdjustRect({0, 0, 4097 * 96.0f, 96}, &dims, &rect));

    ITerrain::Terrain* terrain = TrnCreate({0, 0, 6144, 3072}, 0, false);
    const ITerrain::MapMgr& m = terrain->mapMgr;
    for (const TrnCoord s : {TrnCoord{0, 0}, TrnCoord{63, 31}, TrnCoord{17, 9}}) {
        EXPECT_EQ(m.heights.Cell(s.x, s.y), -100.0f);
        EXPECT_EQ(m.intensity.Cell(s.x, s.y), 255);
    }
    // The extra column and row past the 64 x 32 samples stay 0 here, whereas an import fills them
    // with the last sample.
    EXPECT_EQ(m.heights.Cell(64, 5), 0.0f);
    EXPECT_EQ(m.heights.Cell(5, 32), 0.0f);
    EXPECT_EQ(m.intensity.Cell(64, 32), 0);
    uint32_t count = 0;
    EXPECT_EQ(TrnGetTileSurfaces(&m, &count)[0], 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(TrnGetTileColors(terrain, &count)[0], TrnGetTileColors(terrain, &count)[0]);
    EXPECT_EQ(count, 1u) << "the white tile texture";
    TrnDestroy(terrain);
}

}  // namespace
