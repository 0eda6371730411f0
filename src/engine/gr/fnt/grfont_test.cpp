/*
 * Checks glyph fonts from character lookup to measured text width. A font holds half-open
 * character ranges whose files are read on the first lookup, and the tests follow a range's state
 * through loading, failure, idle unloading and reloading by looking into the CGrFont behind the
 * handle. Glyph ink then becomes kerning profiles, one value per quarter of the cell height, which
 * decide how close letters sit; the later tests check those profiles and the widths that result.
 * Most glyphs are small patterns drawn as text, so expected numbers can be counted by hand. Time
 * moves only through AdvanceFrame.
 */
#include "engine/gr/fnt/grfont_fixture.h"

#include "base/rtl/log/log_testing.h"
#include "engine/gr/fnt/grfontbuiltin.h"

#include <cstdio>

namespace {

// In a cell of height 8 the quarters are rows 0-1, 2-3, 4-5 and 6-7.
const FontTestGlyph GLYPH_L{0, {"#...", "#...", "#...", "#...", "#...", "#...", "#...", "####"}};
// The stem stands in column 1, not column 0, so the three lower quarters have a left offset that a
// neighbour's ink can use.
const FontTestGlyph GLYPH_T{0, {"####", ".#..", ".#..", ".#..", ".#..", ".#..", ".#..", ".#.."}};
const FontTestGlyph GLYPH_ONE{1, {"..#..", ".##..", "..#..", "..#..", "..#..", ".###."}};

class GrFontRangeTest : public GrFontTest {
protected:
    // Ranges '1', 'L' and 'T', one file each, in a 5 x 8 cell.
    HGrFont MakeFont() {
        GrDims cell{5, 8};
        HGrFont font = GrFontCreate(0, &cell);
        // The end character is exclusive, so each range covers one character. The tests rely on
        // the indices this order gives: 0 for '1', 1 for 'L' and 2 for 'T'.
        GrFontAddRange(font, u'1', u'2', WriteFile("one.fnt", FontTestEncode({GLYPH_ONE})).c_str());
        GrFontAddRange(font, u'L', u'M', WriteFile("l.fnt", FontTestEncode({GLYPH_L})).c_str());
        GrFontAddRange(font, u'T', u'U', WriteFile("t.fnt", FontTestEncode({GLYPH_T})).c_str());
        return font;
    }
    // The reference points into the font's vector, and adding a range may move the elements, so
    // fetch it afresh for each check.
    static FontRange& Range(HGrFont font, size_t i) { return FontGet(font)->ranges[i]; }
};

TEST_F(GrFontRangeTest, TheDescriptionFollowsTheCell) {
    GrDims cell{10, 21};
    HGrFont font = GrFontCreate(0, &cell);
    EXPECT_EQ(GrFontGetCellDims(font).y, 21u);
    // A CGrFont starts dirty with a zeroed description; the automatic values are read only after
    // this call.
    GrFontPrepare(font);
    const FontDescription& d = FontGet(font)->desc;
    EXPECT_EQ(d.autoFlags, FONT_AUTO_SPACING | FONT_AUTO_SPACE_WIDTH);
    EXPECT_EQ(d.levels[0], 0);
    EXPECT_EQ(d.levels[1], 255);
    EXPECT_EQ(d.levels[3], 255);
    EXPECT_EQ(d.kernThreshold, 127u);
    EXPECT_EQ(d.spacing, 1u);
    // The automatic space is a quarter of the cell height, rounded up: (21 + 3) / 4 = 6.
    EXPECT_EQ(d.spaceWidth, 6u);
    HandleClose(font);
}

TEST_F(GrFontRangeTest, GlyphTableChainsCollisionsNewestFirst) {
    FontGlyphTable table;
    // Slot counts round up to a power of two so that a mask can pick the slot: 5 becomes 8, mask
    // 7.
    table.SetSlots(5);
    EXPECT_EQ(table.mask, 7u);
    FontGlyph a{};
    a.dataOffset = 1;
    FontGlyph b{};
    b.dataOffset = 2;
    table.Add(u'A', a);        // 0x41: slot 1
    table.Add(u'I', b);        // 0x49: slot 1 as well
    ASSERT_TRUE(table.Find(u'A'));
    ASSERT_TRUE(table.Find(u'I'));
    EXPECT_EQ(table.Find(u'A')->dataOffset, 1u);
    // The newest glyph takes the slot's own entry, and the older one stays reachable through the
    // chain.
    EXPECT_EQ(&table.entries[1], table.Find(u'I'));
    EXPECT_FALSE(table.Find(u'Q'));   // slot 1 too, not there
    EXPECT_FALSE(table.Find(0));
    // The walk starts from ~0u, and Next moves the index on. A count of 2 shows that chained
    // glyphs are visited once each.
    uint32_t index = ~0u, used = 0;
    while (table.Next(&index))
        ++used;
    EXPECT_EQ(used, 2u);
}

TEST_F(GrFontRangeTest, RangesLoadOnFirstUseAndAnswerTheirCharacters) {
    GrDims cell{5, 8};
    HGrFont font = GrFontCreate(0, &cell);
    // The file may appear after the range is added: nothing is read yet.
    GrFontAddRange(font, u'L', u'N', Path("late.fnt").c_str());
    EXPECT_EQ(Range(font, 0).state, FONT_RANGE_PENDING);
    WriteFile("late.fnt", FontTestEncode({GLYPH_L, GLYPH_T}));
    // Glyphs in a file belong to consecutive characters from the range's first, so the second one,
    // GLYPH_T, answers for 'M'.
    const FontGlyph* glyph = GrFontFindGlyph(font, u'M');
    ASSERT_TRUE(glyph);
    EXPECT_EQ(Range(font, 0).state, FONT_RANGE_LOADED);
    EXPECT_GT(glyph->dataOffset, 0u);
    EXPECT_TRUE(GrFontFindGlyph(font, u'L'));
    EXPECT_FALSE(GrFontFindGlyph(font, u' '));
    EXPECT_FALSE(GrFontFindGlyph(font, u'A'));   // below every range
    EXPECT_FALSE(GrFontFindGlyph(font, u'N'));   // termChar is outside
    HandleClose(font);
}

TEST_F(GrFontRangeTest, AlternateRangesHitTheRecentPair) {
    HGrFont font = MakeFont();
    CGrFont* f = FontGet(font);
    ASSERT_TRUE(GrFontFindGlyph(font, u'L'));
    ASSERT_TRUE(GrFontFindGlyph(font, u'T'));
    // recent and previous hold range indices, so text that alternates between two ranges finds
    // both without a search; a hit on the previous one swaps the pair.
    EXPECT_EQ(f->recent, 2);
    EXPECT_EQ(f->previous, 1);
    ASSERT_TRUE(GrFontFindGlyph(font, u'L'));
    EXPECT_EQ(f->recent, 1);
    EXPECT_EQ(f->previous, 2);
    GrFontAddRange(font, u'a', u'b', Path("none.fnt").c_str());
    // Adding a range changes the list these indices point into, so both go back to -1.
    EXPECT_EQ(f->recent, -1);
    EXPECT_EQ(f->previous, -1);
    HandleClose(font);
}

TEST_F(GrFontRangeTest, AMissingFileIsLoggedOnceAndNeverRetried) {
    LogCapture log;
    GrDims cell{5, 8};
    HGrFont font = GrFontCreate(0, &cell);
    GrFontAddRange(font, 0x400, 0x500, Path("missing.fnt").c_str());
    EXPECT_FALSE(GrFontFindGlyph(font, 0x410));
    // The file now exists, but the failed state is final: a later lookup, even of another
    // character in the range, neither reads it nor logs again.
    WriteFile("missing.fnt", FontTestEncode({GLYPH_L}));
    EXPECT_FALSE(GrFontFindGlyph(font, 0x400));
    EXPECT_EQ(Range(font, 0).state, FONT_RANGE_FAILED);
    size_t lines = 0;
    for (const std::u16string& text : log.Texts())
        lines += text == u"Failed to load font range 0x400 - 0x500";
    EXPECT_EQ(lines, 1u);
    HandleClose(font);
}

TEST_F(GrFontRangeTest, BrokenFilesKeepTheGlyphsBeforeTheFault) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t termChar;
        const char16_t* logged;
    } cases[] = {
        // The second glyph's spans stop short of its pixels.
        {"cut short", [] {
             auto b = FontTestEncode({GLYPH_L, GLYPH_T});
             b.resize(b.size() - 2);
             return b;
         }(), u'Z', u"the glyph of 0x4d is broken"},
        {"more glyphs than characters", FontTestEncode({GLYPH_L, GLYPH_T, GLYPH_L}), u'N',
         u"holds more glyphs than characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        GrDims cell{5, 8};
        HGrFont font = GrFontCreate(0, &cell);
        GrFontAddRange(font, u'L', c.termChar, WriteFile("broken.fnt", c.bytes).c_str());
        EXPECT_TRUE(GrFontFindGlyph(font, u'L'));
        // Only the second case has 'N' as its end. There 'M' has a whole glyph and the surplus
        // third one is dropped; in the first case 'M' is the glyph that was cut.
        EXPECT_EQ(GrFontFindGlyph(font, u'M') != nullptr, c.termChar == u'N');
        EXPECT_FALSE(GrFontFindGlyph(font, u'N'));
        EXPECT_TRUE(log.Saw(c.logged));
        // The layout walks the glyphs it has and spaces the rest.
        uint32_t chars = 0;
        GrFontMeasureText(font, u"LMN", 3, 1000, 8, 0, &chars, nullptr);
        EXPECT_EQ(chars, 3u);
        HandleClose(font);
    }
}

TEST_F(GrFontRangeTest, IdleRangesUnloadAndComeBackOnTheNextLookup) {
    HGrFont font = MakeFont();
    ASSERT_TRUE(GrFontFindGlyph(font, u'L'));
    ASSERT_TRUE(GrFontFindGlyph(font, u'T'));
    AdvanceFrame(1000);
    ASSERT_TRUE(GrFontFindGlyph(font, u'T'));   // T used 1000 ms after L
    // L has now been idle for 1000 + 299000 = 300000 ms and T for 299000. A range goes only when
    // its idle time exceeds the limit, so one more millisecond drops L and leaves T.
    AdvanceFrame(FONT_RANGE_IDLE_MS - 1000);
    GrFontUnloadIdleRanges();
    EXPECT_EQ(Range(font, 1).state, FONT_RANGE_LOADED);   // exactly the idle time: stays
    AdvanceFrame(1);
    GrFontUnloadIdleRanges();
    EXPECT_EQ(Range(font, 1).state, FONT_RANGE_UNLOADED);
    EXPECT_TRUE(Range(font, 1).data.empty());
    EXPECT_EQ(Range(font, 2).state, FONT_RANGE_LOADED);
    EXPECT_EQ(Range(font, 0).state, FONT_RANGE_PENDING);   // never used: never read
    // Unlike a failed range, an unloaded one is read from its file again.
    ASSERT_TRUE(GrFontFindGlyph(font, u'L'));
    EXPECT_EQ(Range(font, 1).state, FONT_RANGE_LOADED);
    HandleClose(font);
}

TEST_F(GrFontRangeTest, BuiltInRangesHashAtOnce) {
    GrDims cell{5, 8};
    HGrFont font = GrFontCreate(0, &cell);
    auto bytes = FontTestEncode({GLYPH_L, GLYPH_T, GLYPH_ONE});
    GrFontAddBuiltInRange(font, 0x21, bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(Range(font, 0).state, FONT_RANGE_BUILT_IN);
    // The end is not passed in but follows from the glyph count: 0x21 + 3 = 0x24.
    EXPECT_EQ(Range(font, 0).termChar, 0x24u);
    EXPECT_TRUE(GrFontFindGlyph(font, 0x23));
    EXPECT_FALSE(GrFontFindGlyph(font, 0x24));
    AdvanceFrame(2 * FONT_RANGE_IDLE_MS);
    GrFontUnloadIdleRanges();
    // Built-in ranges are exempt from idle unloading, even after twice the limit.
    EXPECT_TRUE(GrFontFindGlyph(font, 0x21));
    HandleClose(font);
}

TEST_F(GrFontRangeTest, TheBuiltInFontHoldsTheVisibleAsciiCharacters) {
    // The data decodes to 94 glyphs and ends on its last byte.
    const uint8_t* p = FONT_BUILT_IN_DATA;
    const uint8_t* end = p + FONT_BUILT_IN_BYTES;
    uint32_t glyphs = 0;
    for (; p < end; ++glyphs) {
        FontRleReader reader;
        ASSERT_TRUE(reader.Begin(p, end));
        // Skipping more pixels than a glyph can hold runs the reader to the end of the encoding,
        // where End gives the start of the next glyph.
        reader.Skip(~0u);
        ASSERT_FALSE(reader.Failed());
        EXPECT_LE(reader.m_top + reader.m_height, 21u);
        p = reader.End();
    }
    // One glyph for each character from '!' (33) to '~' (126): 126 - 33 + 1 = 94.
    EXPECT_EQ(glyphs, 94u);
    EXPECT_EQ(p, end);
    HGrFont font = GrFontCreateDefault();
    EXPECT_EQ(GrFontGetCellDims(font).x, 18u);
    EXPECT_EQ(GrFontGetCellDims(font).y, 21u);
    EXPECT_TRUE(GrFontFindGlyph(font, u'!'));
    EXPECT_TRUE(GrFontFindGlyph(font, u'~'));
    EXPECT_FALSE(GrFontFindGlyph(font, 127));
    // Real text: wider letters measure wider, and a kerned pair tucks in.
    GrDims ii = GrFontLayout(font, u"ii", nullptr, ~0u, 0, nullptr);
    GrDims mm = GrFontLayout(font, u"MM", nullptr, ~0u, 0, nullptr);
    GrDims av = GrFontLayout(font, u"AV", nullptr, ~0u, 0, nullptr);
    GrDims a = GrFontLayout(font, u"A", nullptr, ~0u, 0, nullptr);
    GrDims v = GrFontLayout(font, u"V", nullptr, ~0u, 0, nullptr);
    EXPECT_LT(ii.x, mm.x);
    EXPECT_LT(av.x, a.x + v.x);
    HandleClose(font);
}

TEST_F(GrFontRangeTest, KerningProfilesComeFromTheInk) {
    HGrFont font = MakeFont();
    // The lookups load the three ranges first, so that GrFontPrepare has their glyphs to profile.
    GrFontFindGlyph(font, u'L');
    GrFontFindGlyph(font, u'T');
    GrFontFindGlyph(font, u'1');
    GrFontPrepare(font);
    const FontKernProfile& l = GrFontFindGlyph(font, u'L')->profile;
    const FontKernProfile& t = GrFontFindGlyph(font, u'T')->profile;
    const FontKernProfile& one = GrFontFindGlyph(font, u'1')->profile;
    EXPECT_EQ(l.kerned, 1u);
    EXPECT_EQ(std::vector<uint32_t>(l.left, l.left + 4), (std::vector<uint32_t>{0, 0, 0, 0}));
    // A quarter spans the ink of both its rows: the last one joins "#..." and "####" into a width
    // of 4.
    EXPECT_EQ(std::vector<uint32_t>(l.width, l.width + 4), (std::vector<uint32_t>{1, 1, 1, 4}));
    EXPECT_EQ(std::vector<uint32_t>(t.left, t.left + 4), (std::vector<uint32_t>{0, 1, 1, 1}));
    EXPECT_EQ(std::vector<uint32_t>(t.width, t.width + 4), (std::vector<uint32_t>{4, 1, 1, 1}));
    // Digits are boxes.
    EXPECT_EQ(one.kerned, 0u);
    // The ink covers only columns 1 to 3, but a box takes the full glyph width in every quarter,
    // which keeps digits in even columns.
    EXPECT_EQ(std::vector<uint32_t>(one.width, one.width + 4), (std::vector<uint32_t>{5, 5, 5, 5}));
    HandleClose(font);
}

TEST_F(GrFontRangeTest, KernedPairsTuckTogether) {
    HGrFont font = MakeFont();
    GrDims lt = GrFontLayout(font, u"LT", nullptr, ~0u, 0, nullptr);
    GrDims tl = GrFontLayout(font, u"TL", nullptr, ~0u, 0, nullptr);
    // With a gap of 1 before each letter, L's ink ends at 2, 2, 2 and 5 by quarter. T's stem is
    // one column in, so T may start at 5 - 1 = 4, plus the gap 5, and its bar ends at 9.
    EXPECT_EQ(lt.x, 9u);   // T's bar reaches over L's foot
    // T's bar ends at 5 and L has ink in column 0 of the top quarter, so nothing tucks in: L
    // starts at 5 + 1 = 6 and ends at 10.
    EXPECT_EQ(tl.x, 10u);
    EXPECT_EQ(lt.y, 8u);
    HandleClose(font);
}

TEST_F(GrFontRangeTest, MeasuringWalksTheLayout) {
    HGrFont font = MakeFont();
    // Boxes of 5 without spacing; the space (and characters without a
    // glyph) take (8 + 3) / 4 = 2; bold adds a pixel after each box.
    struct Case {
        const char16_t* text;
        uint32_t length;
        // Limit and height are in on-screen units. The limit becomes whole font pixels, rounded by
        // half a pixel and truncated: at height 4, (8 x 5.4 + 2) / 4 = 11.3 gives 11, room for two
        // boxes.
        float limit;
        float height;
        // With GR_FONT_MNEMONIC the marking underscore counts as a character but adds no width. In
        // "__1" the second has no glyph in this font, so it takes the space width: 2 + 5 = 7.
        uint32_t flags;
        uint32_t chars;
        // Font pixels scaled back by height / cell height: 10 pixels at height 4 measure 10 x 4 /
        // 8 = 5.
        float width;
    } cases[] = {
        {u"11", 2, 100, 8, 0, 2, 10},
        {u"1 1", 3, 100, 8, 0, 3, 12},
        {u"1x", 2, 100, 8, 0, 2, 7},              // x has no glyph
        {u"11", 2, 100, 8, GR_FONT_BOLD, 2, 12},
        {u"111", 3, 11, 8, 0, 2, 10},             // 15 does not fit into 11
        {u"111", 3, 5.4f, 4, 0, 2, 5},            // half size: 11 pixels
        {u"1\0" u"1", 3, 100, 8, 0, 1, 5},        // a 0 ends the text
        {u"11", 1, 100, 8, 0, 1, 5},
        {u"_1", 2, 100, 8, GR_FONT_MNEMONIC, 2, 5},
        {u"__1", 3, 100, 8, GR_FONT_MNEMONIC, 3, 7},   // the second underscore is drawn
        {u"_1", 2, 100, 8, 0, 2, 7},
        {u"1", 1, 0, 8, 0, 0, 0},
        {u"1", 1, -5, 8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " flags " << c.flags << " length " << c.length);
        // No case expects 99 or -1, so an output left unwritten fails the check.
        uint32_t chars = 99;
        float width = -1;
        GrFontMeasureText(font, c.text, c.length, c.limit, c.height, c.flags, &chars, &width);
        EXPECT_EQ(chars, c.chars);
        EXPECT_FLOAT_EQ(width, c.width);
    }
    HandleClose(font);
}

}  // namespace
