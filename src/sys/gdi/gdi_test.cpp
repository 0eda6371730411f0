/*
 * Checks drawing, measuring, selection and handle rules by calling the public functions and then
 * reading the bytes of a bitmap directly. A small helper class owns a context with a fresh section
 * selected into it, and turns the section into rows of '#' and '.' that are compared with expected
 * pictures. The expected widths and pictures rest on the test font, whose cell size follows from
 * the requested height, so that back end has to be the current one. Objects must be out of every
 * context before they are deleted, and two tests also compare the live handle count before and
 * after.
 */
#include "sys/gdi/gdi.h"

#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

// Members follow the order of the bytes in a row, so Pixel{3, 2, 1} is the colour SysRgb(1, 2, 3).
struct Pixel {
    uint8_t b, g, r;
    bool operator==(const Pixel&) const = default;
};

using Picture = std::vector<std::string>;

// A memory context drawing into a fresh section of the given size.
class Canvas {
public:
    Canvas(int32_t width, int32_t height) : m_width(width), m_height(height) {
        m_dc = SysCreateCompatibleDC(nullptr);
        m_bitmap = SysCreateDibSection(width, height, &m_bits);
        // Keeps the stock bitmap the context started with, for the destructor to put back.
        m_previous = SysSelectObject(m_dc, m_bitmap);
    }
    // The order matters: the section can be deleted only after the old bitmap has taken its place,
    // since SysDeleteObject returns false for a selected object.
    ~Canvas() {
        SysSelectObject(m_dc, m_previous);
        EXPECT_TRUE(SysDeleteObject(m_bitmap));
        EXPECT_TRUE(SysDeleteDC(m_dc));
    }
    // Has no range check; x and y must lie inside the canvas. The row step is the padded stride,
    // not width * 3.
    Pixel At(int32_t x, int32_t y) const {
        const uint8_t* p = m_bits + y * SysDibStride(m_width) + x * 3;
        return {p[0], p[1], p[2]};
    }
    void Fill(SysColor color) {
        SysGdiObject* brush = SysCreateSolidBrush(color);
        SysRect all{0, 0, m_width, m_height};
        SysFillRect(m_dc, &all, brush);
        // The brush was passed to SysFillRect and never selected, so it can be deleted at once.
        SysDeleteObject(brush);
    }
    // The rows as text: '#' where the pixel has the colour, '.' elsewhere.
    Picture Of(SysColor color) const {
        // Takes the colour apart as Fill in gdi.cpp does, blue from the high byte, so both sides
        // compare in memory order.
        Pixel ink{uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)};
        Picture rows;
        for (int32_t y = 0; y < m_height; ++y) {
            std::string row;
            for (int32_t x = 0; x < m_width; ++x)
                row.push_back(At(x, y) == ink ? '#' : '.');
            rows.push_back(row);
        }
        return rows;
    }

    int32_t m_width, m_height;
    SysDc* m_dc;
    SysGdiObject* m_bitmap;
    SysGdiObject* m_previous;
    uint8_t* m_bits = nullptr;
};

// Members not set here stay zero, and the face name stays empty, which leaves the face to the back
// end.
SysFontDesc Desc(int32_t height, uint32_t weight = SYS_FW_NORMAL, bool italic = false) {
    SysFontDesc desc{};
    desc.height = height;
    desc.weight = weight;
    desc.italic = italic;
    desc.charSet = SYS_DEFAULT_CHARSET;
    desc.outPrecision = SYS_OUT_TT_ONLY_PRECIS;
    desc.pitchAndFamily = SYS_VARIABLE_PITCH | SYS_FF_SWISS;
    return desc;
}

TEST(Gdi, SectionsAreTopDownBgrWithPaddedRows) {
    // Stock objects are not counted, so it does not matter whether this test is the first to bring
    // them into being.
    uint32_t live = SysGdiLiveHandleCount();
    {
        Canvas canvas(301, 150);
        ASSERT_NE(canvas.m_bits, nullptr);
        // 301 * 3 is 903, rounded up to a multiple of 4: each row ends in a single padding byte.
        EXPECT_EQ(SysDibStride(301), 904);
        // The last pixel of a section nobody has drawn on yet: new memory is zeroed.
        EXPECT_EQ(canvas.At(300, 149), (Pixel{0, 0, 0}));

        SysRect all{0, 0, 301, 150};
        ASSERT_TRUE(SysFillRect(canvas.m_dc, &all, SysGetSysColorBrush(SYS_COLOR_BTNFACE)));
        EXPECT_EQ(SysGetSysColor(SYS_COLOR_BTNFACE), SysRgb(240, 240, 240));
        for (int32_t y = 0; y < 150; ++y)
            for (int32_t x = 0; x < 301; ++x)
                ASSERT_EQ(canvas.At(x, y), (Pixel{240, 240, 240})) << x << "," << y;
        // The padding byte of each row is not a pixel.
        EXPECT_EQ(canvas.m_bits[903], 0);

        SysGdiObject* brush = SysCreateSolidBrush(SysRgb(1, 2, 3));
        // Only columns 0 and 1 of row 0 lie on the bitmap; the pixels next to them are checked to
        // be unchanged.
        SysRect corner{-5, -5, 2, 1};
        ASSERT_TRUE(SysFillRect(canvas.m_dc, &corner, brush));
        EXPECT_EQ(canvas.At(0, 0), (Pixel{3, 2, 1}));   // blue first
        EXPECT_EQ(canvas.At(1, 0), (Pixel{3, 2, 1}));
        EXPECT_EQ(canvas.At(2, 0), (Pixel{240, 240, 240}));
        EXPECT_EQ(canvas.At(0, 1), (Pixel{240, 240, 240}));
        SysRect outside{400, 0, 500, 10};
        EXPECT_TRUE(SysFillRect(canvas.m_dc, &outside, brush));
        // Right and bottom lie before left and top; the call succeeds and draws nothing.
        SysRect inverted{10, 10, 5, 5};
        EXPECT_TRUE(SysFillRect(canvas.m_dc, &inverted, brush));
        EXPECT_EQ(canvas.At(7, 7), (Pixel{240, 240, 240}));
        EXPECT_TRUE(SysDeleteObject(brush));
    }
    // Starts as something other than null, to show that a failing call writes null itself.
    uint8_t* bits = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(SysCreateDibSection(0, 10, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(SysCreateDibSection(10, -10, &bits), nullptr);
    EXPECT_EQ(SysCreateDibSection(0x7FFFFFFF, 2, &bits), nullptr);
    // Each side is acceptable alone, but 120000 bytes times 40000 rows is over the limit.
    EXPECT_EQ(SysCreateDibSection(40000, 40000, &bits), nullptr);
    EXPECT_EQ(SysGdiLiveHandleCount(), live);
}

TEST(Gdi, TestFontExtentsAndFit) {
    EXPECT_EQ(SysTestFontHeight(-13), 13);
    // Half of 13 is rounded down to 6; for height 1 below, half would be 0 and is raised to 1.
    EXPECT_EQ(SysTestFontAdvance(-13), 6);
    EXPECT_EQ(SysTestFontHeight(0), 16);
    EXPECT_EQ(SysTestFontAdvance(1), 1);

    SysDc* dc = SysCreateCompatibleDC(nullptr);
    // Height -16 gives cells 16 high and 8 wide; the expected numbers below do not change for bold
    // or italic.
    SysFontDesc desc = Desc(-16, SYS_FW_BOLD, true);
    SysGdiObject* font = SysCreateFont(&desc);
    ASSERT_NE(font, nullptr);
    SysGdiObject* previous = SysSelectObject(dc, font);
    EXPECT_EQ(previous, SysGetStockObject(SYS_SYSTEM_FONT));

    SysSize size{};
    ASSERT_TRUE(SysGetTextExtentPoint32(dc, u"Hello, world", 12, &size));
    // 12 units of 8 pixels.
    EXPECT_EQ(size.cx, 96);
    EXPECT_EQ(size.cy, 16);
    // No units have no width, but the height is still that of the font.
    ASSERT_TRUE(SysGetTextExtentPoint32(dc, u"", 0, &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 16);
    EXPECT_FALSE(SysGetTextExtentPoint32(dc, u"x", -1, &size));
    EXPECT_FALSE(SysGetTextExtentPoint32(dc, nullptr, 3, &size));

    struct Case {
        int32_t maxExtent;
        int32_t fit;
    };
    // A unit counts once its right edge is within the limit: 79 holds 9 units (72 pixels) and 80
    // holds all 10. A limit of -1 or 0 holds none.
    const Case cases[] = {{-1, 0}, {0, 0}, {7, 0}, {8, 1}, {15, 1}, {16, 2}, {79, 9}, {80, 10}, {1000, 10}};
    const char16_t* text = u"abcde fghi";
    for (const Case& c : cases) {
        // Starts at -1 so that a fit of 0 is known to have been written.
        int32_t fit = -1;
        int32_t dx[10] = {};
        ASSERT_TRUE(SysGetTextExtentExPoint(dc, text, 10, c.maxExtent, &fit, dx, &size));
        EXPECT_EQ(fit, c.fit) << c.maxExtent;
        EXPECT_EQ(size.cx, 80);   // the whole text, whatever fits
        for (int32_t i = 0; i < fit; ++i)
            EXPECT_EQ(dx[i], 8 * (i + 1));
    }
    int32_t dx[10] = {};
    // Without fit the limit of 0 is ignored and every prefix is reported, up to 10 * 8 = 80.
    ASSERT_TRUE(SysGetTextExtentExPoint(dc, text, 10, 0, nullptr, dx, &size));
    EXPECT_EQ(dx[9], 80);

    EXPECT_FALSE(SysDeleteObject(font));   // still selected
    // Puts the system font back, after which the same delete succeeds.
    SysSelectObject(dc, previous);
    EXPECT_TRUE(SysDeleteObject(font));
    EXPECT_TRUE(SysDeleteDC(dc));
}

TEST(Gdi, FontDescriptionsAndStockFonts) {
    SysFontDesc gui{};
    ASSERT_TRUE(SysGetFontDesc(SysGetStockObject(SYS_DEFAULT_GUI_FONT), &gui));
    EXPECT_EQ(gui.height, -11);
    EXPECT_EQ(gui.weight, SYS_FW_NORMAL);
    EXPECT_EQ(std::u16string(gui.faceName), u"MS Shell Dlg");

    // A copy of the description with another height, weight and slant.
    gui.height = -20;
    gui.weight = SYS_FW_BOLD;
    gui.italic = true;
    SysGdiObject* font = SysCreateFont(&gui);
    SysFontDesc back{};
    ASSERT_TRUE(SysGetFontDesc(font, &back));
    EXPECT_EQ(back.height, -20);
    EXPECT_EQ(back.weight, SYS_FW_BOLD);
    EXPECT_TRUE(back.italic);
    // A valid handle of the wrong kind is a failed call, not an assertion.
    EXPECT_FALSE(SysGetFontDesc(SysGetSysColorBrush(SYS_COLOR_BTNFACE), &back));
    EXPECT_TRUE(SysDeleteObject(font));
    // Stock objects outlive every delete.
    EXPECT_TRUE(SysDeleteObject(SysGetStockObject(SYS_DEFAULT_GUI_FONT)));
    // The true from the delete above destroyed nothing: the stock font can still be asked for its
    // description.
    ASSERT_TRUE(SysGetFontDesc(SysGetStockObject(SYS_DEFAULT_GUI_FONT), &back));
    EXPECT_EQ(SysGetStockObject(99), nullptr);

    EXPECT_TRUE(SysGdiUseFontBackend("test"));
    // An unknown name changes nothing, so the test font chosen in the line before stays in use for
    // the tests that follow.
    EXPECT_FALSE(SysGdiUseFontBackend("nonesuch"));
    EXPECT_FALSE(SysGdiUseFontBackend(nullptr));
}

TEST(Gdi, TextLandsWhereTheAlignmentSays) {
    const SysColor ink = SysRgb(200, 0, 0);
    SysFontDesc desc = Desc(4);   // cells 4 high, 2 wide: 1 column of ink each
    SysGdiObject* font = SysCreateFont(&desc);
    struct Case {
        const char* what;
        uint32_t align;
        int32_t x, y;
        Picture picture;
    };
    // "ab c" is 8 pixels wide with ink at offsets 0, 2 and 6. Right-aligned at 10 it starts at 2;
    // centred on 5 with its bottom at 6 it starts at column 1, row 2. At x -2 the first unit falls
    // off and ink remains in columns 0 and 4.
    const Case cases[] = {
        {"left top", SYS_TA_LEFT | SYS_TA_TOP, 1, 1,
         {"..........", ".#.#...#..", ".#.#...#..", ".#.#...#..", ".#.#...#..", ".........."}},
        {"right", SYS_TA_RIGHT, 10, 0,
         {"..#.#...#.", "..#.#...#.", "..#.#...#.", "..#.#...#.", "..........", ".........."}},
        {"centre bottom", SYS_TA_CENTER | SYS_TA_BOTTOM, 5, 6,
         {"..........", "..........", ".#.#...#..", ".#.#...#..", ".#.#...#..", ".#.#...#.."}},
        {"cut at the left", SYS_TA_LEFT, -2, 0,
         {"#...#.....", "#...#.....", "#...#.....", "#...#.....", "..........", ".........."}},
        {"cut at the top", SYS_TA_LEFT, 0, -3,
         {"#.#...#...", "..........", "..........", "..........", "..........", ".........."}},
    };
    for (const Case& c : cases) {
        Canvas canvas(10, 6);
        canvas.Fill(SysRgb(255, 255, 255));
        SysSelectObject(canvas.m_dc, font);
        // The returned values also check what a new context starts with: opaque mode and, below,
        // black text.
        EXPECT_EQ(SysSetBkMode(canvas.m_dc, SYS_TRANSPARENT), SYS_OPAQUE);
        EXPECT_EQ(SysSetTextColor(canvas.m_dc, ink), SysRgb(0, 0, 0));
        SysSetTextAlign(canvas.m_dc, c.align);
        ASSERT_TRUE(SysTextOut(canvas.m_dc, c.x, c.y, u"ab c", 4));
        EXPECT_EQ(canvas.Of(ink), c.picture) << c.what;
        // Each round selects the same font into a new context; the delete after the loop succeeds
        // only if all of them have let go of it.
        SysSelectObject(canvas.m_dc, SysGetStockObject(SYS_SYSTEM_FONT));
    }
    EXPECT_TRUE(SysDeleteObject(font));
}

TEST(Gdi, BackgroundsAndClipping) {
    const SysColor ink = SysRgb(0, 0, 200);
    const SysColor paper = SysRgb(0, 90, 0);
    SysFontDesc desc = Desc(-2);   // cells 2 high, 1 wide, inked whole
    SysGdiObject* font = SysCreateFont(&desc);
    {
        // Opaque: the cells' background is filled, the glyphs drawn over it.
        Canvas canvas(8, 4);
        SysSelectObject(canvas.m_dc, font);
        SysSetTextColor(canvas.m_dc, ink);
        SysSetBkColor(canvas.m_dc, paper);
        ASSERT_TRUE(SysTextOut(canvas.m_dc, 1, 0, u"x y", 3));
        // The cells cover columns 1 to 3. The glyphs hide the background in 1 and 3, so it shows
        // only under the blank in column 2.
        EXPECT_EQ(canvas.Of(paper), (Picture{"..#.....", "..#.....", "........", "........"}));
        EXPECT_EQ(canvas.Of(ink), (Picture{".#.#....", ".#.#....", "........", "........"}));
        SysSelectObject(canvas.m_dc, SysGetStockObject(SYS_SYSTEM_FONT));
    }
    {
        Canvas canvas(8, 4);
        SysSelectObject(canvas.m_dc, font);
        SysSetTextColor(canvas.m_dc, ink);
        SysSetBkMode(canvas.m_dc, SYS_TRANSPARENT);
        // Columns 0 to 2 of row 0: of eight glyphs two rows high, three pixels are left.
        SysRect rect{0, 0, 3, 1};
        ASSERT_TRUE(SysExtTextOut(canvas.m_dc, 0, 0, SYS_ETO_CLIPPED, &rect, u"abcdefgh", 8));
        EXPECT_EQ(canvas.Of(ink), (Picture{"###.....", "........", "........", "........"}));
        SysSetBkColor(canvas.m_dc, paper);
        SysRect box{4, 2, 8, 4};
        // The text lies far off the bitmap and the mode is transparent, yet the rectangle is
        // filled: SYS_ETO_OPAQUE depends on neither.
        ASSERT_TRUE(SysExtTextOut(canvas.m_dc, 100, 100, SYS_ETO_OPAQUE, &box, u"a", 1));
        EXPECT_EQ(canvas.Of(paper), (Picture{"........", "........", "....####", "....####"}));
        // Far outside the bitmap nothing happens.
        EXPECT_TRUE(SysTextOut(canvas.m_dc, INT32_MAX, INT32_MIN, u"abc", 3));
        EXPECT_TRUE(SysTextOut(canvas.m_dc, INT32_MIN, 0, u"abc", 3));
        // Bottom and centre both subtract from the position, which at INT32_MIN would leave the
        // 32-bit range.
        SysSetTextAlign(canvas.m_dc, SYS_TA_BOTTOM | SYS_TA_CENTER);
        EXPECT_TRUE(SysTextOut(canvas.m_dc, INT32_MIN, INT32_MIN, u"abc", 3));
        // The ink is still that of the clipped text, so none of the far calls drew anything.
        EXPECT_EQ(canvas.Of(ink), (Picture{"###.....", "........", "........", "........"}));
        SysSelectObject(canvas.m_dc, SysGetStockObject(SYS_SYSTEM_FONT));
    }
    EXPECT_TRUE(SysDeleteObject(font));
}

TEST(Gdi, BitBltCopiesTheOverlap) {
    Canvas from(4, 4), to(6, 6);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* p = from.m_bits + y * SysDibStride(4) + x * 3;
            // Each pixel records its own place, column in blue and row in green, so a copied pixel
            // tells where it came from; the 9 sets it apart from the zeroed target.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 9;
        }
    }
    // Row -1 is cut off, so target row 0 shows source row 1. The copy ends at column 5, the
    // target's edge, and at row 2, where the source runs out.
    ASSERT_TRUE(SysBitBlt(to.m_dc, 3, -1, 10, 10, from.m_dc, 0, 0, SYS_SRCCOPY));
    EXPECT_EQ(to.At(3, 0), (Pixel{0, 1, 9}));
    EXPECT_EQ(to.At(5, 2), (Pixel{2, 3, 9}));
    EXPECT_EQ(to.At(2, 0), (Pixel{0, 0, 0}));
    EXPECT_EQ(to.At(3, 3), (Pixel{0, 0, 0}));
    ASSERT_TRUE(SysBitBlt(to.m_dc, 0, 0, 2, 2, from.m_dc, 2, 2, SYS_SRCCOPY));
    EXPECT_EQ(to.At(0, 0), (Pixel{2, 2, 9}));
    EXPECT_EQ(to.At(1, 1), (Pixel{3, 3, 9}));
    // Source column 0 would land on column 100 and row 0 on row -50, so nothing overlaps; the call
    // still succeeds. The next one does the same at the ends of the integer range.
    ASSERT_TRUE(SysBitBlt(to.m_dc, 0, 0, 6, 6, from.m_dc, -100, 50, SYS_SRCCOPY));
    ASSERT_TRUE(SysBitBlt(to.m_dc, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, from.m_dc, INT32_MAX, INT32_MIN,
                          SYS_SRCCOPY));
    EXPECT_EQ(to.At(0, 0), (Pixel{2, 2, 9}));
    EXPECT_FALSE(SysBitBlt(to.m_dc, 0, 0, 1, 1, from.m_dc, 0, 0, 0));
}

TEST(Gdi, SelectionRulesAndHandleChecks) {
    uint32_t live = SysGdiLiveHandleCount();
    SysDc* a = SysCreateCompatibleDC(nullptr);
    // Any live context may be given as the model; its handle is checked.
    SysDc* b = SysCreateCompatibleDC(a);
    uint8_t* bits;
    SysGdiObject* bitmap = SysCreateDibSection(4, 4, &bits);
    SysGdiObject* first = SysSelectObject(a, bitmap);
    ASSERT_NE(first, nullptr);
    // Selecting what is already selected returns the object itself and does not count it twice,
    // otherwise the delete further down would fail.
    EXPECT_EQ(SysSelectObject(a, bitmap), bitmap);
    // One bitmap, one context.
    EXPECT_EQ(SysSelectObject(b, bitmap), nullptr);
    EXPECT_FALSE(SysDeleteObject(bitmap));
    // Taking the bitmap out of the first context is what lets the second one have it.
    EXPECT_EQ(SysSelectObject(a, first), bitmap);
    EXPECT_NE(SysSelectObject(b, bitmap), nullptr);
    // Deleting the context lets go of what it had selected.
    EXPECT_TRUE(SysDeleteDC(b));
    EXPECT_TRUE(SysDeleteObject(bitmap));
    EXPECT_TRUE(SysDeleteDC(a));
    // Two contexts and one bitmap were made and deleted; refused calls leave the count alone.
    EXPECT_EQ(SysGdiLiveHandleCount(), live);

    EXPECT_FALSE(SysDeleteObject(nullptr));
    EXPECT_FALSE(SysDeleteDC(nullptr));
    EXPECT_EQ(SysSetBkMode(nullptr, SYS_TRANSPARENT), 0);
    int notAHandle = 0;
    // The expected text is the condition asserted in CheckHandle, so the two have to change
    // together.
    EXPECT_ASSERT(SysDeleteObject(reinterpret_cast<SysGdiObject*>(&notAHandle)), "s_handles.count(handle) != 0");
    // This context was deleted above, and no handle has been made since that could have taken over
    // its address.
    EXPECT_ASSERT(SysDeleteDC(a), "s_handles.count(handle) != 0");
}

}  // namespace
