/*
 * Exercises the dialog window layer against the Sys test windowing: how windows are sized,
 * numbered and pumped, how text is drawn, wrapped and measured, and how fonts and window handles
 * behave. Most tests set a paint hook on a TestWindow, force a paint with Redraw or the pump, then
 * probe the copied pixels or what the hook captured. The pixel checks rest on a test font whose
 * cells are 8 x 16, so expected positions can be worked out by hand. The fixture resets the window
 * system around each test and fails one that leaves a window or GDI handle behind.
 */
#include "base/os/oswindow.h"

#include "sys/gdi/gdi.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/user/user_testing.h"

#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

// The handle count taken in SetUp is the baseline for the leak check in TearDown. A test's local
// windows are destroyed when its body ends, before TearDown runs, so they are not counted as
// leaks.
class DialogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SysUserTestReset();
        m_handles = SysGdiLiveHandleCount();
    }
    void TearDown() override {
        // The locale is global state that some tests change, so it is put back before the next
        // test.
        SysSetLocaleName(nullptr);
        EXPECT_EQ(SysUserTestReset(), 0u) << "every window was destroyed";
        EXPECT_EQ(SysGdiLiveHandleCount(), m_handles) << "every bitmap, font and context was deleted";
    }

    // Runs the pump until the paint requests are through.
    static void PumpAll() {
        // Peeking without removing leaves the message for the pump and ends the loop once the
        // queue is empty, so no idle pass is run here. The limit of 100 stops a paint request that
        // keeps coming back from hanging the test.
        SysMsg msg;
        for (int i = 0; i < 100 && SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_NOREMOVE); ++i)
            OsWindowPumpMessages(false);
    }

    uint32_t m_handles = 0;
};

// A window that paints what a test asks for and keeps a copy of its pixels.
class TestWindow : public OsWindow {
public:
    TestWindow(uint32_t width, uint32_t height) : OsWindow(u"Test", width, height, true) {}

    // Called from OnPaint before the pixels are copied, so whatever it draws is in the copy. Empty
    // means a plain background.
    std::function<void(TestWindow*)> paint;
    std::vector<uint8_t> pixels;
    uint32_t pixelWidth = 0;
    // Atomic because PumpingMessages reads it from a second thread while the pump increments it.
    std::atomic<int> idles{0};

    void OnIdle() override { ++idles; }
    void OnPaint(uint8_t* bits, uint32_t width) override {
        SysRect client{};
        SysGetClientRect(Window(), &client);
        pixelWidth = width;
        if (paint)
            paint(this);
        // Three bytes a pixel with no row padding: the client width is a multiple of 4, so width *
        // 3 is already a multiple of 4. The client rectangle starts at 0, which makes bottom the
        // height.
        pixels.assign(bits, bits + size_t(width) * 3 * client.bottom);
    }

    // The colour at (x, y) of the last paint, 0x00RRGGBB.
    uint32_t At(int x, int y) const {
        // Needs an earlier paint and a point inside the client area, as nothing is checked here.
        // In a window 64 wide, (10, 4) is byte (4 * 64 + 10) * 3 = 798, the blue byte; green and
        // red follow.
        size_t i = (size_t(y) * pixelWidth + x) * 3;
        return uint32_t(pixels[i + 2]) << 16 | uint32_t(pixels[i + 1]) << 8 | pixels[i];
    }
};

uint32_t Face() {
    SysColor face = SysGetSysColor(SYS_COLOR_BTNFACE);   // 0x00BBGGRR
    // Swaps red and blue so the result compares directly with At: 0x00112233 becomes 0x00332211.
    return (face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
}

const uint8_t kRed[3] = {0x00, 0x00, 0xFF};   // blue, green, red
constexpr uint32_t kRedRgb = 0xFF0000;

TEST_F(DialogWindow, ClientAreaInMultiplesOfFourCentredOnTheScreen) {
    {
        // Both sides round up to the next multiple of 4: 301 to 304 and 150 to 152.
        TestWindow window(301, 150);
        SysHwnd hwnd = window.Window();
        ASSERT_NE(hwnd, nullptr);
        SysRect client;
        ASSERT_TRUE(SysGetClientRect(hwnd, &client));
        EXPECT_EQ(client.right, 304);
        EXPECT_EQ(client.bottom, 152);
        SysPoint origin{0, 0};
        SysClientToScreen(hwnd, &origin);
        // It is the client area's corner that is centred, here at (808, 464), not the outer
        // frame's.
        EXPECT_EQ(origin.x, (1920 - 304) / 2);
        EXPECT_EQ(origin.y, (1080 - 152) / 2);

        char name[64];
        SysGetClassName(hwnd, name, sizeof name);
        EXPECT_STREQ(name, OS_WINDOW_CLASS);
        char16_t title[16];
        OsGetWindowText(hwnd, title, 16);
        EXPECT_EQ(std::u16string(title), u"Test");
        EXPECT_TRUE(SysIsWindowVisible(hwnd));
        uint32_t style = uint32_t(SysGetWindowLongPtr(hwnd, SYS_GWL_STYLE));
        // Masked, so other style bits may be set without failing the test.
        EXPECT_EQ(style & (SYS_WS_CAPTION | SYS_WS_MINIMIZEBOX | SYS_WS_SYSMENU),
                  SYS_WS_CAPTION | SYS_WS_MINIMIZEBOX | SYS_WS_SYSMENU);
        EXPECT_EQ(OsWindowGetCurrent(), hwnd);
    }
    EXPECT_EQ(OsWindowGetCurrent(), nullptr);
}

TEST_F(DialogWindow, RecordsAreReusedAndReleasedWithTheLast) {
    // Allocated on the heap so that the windows can be destroyed in an order other than the
    // reverse of their creation.
    auto* a = new TestWindow(8, 8);
    auto* b = new TestWindow(8, 8);
    EXPECT_EQ(a->RecordIndex(), 0u);
    EXPECT_EQ(b->RecordIndex(), 1u);
    EXPECT_EQ(OsWindowGetCurrent(), b->Window());
    SysHwnd bWindow = b->Window();
    delete a;
    EXPECT_EQ(OsWindowGetCurrent(), bWindow) << "a was not the current window";
    auto* c = new TestWindow(8, 8);
    EXPECT_EQ(c->RecordIndex(), 0u) << "a's record";
    auto* d = new TestWindow(8, 8);
    // Record 0 is taken by c and 1 still by b, so d needs a new one.
    EXPECT_EQ(d->RecordIndex(), 2u);
    delete b;
    delete c;
    delete d;
    auto* e = new TestWindow(8, 8);
    // d, with record 2, was deleted last, so handing out the most recently freed record would give
    // 2 here. Getting 0 shows that the set was dropped with its last window.
    EXPECT_EQ(e->RecordIndex(), 0u);
    auto* f = new TestWindow(8, 8);
    EXPECT_EQ(f->RecordIndex(), 1u) << "the records started over";
    delete e;
    delete f;
}

TEST_F(DialogWindow, PumpingMessages) {
    EXPECT_FALSE(OsWindowPumpMessages(true)) << "no dialog window: at once, even when asked to wait";
    TestWindow window(16, 16);
    // Empties the queue first, since a leftover paint request would be dispatched in place of the
    // idle work counted below.
    PumpAll();
    int idles = window.idles.load();
    EXPECT_TRUE(OsWindowPumpMessages(false));
    EXPECT_EQ(window.idles.load(), idles + 1) << "an empty queue runs the idle work";

    // A waiting message is dispatched instead.
    SysPostMessage(window.Window(), SYS_WM_NULL, 0, 0);
    EXPECT_TRUE(OsWindowPumpMessages(false));
    EXPECT_EQ(window.idles.load(), idles + 1);

    // Asked to wait on an empty queue: the idle work, then the next message.
    SysHwnd hwnd = window.Window();
    // The message comes once the idle work has run, however late the pump
    // gets to it on a busy machine.
    std::thread poster([hwnd, &window, idles] {
        // The idle call above made the count idles + 1, and the waiting pump's own pass makes it
        // idles + 2. After 10000 sleeps of a millisecond the message is posted regardless, so the
        // pump cannot wait forever.
        for (int k = 0; k < 10000 && window.idles.load() < idles + 2; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SysPostMessage(hwnd, SYS_WM_NULL, 0, 0);
    });
    EXPECT_TRUE(OsWindowPumpMessages(true));
    // Joined before the window is closed, because the thread holds a reference to it and its
    // handle.
    poster.join();
    EXPECT_EQ(window.idles.load(), idles + 2);

    window.Close();
    EXPECT_EQ(window.Window(), nullptr);
    EXPECT_FALSE(OsWindowPumpMessages(false)) << "the object lives on, its window does not";
}

TEST_F(DialogWindow, PaintFillsWithTheButtonFaceDrawsAndCopiesToTheWindow) {
    TestWindow window(64, 32);
    uint32_t font = OsWindowSetFont(&window, -16, false, false);
    // Set before the pump runs, so the queued paint draws the text.
    window.paint = [font](TestWindow* self) {
        OsWindowDrawText(self, font, kRed, SysRect{10, 4, 60, 30}, 0, u"AB", nullptr);
    };
    PumpAll();
    ASSERT_EQ(window.pixelWidth, 64u);
    EXPECT_EQ(window.At(0, 0), Face());
    EXPECT_EQ(window.At(63, 31), Face());
    // The test font: each unit an 8 x 16 cell, filled but for its last column.
    EXPECT_EQ(window.At(10, 4), kRedRgb);
    // The first cell covers x 10 to 17 and y 4 to 19. Its last filled pixel is therefore (16, 19),
    // column 17 is the gap, and the second cell starts at 18.
    EXPECT_EQ(window.At(16, 19), kRedRgb);
    EXPECT_EQ(window.At(17, 4), Face());
    EXPECT_EQ(window.At(18, 4), kRedRgb);
    EXPECT_EQ(window.At(10, 20), Face());

    // What was painted is on the window.
    SysDc* windowDc = SysGetDC(window.Window());
    SysDc* copyDc = SysCreateCompatibleDC(windowDc);
    uint8_t* bits = nullptr;
    SysGdiObject* copy = SysCreateDibSection(64, 32, &bits);
    SysGdiObject* old = SysSelectObject(copyDc, copy);
    SysBitBlt(copyDc, 0, 0, 64, 32, windowDc, 0, 0, SYS_SRCCOPY);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 64 * 3 * 32), window.pixels);
    // The old bitmap goes back in before the copy is deleted, as GDI does not delete a bitmap
    // still selected into a context. The window's context is released rather than deleted because
    // it came from SysGetDC.
    SysSelectObject(copyDc, old);
    SysDeleteObject(copy);
    SysDeleteDC(copyDc);
    SysReleaseDC(window.Window(), windowDc);

    // Redraw paints at once, without a message.
    window.paint = [font](TestWindow* self) {
        OsWindowDrawText(self, font, kRed, SysRect{0, 0, 60, 30}, 0, u"C", nullptr);
    };
    window.Redraw();
    EXPECT_EQ(window.At(0, 0), kRedRgb);
    // This pixel was red in the first paint and lies outside the new glyph, which covers x 0 to 7.
    EXPECT_EQ(window.At(10, 4), Face()) << "filled afresh";
}

TEST_F(DialogWindow, Alignment) {
    TestWindow window(128, 64);
    uint32_t font = OsWindowSetFont(&window, -16, false, false);
    struct Case {
        uint32_t flags;
        int x, y;         // the glyph's top-left pixel
    };
    const SysRect rect{20, 8, 100, 48};   // 80 x 40
    // The glyph is 8 x 16, so centred x is 20 + (80 - 8) / 2 = 56, right is 100 - 8 = 92 and
    // bottom is 48 - 16 = 32. With both vertical flags set, bottom wins.
    const Case cases[] = {
        {0, 20, 8},
        {OS_TEXT_CENTER, 56, 8},               // about x 60
        {OS_TEXT_RIGHT, 92, 8},
        {OS_TEXT_VCENTER, 20, 20},             // 8 + (40 - 16) / 2
        {OS_TEXT_BOTTOM, 20, 32},
        {OS_TEXT_BOTTOM | OS_TEXT_VCENTER, 20, 32},
        {OS_TEXT_CENTER | OS_TEXT_VCENTER, 56, 20},
    };
    for (const Case& c : cases) {
        // Capturing the loop variable by reference works because Redraw paints before it returns.
        window.paint = [&](TestWindow* self) { OsWindowDrawText(self, font, kRed, rect, c.flags, u"A", nullptr); };
        window.Redraw();
        EXPECT_EQ(window.At(c.x, c.y), kRedRgb) << c.flags;
        // The pixels left of and above the corner must be background, which pins the position
        // exactly; the last filled pixel, at +6 and +15, shows the whole glyph is there.
        EXPECT_EQ(window.At(c.x - 1, c.y), Face()) << c.flags;
        EXPECT_EQ(window.At(c.x, c.y - 1), Face()) << c.flags;
        EXPECT_EQ(window.At(c.x + 6, c.y + 15), kRedRgb) << c.flags;
    }
    // A font taller than the rectangle is not centred: it starts at the top.
    window.paint = [&](TestWindow* self) {
        // Plain centring would start at 30 + (10 - 16) / 2 = 27. Wrapped text is not clipped, so
        // such a start would show up in row 29.
        OsWindowDrawText(self, font, kRed, SysRect{0, 30, 20, 40}, OS_TEXT_VCENTER | OS_TEXT_WRAP, u"A", nullptr);
    };
    window.Redraw();
    EXPECT_EQ(window.At(0, 30), kRedRgb);
    EXPECT_EQ(window.At(0, 29), Face());
}

TEST_F(DialogWindow, ClippedOrWrapped) {
    TestWindow window(128, 32);
    uint32_t font = OsWindowSetFont(&window, -16, false, false);
    const SysRect rect{0, 0, 40, 16};   // five cells
    window.paint = [&](TestWindow* self) {
        OsWindowDrawText(self, font, kRed, rect, 0, u"AAAAAAAAAAAA", nullptr);
    };
    window.Redraw();
    // The fifth cell covers x 32 to 39, with 38 its last filled column.
    EXPECT_EQ(window.At(38, 0), kRedRgb);
    EXPECT_EQ(window.At(40, 0), Face()) << "clipped to the rectangle";
    // Wrapped, the line ends one character past what fits, unclipped.
    window.paint = [&](TestWindow* self) {
        OsWindowDrawText(self, font, kRed, rect, OS_TEXT_WRAP, u"AAAAAAAAAAAA", nullptr);
    };
    window.Redraw();
    // Six characters are drawn for five cells of room: the sixth fills 40 to 46, and nothing
    // follows from 48.
    EXPECT_EQ(window.At(40, 0), kRedRgb);
    EXPECT_EQ(window.At(48, 0), Face());
}

// Where each line ends and the next begins, 80 pixels wide (10 cells).
TEST_F(DialogWindow, WrapRules) {
    struct Case {
        const char* locale;
        std::u16string text;
        uint32_t flags;
        // Offset of the next line's start from the start of the text, in UTF-16 units, so a
        // surrogate pair counts as two.
        size_t next;
    };
    // Ten cells fit and a line may take one more, so the plain limit is 11 units. In "abcdefghij
    // klm" the blank is the eleventh unit and ends the line, giving 11. Sixteen letters without a
    // blank are also cut at 11.
    const Case cases[] = {
        {"de_DE", u"hello world again", OS_TEXT_WRAP, 12},     // ends on the blank after 11, skips it
        {"de_DE", u"aaaa bbbbbbbbbbbb", OS_TEXT_WRAP, 5},      // back to after the last blank
        {"de_DE", u"abcdefghij klm", OS_TEXT_WRAP, 11},
        {"de_DE", u" bbbbbbbbbbbbbbb", OS_TEXT_WRAP, 11},      // a blank at the very start does not count
        {"de_DE", u"aaaaaaaaaaaaaaaa", OS_TEXT_WRAP, 11},      // no blank at all
        {"de_DE", u"short", OS_TEXT_WRAP, 5},
        {"de_DE", u"short  \nnext", OS_TEXT_WRAP, 8},         // past the blanks and one line feed
        {"de_DE", u"ab\n\ncd", 0, 3},                          // one line feed only
        {"de_DE", u"ab   \ncd", 0, 6},
        {"de_DE", u"aaaaaaaaaa\U0001F600bb", OS_TEXT_WRAP, 12},  // never between a pair's halves
        {"ja_JP", u"aaaa bbbbbbbbbbbb", OS_TEXT_WRAP, 11},     // Japanese text breaks anywhere
        {"ko_KR", u"aaaa bbbbbbbbbbbb", OS_TEXT_WRAP, 11},
        {"zh_TW", u"aaaa bbbbbbbbbbbb", OS_TEXT_WRAP, 11},
        {"zh_CN", u"aaaa bbbbbbbbbbbb", OS_TEXT_WRAP, 11},
        {"en_US", u"aaaa bbbbbbbbbbbb", OS_TEXT_WRAP, 5},
    };
    TestWindow window(128, 32);
    uint32_t font = OsWindowSetFont(&window, -16, false, false);
    for (const Case& c : cases) {
        SysSetLocaleName(c.locale);
        // Cleared for each case, so a paint that never reached the draw call fails the check below
        // instead of passing on the previous result.
        const char16_t* next = nullptr;
        window.paint = [&](TestWindow* self) {
            OsWindowDrawText(self, font, kRed, SysRect{0, 0, 80, 16}, c.flags, c.text.c_str(), &next);
        };
        window.Redraw();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(size_t(next - c.text.c_str()), c.next) << c.locale << " " << c.text.size();
    }
}

TEST_F(DialogWindow, OutsidePaintNothingIsDrawnOrMeasured) {
    TestWindow window(32, 32);
    uint32_t font = OsWindowSetFont(&window, -16, false, false);
    const char16_t* text = u"AB";
    const char16_t* next = nullptr;
    OsWindowDrawText(&window, font, kRed, SysRect{0, 0, 32, 32}, 0, text, &next);
    // The output still gets written: it points at the start, meaning no text was consumed.
    EXPECT_EQ(next, text);
    EXPECT_EQ(OsWindowMeasureText(&window, font, text), 0);
    // Starts at -1, which a measurement would not give, so a hook that never ran is noticed. Two
    // cells of 8 make the 16 expected.
    int32_t measured = -1;
    window.paint = [&](TestWindow* self) { measured = OsWindowMeasureText(self, font, text); };
    window.Redraw();
    EXPECT_EQ(measured, 16);
}

TEST_F(DialogWindow, Fonts) {
    TestWindow window(32, 32);
    // Fonts are numbered from 0 in the order they are set. The height reported back is positive
    // whichever sign was passed.
    EXPECT_EQ(OsWindowSetFont(&window, -11, false, false), 0u);
    EXPECT_EQ(OsWindowSetFont(&window, 12, true, false), 1u);
    EXPECT_EQ(OsWindowSetFont(&window, -17, false, true), 2u);
    EXPECT_EQ(OsWindowSetFont(&window, -18, true, true), 3u);
    EXPECT_EQ(OsWindowGetFontHeight(&window, 0), 11);
    EXPECT_EQ(OsWindowGetFontHeight(&window, 1), 12);
    SysSetLocaleName("de_DE");
    // Under de_DE the heights 11, 12, 17 and 18 fall into classes 1, 2, 2 and 3.
    const uint32_t classes[] = {1, 2, 2, 3};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(OsWindowGetFontClass(&window, i), classes[i]) << i;
    SysSetLocaleName("en_US");   // English is language 0
    // The same font was class 3 a moment ago, so the class follows the locale at the time of the
    // call and is not fixed when the font is set.
    EXPECT_EQ(OsWindowGetFontClass(&window, 3), 0u);
    SysSetLocaleName("ar_EG");   // a code page without a class
    EXPECT_EQ(OsWindowGetFontClass(&window, 3), 0u);
    // The window's fonts go with it (the fixture counts the handles).
}

TEST_F(DialogWindow, CaptureFollowsTheLeftButton) {
    TestWindow window(32, 32);
    // Sent rather than posted, so the window has handled it by the time the capture is checked,
    // without a pump.
    SysSendMessage(window.Window(), SYS_WM_LBUTTONDOWN, SYS_MK_LBUTTON, 0);
    EXPECT_EQ(SysGetCapture(), window.Window());
    SysSendMessage(window.Window(), SYS_WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(SysGetCapture(), nullptr);
}

// Adds no behaviour of its own, so the next test works on a window that has nothing from OsWindow.
intptr_t DefProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SysDefWindowProc(window, message, wParam, lParam);
}

TEST_F(DialogWindow, CentreMinimiseRestoreAnyWindow) {
    SysWndClass windowClass{};
    windowClass.proc = DefProc;
    windowClass.className = "PlainWindow";
    ASSERT_NE(SysRegisterClass(&windowClass), 0);
    struct Case {
        int32_t width, height;
        int32_t x, y;
    };
    // The first is centred at (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390. A width of 3000
    // would give -540, which is held at 0, while the other axis is still centred.
    const Case cases[] = {
        {400, 300, 760, 390},
        {3000, 500, 0, 290},     // wider than the screen: at its left edge
        {500, 2000, 710, 0},
    };
    for (const Case& c : cases) {
        SysHwnd window = SysCreateWindowEx(0, "PlainWindow", u"x", SYS_WS_POPUP | SYS_WS_VISIBLE, 5, 7, c.width,
                                           c.height, nullptr, 0, nullptr);
        ASSERT_NE(window, nullptr);
        OsWindowCenterOnScreen(window);
        SysRect rect;
        SysGetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, c.x);
        EXPECT_EQ(rect.top, c.y);
        EXPECT_EQ(rect.right - rect.left, c.width) << "the size stays";
        OsWindowMinimize(window);
        EXPECT_TRUE(SysIsIconic(window));
        // Minimising twice must leave the window minimised, not toggle it back.
        OsWindowMinimize(window);
        EXPECT_TRUE(SysIsIconic(window));
        OsWindowRestore(window);
        EXPECT_FALSE(SysIsIconic(window));
        SysDestroyWindow(window);
        OsWindowMinimize(window);   // gone: nothing happens
        OsWindowRestore(window);
    }
    // Comes after the loop has destroyed each window, since a class still in use cannot be
    // unregistered.
    SysUnregisterClass("PlainWindow");
}

}  // namespace
