// What a display back end relies on, headless: the user's frame commands,
// sizes and text as input, the display's size, what a window shows, the
// cursor shapes, the clipboard shared with the display, and the choice of
// back end.
#include "sys/user/user_test_util.h"

#include <cstdlib>
#include <cstring>

using namespace usertest;

namespace {

using DisplayTest = UserTest;

// The display reports events, and the library turns them into messages. They are queued, so each
// group of checks pumps first.
TEST_F(DisplayTest, TheUsersFrameReachesTheWindowAsInputAndPlacement) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE, {100, 100, 500, 400});
    SysHwnd child = MakeWindow(&rec, SYS_WS_CHILD | SYS_WS_VISIBLE, {0, 0, 10, 10}, w, 3);
    Pump();
    rec.Clear();

    // Frame commands come as input, to the top-level window.
    SysUserOsSysCommand(child, SYS_SC_MINIMIZE);
    Pump();
    ASSERT_EQ(rec.Of(SYS_WM_SYSCOMMAND).size(), 1u);
    // The command was sent to the child but arrives at its top-level window, since a child has no
    // frame of its own on the display.
    EXPECT_EQ(rec.Of(SYS_WM_SYSCOMMAND)[0].window, w);
    EXPECT_TRUE(SysIsIconic(w));
    // A minimised window is not placed by its frame.
    SysRect before;
    SysGetWindowRect(w, &before);
    // Must have no effect: a placement for a minimised window would overwrite the position it
    // should return to.
    SysUserOsPlaceWindow(w, 0, 0, 10, 10);
    SysRect after;
    SysGetWindowRect(w, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    SysUserOsSysCommand(w, SYS_SC_RESTORE);
    Pump();
    EXPECT_FALSE(SysIsIconic(w));

    // The frame gives the client area; the window grows by its frame.
    rec.Clear();
    SysUserOsPlaceWindow(w, 40, 60, 320, 200);
    Pump();
    SysPoint origin{0, 0};
    SysClientToScreen(w, &origin);
    SysRect client;
    SysGetClientRect(w, &client);
    EXPECT_EQ(origin.x, 40);
    EXPECT_EQ(origin.y, 60);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    ASSERT_EQ(rec.Of(SYS_WM_SIZE).size(), 1u);
    // Size messages pack the width into the low 16 bits and the height into the high ones: 320 +
    // 200 * 65536 = 13107520. The move message below packs x and y in the same way.
    EXPECT_EQ(rec.Of(SYS_WM_SIZE)[0].lParam, 320 | 200 << 16);
    ASSERT_EQ(rec.Of(SYS_WM_MOVE).size(), 1u);
    EXPECT_EQ(rec.Of(SYS_WM_MOVE)[0].lParam, 40 | 60 << 16);
    // The same place again is no news; a child is not the frame's.
    rec.Clear();
    // Leaving out an unchanged place stops an echo, in which the window and the display would keep
    // reporting the same position to each other.
    SysUserOsPlaceWindow(w, 40, 60, 320, 200);
    SysUserOsPlaceWindow(child, 1, 1, 1, 1);
    Pump();
    EXPECT_TRUE(rec.Of(SYS_WM_SIZE).empty());
    EXPECT_TRUE(rec.Of(SYS_WM_MOVE).empty());
    SysDestroyWindow(w);
}

// Covers characters that arrive as text and not as keys; they must go to the window with the
// focus, here the edit box and not its parent.
TEST_F(DisplayTest, TextTheLayoutCannotMakeReachesTheFocusAsCharacters) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 100, 100});
    SysHwnd edit = SysCreateWindowEx(0, "Edit", u"", SYS_WS_CHILD | SYS_WS_VISIBLE, 0, 0, 50, 20, w, 4, nullptr);
    SysSetFocus(edit);
    const std::u16string text = u"\u00E9\u4E2D";
    SysUserOsText(text.data(), uint32_t(text.size()));
    // A null pointer with a count must add nothing: the box ends up with just the two characters
    // sent before.
    SysUserOsText(nullptr, 3);
    Pump();
    char16_t typed[8] = {};
    SysGetWindowText(edit, typed, 8);
    EXPECT_EQ(std::u16string(typed), text);
    SysDestroyWindow(w);
}

// The second window is not visible and must be told all the same. Each window has its own
// recorder, so a doubled or missing message shows up for the window it concerns.
TEST_F(DisplayTest, ADisplayOfAnotherSizeIsToldToEveryTopLevelWindow) {
    Recorder ra, rb;
    SysHwnd a = MakeWindow(&ra, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 100, 100});
    SysHwnd b = MakeWindow(&rb, SYS_WS_POPUP, {0, 0, 100, 100});
    SysUserOsSetScreenSize(1920, 1080);   // the size it has: no news
    SysUserOsSetScreenSize(1280, 720);
    Pump();
    for (Recorder* rec : {&ra, &rb}) {
        std::vector<Rec> changes = rec->Of(SYS_WM_DISPLAYCHANGE);
        ASSERT_EQ(changes.size(), 1u);
        // This message carries the colour depth in bits in wParam and the new size in lParam,
        // width in the low word.
        EXPECT_EQ(changes[0].wParam, 32u);
        EXPECT_EQ(changes[0].lParam, 1280 | 720 << 16);
    }
    EXPECT_EQ(SysGetSystemMetrics(SYS_SM_CXSCREEN), 1280);
    SysDestroyWindow(a);
    SysDestroyWindow(b);
}

// Fills the client area with the colour in the window's user data.
intptr_t DisplayFillProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message != SYS_WM_PAINT)
        return SysDefWindowProc(window, message, wParam, lParam);
    SysPaintStruct paint;
    SysDc* dc = SysBeginPaint(window, &paint);
    SysRect client;
    SysGetClientRect(window, &client);
    SysGdiObject* brush = SysCreateSolidBrush(SysColor(SysGetWindowLongPtr(window, SYS_GWLP_USERDATA)));
    SysFillRect(dc, &client, brush);
    SysDeleteObject(brush);
    SysEndPaint(window, &paint);
    return 0;
}

SysHwnd MakeDisplayFilled(uint32_t style, SysRect r, SysColor color, SysHwnd parent = nullptr) {
    // Registration runs once per process, on first use, because a class name can be registered
    // only once.
    static const bool s_registered = [] {
        SysWndClass fill{0, DisplayFillProc, 0, 0, nullptr, "DisplayFill"};
        return SysRegisterClass(&fill) != 0;
    }();
    EXPECT_TRUE(s_registered);
    SysHwnd window = SysCreateWindowEx(0, "DisplayFill", u"", style, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, parent, 0, nullptr);
    // The colour can be stored only once the window exists, so the window is invalidated
    // afterwards to make sure that it is painted with it.
    SysSetWindowLongPtr(window, SYS_GWLP_USERDATA, intptr_t(color));
    SysInvalidateRect(window, nullptr, true);
    return window;
}

// The child's frame starts at (30, 10) and its one-pixel border puts its surface at (31, 11). The
// grandchild's offset of 2 counts from there, so it covers (33, 13) to (34, 14), and (35, 15) is
// the child again.
TEST_F(DisplayTest, AWindowShowsItsSurfaceWithItsVisibleChildrenOverIt) {
    const SysColor red = SysRgb(255, 0, 0), green = SysRgb(0, 255, 0), blue = SysRgb(0, 0, 255);
    SysHwnd top = MakeDisplayFilled(SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 40, 30}, red);
    std::vector<uint8_t> bits(size_t(SysDibStride(40)) * 30);
    EXPECT_FALSE(SysUserComposeClient(top, bits.data(), 40, 30, SysDibStride(40))) << "not painted yet";
    // A bordered child half outside its parent, a grandchild over it, and a
    // hidden child that shows nothing.
    SysHwnd child = MakeDisplayFilled(SYS_WS_CHILD | SYS_WS_VISIBLE | SYS_WS_BORDER, {30, 10, 60, 20}, green, top);
    SysHwnd grandchild = MakeDisplayFilled(SYS_WS_CHILD | SYS_WS_VISIBLE, {2, 2, 4, 4}, blue, child);
    SysHwnd hidden = MakeDisplayFilled(SYS_WS_CHILD, {0, 0, 5, 5}, blue, top);
    Pump();
    ASSERT_TRUE(SysUserComposeClient(top, bits.data(), 40, 30, SysDibStride(40)));
    auto at = [&](int32_t x, int32_t y) {
        // Rows run from the top down, with the bytes of a pixel in the order blue, green, red.
        const uint8_t* p = &bits[size_t(y) * SysDibStride(40) + size_t(x) * 3];
        return SysRgb(p[2], p[1], p[0]);
    };
    EXPECT_EQ(at(0, 0), red) << "the hidden child shows nothing";
    EXPECT_EQ(at(30, 10), red) << "the child's border is not its surface";
    EXPECT_EQ(at(31, 11), green);
    EXPECT_EQ(at(39, 18), green) << "cut at the parent's edge";
    EXPECT_EQ(at(33, 13), blue);
    EXPECT_EQ(at(35, 15), green);
    EXPECT_EQ(at(31, 19), red);
    // A smaller picture is cut; a window being drawn is not shown half done.
    EXPECT_TRUE(SysUserComposeClient(top, bits.data(), 10, 10, SysDibStride(40)));
    // An open device context marks the window as being drawn. Even one on a grandchild holds back
    // the whole picture until it is released.
    SysDc* dc = SysGetDC(grandchild);
    EXPECT_FALSE(SysUserComposeClient(top, bits.data(), 40, 30, SysDibStride(40)));
    SysReleaseDC(grandchild, dc);
    EXPECT_TRUE(SysUserComposeClient(top, bits.data(), 40, 30, SysDibStride(40)));
    EXPECT_FALSE(SysUserComposeClient(top, bits.data(), 40, 30, 40 * 3 - 1)) << "rows too short";
    EXPECT_FALSE(SysUserComposeClient(top, nullptr, 40, 30, SysDibStride(40)));
    SysDestroyWindow(hidden);
    SysDestroyWindow(top);
}

// Both ways of making a cursor end in the same form, one 32-bit pixel per point with alpha in the
// top byte, which a display can use directly.
TEST_F(DisplayTest, CursorsFromPlanesAndColoursKeepTheirPixels) {
    // 3 x 2: row 0 transparent, black, white; row 1 inverted, black, white.
    // Rows of 2 bytes, most significant bit first.
    const uint8_t andPlane[] = {0x80, 0x00, 0x80, 0x00};
    const uint8_t xorPlane[] = {0x20, 0x00, 0xA0, 0x00};
    const SysHcursor mono = SysCreateCursor(1, 0, 3, 2, andPlane, xorPlane);
    ASSERT_NE(mono, 0u);
    SysUserCursorImage image{};
    ASSERT_TRUE(SysUserGetCursorImage(mono, &image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.hotX, 1);
    const std::vector<uint32_t> pixels(image.pixels, image.pixels + 6);
    // The inverted pixel that opens row 1 comes out as opaque black, while the transparent one in
    // row 0 is all zeros.
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF}));

    // Colour pixels are copied row by row, past the pitch's padding.
    const uint32_t colours[] = {0x80112233, 0xFF445566, 0xDEADBEEF, 0x00000000, 0xFF778899, 0xDEADBEEF};
    // The pitch is in bytes: 12 bytes are three values per row for a width of 2, so the third
    // value of each row is padding and must not show up in the result.
    const SysHcursor colour = SysCreateColorCursor(0, 1, 2, 2, colours, 12);
    ASSERT_NE(colour, 0u);
    ASSERT_TRUE(SysUserGetCursorImage(colour, &image));
    EXPECT_EQ(std::vector<uint32_t>(image.pixels, image.pixels + 4),
              (std::vector<uint32_t>{0x80112233, 0xFF445566, 0x00000000, 0xFF778899}));

    // Bad shapes make no cursor.
    EXPECT_EQ(SysCreateCursor(0, 0, 0, 2, andPlane, xorPlane), 0u);
    EXPECT_EQ(SysCreateCursor(0, 0, 300, 2, andPlane, xorPlane), 0u);
    EXPECT_EQ(SysCreateCursor(0, 0, 3, 2, nullptr, xorPlane), 0u);
    // Two pixels need 8 bytes, so a pitch of 4 would make the rows overlap.
    EXPECT_EQ(SysCreateColorCursor(0, 0, 2, 2, colours, 4), 0u) << "pitch shorter than a row";

    // The shape shown, and what destroying it leaves.
    EXPECT_EQ(SysGetCursor(), SysLoadCursor(SYS_IDC_ARROW));
    ASSERT_TRUE(SysUserGetCursorImage(SysGetCursor(), &image)) << "the arrow is drawn too";
    // Setting a cursor returns the one shown before, which is how a caller can put it back later.
    EXPECT_EQ(SysSetCursor(colour), SysLoadCursor(SYS_IDC_ARROW));
    SysUserCursorState state{};
    SysUserGetCursorState(&state);
    EXPECT_EQ(state.shape, colour);
    EXPECT_TRUE(state.shown);
    // Destroying the shape while it is shown also takes it off the screen, so no dead handle stays
    // current.
    EXPECT_TRUE(SysDestroyCursor(colour));
    EXPECT_EQ(SysGetCursor(), 0u) << "nothing shows once the shape is gone";
    EXPECT_FALSE(SysUserGetCursorImage(colour, &image));
    // A second destroy is treated as a programming error and raises the assertion, unlike the
    // image lookup above, which just returns false.
    EXPECT_THROW(SysDestroyCursor(colour), ZvAssertFailure) << "destroyed twice";
    EXPECT_TRUE(SysDestroyCursor(mono));
}

// A display whose clipboard is a string.
std::u16string* s_displayClipboard = nullptr;
// Counts writes to the display, so the test can tell that reading caused none and that closing
// caused exactly one.
int s_displayClipboardSets = 0;

// The length is passed in and used for the copy, so the text need not end in a zero.
void DisplayClipboardSet(const char16_t* text, uint32_t units) {
    s_displayClipboard = new std::u16string(text, units);
    ++s_displayClipboardSets;
}

// Returns false and leaves the output alone when the display has no text; an empty string would
// count as text.
bool DisplayClipboardGet(std::u16string* text) {
    if (!s_displayClipboard)
        return false;
    *text = *s_displayClipboard;
    return true;
}

// Installs a back end with only the two clipboard functions, the rest being null. It follows text
// in both directions: in from the display on reading, and out to it when the clipboard is closed
// after a change.
TEST_F(DisplayTest, TheClipboardIsSharedWithTheDisplay) {
    static const SysUserBackend fake = {"fake clipboard", nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr,          nullptr, DisplayClipboardSet, DisplayClipboardGet, nullptr, nullptr};
    // Kept so that the end of the test can put it back; otherwise later tests would talk to this
    // fake.
    const SysUserBackend* previous = SysUserInstallBackend(&fake);
    s_displayClipboardSets = 0;
    EXPECT_FALSE(SysIsClipboardTextAvailable()) << "the display has none";
    s_displayClipboard = new std::u16string(u"from elsewhere");
    EXPECT_TRUE(SysIsClipboardTextAvailable());
    ASSERT_TRUE(SysOpenClipboard(nullptr));
    EXPECT_EQ(std::u16string(SysGetClipboardText()), u"from elsewhere");
    ASSERT_TRUE(SysCloseClipboard());
    EXPECT_EQ(s_displayClipboardSets, 0) << "reading changes nothing on the display";

    ASSERT_TRUE(SysOpenClipboard(nullptr));
    ASSERT_TRUE(SysEmptyClipboard());
    ASSERT_TRUE(SysSetClipboardText(u"ours", 4));
    // Takes the display's own text away while the clipboard is open, so that the next check can
    // succeed only through the text the program has just put there.
    delete s_displayClipboard;
    s_displayClipboard = nullptr;
    EXPECT_TRUE(SysIsClipboardTextAvailable()) << "while open, what the program put there";
    ASSERT_TRUE(SysCloseClipboard());
    // The text goes out once, at the close, and not when it is set.
    EXPECT_EQ(s_displayClipboardSets, 1);
    ASSERT_NE(s_displayClipboard, nullptr);
    EXPECT_EQ(*s_displayClipboard, u"ours");
    delete s_displayClipboard;
    s_displayClipboard = nullptr;
    SysUserInstallBackend(previous);
}

// Runs the choice of back end under different environments. Each case ends headless, so the cases
// differ in the explanation given, not in the back end chosen.
TEST_F(DisplayTest, TheSettingAndTheDisplayChooseTheBackEnd) {
    const char* savedSetting = std::getenv("ZV_DISPLAY");
    // Copied at once, because changing the environment later can invalidate the pointer from
    // getenv. After that the pointer serves only to tell "was set" from "was not set".
    const std::string setting = savedSetting ? savedSetting : "";
    const char* savedDisplay = std::getenv("DISPLAY");
    const std::string display = savedDisplay ? savedDisplay : "";
    const char* savedWayland = std::getenv("WAYLAND_DISPLAY");
    const std::string wayland = savedWayland ? savedWayland : "";

    // Each case: the setting, DISPLAY (null: unset), the back end chosen and
    // what the terminal is told (empty: nothing).
    const struct {
        const char* setting;
        const char* display;
        const char* says;
    } cases[] = {
        {"null", nullptr, ""},
        {"null", ":9999", ""},
        {nullptr, nullptr, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless"},
        {"auto", nullptr, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless"},
        // A display that cannot be opened leaves it headless too, with SDL's reason.
        {"sdl", ":9999", "the display cannot be opened ("},
        {"auto", ":9999", "the display cannot be opened ("},
        {"sdl", nullptr, "the display cannot be opened ("},
        {"no such back end", nullptr, "ZV_DISPLAY=no such back end names no display (sdl, null or auto)"},
    };
    // Removed for all cases, so that DISPLAY alone decides and a desktop session running the tests
    // cannot change the outcome.
    unsetenv("WAYLAND_DISPLAY");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + " on " + (c.display ? c.display : "(none)"));
        if (c.setting)
            setenv("ZV_DISPLAY", c.setting, 1);
        else
            unsetenv("ZV_DISPLAY");
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        // Starts with text in it, so the cases that expect silence also show that the function
        // clears the string.
        std::string why = "stale";
        EXPECT_STREQ(SysUserChooseDisplay(&why), "null");
        if (!*c.says) {
            EXPECT_EQ(why, "");
        } else {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check; the reason that follows varies between machines.
            EXPECT_EQ(why.rfind(c.says, 0), 0u) << why;
        }
        if (std::strstr(c.says, "cannot be opened")) {
            // The message must be longer than its fixed beginning and end together, which means
            // that at least one character of the reason stands between them.
            EXPECT_GT(why.size(), std::strlen(c.says) + std::strlen("): running headless")) << "SDL's reason";
        }
    }

    auto restore = [](const char* name, const char* saved, const std::string& value) {
        if (saved)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    };
    // Reached even when a case fails, because the loop uses only checks that do not return from
    // the test.
    restore("ZV_DISPLAY", savedSetting, setting);
    restore("DISPLAY", savedDisplay, display);
    restore("WAYLAND_DISPLAY", savedWayland, wayland);
    SysUserEndDisplay();
    EXPECT_STREQ(SysUserGetBackend().name, "null");
}

}  // namespace
