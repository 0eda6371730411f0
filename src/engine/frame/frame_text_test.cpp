// Text styles, line breaking, alignment, text models, frame fonts and the
// decoding of coded text for frames.
//
// The tests run twice: on the test font ("fixed"), and (with
// FRAME_TEST_REAL_FONTS) on the real fonts with glyph files of the same
// metrics, where a text model is a real one whose string is not kept.
#include "engine/frame/frame_testing.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/math/math.h"
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_text.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/fnt/grfontfixed_testing.h"
#ifdef FRAME_TEST_REAL_FONTS
#include "base/os/exe/exeapi.h"
#include "engine/gr/fnt/grfont_real_testing.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <mutex>
#endif
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <string>
#include <vector>

namespace frametest {
namespace {

// The test font: cell 8 x 16, so at 1024 x 768 (one unit a pixel) a
// character is 8 wide, a wide character 16, a space 4; lines are 16 high and
// 18 apart. The real fonts' glyph file covers every character.
constexpr GrDims CELL{8, 16};
#ifdef FRAME_TEST_REAL_FONTS
constexpr bool REAL_FONTS = true;
// The glyph fonts, not the test font, before the first font is made.
const bool s_glyphFonts = GrFontSelectSource("glyphs");
const char16_t* FILES[] = {nullptr};
constexpr FrameFontRange RANGES[] = {{0x21, 0xFFFD}};

// The glyph file, written once for the program.
const char16_t* TestFontFile() {
    static std::u16string s_path;
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        GrTestingStartFileLayer();
        ImgRegisterAll();
        const std::string path = ZvTestTempDir() + "/frame_test_font";
        if (!GrRealFontWriteTestFile(path, RANGES[0].first, RANGES[0].last, CELL))
            ADD_FAILURE() << "cannot write " << path;
        s_path.assign(path.begin(), path.end());
    });
    return s_path.c_str();
}
#else
constexpr bool REAL_FONTS = false;
const char16_t* FILES[] = {u"f0"};
constexpr FrameFontRange RANGES[] = {{0x21, 0x7F}};
#endif

class FrameTextTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
#ifdef FRAME_TEST_REAL_FONTS
        FILES[0] = TestFontFile();
#endif
        FrameTextStylesClear();
        FrameFontRegistryClear();
        GrFontFixedResetAdvances();
        FrameRegisterFont(0, 0, 0, 0, CELL, 1, FILES, RANGES);
        m_frame = MakeFrame(0);
    }
    void TearDown() override {
        FrameTest::TearDown();
        FrameTextStylesClear();
        FrameFontRegistryClear();
        GrFontFixedResetAdvances();
    }

    struct Laid {
        std::vector<std::u16string> lines;
        std::vector<FrameRect> rects;
        uint32_t consumed = 0;
    };

    Laid Lay(const std::u16string& text, FrameRect rect, uint32_t flags = 0, FramePoint* cursor = nullptr) {
        TArray<FrameTextLine> lines;
        Laid laid;
        FrameTextParams params{FRAME_TEXT_PARAM_LINES | FRAME_TEXT_PARAM_CONSUMED, nullptr, &laid.consumed, &lines,
                               cursor};
        if (cursor)
            params.flags |= FRAME_TEXT_PARAM_CURSOR;
        FrameSize size;
        FrameMeasureText(&size, m_frame, text.c_str(), uint32_t(text.size()), &rect, flags, FRAME_TEXT_STYLE_DEFAULT,
                         0, &params);
        for (const FrameTextLine& line : lines) {
            laid.lines.emplace_back(line.text, line.drawn);
            laid.rects.push_back(line.rect);
        }
        return laid;
    }

    FrameId m_frame = 0;
};

using Lines = std::vector<std::u16string>;

TEST_F(FrameTextTest, BreaksLinesByTheBreakRules) {
    struct Case {
        const char* what;
        std::u16string text;
        float width, height;
        uint32_t flags;
        Lines lines;
        uint32_t consumed;
    } cases[] = {
        {"latin at a space", u"hello world", 60, 1000, 0, {u"hello", u"world"}, 11},
        {"newline between words", u"ab\ncd", 1000, 1000, 0, {u"ab", u"cd"}, 5},
        {"empty line", u"a\n\nb", 1000, 1000, 0, {u"a", u"", u"b"}, 4},
        {"blanks before the break are not drawn", u"ab   cd", 30, 1000, 0, {u"ab", u"cd"}, 7},
        {"CJK between any two", u"\u4e00\u4e8c\u4e09\u56db\u4e94", 40, 1000, 0,
         {u"\u4e00\u4e8c", u"\u4e09\u56db", u"\u4e94"}, 5},
        {"no break before U+3002", u"\u4e00\u4e8c\u3002\u4e09", 40, 1000, 0, {u"\u4e00", u"\u4e8c\u3002", u"\u4e09"},
         4},
        {"no break before U+3001", u"\u4e00\u4e8c\u3001", 40, 1000, 0, {u"\u4e00", u"\u4e8c\u3001"}, 3},
        {"no break after U+FF08", u"\u4e00\uff08\u4e8c\u4e09", 40, 1000, 0, {u"\u4e00", u"\uff08\u4e8c", u"\u4e09"},
         4},
        {"no break after '(': cut hard", u"ab( cd", 40, 1000, 0, {u"ab( c", u"d"}, 6},
        {"latin word into CJK", u"ab\u4e00", 20, 1000, 0, {u"ab", u"\u4e00"}, 3},
        {"a word longer than the line is cut", u"abcdefgh", 30, 1000, 0, {u"abc", u"def", u"gh"}, 8},
        {"wider than the rect: one each", u"WWW", 5, 100000, 0, {u"W", u"W", u"W"}, 3},
        {"maximum line count", u"a b c d e", 10, 36, 0, {u"a", u"b"}, 4},
        {"one line high", u"one two three", 40, 16, 0, {u"one"}, 4},
        {"single line", u"hello world", 60, 1000, FRAME_TEXT_SINGLE_LINE, {u"hello wo"}, 8},
        {"single line keeps newlines", u"a\nb", 1000, 1000, FRAME_TEXT_SINGLE_LINE, {u"a\nb"}, 3},
        {"empty text", u"", 100, 100, 0, {}, 0},
        {"zero-size rect", u"ab", 0, 0, 0, {u"a"}, 1},
    };
    for (const Case& c : cases) {
        Laid laid = Lay(c.text, {0, 0, c.width, c.height}, c.flags);
        EXPECT_EQ(laid.lines, c.lines) << c.what;
        EXPECT_EQ(laid.consumed, c.consumed) << c.what;
    }
}

// With the hot-key flag an underscore marks the next character and is not
// drawn (two in a row are one underscore): measuring, breaking and the
// lines of a text model treat it as the font draws it.
TEST_F(FrameTextTest, TheHotKeyMarkerTakesNoWidth) {
    // A real font sets a letter after an underscore one spacing further on.
    const float kern = REAL_FONTS ? 1 : 0;
    struct Case {
        const char* what;
        std::u16string text;
        uint32_t fontFlags;
        float width;       // of the whole text, on one line
        float lineWidth;   // of the rect it is broken into
        Lines lines;
    } cases[] = {
        {"a marker adds nothing", u"_Hi", GR_FONT_MNEMONIC, 16, 1000, {u"_Hi"}},
        {"without the flag it is a character", u"_Hi", 0, 24 + kern, 1000, {u"_Hi"}},
        {"inside a word", u"O_k", GR_FONT_MNEMONIC, 16, 1000, {u"O_k"}},
        {"two are one underscore", u"a__b", GR_FONT_MNEMONIC, 24 + kern, 1000, {u"a__b"}},
        {"three: an underscore, then a marker", u"a___b", GR_FONT_MNEMONIC, 24 + kern, 1000, {u"a___b"}},
        {"a trailing marker", u"ab_", GR_FONT_MNEMONIC, 16, 1000, {u"ab_"}},
        {"the marker fits where its character would", u"ab _cd", GR_FONT_MNEMONIC, 36, 36, {u"ab _cd"}},
        {"the marker stays with its CJK character", u"\u4e00_\u4e8c\u4e09", GR_FONT_MNEMONIC, 48, 20,
         {u"\u4e00", u"_\u4e8c", u"\u4e09"}},
        {"no break fits: the marked character goes along", u"a_bc", GR_FONT_MNEMONIC, 24, 8, {u"a", u"_b", u"c"}},
        {"without the flag the line breaks after it", u"\u4e00_\u4e8c", 0, 40, 24, {u"\u4e00_", u"\u4e8c"}},
    };
    for (const Case& c : cases) {
        FrameSize size;
        FrameRect wide{0, 0, 1000, 1000};
        FrameMeasureText(&size, m_frame, c.text.c_str(), uint32_t(c.text.size()), &wide, FRAME_TEXT_SINGLE_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, c.fontFlags, nullptr);
        EXPECT_EQ(size.width, c.width) << c.what;

        TArray<FrameTextLine> lines;
        FrameTextParams params{FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &lines, nullptr};
        TArray<HGrModel> models;
        FrameRect rect{0, 0, c.lineWidth, 1000};
        FrameDrawText(m_frame, c.text.c_str(), uint32_t(c.text.size()), &rect, 0, FRAME_TEXT_STYLE_DEFAULT,
                      c.fontFlags, 0, &params, &models);
        Lines got;
        for (const FrameTextLine& line : lines)
            got.emplace_back(line.text, line.drawn);
        EXPECT_EQ(got, c.lines) << c.what;
        // Each line's model holds the line as given, marker and flag, over
        // the width the line measured.
        ASSERT_EQ(models.Count(), lines.Count()) << c.what;
        for (uint32_t i = 0; i < models.Count(); ++i) {
            if (!REAL_FONTS) {
                GrFontFixedTextModel model = GrFontFixedModel(models[i]);
                EXPECT_EQ(model.text, got[i]) << c.what;
                EXPECT_EQ(model.fontFlags & GR_FONT_MNEMONIC, c.fontFlags) << c.what;
            }
            float width = 0;
            HGrFont font = nullptr;
            float fh = 0;
            uint32_t own = 0;
            FrameGetFont(0, &font, &fh, &own);
            GrFontMeasureText(font, got[i].c_str(), uint32_t(got[i].size()), 1e30f, fh, c.fontFlags, nullptr, &width);
            HandleClose(font);
            EXPECT_EQ(lines[i].rect.right - lines[i].rect.left, width) << c.what;
        }
        for (HGrModel model : models)
            HandleClose(model);
    }
}

TEST_F(FrameTextTest, BreakRulesAtEachPosition) {
    struct Case {
        std::u16string text;
        uint32_t at;
        bool allowed;
    } cases[] = {
        {u" a", 0, true},          // at the line start only before a blank
        {u"a", 0, false},
        {u"ab", 1, false},         // inside a word
        {u"a b", 1, true},         // before a blank
        {u"a b", 2, false},        // the break falls before the blank, not after it
        {u"\u4e00a", 1, true},     // after a wide character
        {u"a\u4e00", 1, true},     // before one
        {u"\u4e00!", 1, false},    // '!' never starts a line
        {u"\u4e00\u30fc", 1, false},
        {u"\uffe5\u4e00", 1, false},   // U+FFE5 never ends a line
        {u"\u2019\u4e00", 1, false},   // U+2019 is in both sets
        {u"\u4e00\u2019", 1, false},
        {u"\uac00\uac01", 1, true},    // hangul
        {u"\uff01\u4e00", 1, true},    // after a closing mark
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameTextBreakAllowed(c.text.c_str(), c.at), c.allowed) << int(c.text[0]) << " at " << c.at;
}

TEST_F(FrameTextTest, AlignsLinesAndSnapsTheirOriginsToPixels) {
    struct Case {
        uint32_t flags;
        std::u16string text;
        FrameRect first;
    } cases[] = {
        {0, u"ab", {10, 184, 26, 200}},
        {FRAME_TEXT_RIGHT, u"ab", {94, 184, 110, 200}},         // 110.3 - 16 = 94.3
        {FRAME_TEXT_CENTER, u"ab", {52, 184, 68, 200}},         // 60.3 - 8 = 52.3
        {FRAME_TEXT_RIGHT | FRAME_TEXT_CENTER, u"ab", {94, 184, 110, 200}},
        {FRAME_TEXT_VCENTER, u"ab", {10, 142, 26, 158}},        // 150 + (18 - 2) / 2 - 16
        {FRAME_TEXT_BOTTOM, u"ab", {10, 100, 26, 116}},
        {FRAME_TEXT_BOTTOM, u"ab\ncd", {10, 118, 26, 134}},     // 100 + (2 - 1) 18
        {FRAME_TEXT_VCENTER, u"ab\ncd", {10, 151, 26, 167}},    // 150 + (36 - 2) / 2 - 16
        {FRAME_TEXT_BOTTOM | FRAME_TEXT_VCENTER, u"ab", {10, 100, 26, 116}},
    };
    for (const Case& c : cases) {
        Laid laid = Lay(c.text, {10.3f, 100, 110.3f, 200}, c.flags);
        ASSERT_FALSE(laid.rects.empty());
        const FrameRect& r = laid.rects[0];
        EXPECT_EQ((GrReadbackRect{r.left, r.bottom, r.right, r.top}),
                  (GrReadbackRect{c.first.left, c.first.bottom, c.first.right, c.first.top}))
            << "flags " << c.flags;
    }
    // The next line is one line pitch (16 + 2 pixels) lower.
    Laid two = Lay(u"ab\ncd", {0, 0, 100, 100});
    ASSERT_EQ(two.rects.size(), 2u);
    EXPECT_EQ(two.rects[1].top, two.rects[0].top - 18);
}

TEST_F(FrameTextTest, SnapsToPixelsOfAScaledScreen) {
    Resize(800, 600);   // one pixel is 1 / 0.9 units
    Step();
    float s = FrameGetPixelScale();
    ASSERT_NE(s, 1.0f);
    EXPECT_EQ(FrameTextStyleHeight(0), 16 * s);
    Laid laid = Lay(u"ab", {10.3f, 100, 110.3f, 200});
    ASSERT_EQ(laid.rects.size(), 1u);
    EXPECT_EQ(laid.rects[0].left, MathRound(10.3f / s) * s);
    EXPECT_EQ(laid.rects[0].bottom, MathRound((200 - 16 * s) / s) * s);
}

TEST_F(FrameTextTest, CursorIndentsTheFirstLineAndTracksTheEnd) {
    // A line goes on from x 20; "ab" fits after it, "cd" moves down.
    FramePoint cursor{20, 0};
    Laid laid = Lay(u"ab cd", {0, 0, 40, 100}, 0, &cursor);
    EXPECT_EQ(laid.lines, (Lines{u"ab", u"cd"}));
    EXPECT_EQ(laid.rects[0].left, 20);
    EXPECT_EQ(cursor.x, 16);        // after "cd" on the second line
    EXPECT_EQ(cursor.y, -18);

    // A word that does not fit after the indent moves to the next line.
    FramePoint moved{30, 0};
    Laid next = Lay(u"abcd", {0, 0, 40, 100}, 0, &moved);
    EXPECT_EQ(next.lines, (Lines{u"", u"abcd"}));

    // The cursor's y lowers the rect's top.
    FramePoint lower{0, -50};
    Laid low = Lay(u"ab", {0, 0, 40, 100}, 0, &lower);
    EXPECT_EQ(low.rects[0].top, 50);
}

TEST_F(FrameTextTest, DrawsOneModelPerLineWithTheStyleColourAndFlags) {
    FrameSetTextStyleData(0, 0, GR_FONT_OUTLINE, 0xFF102030, u"Body");
    FrameRegisterFont(0, 0, 1, GR_FONT_UNDERLINE, CELL, 1, FILES, RANGES);
    FrameSetTextStyleData(1, 1, 0, 0x80FFFFFF, u"Note");
    TArray<HGrModel> models;
    FrameRect rect{0, 0, 100, 100};
    FrameDrawText(m_frame, u"ab\ncd", uint32_t(-1), &rect, 0, FRAME_TEXT_STYLE_DEFAULT, GR_FONT_SHADOW, 0, nullptr,
                  &models);
    ASSERT_EQ(models.Count(), 2u);
    if (REAL_FONTS) {
        // The real model's quad starts at the line's origin.
        const std::vector<GrVertexXyzUv> quad = GrReadbackModelVertices(models[0]);
        ASSERT_EQ(quad.size(), 4u);
        EXPECT_EQ(quad[2].x, 0);
        EXPECT_EQ(quad[2].y, 84);
    } else {
        GrFontFixedTextModel first = GrFontFixedModel(models[0]);
        EXPECT_EQ(first.text, u"ab");
        EXPECT_EQ(first.argb, 0xFF102030u);
        EXPECT_EQ(first.fontFlags, GR_FONT_OUTLINE);   // outline wins over shadow
        EXPECT_EQ(first.position.x, 0);
        EXPECT_EQ(first.position.y, 84);
        EXPECT_EQ(first.clip.right, 16);
        EXPECT_EQ(first.clip.top, 100);
        EXPECT_EQ(GrFontFixedModel(models[1]).text, u"cd");
    }

    // Another style by index: its font's own flags join in; a given colour
    // is used as it is.
    FrameDrawText(m_frame, u"x", 1, &rect, 0, 1, GR_FONT_GLOW | GR_FONT_BOLD, 0xFF00FF00, nullptr, &models);
    ASSERT_EQ(models.Count(), 3u);
    if (!REAL_FONTS) {
        EXPECT_EQ(GrFontFixedModel(models[2]).fontFlags, GR_FONT_BOLD | GR_FONT_UNDERLINE);
        EXPECT_EQ(GrFontFixedModel(models[2]).argb, 0xFF00FF00u);
    }
    for (HGrModel model : models)
        HandleClose(model);

    FrameSize size{1, 1};
    FrameMeasureText(&size, m_frame, u"", 0, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    FrameMeasureText(&size, m_frame, u"ab\ncde", uint32_t(-1), &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_EQ(size.width, 24);
    EXPECT_EQ(size.height, 34);
}

TEST_F(FrameTextTest, FontFlagPrecedence) {
    struct Case {
        uint32_t in, out;
    } cases[] = {
        {0x1 | 0x8 | 0x40 | 0x10, 0x1},
        {0x8 | 0x40 | 0x10, 0x8},
        {0x40 | 0x10, 0x40},
        {0x10, 0x10},
        {0x1 | 0x100 | 0x2, 0x103},
        {0x2 | 0x10 | 0x40 | 0x80, 0xC2},
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameTextCombineFontFlags(c.in), c.out) << c.in;
}

TEST_F(FrameTextTest, StylesAreLookedUpAndInherited) {
    // An empty table: the built-in record.
    EXPECT_EQ(FrameTextStyleLookup(5)->argb, 0xFFFFFFFFu);
    FrameSetTextStyleData(2, 0, 0x100, 0xFF0000FF, u"Title");
    // Growing made opaque white records below it.
    EXPECT_EQ(FrameTextStyleLookup(0)->argb, 0xFFFFFFFFu);
    EXPECT_EQ(FrameTextStyleLookup(9)->fontFlags, 0x100u);   // beyond: the last
    EXPECT_EQ(FrameFindTextStyle(u"tItLe"), 2);
    EXPECT_EQ(FrameFindTextStyle(u"Other"), -1);
    EXPECT_ASSERT(FrameSetTextStyleData(3, 0, 0, 0x00FFFFFF, nullptr), "color.a != 0");
    EXPECT_ASSERT(FrameTextStyleHeight(FRAME_TEXT_STYLE_DEFAULT), "style != FRAME_TEXT_STYLE_DEFAULT");

    FrameSetTextStyle(m_frame, 2);
    FrameId child = MakeFrame(m_frame, 1);
    RecClear();
    FrameSetTextStyle(child, 1);
    EXPECT_EQ(RecIds(child), (std::vector<uint32_t>{FRAME_MSG_TEXT_STYLE}));
    // The child took its parent's style at creation: style 2's model colour.
    FrameId grandChild = MakeFrame(m_frame, 1);
    TArray<HGrModel> models;
    FrameRect rect{0, 0, 100, 100};
    FrameDrawText(grandChild, u"a", 1, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, &models);
    ASSERT_EQ(models.Count(), 1u);
    if (!REAL_FONTS) {
        EXPECT_EQ(GrFontFixedModel(models[0]).argb, 0xFF0000FFu);
    }
    HandleClose(models[0]);
    EXPECT_EQ(FrameGetTextStyleHeight(grandChild), 16);
}

// Fonts are told apart by their height (the cell's y) and their flags.
TEST_F(FrameTextTest, FontLookupFallsBack) {
    FrameFontRegistryClear();
    auto reg = [](uint32_t language, uint32_t scale, uint32_t index, uint32_t height, uint32_t flags) {
        FrameRegisterFont(language, scale, index, flags, {8, height}, 1, FILES, RANGES);
    };
    reg(0, 0, 0, 10, 0x1000);
    reg(0, 0, 1, 11, 0x1001);
    reg(0, 0, 3, 13, 0x1003);   // index 2 stays empty
    reg(0, 1, 0, 20, 0x2000);
    reg(6, 0, 0, 30, 0x3000);
    struct Case {
        int32_t language, scale;
        uint32_t index;
        float height;
        uint32_t flags;
    } cases[] = {
        {0, 0, 1, 11, 0x1001},
        {0, 0, 2, 11, 0},        // an empty slot: the next lower one, without flags
        {0, 0, 7, 13, 0},        // above the highest: the highest
        {5, 0, 0, 10, 0x1000},   // a language without fonts: language 0
        {0, 2, 0, 20, 0x2000},   // a step above the highest: the highest
        {0, -1, 0, 10, 0x1000},  // a negative step: step 0
        {6, 0, 3, 30, 0},        // language 6 has index 0 only
        {6, 5, 0, 30, 0x3000},
    };
    for (const Case& c : cases) {
        FrameFontSetLanguage(c.language);
        FrameFontSetScale(c.scale);
        HGrFont font = nullptr;
        float height = 0;
        uint32_t flags = 99;
        FrameGetFont(c.index, &font, &height, &flags);
        EXPECT_EQ(height, c.height) << c.language << "/" << c.scale << "/" << c.index;
        EXPECT_EQ(flags, c.flags) << c.language << "/" << c.scale << "/" << c.index;
        EXPECT_EQ(GrFontGetCellDims(font).y, uint32_t(c.height));
        HandleClose(font);
    }
    FrameFontSetLanguage(0);
    FrameFontSetScale(0);

    // A fallback index shares the font of the index it fell back to.
    HGrFont seven = nullptr, three = nullptr;
    FrameGetFont(7, &seven, nullptr, nullptr);
    FrameGetFont(3, &three, nullptr, nullptr);
    EXPECT_EQ(GrFontFixedObject(seven), GrFontFixedObject(three));
    HandleClose(seven);
    HandleClose(three);

    // Nothing registered: the built-in font at height 14 for every index.
    FrameFontRegistryClear();
    for (uint32_t index : {0u, 4u}) {
        HGrFont font = nullptr;
        float height = 0;
        FrameGetFont(index, &font, &height, nullptr);
        EXPECT_TRUE(GrFontFixedIsDefault(font));
        EXPECT_EQ(height, 14);
        HandleClose(font);
    }

    // A description without files is the built-in font at its own height.
    FrameFontRelease();
    FrameRegisterFont(0, 0, 0, 0, {9, 17}, 0, nullptr, nullptr);
    HGrFont builtIn = nullptr;
    float height = 0;
    FrameGetFont(0, &builtIn, &height, nullptr);
    EXPECT_TRUE(GrFontFixedIsDefault(builtIn));
    EXPECT_EQ(height, 17);
    HandleClose(builtIn);
}

TEST_F(FrameTextTest, FontGlyphFilesGoToTheFontWithExclusiveEnds) {
    FrameFontRegistryClear();
    const char16_t* names[] = {u"a1", nullptr, u"", u"a4"};
    const FrameFontRange ranges[] = {{0x21, 0x7F}, {0x80, 0xFF}, {0x100, 0x17F}, {0xFF01, 0xFFFF}};
    FrameRegisterFont(0, 0, 0, 0, CELL, 4, names, ranges);
    HGrFont font = nullptr;
    FrameGetFont(0, &font, nullptr, nullptr);
    std::vector<GrFontFixedRange> added = GrFontFixedRanges(font);
    ASSERT_EQ(added.size(), 2u);   // slots without a name are skipped
    EXPECT_EQ(added[0].first, 0x21u);
    EXPECT_EQ(added[0].termChar, 0x80u);
    EXPECT_EQ(added[0].file, u"a1");
    EXPECT_EQ(added[1].termChar, 0x10000u);
    EXPECT_EQ(added[1].file, u"a4");
    HandleClose(font);

    EXPECT_ASSERT(FrameRegisterFont(0, 0, 0, 0, CELL, 1, FILES, RANGES), "data->fileCount == 0");
    EXPECT_ASSERT(FrameRegisterFont(0, 0, 1, 0, {8, 0}, 1, FILES, RANGES), "extents.y");
    EXPECT_ASSERT(FrameRegisterFont(0, 0, 1, 0, CELL, 1, nullptr, RANGES), "!fileCount || filenames");
    EXPECT_ASSERT(FrameRegisterFont(0, 0, 1, 0, CELL, 1, FILES, nullptr), "!fileCount || charRange");
}

TEST_F(FrameTextTest, LanguageAndScaleChangesReleaseTheCache) {
    FrameRegisterFont(6, 0, 0, 0, {8, 24}, 1, FILES, RANGES);
    FrameRegisterFont(0, 1, 0, 0, {8, 20}, 1, FILES, RANGES);
    HGrFont before = nullptr;
    FrameGetFont(0, &before, nullptr, nullptr);
    uint32_t made = GrFontFixedCreateCount();
    HGrFont again = nullptr;
    FrameGetFont(0, &again, nullptr, nullptr);
    EXPECT_EQ(GrFontFixedCreateCount(), made);   // cached
    HandleClose(again);

    FrameSetLanguage(6, 1);   // bit 0: the fonts stay
    FrameGetFont(0, &again, nullptr, nullptr);
    EXPECT_EQ(GrFontFixedObject(again), GrFontFixedObject(before));
    HandleClose(again);

    FrameSetLanguage(6, 0);
    float height = 0;
    FrameGetFont(0, &again, &height, nullptr);
    EXPECT_EQ(GrFontFixedCreateCount(), made + 1);
    // Larger fonts make the pixel smaller in UI units.
    EXPECT_EQ(FrameGetFontScale(), 24.0f / 16.0f);
    EXPECT_EQ(height, 24 * FrameGetPixelScale());
    EXPECT_NE(GrFontFixedObject(again), GrFontFixedObject(before));
    EXPECT_EQ(GrFontGetCellDims(before).y, 16u);   // still valid
    HandleClose(again);
    HandleClose(before);

    FrameSetLanguage(0, 0);
    FrameSetUiScale(1);
    FrameGetFont(0, nullptr, &height, nullptr);
    EXPECT_EQ(height, 20 * FrameGetPixelScale());
    EXPECT_EQ(FrameGetFontScale(), 20.0f / 16.0f);
    FrameSetUiScale(-1);
    EXPECT_EQ(FrameGetFontScale(), 0.9f);
    FrameSetUiScale(-2);
    EXPECT_EQ(FrameGetFontScale(), 0.8f);
    FrameSetUiScale(0);
    EXPECT_EQ(FrameGetFontScale(), 1.0f);
    FrameFontRegistryClear();
    EXPECT_EQ(FrameGetFontScale(), 1.0f);
}

// Decoding: the string source answers at once unless deferred.
struct Decoded {
    uint32_t cookie;
    std::u16string text;
};
std::vector<Decoded> s_decoded;

TEST_F(FrameTextTest, DecodesDeliverTheLatestRequestOnly) {
    s_decoded.clear();
    RecOn(0, FRAME_MSG_TEXT_DECODED, [](const FrameMsgHdr*, void* msg, void*) {
        auto* decoded = static_cast<FrameMsgTextDecoded*>(msg);
        s_decoded.push_back({decoded->cookie, decoded->string});
        return 0;
    });
    CTextSourceFake strings;
    strings.SetString(1, u"first");
    strings.SetString(2, u"second");
    FrameDecodeText(m_frame, TextEncodeId(1), 7);
    ASSERT_EQ(s_decoded.size(), 1u);   // at hand: delivered inside the call
    EXPECT_EQ(s_decoded[0].text, u"first");
    EXPECT_EQ(FrameTextPendingDecodes(), 0u);

    s_decoded.clear();
    strings.SetDeferred(true);
    FrameDecodeText(m_frame, TextEncodeId(1), 7);
    FrameDecodeText(m_frame, TextEncodeId(2), 7);
    FrameDecodeText(m_frame, TextEncodeId(1), 8);
    EXPECT_EQ(FrameTextPendingDecodes(), 2u);
    strings.Pump();
    ASSERT_EQ(s_decoded.size(), 2u);
    EXPECT_EQ(s_decoded[0].cookie, 7u);
    EXPECT_EQ(s_decoded[0].text, u"second");
    EXPECT_EQ(s_decoded[1].cookie, 8u);

    // A destroyed frame gets nothing and leaves nothing behind.
    s_decoded.clear();
    FrameId doomed = MakeFrame(0);
    FrameDecodeText(doomed, TextEncodeId(2), 1);
    EXPECT_EQ(FrameTextPendingDecodes(), 1u);
    FrameDestroy(doomed);
    EXPECT_EQ(FrameTextPendingDecodes(), 0u);
    strings.Pump();
    EXPECT_TRUE(s_decoded.empty());
    TextReleaseBuffers();
}

}  // namespace
}  // namespace frametest
