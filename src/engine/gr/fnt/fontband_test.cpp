// Glyph bands: their set-up and pages, and the drawing of glyphs and lines
// into them.
#include "engine/gr/fnt/fontband.h"
#include "engine/gr/fnt/grfont_fixture.h"
#include "engine/gr/fnt/grfontbuiltin.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks how a text's visible region is cut into bands, how the bands stack on pages, and which
// coverage glyphs and lines leave in a band. The set-up tests need no font: they give FontBand
// sizes and a clip and compare with worked results. Glyph drawing is compared with a slow pixel by
// pixel reading of the same data. The fixture tests lay out a string, size a band from the result
// and render band 0 as rows of characters, so layout, region and drawing are tested together.
struct Layout {
    uint32_t pages;
    GrDims pageDims, lastPageDims;
};

Layout PagesOf(const FontBand& band) {
    Layout l{};
    band.LayoutPages(&l.pages, &l.pageDims, &l.lastPageDims);
    return l;
}

// The walk ends at the first index GetBand refuses, so the length of the result is also the number
// of bands.
std::vector<uint32_t> BandWidths(const FontBand& band) {
    std::vector<uint32_t> widths;
    GrDims dims{};
    FontBandRegion region{};
    int32_t nextLeft = 0;
    for (uint32_t i = 0; band.GetBand(i, &dims, &region, &nextLeft); ++i)
        widths.push_back(dims.x);
    return widths;
}

// What a glyph drawn whole onto a band of coverage must give: the larger of
// the band's coverage and the glyph's at each pixel, the glyph's pixels
// read one by one.
std::vector<uint8_t> DrawnAsRead(const uint8_t* data, const uint8_t* end, std::vector<uint8_t> band, uint32_t pitch,
                                 uint32_t at) {
    FontRleReader reader;
    if (!reader.Begin(data, end))
        return band;
    const uint32_t w = reader.m_width;
    uint8_t c = 0;
    for (uint32_t i = 0; reader.ReadPixel(&c); ++i) {
        // With w 5, pitch 40 and at 3, pixel 7 is row 1, column 2 and lands at 3 + 40 + 2 = 45.
        // The glyph's first stored row goes to at itself; m_top adds no offset.
        uint8_t& px = band[at + (i / w) * pitch + i % w];
        px = std::max(px, c);
    }
    return band;
}

std::vector<uint8_t> Drawn(const uint8_t* data, const uint8_t* end, std::vector<uint8_t> band, uint32_t pitch,
                           uint32_t at) {
    FontRleReader reader;
    if (!reader.Begin(data, end))
        return band;
    FontGlyph glyph{};
    // The clip counts rows from the cell's top, so a whole glyph starts at its own top row: nine
    // rows with top 3 need rows 3 to 12, the end exclusive.
    const FontGlyphClip whole{0, reader.m_top, reader.m_width, reader.m_top + reader.m_height};
    FontGlyph::Draw(glyph, band.data() + at, data, end, pitch, whole);
    return band;
}

TEST(FontBandTest, WholeGlyphsDrawAsTheReaderReadsThem) {
    // The built-in glyphs, and runs longer than a row and than sixteen
    // pixels in each type, over a band that already holds coverage.
    std::vector<std::vector<uint8_t>> glyphs;
    // The glyphs lie back to back, and the start of the next is known only once the reader has
    // passed the pixels of this one. The bytes are copied before p moves on.
    for (const uint8_t *p = FONT_BUILT_IN_DATA, *end = p + FONT_BUILT_IN_BYTES; p < end;) {
        FontRleReader reader;
        ASSERT_TRUE(reader.Begin(p, end));
        reader.Skip(~0u);
        glyphs.emplace_back(p, reader.End());
        p = reader.End();
    }
    // Rows 0, 3 and 6 are solid. The others hold 140 with a clear pixel at each index divisible by
    // four, so runs there are short and change value within a row.
    std::vector<uint8_t> stripes(5 * 9);
    for (size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = i / 5 % 3 == 0 ? 255 : i % 4 ? 140 : 0;
    for (uint32_t top : {0u, 3u}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(FontRleEncode(stripes.data(), 5, 9, top, &bytes));
        glyphs.push_back(bytes);
    }
    std::vector<uint8_t> ink(3 * 20, 255);
    // Leaves solid runs of 25 and 29 pixels around a clear run of six. The clear run starts at row
    // 8, column 1 and ends at row 10, column 0, so it crosses row ends without being aligned to
    // them.
    std::fill(ink.begin() + 25, ink.begin() + 31, 0);
    glyphs.push_back({});
    ASSERT_TRUE(FontRleEncode(ink.data(), 3, 20, 0, &glyphs.back()));

    const uint32_t pitch = 40;
    std::vector<uint8_t> band(pitch * 40);
    // One byte in five is 0 and the rest take the low byte of i * 37, so drawing meets pixels both
    // below and above its own coverage and has to keep the larger: byte 5 is 0, byte 7 is 259 -
    // 256 = 3.
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = uint8_t(i * 37 % 5 == 0 ? 0 : i * 37);
    for (size_t g = 0; g < glyphs.size(); ++g) {
        const std::vector<uint8_t>& bytes = glyphs[g];
        const uint8_t* data = bytes.data();
        EXPECT_EQ(Drawn(data, data + bytes.size(), band, pitch, 3),
                  DrawnAsRead(data, data + bytes.size(), band, pitch, 3))
            << "glyph " << g;
        // Cut short, a glyph draws the spans it has and reads nothing past
        // its data.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            // The copy holds exactly cut bytes, so a read past the cut leaves the allocation
            // instead of quietly finding the rest of the glyph. At cut 0 the range is empty.
            const std::vector<uint8_t> part(data, data + cut);
            EXPECT_EQ(Drawn(part.data(), part.data() + cut, band, pitch, 3),
                      DrawnAsRead(part.data(), part.data() + cut, band, pitch, 3))
                << "glyph " << g << " cut at " << cut;
        }
    }
}

TEST(FontBandTest, BandsAndPagesFollowTheVisibleWidth) {
    struct Case {
        const char* what;
        GrDims text;
        GrDims bandDims;
        std::vector<uint32_t> widths;
        Layout layout;
    } cases[] = {
        {"100 pixels: one band and page", {100, 21}, {128, 32}, {128}, {1, {128, 32}, {128, 32}}},
        {"600 pixels: three bands, the last narrower", {600, 21}, {256, 32}, {256, 256, 128},
         {1, {256, 128}, {256, 128}}},
        {"nine bands: a second page", {2050, 21}, {256, 32}, {256, 256, 256, 256, 256, 256, 256, 256, 16},
         {2, {256, 256}, {32, 32}}},
        {"narrow: the page is as wide as the band is high", {10, 21}, {16, 32}, {16}, {1, {32, 32}, {32, 32}}},
        {"at most 8 : 1", {300, 3}, {256, 4}, {256, 64}, {1, {256, 32}, {256, 32}}},
        {"nothing visible: one empty band", {0, 21}, {4, 4}, {4}, {1, {4, 4}, {4, 4}}},
    };
    for (const Case& c : cases) {
        FontBand band;
        // A height equal to the text's makes one unit one text pixel, and the null clip leaves the
        // whole text visible.
        band.Init(float(c.text.y), 0, 0, nullptr, c.text);
        EXPECT_EQ(band.m_bandDims.x, c.bandDims.x) << c.what;
        EXPECT_EQ(band.m_bandDims.y, c.bandDims.y) << c.what;
        // The region has one spare column on each side and neighbouring bands share a column. 600
        // pixels give columns -1 to 601 and bands starting at -1, 254 and 509; the last has 92
        // columns left, rounded up to 128.
        EXPECT_EQ(BandWidths(band), c.widths) << c.what;
        // Three bands of 32 rows need 96, rounded up to 128. Eight fill a page of 256 rows, so the
        // ninth band of the 2050 pixel text opens a second page. Two bands of 4 rows need only 8,
        // but the 8 : 1 limit raises a 256 wide page to 32.
        const Layout l = PagesOf(band);
        EXPECT_EQ(l.pages, c.layout.pages) << c.what;
        EXPECT_EQ(l.pageDims.x, c.layout.pageDims.x) << c.what;
        EXPECT_EQ(l.pageDims.y, c.layout.pageDims.y) << c.what;
        EXPECT_EQ(l.lastPageDims.x, c.layout.lastPageDims.x) << c.what;
        EXPECT_EQ(l.lastPageDims.y, c.layout.lastPageDims.y) << c.what;
    }
}

TEST(FontBandTest, EachBandRepeatsTheLastColumnOfTheOneBefore) {
    FontBand band;
    band.Init(21, 0, 0, nullptr, {600, 21});
    struct Expect {
        FontBandRegion region;
        int32_t nextLeft;
        uint32_t page;
        GrDims pos;
    } expect[] = {
        {{-1, 0, 255, 21}, 254, 0, {0, 0}},
        {{254, 0, 510, 21}, 509, 0, {0, 32}},
        {{509, 0, 601, 21}, 600, 0, {0, 64}},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        GrDims dims{};
        FontBandRegion r{};
        int32_t nextLeft = 0;
        ASSERT_TRUE(band.GetBand(i, &dims, &r, &nextLeft));
        const Expect& e = expect[i];
        // Compared as vectors because FontBandRegion has no equality of its own; a failure then
        // prints all four edges.
        EXPECT_EQ((std::vector<int32_t>{r.x0, r.y0, r.x1, r.y1}),
                  (std::vector<int32_t>{e.region.x0, e.region.y0, e.region.x1, e.region.y1}))
            << i;
        // The last column of the band, x1 - 1, which is where the next band's region begins: band
        // 0 ends at 255 exclusive and band 1 starts at 254.
        EXPECT_EQ(nextLeft, e.nextLeft) << i;
        // Starts at a page no case expects, so a call that leaves it unset fails.
        uint32_t page = 9;
        GrDims pos{};
        band.GetPagePos(i, &page, &pos);
        EXPECT_EQ(page, e.page);
        EXPECT_EQ(pos.y, e.pos.y);
    }
    FontBand nine;
    nine.Init(21, 0, 0, nullptr, {2050, 21});
    uint32_t page = 0;
    GrDims pos{};
    // Band 8 would start at row 8 * 32 = 256, just past the first page, so it goes to row 0 of
    // page 1.
    nine.GetPagePos(8, &page, &pos);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(pos.y, 0u);
}

TEST(FontBandTest, TheClipCutsTheRegion) {
    struct Case {
        const char* what;
        GrRectF clip;
        FontBandRegion region;
    } cases[] = {
        {"inside", {-10, -10, 1000, 1000}, {0, 0, 100, 20}},
        {"left", {25, -10, 1000, 1000}, {50, 0, 100, 20}},
        {"right", {-10, -10, 25.5f, 1000}, {0, 0, 51, 20}},
        {"bottom", {-10, 5, 1000, 1000}, {0, 0, 100, 10}},
        {"top", {-10, -10, 1000, 7}, {0, 6, 100, 20}},
        {"outside", {500, -10, 1000, 1000}, {0, 0, 0, 0}},
        {"below", {-10, 30, 1000, 1000}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // 100 x 20 text pixels drawn 50 x 10 units from (0, 0).
        FontBand band;
        // Half a unit per text pixel, with y upward and rows downward: a clip bottom of 5 keeps
        // rows up to (10 - 5) * 2 = 10, and a clip top of 7 hides the first (10 - 7) * 2 = 6.
        band.Init(10, 0, 0, &c.clip, {100, 20});
        // m_region is the visible text alone, hence x0 is 0 here; the spare columns appear only in
        // the regions GetBand returns.
        const FontBandRegion& r = band.m_region;
        EXPECT_EQ((std::vector<int32_t>{r.x0, r.y0, r.x1, r.y1}),
                  (std::vector<int32_t>{c.region.x0, c.region.y0, c.region.x1, c.region.y1}))
            << c.what;
    }
}

// A font of box glyphs in a 4 x 6 cell: '!' (two rows at the top 1) and '"'
// (the full height, alternate rows at level 7).
class FontBandDrawTest : public GrFontTest {
protected:
    void SetUp() override {
        GrFontTest::SetUp();
        const GrDims cell{4, 6};
        m_font = GrFontCreate(0, &cell);
        // Each entry is a glyph's top row and its pixels. The range added below starts at '!', so
        // the second entry becomes the next code, '"'.
        m_data = FontTestEncode({{1, {"#.#", "###"}}, {0, {"##", "++", "##", "++", "##", "##"}}});
        GrFontAddBuiltInRange(m_font, u'!', m_data.data(), uint32_t(m_data.size()));
    }
    void TearDown() override {
        HandleClose(m_font);
        GrFontTest::TearDown();
    }

    // Draws band 0 of the text and returns its rows as pictures.
    std::vector<std::string> Draw(const std::u16string& text, uint32_t flags, const GrRectF* clip = nullptr,
                                  float posX = 0, float posY = 0) {
        // Layout gets the same flags as the drawing, since they change which underscores take up
        // width and so how wide the band must be.
        const GrDims dims = GrFontLayout(m_font, text.data(), text.data() + text.size(), ~0u, flags, nullptr);
        FontBand band;
        // Height 6 is the cell height, so clip rectangles can be given in text pixels.
        band.Init(6, posX, posY, clip, dims);
        const char16_t* at = text.data();
        // minTop starts at the largest value and maxBottom at the smallest, so the first band
        // drawn replaces both.
        uint32_t penX = 0, minTop = 256, maxBottom = 0;
        GrDims bandDims{};
        EXPECT_TRUE(GrFontRenderBand(m_font, &band, 0, &bandDims, text.data() + text.size(), &at, &penX, flags,
                                     &minTop, &maxBottom));
        m_minTop = minTop;
        m_maxBottom = maxBottom;
        std::vector<std::string> rows;
        for (uint32_t y = 0; y < bandDims.y; ++y) {
            std::string row;
            for (uint32_t x = 0; x < bandDims.x; ++x) {
                const uint8_t c = band.m_buffer[y * bandDims.x + x];
                // Coverage other than the two glyph levels and clear shows as '?', which no
                // expected picture contains.
                row += c == 255 ? '#' : c == 189 ? '+' : c == 0 ? '.' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

    HGrFont m_font = nullptr;
    std::vector<uint8_t> m_data;
    uint32_t m_minTop = 0, m_maxBottom = 0;
};

using Rows = std::vector<std::string>;

TEST_F(FontBandDrawTest, GlyphsLandOneColumnInAndLinesFollowTheFlags) {
    // "!!" is six columns plus a spare one on each side, so 8. "!__!" needs ten and gets a 16 wide
    // band, hence the doubled rows there. The cell's six rows round up to eight, so the last two
    // stay clear.
    const std::string clear(8, '.');
    struct Case {
        const char* what;
        std::u16string text;
        uint32_t flags;
        Rows rows;
    } cases[] = {
        {"two glyphs", u"!\"", 0, {"....##..", ".#.#++..", ".#####..", "....++..", "....##..", "....##..", clear, clear}},
        {"underline", u"!!", GR_FONT_UNDERLINE,
         {clear, ".#.##.#.", ".######.", clear, clear, "#######.", clear, clear}},
        {"strike", u"!!", GR_FONT_STRIKE, {clear, ".#.##.#.", ".######.", "#######.", clear, clear, clear, clear}},
        {"a marked glyph is underlined", u"!_!", GR_FONT_MNEMONIC,
         {clear, ".#.##.#.", ".######.", clear, clear, "....###.", clear, clear}},
        // The second underscore has no glyph here: a space.
        {"two underscores mark nothing", u"!__!", GR_FONT_MNEMONIC,
         {clear + clear, ".#.#..#.#......." , ".###..###.......", clear + clear, clear + clear, clear + clear,
          clear + clear, clear + clear}},
        {"the underline flag wins over the mark", u"_!", GR_FONT_MNEMONIC | GR_FONT_UNDERLINE,
         {clear, ".#.#....", ".###....", clear, clear, "####....", clear, clear}},
    };
    for (const Case& c : cases) {
        Rows rows = Draw(c.text, c.flags);
        // The flag's underline also covers the spare column on the left, seven columns for "!!",
        // while a mark's line covers just the three columns of its glyph.
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

TEST_F(FontBandDrawTest, ClippedTextDrawsItsVisiblePart) {
    // The top two rows clipped: the underline stays on the last visible row.
    const GrRectF top{-100, -100, 100, 4};
    // The band still has eight rows: its height follows the cell, not the clip. Cell row 2 moves
    // to band row 0, and the underline from row 5 to row 3.
    EXPECT_EQ(Draw(u"!!", GR_FONT_UNDERLINE, &top),
              (Rows{".######.", std::string(8, '.'), std::string(8, '.'), "#######.", std::string(8, '.'), std::string(8, '.'), std::string(8, '.'), std::string(8, '.')}));
    // Both limits count rows of the cell, not of the band: a clip top of 4 hides the first 6 - 4 =
    // 2 rows, and the bottom is exclusive.
    EXPECT_EQ(m_minTop, 2u);
    EXPECT_EQ(m_maxBottom, 6u);
    // The first two columns clipped: the band starts one column left of the
    // third.
    const GrRectF left{2, -100, 100, 100};
    Rows rows = Draw(u"!!", 0, &left);
    // Row 1 of the text is "#.##.#". The band starts at column 1, so the clipped '#' of column 0
    // is gone and ".##.#" remains.
    EXPECT_EQ(rows[1], ".##.#...");
    EXPECT_EQ(rows[2], "#####...");
}

}  // namespace
