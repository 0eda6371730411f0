/*
 * Checks the glyph reader first against nibbles packed by hand, then against what FontRleEncode
 * writes. The hand-made glyphs pin down the header, the run lengths and the levels without relying
 * on the writer, and the round trip then ties the two sides together. Each test starts the reader
 * with Begin before reading pixels, reading spans or skipping. Reads return false both at a
 * glyph's regular end and on broken data, so the tests ask Failed() where that difference matters,
 * and End() where the next glyph's start does.
 */
#include "engine/gr/fnt/fontrle.h"
#include "engine/gr/fnt/fontrlewrite.h"

#include "testing/zv_test.h"

#include <vector>

namespace {

// Packs nibbles low first, as the encoding stores them.
std::vector<uint8_t> Nibbles(std::initializer_list<uint8_t> nibbles) {
    std::vector<uint8_t> bytes;
    // True while the last byte still has its upper half free. An odd number of nibbles leaves that
    // half 0, the padding a reader steps over.
    bool high = false;
    for (uint8_t n : nibbles) {
        if (!high)
            bytes.push_back(n);
        else
            bytes.back() = uint8_t(bytes.back() | (n << 4));
        high = !high;
    }
    return bytes;
}

// Stops at the first false from ReadPixel, which a broken glyph gives too, so a short result alone
// does not tell an end from a failure.
std::vector<uint8_t> Pixels(FontRleReader* reader) {
    std::vector<uint8_t> out;
    uint8_t c = 0;
    while (reader->ReadPixel(&c))
        out.push_back(c);
    return out;
}

TEST(FontRle, ReadsTheHandMadeGlyphsOfEachType) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t top, width, height;
        std::vector<uint8_t> pixels;
        size_t end;   // bytes the glyph takes
    } cases[] = {
        // 1 x 1 of type 15: one full pixel; the last byte's high nibble is
        // padding.
        {"type 15", {0x00, 0xF0, 0x00}, 0, 1, 1, {255}, 3},
        // 3 x 2, type 0: runs 2 clear, 3 ink (across the row end), 1 clear.
        {"type 0 across a row end", Nibbles({1, 2, 1, 0, 1, 2, 0}), 1, 3, 2, {0, 0, 255, 255, 255, 0}, 4},
        // 4 x 1, type 1: a level pixel 7 (189), a run of 0 of 2, level 14.
        {"type 1", Nibbles({0, 3, 0, 1, 7, 0, 1, 14}), 0, 4, 1, {189, 0, 0, 247}, 4},
        // A top of 17 written as the small number 9, 2.
        {"two-nibble small number", Nibbles({9, 2, 0, 0, 15, 0}), 17, 1, 1, {255}, 3},
    };
    // In the second case the header 1, 2, 1, 0 means top 1, 3 wide, 2 high, type 0; the nibbles 1,
    // 2, 0 are then runs of 2, 3 and 1, six pixels in all. In the last case 9, 2 decodes as (9 &
    // 7) + 8 * 2 = 17.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontRleReader reader;
        ASSERT_TRUE(reader.Begin(c.bytes.data(), c.bytes.data() + c.bytes.size()));
        EXPECT_EQ(reader.m_top, c.top);
        EXPECT_EQ(reader.m_width, c.width);
        EXPECT_EQ(reader.m_height, c.height);
        EXPECT_EQ(Pixels(&reader), c.pixels);
        EXPECT_FALSE(reader.Failed());
        // The type 0 glyph has seven nibbles and the type 1 glyph eight, yet both end at byte 4,
        // because the end is rounded up to a whole byte.
        EXPECT_EQ(reader.End() - c.bytes.data(), ptrdiff_t(c.end));
    }
}

TEST(FontRle, LongRunsAddNibblesWhileTheyAreFifteen) {
    // 19 x 2 type 1: a run of 0 of 19 (15, 3), then of 255 of 19.
    auto bytes = Nibbles({0, 10, 2, 1, 1, 0, 15, 3, 15, 15, 3});
    // The width nibbles 10, 2 give 2 + 16 = 18, plus one. Each run is 15, 3, so 16 + 3 = 19; of
    // the two 15s in a row, the first is the level and the second begins the run.
    FontRleReader reader;
    ASSERT_TRUE(reader.Begin(bytes.data(), bytes.data() + bytes.size()));
    uint8_t c = 0;
    uint32_t n = 0;
    ASSERT_TRUE(reader.ReadSpan(&c, &n));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(n, 19u);
    ASSERT_TRUE(reader.ReadSpan(&c, &n));
    EXPECT_EQ(c, 255);
    EXPECT_EQ(n, 19u);
    // All 38 pixels are used up, so there is no further span, but that is an end and not a
    // failure.
    EXPECT_FALSE(reader.ReadSpan(&c, &n));
    EXPECT_FALSE(reader.Failed());
    // 31 pixels: 15, 15, 0.
    auto longRun = Nibbles({0, 14, 3, 0, 0, 15, 15, 0});
    // The closing 0 is part of the run: after a 15 the reader needs another nibble, so 31 is 16 +
    // 15 + 0.
    ASSERT_TRUE(reader.Begin(longRun.data(), longRun.data() + longRun.size()));
    EXPECT_TRUE(reader.Skip(31));
    EXPECT_FALSE(reader.Skip(1));
    EXPECT_EQ(reader.End(), longRun.data() + longRun.size());
}

TEST(FontRle, SkipCrossesSpans) {
    auto bytes = Nibbles({0, 4, 0, 0, 1, 2});   // 5 x 1: 2 clear, 3 ink
    FontRleReader reader;
    ASSERT_TRUE(reader.Begin(bytes.data(), bytes.data() + bytes.size()));
    // Takes the 2 clear pixels and 1 of the 3 inked ones, so the span read next is only the 2 that
    // remain.
    EXPECT_TRUE(reader.Skip(3));
    uint8_t c = 0;
    uint32_t n = 0;
    ASSERT_TRUE(reader.ReadSpan(&c, &n));
    EXPECT_EQ(c, 255);
    EXPECT_EQ(n, 2u);
    ASSERT_TRUE(reader.Begin(bytes.data(), bytes.data() + bytes.size()));
    // All ones asks for more pixels than the glyph has, so Skip returns false even though the
    // glyph is whole; Failed() must stay false.
    EXPECT_FALSE(reader.Skip(~0u));
    EXPECT_FALSE(reader.Failed());
}

// Font files are downloaded: broken glyphs fail softly instead of asserting
// or reading past the data.
TEST(FontRle, BrokenGlyphsFailSoftly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header cut short", Nibbles({0, 1})},
        {"unknown type", Nibbles({0, 0, 0, 2, 0, 0})},
        {"spans cut short", Nibbles({0, 3, 3, 0, 1, 2})},
        {"span past the last pixel", Nibbles({0, 1, 0, 15, 5, 0})},
        {"type 1 run past the last pixel", Nibbles({0, 0, 0, 1, 0, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontRleReader reader;
        // Only "spans cut short" gets through Begin: its 4 x 4 glyph has runs of 2 and 3, covering
        // 5 of 16 pixels, and breaks in Skip. The others break in the header or the first span.
        bool begun = reader.Begin(c.bytes.data(), c.bytes.data() + c.bytes.size());
        if (begun)
            reader.Skip(~0u);
        EXPECT_TRUE(reader.Failed());
        uint8_t pixel = 0;
        EXPECT_FALSE(reader.ReadPixel(&pixel));
        EXPECT_LE(reader.End(), c.bytes.data() + c.bytes.size());
    }
}

TEST(FontRle, TheWriterRoundTripsThroughTheReader) {
    struct Case {
        const char* name;
        uint32_t width, height, top;
        std::vector<uint8_t> pixels;
        uint32_t type;
    } cases[] = {
        {"two-tone from clear", 3, 2, 2, {0, 0, 255, 255, 255, 0}, 0},
        {"two-tone from ink", 2, 1, 0, {255, 0}, 15},
        {"levels", 4, 1, 9, {189, 0, 0, 247}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(FontRleEncode(c.pixels.data(), c.width, c.height, c.top, &bytes));
        FontRleReader reader;
        ASSERT_TRUE(reader.Begin(bytes.data(), bytes.data() + bytes.size()));
        // The type is the writer's choice: two-tone pixels take it from their first pixel, and a
        // single level in between forces type 1.
        EXPECT_EQ(reader.m_rleType, c.type);
        EXPECT_EQ(reader.m_top, c.top);
        EXPECT_EQ(Pixels(&reader), c.pixels);
        EXPECT_EQ(reader.End(), bytes.data() + bytes.size());
    }
    // A run of 40 crosses the 15-nibble steps.
    std::vector<uint8_t> wide(128 * 3, 0);
    // With a width of 128 the ink goes from row 0 into row 1, as runs ignore row ends. Its length
    // 40 is written 15, 15, 9, that is 16 + 15 + 9.
    for (size_t i = 100; i < 140; ++i)
        wide[i] = 255;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FontRleEncode(wide.data(), 128, 3, 0, &bytes));
    FontRleReader reader;
    ASSERT_TRUE(reader.Begin(bytes.data(), bytes.data() + bytes.size()));
    EXPECT_EQ(Pixels(&reader), wide);
    std::vector<uint8_t> none;
    // 129 is the first width refused: a small number reaches 7 + 8 * 15 = 127, which stands for
    // 128.
    EXPECT_FALSE(FontRleEncode(wide.data(), 129, 1, 0, &none));
    EXPECT_TRUE(none.empty());
}

}  // namespace
