// The product's fonts (FreeType with fontconfig's face): what is measured is
// what is drawn.
#include "sys/gdi/gdi.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr SysColor FT_WHITE = SysRgb(255, 255, 255);

// A white section with a context on it, drawing black text with no
// background.
class FtCanvas {
public:
    FtCanvas(int32_t width, int32_t height) : m_width(width), m_height(height) {
        m_dc = SysCreateCompatibleDC(nullptr);
        m_bitmap = SysCreateDibSection(width, height, &m_bits);
        m_previousBitmap = SysSelectObject(m_dc, m_bitmap);
        // Whole rows are filled, stride times height, so any padding at their ends has a known
        // value too and Pixels() can be compared byte for byte.
        std::fill(m_bits, m_bits + size_t(SysDibStride(width)) * size_t(height), uint8_t(255));
        // With an opaque background the text's cells would be painted as well, and Ink() would
        // count whatever is not white.
        SysSetBkMode(m_dc, SYS_TRANSPARENT);
        SysSetTextColor(m_dc, SysRgb(0, 0, 0));
    }
    // Bitmap and font are selected out before anything is deleted. The font is only put back, not
    // deleted: it belongs to the test, which deletes it once the canvas is gone.
    ~FtCanvas() {
        SysSelectObject(m_dc, m_previousBitmap);
        if (m_previousFont)
            SysSelectObject(m_dc, m_previousFont);
        EXPECT_TRUE(SysDeleteObject(m_bitmap));
        EXPECT_TRUE(SysDeleteDC(m_dc));
    }
    // Only the first call records what it replaced, the font the context came with. After Use(a)
    // and Use(b) the destructor still restores that one and not a, which the test is about to
    // delete.
    void Use(SysGdiObject* font) {
        SysGdiObject* previous = SysSelectObject(m_dc, font);
        if (!m_previousFont)
            m_previousFont = previous;
    }
    // The length is passed explicitly, so a zero unit inside the text is measured like the others
    // and does not end it.
    SysSize Extent(const std::u16string& text) const {
        SysSize size{};
        EXPECT_TRUE(SysGetTextExtentPoint32(m_dc, text.data(), int32_t(text.size()), &size));
        return size;
    }
    void Text(int32_t x, int32_t y, const std::u16string& text) {
        EXPECT_TRUE(SysTextOut(m_dc, x, y, text.data(), int32_t(text.size())));
    }
    // Reads the middle one of the pixel's three bytes. Black on white changes the three alike, so
    // one is enough: coverage 128 over 255 gives (255 * 127 + 127) / 255 = 127. The position must
    // lie inside the bitmap; it is not checked.
    uint8_t Gray(int32_t x, int32_t y) const { return m_bits[y * SysDibStride(m_width) + x * 3 + 1]; }
    // The smallest rectangle holding every pixel that is not white; empty
    // (right <= left) when there is none.
    SysRect Ink() const {
        // Starts inside out, so the first inked pixel sets all four edges: one at (10, 5) gives
        // {10, 5, 11, 6}. Right and bottom are exclusive, hence the + 1.
        SysRect ink{m_width, m_height, 0, 0};
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x)
                if (Gray(x, y) != 255)
                    ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                           std::max(ink.bottom, y + 1)};
        return ink;
    }
    std::vector<uint8_t> Pixels() const {
        return std::vector<uint8_t>(m_bits, m_bits + size_t(SysDibStride(m_width)) * size_t(m_height));
    }

    SysDc* m_dc;

private:
    int32_t m_width, m_height;
    SysGdiObject* m_bitmap;
    SysGdiObject* m_previousBitmap;
    SysGdiObject* m_previousFont = nullptr;
    // The section's own pixel memory, valid only as long as m_bitmap exists.
    uint8_t* m_bits = nullptr;
};

SysFontDesc FtDesc(int32_t height, uint32_t weight, bool italic, const char16_t* face) {
    SysFontDesc desc{};
    desc.height = height;
    desc.weight = weight;
    desc.italic = italic;
    desc.charSet = SYS_DEFAULT_CHARSET;
    // These bits decide the kind of face when the name is empty or unknown, here a proportional
    // sans. A name the back end knows, such as "Courier New", overrides them.
    desc.pitchAndFamily = SYS_VARIABLE_PITCH | SYS_FF_SWISS;
    // Stops one short of the array, so the zero from the initialiser always ends the name.
    for (int i = 0; face[i] && i < SYS_FACE_CHARS - 1; ++i)
        desc.faceName[i] = face[i];
    return desc;
}

// Every test here asks for the real fonts; the rest of the program keeps
// the test font, the stock fonts included.
class FreetypeFont : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the switch: a font keeps the back end it was made with, so the stock font
        // has to exist while the test back end is still in force.
        SysGetStockObject(SYS_SYSTEM_FONT);
        const char* why = "";
        if (!SysGdiUseFontBackend("freetype", &why))
            GTEST_SKIP() << "no font for FreeType here: " << why;
    }
    // Runs after a skipped SetUp() too. The count must be back at 0, so a test has to delete its
    // fonts and let go of its canvases before it ends.
    void TearDown() override {
        EXPECT_TRUE(SysGdiUseFontBackend("test"));
        EXPECT_EQ(SysGdiLiveHandleCount(), 0u);
    }
};

TEST_F(FreetypeFont, DrawnTextStaysInsideItsMeasuredBox) {
    const struct {
        int32_t height;
        uint32_t weight;
        bool italic;
        const char16_t* face;
        int32_t lean;   // italic glyphs lean past their advance, as on every system
    } cases[] = {
        {-11, SYS_FW_NORMAL, false, u"MS Shell Dlg", 0},
        {-16, SYS_FW_BOLD, false, u"Tahoma", 0},
        {20, SYS_FW_NORMAL, false, u"", 0},
        {-12, SYS_FW_NORMAL, false, u"Courier New", 0},
        {-14, SYS_FW_NORMAL, true, u"Arial", 3},
    };
    // Accented capitals may rise above the cell, as the faces design them;
    // nothing leaves it sideways.
    const std::u16string text = u"Unable To Connect: gjpqy éü 1234 (x)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        SysFontDesc desc = FtDesc(c.height, c.weight, c.italic, c.face);
        SysGdiObject* font = SysCreateFont(&desc);
        ASSERT_NE(font, nullptr);
        {
            // The inner block ends the canvas, and with it the font's selection, before the font
            // is deleted below.
            FtCanvas canvas(600, 60);
            canvas.Use(font);
            const SysSize size = canvas.Extent(text);
            ASSERT_GT(size.cx, 0);
            ASSERT_GT(size.cy, 0);
            canvas.Text(10, 5, text);
            const SysRect ink = canvas.Ink();
            // Must come before the edge checks: with no ink the rectangle is {600, 60, 0, 0},
            // which would pass all four of them.
            ASSERT_LT(ink.left, ink.right) << "nothing was drawn";
            EXPECT_GE(ink.left, 10);
            EXPECT_LE(ink.right, 10 + size.cx + c.lean);
            EXPECT_GE(ink.top, 5);
            EXPECT_LE(ink.bottom, 5 + size.cy);
            // Anti-aliased: edges are neither paper nor ink.
            bool between = false;
            // Stops at the first value from 33 to 223. Glyphs drawn without smoothing would leave
            // only 0 and 255.
            for (int32_t x = ink.left; x < ink.right && !between; ++x)
                for (int32_t y = ink.top; y < ink.bottom && !between; ++y)
                    between = canvas.Gray(x, y) > 32 && canvas.Gray(x, y) < 224;
            EXPECT_TRUE(between);
        }
        EXPECT_TRUE(SysDeleteObject(font));
    }
}

// A line drawn in two pieces, the second at the first's measured width,
// is the line drawn at once: wrapping and caret placement can trust the
// measurements.
TEST_F(FreetypeFont, PiecesDrawnAtTheirMeasuredWidthsMakeTheWholeLine) {
    SysFontDesc desc = FtDesc(-13, SYS_FW_NORMAL, false, u"MS Shell Dlg");
    SysGdiObject* font = SysCreateFont(&desc);
    ASSERT_NE(font, nullptr);
    // Holds pairs that kerning would pull together (AV, WA) and ones a ligature could join (fi,
    // ff). Either would make a unit's width depend on its neighbour, and the pieces would no
    // longer add up.
    const std::u16string text = u"Downloading files: 12 of 345 (AVWAy, fi ff)";
    {
        FtCanvas whole(400, 30), pieces(400, 30);
        whole.Use(font);
        pieces.Use(font);
        whole.Text(4, 4, text);
        std::vector<int32_t> dx(text.size());
        SysSize size{};
        int32_t fit = 0;
        // The limit of 1048576 pixels is far beyond the line, so all units fit. dx[k - 1] receives
        // the width of the first k units.
        ASSERT_TRUE(SysGetTextExtentExPoint(pieces.m_dc, text.data(), int32_t(text.size()), 1 << 20, &fit,
                                            dx.data(), &size));
        EXPECT_EQ(fit, int32_t(text.size()));
        EXPECT_EQ(dx.back(), size.cx);
        for (size_t k = 1; k < text.size(); ++k)
            EXPECT_EQ(pieces.Extent(text.substr(0, k)).cx, dx[k - 1]) << k;
        // Cuts after "Downloading files", so the second piece begins with the colon at dx[16].
        const size_t split = 17;
        pieces.Text(4, 4, text.substr(0, split));
        pieces.Text(4 + dx[split - 1], 4, text.substr(split));
        EXPECT_TRUE(whole.Pixels() == pieces.Pixels());
        // What fits a width is what the prefix widths say.
        ASSERT_TRUE(SysGetTextExtentExPoint(pieces.m_dc, text.data(), int32_t(text.size()), dx[9], &fit, nullptr,
                                            &size));
        // The limit was dx[9], exactly the width of the first ten units. A text that fills the
        // limit to the pixel still fits, and the "g" after it does not.
        EXPECT_EQ(fit, 10);
    }
    EXPECT_TRUE(SysDeleteObject(font));
}

TEST_F(FreetypeFont, HeightsWeightsAndFaces) {
    const std::u16string text = u"Installation options";
    // Makes a font, measures the text and deletes the font again. A pitchAndFamily of 0 keeps the
    // default from FtDesc(). The tiny canvas is enough because nothing is drawn.
    auto measure = [&](int32_t height, uint32_t weight, const char16_t* face, uint8_t pitchAndFamily) {
        SysFontDesc desc = FtDesc(height, weight, false, face);
        if (pitchAndFamily)
            desc.pitchAndFamily = pitchAndFamily;
        SysGdiObject* font = SysCreateFont(&desc);
        EXPECT_NE(font, nullptr);
        SysSize size{};
        {
            FtCanvas canvas(8, 8);
            canvas.Use(font);
            size = canvas.Extent(text);
        }
        SysDeleteObject(font);
        return size;
    };
    // A positive height is the cell's; a negative one the characters', so
    // the cell is taller.
    for (int32_t cell : {12, 16, 20, 31})
        EXPECT_EQ(measure(cell, SYS_FW_NORMAL, u"", 0).cy, cell);
    // Here 16 sizes the em, and the line's height is the face's ascent plus descent at that size,
    // each rounded up.
    EXPECT_GT(measure(-16, SYS_FW_NORMAL, u"", 0).cy, 16);
    EXPECT_EQ(measure(0, SYS_FW_NORMAL, u"", 0).cy, 16);
    EXPECT_GT(measure(-20, SYS_FW_NORMAL, u"", 0).cx, measure(-12, SYS_FW_NORMAL, u"", 0).cx);
    EXPECT_GT(measure(-12, SYS_FW_BOLD, u"", 0).cx, measure(-12, SYS_FW_NORMAL, u"", 0).cx);
    // A fixed-pitch face: every unit as wide as the next.
    SysFontDesc mono = FtDesc(-12, SYS_FW_NORMAL, false, u"Courier New");
    SysGdiObject* font = SysCreateFont(&mono);
    ASSERT_NE(font, nullptr);
    {
        FtCanvas canvas(8, 8);
        canvas.Use(font);
        EXPECT_EQ(canvas.Extent(u"iiii").cx, canvas.Extent(u"WWWW").cx);
    }
    SysDeleteObject(font);
    // Two ways to the same face: the name is on the back end's fixed-pitch list, and 0x31 has
    // pitch 1 and family 0x30. Both requests end up with the same list of families, so the widths
    // agree.
    EXPECT_EQ(measure(-12, SYS_FW_NORMAL, u"Courier New", 0).cx,
              measure(-12, SYS_FW_NORMAL, u"", 0x31 /* fixed pitch, modern */).cx);
}

// Text from outside (names, chat, files) may hold anything.
TEST_F(FreetypeFont, OddUnitsAdvanceSensiblyAndNeverCrash) {
    SysFontDesc desc = FtDesc(-12, SYS_FW_NORMAL, false, u"");
    SysGdiObject* font = SysCreateFont(&desc);
    ASSERT_NE(font, nullptr);
    {
        FtCanvas canvas(200, 20);
        canvas.Use(font);
        const char16_t pair[] = {0xD83D, 0xDE00};   // one code point beyond the first plane
        std::vector<int32_t> dx(2);
        SysSize size{};
        ASSERT_TRUE(SysGetTextExtentExPoint(canvas.m_dc, pair, 2, 0, nullptr, dx.data(), &size));
        // The entries are running totals, so equal ones mean the second unit advanced by 0. The
        // high half stands for the whole pair, 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        EXPECT_EQ(dx[0], dx[1]) << "the low half adds nothing";
        // Tab, carriage return and line feed lie below 0x20 and advance by nothing.
        EXPECT_EQ(canvas.Extent(u"a\tb\r\n").cx, canvas.Extent(u"ab").cx);
        // 0xDC00 has no high half before it and 0xD800 no low half after it, so both become
        // U+FFFD. The zero in the middle is why the strings below are built with a count of 7.
        const char16_t odd[] = {0xDC00, u'x', 0xD800, 0x4E2D, 0xFFFF, 0, 0x0301};
        const SysSize oddSize = canvas.Extent(std::u16string(odd, 7));
        EXPECT_GT(oddSize.cx, 0);
        // From here on text crosses or misses the edges of the 200 by 20 bitmap. Text() expects
        // the call to succeed even when no pixel lands on it.
        canvas.Text(-5, -3, std::u16string(odd, 7));
        canvas.Text(190, 15, u"far right, cut off");
        canvas.Text(-100000, 5, u"far left");
        canvas.Text(5, 100000, u"far below");
    }
    EXPECT_TRUE(SysDeleteObject(font));
}

TEST_F(FreetypeFont, FontsMadeBeforeTheSwitchKeepTheirBackEnd) {
    SysFontDesc desc = FtDesc(-12, SYS_FW_NORMAL, false, u"");
    // SetUp() has already chosen FreeType, so the test back end has to be brought back for the
    // first font.
    ASSERT_TRUE(SysGdiUseFontBackend("test"));
    SysGdiObject* fixed = SysCreateFont(&desc);
    ASSERT_TRUE(SysGdiUseFontBackend("freetype"));
    SysGdiObject* real = SysCreateFont(&desc);
    {
        FtCanvas canvas(8, 8);
        canvas.Use(fixed);
        // FreeType is the current back end by now, yet the older font must still report the test
        // font's fixed advance for each of the four units.
        EXPECT_EQ(canvas.Extent(u"iiii").cx, 4 * SysTestFontAdvance(-12));
        canvas.Use(real);
        EXPECT_LT(canvas.Extent(u"iiii").cx, canvas.Extent(u"WWWW").cx);
    }
    SysDeleteObject(fixed);
    SysDeleteObject(real);
}

}  // namespace
