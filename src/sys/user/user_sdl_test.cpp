// The display back end on a virtual X server of the test's own: windows on
// the screen as the program drew them, and the user's input, played as
// synthetic SDL events, reaching the window procedures.
#include "sys/user/user_sdl.h"
#include "sys/user/user_test_util.h"
#include "sys/time/sysclock.h"
#include "sys/user/xvfb_testing.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

using namespace usertest;

namespace {

SysTestDisplay* s_sdlDisplay = nullptr;

class SdlTest : public UserTest {
protected:
    static void SetUpTestSuite() { s_sdlDisplay = new SysTestDisplay(800, 600); }
    static void TearDownTestSuite() {
        delete s_sdlDisplay;
        s_sdlDisplay = nullptr;
    }
    void SetUp() override {
        if (!s_sdlDisplay->Running())
            GTEST_SKIP() << "no virtual display (Xvfb, installed by scripts/setup)";
        ASSERT_STREQ(SysUserGetBackend().name, "sdl");
        UserTest::SetUp();
    }

    // Lets the display show what was done and hand on what it received,
    // then runs the window procedures.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            SysUserDisplaySync();
            Pump();
        }
    }
    static const SysTestDisplay& D() { return *s_sdlDisplay; }

    // The colour at a point of the screen once the X server shows it: a
    // window mapped a moment ago may not be drawn yet on a busy machine.
    static SysColor ScreenAt(int32_t x, int32_t y, SysColor expected) {
        SysTestScreen screen;
        SysColor seen = 0;
        for (int i = 0; i < 100; ++i) {
            if (D().Grab(&screen) && (seen = screen.At(x, y)) == expected)
                break;
            SysSleep(30);
            Settle();
        }
        return seen;
    }
};

// A window that fills its client area with one colour and a child that
// fills its own with another.
intptr_t SdlFillProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message != SYS_WM_PAINT)
        return SysDefWindowProc(window, message, wParam, lParam);
    SysPaintStruct paint;
    SysDc* dc = SysBeginPaint(window, &paint);
    SysRect client;
    SysGetClientRect(window, &client);
    SysGdiObject* brush = SysCreateSolidBrush(SysColor(SysGetWindowLongPtr(window, SYS_GWLP_USERDATA)));
    SysFillRect(dc, &client, brush);
    // A stripe of another colour, so that a picture off by a pixel shows.
    SysRect stripe{2, 3, 9, client.bottom - 4};
    SysGdiObject* dark = SysCreateSolidBrush(SysRgb(10, 20, 30));
    SysFillRect(dc, &stripe, dark);
    SysDeleteObject(dark);
    SysDeleteObject(brush);
    SysEndPaint(window, &paint);
    return 0;
}

SysHwnd MakeSdlFilled(uint32_t style, SysRect r, SysColor color, SysHwnd parent = nullptr) {
    static bool s_registered = [] {
        SysWndClass fill{0, SdlFillProc, 0, SysLoadCursor(SYS_IDC_ARROW), nullptr, "SdlFill"};
        return SysRegisterClass(&fill) != 0;
    }();
    EXPECT_TRUE(s_registered);
    SysHwnd window = SysCreateWindowEx(0, "SdlFill", u"filled", style & ~SYS_WS_VISIBLE, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, parent, 0, nullptr);
    SysSetWindowLongPtr(window, SYS_GWLP_USERDATA, intptr_t(color));
    if (style & SYS_WS_VISIBLE)
        SysShowWindow(window, SYS_SW_SHOW);
    return window;
}

TEST_F(SdlTest, TheScreenShowsAWindowAsTheProgramDrewIt) {
    SysHwnd top = MakeSdlFilled(SYS_WS_POPUP | SYS_WS_VISIBLE, {100, 80, 340, 230}, SysRgb(200, 180, 40));
    SysHwnd child = MakeSdlFilled(SYS_WS_CHILD | SYS_WS_VISIBLE, {50, 40, 150, 100}, SysRgb(30, 90, 220), top);
    ASSERT_TRUE(top && child);
    Settle();
    EXPECT_EQ(SysGetSystemMetrics(SYS_SM_CXSCREEN), 800) << "the display's size";
    EXPECT_EQ(SysGetSystemMetrics(SYS_SM_CYSCREEN), 600);
    ASSERT_NE(SysUserSdlWindowId(top), 0u);
    EXPECT_EQ(SysUserSdlWindowId(child), 0u) << "children are drawn into their top-level window";

    EXPECT_EQ(D().Differences(top), 0);
    SysTestScreen screen;
    ASSERT_TRUE(D().Grab(&screen));
    EXPECT_EQ(screen.At(100 + 60, 80 + 50), SysRgb(30, 90, 220)) << "the child";
    EXPECT_EQ(screen.At(100 + 20, 80 + 10), SysRgb(200, 180, 40)) << "the window";
    EXPECT_EQ(screen.At(99, 79), SysRgb(0, 0, 0)) << "the screen around it";

    // Moved by the program: it shows at the new place.
    SysMoveWindow(top, 300, 200, 240, 150, true);
    Settle();
    ASSERT_TRUE(D().Grab(&screen));
    EXPECT_EQ(screen.At(300 + 20, 200 + 10), SysRgb(200, 180, 40));
    EXPECT_EQ(screen.At(100 + 20, 80 + 10), SysRgb(0, 0, 0));

    // Hidden, it leaves the screen; destroyed, its SDL window goes.
    SysShowWindow(top, SYS_SW_HIDE);
    Settle();
    ASSERT_TRUE(D().Grab(&screen));
    EXPECT_EQ(screen.At(300 + 20, 200 + 10), SysRgb(0, 0, 0));
    const uint32_t id = SysUserSdlWindowId(top);
    SysDestroyWindow(top);
    Settle();
    EXPECT_EQ(SysUserSdlWindowOf(id), nullptr);
}

TEST_F(SdlTest, TypedKeysReachAnEditControlAsCharacters) {
    Recorder rec;
    SysHwnd top = MakeWindow(&rec, SYS_WS_POPUP | SYS_WS_VISIBLE, {10, 10, 210, 110});
    SysHwnd edit = SysCreateWindowEx(0, "Edit", u"", SYS_WS_CHILD | SYS_WS_VISIBLE, 5, 5, 150, 20, top, 7, nullptr);
    ASSERT_TRUE(edit);
    SysSetFocus(edit);
    Settle();
    ASSERT_NE(SysUserSdlWindowId(top), 0u);

    // "Hi", a shifted H; then "a" with Caps Lock on as the keyboard's lights say.
    D().Key(top, SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    D().Key(top, SDL_SCANCODE_H, true, KMOD_LSHIFT);
    D().Key(top, SDL_SCANCODE_H, false, KMOD_LSHIFT);
    D().Key(top, SDL_SCANCODE_LSHIFT, false);
    D().Key(top, SDL_SCANCODE_I, true);
    D().Key(top, SDL_SCANCODE_I, false);
    D().Key(top, SDL_SCANCODE_SPACE, true);
    D().Key(top, SDL_SCANCODE_SPACE, false);
    D().Key(top, SDL_SCANCODE_CAPSLOCK, true, KMOD_CAPS);
    D().Key(top, SDL_SCANCODE_CAPSLOCK, false, KMOD_CAPS);
    D().Key(top, SDL_SCANCODE_A, true, KMOD_CAPS);
    D().Key(top, SDL_SCANCODE_A, false, KMOD_CAPS);
    // Text the US layout cannot make comes as it is.
    D().Text(top, "\xC3\xA9");   // e acute
    Settle();
    char16_t typed[32] = {};
    SysGetWindowText(edit, typed, 32);
    EXPECT_EQ(std::u16string(typed), u"Hi A\u00E9");
    EXPECT_TRUE(SysGetKeyState(SYS_VK_CAPITAL) & 1);
    // Caps Lock turned off in another program: the next key meets the light as it is.
    D().Key(top, SDL_SCANCODE_B, true);
    D().Key(top, SDL_SCANCODE_B, false);
    Settle();
    EXPECT_FALSE(SysGetKeyState(SYS_VK_CAPITAL) & 1);
    SysGetWindowText(edit, typed, 32);
    EXPECT_EQ(std::u16string(typed), u"Hi A\u00E9b");

    // A key held down repeats.
    rec.Clear();
    SysSetFocus(top);
    D().Key(top, SDL_SCANCODE_RIGHT, true);
    D().Key(top, SDL_SCANCODE_RIGHT, true);
    D().Key(top, SDL_SCANCODE_RIGHT, false);
    Settle();
    std::vector<Rec> downs = rec.Of(SYS_WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].wParam, SYS_VK_RIGHT);
    EXPECT_FALSE(downs[0].lParam & SYS_KF_REPEAT);
    EXPECT_TRUE(downs[1].lParam & SYS_KF_REPEAT);
    EXPECT_TRUE(downs[1].lParam & SYS_KF_EXTENDED);
    SysDestroyWindow(top);
}

TEST_F(SdlTest, AClickReachesAButtonAndTheWheelTheFocus) {
    Recorder rec;
    SysHwnd top = MakeWindow(&rec, SYS_WS_POPUP | SYS_WS_VISIBLE, {200, 100, 400, 300});
    SysHwnd button =
        SysCreateWindowEx(0, "Button", u"OK", SYS_WS_CHILD | SYS_WS_VISIBLE, 20, 30, 80, 25, top, 1001, nullptr);
    ASSERT_TRUE(button);
    Settle();
    D().Button(top, SDL_BUTTON_LEFT, true, 40, 40);
    D().Button(top, SDL_BUTTON_LEFT, false, 41, 42);
    Settle();
    std::vector<Rec> commands = rec.Of(SYS_WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 1001u | uintptr_t(SYS_BN_CLICKED) << 16);
    EXPECT_EQ(reinterpret_cast<SysHwnd>(commands[0].lParam), button);
    SysPoint cursor;
    SysGetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 200 + 41);
    EXPECT_EQ(cursor.y, 100 + 42);

    // A right click and the wheel on the window itself.
    rec.Clear();
    D().Button(top, SDL_BUTTON_RIGHT, true, 150, 150);
    D().Button(top, SDL_BUTTON_RIGHT, false, 150, 150);
    D().Wheel(top, -2);
    Settle();
    ASSERT_EQ(rec.Of(SYS_WM_RBUTTONDOWN).size(), 1u);
    EXPECT_EQ(rec.Of(SYS_WM_RBUTTONDOWN)[0].lParam, 150 | 150 << 16);
    ASSERT_EQ(rec.Of(SYS_WM_MOUSEWHEEL).size(), 1u);
    EXPECT_EQ(int16_t(rec.Of(SYS_WM_MOUSEWHEEL)[0].wParam >> 16), -2 * SYS_WHEEL_DELTA);
    SysDestroyWindow(top);
}

TEST_F(SdlTest, AltEnterAResizeAndTheFrameCommandsReachTheWindowProcedure) {
    Recorder rec;
    SysHwnd top = MakeWindow(&rec, SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE, {50, 50, 450, 350});
    Settle();
    rec.Clear();
    D().Key(top, SDL_SCANCODE_LALT, true, KMOD_LALT);
    D().Key(top, SDL_SCANCODE_RETURN, true, KMOD_LALT);
    D().Key(top, SDL_SCANCODE_RETURN, false, KMOD_LALT);
    D().Key(top, SDL_SCANCODE_LALT, false);
    Settle();
    std::vector<Rec> commands = rec.Of(SYS_WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, SYS_SC_KEYMENU);
    EXPECT_EQ(commands[0].lParam, 13) << "Alt+Enter";

    // The user sizes the window by its frame: the client area is now 300 x 200.
    rec.Clear();
    D().WindowEvent(top, SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200);
    Settle();
    std::vector<Rec> sizes = rec.Of(SYS_WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, 300 | 200 << 16);
    SysRect client;
    SysGetClientRect(top, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    // ... and moves it: the client area's corner is at (70, 90).
    D().WindowEvent(top, SDL_WINDOWEVENT_MOVED, 70, 90);
    Settle();
    ASSERT_EQ(rec.Of(SYS_WM_MOVE).size(), 1u);
    EXPECT_EQ(rec.Of(SYS_WM_MOVE)[0].lParam, 70 | 90 << 16);

    // The program sizes it: the SDL window follows.
    SysMoveWindow(top, 10, 10, 500, 400, true);
    Settle();
    SysGetClientRect(top, &client);
    int w = 0, h = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(SysUserSdlWindowId(top)), &w, &h);
    EXPECT_EQ(w, client.right);
    EXPECT_EQ(h, client.bottom);

    // Minimise, restore and close come as the frame's commands.
    rec.Clear();
    D().WindowEvent(top, SDL_WINDOWEVENT_MINIMIZED);
    Settle();
    EXPECT_TRUE(SysIsIconic(top));
    D().WindowEvent(top, SDL_WINDOWEVENT_RESTORED);
    Settle();
    EXPECT_FALSE(SysIsIconic(top));
    D().WindowEvent(top, SDL_WINDOWEVENT_CLOSE);
    Settle();
    std::vector<uint32_t> expected = {SYS_SC_MINIMIZE, SYS_SC_RESTORE, SYS_SC_CLOSE};
    std::vector<uint32_t> seen;
    for (const Rec& r : rec.Of(SYS_WM_SYSCOMMAND))
        seen.push_back(uint32_t(r.wParam));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rec.Of(SYS_WM_CLOSE).size(), 1u);
    EXPECT_FALSE(SysIsWindow(top)) << "the default procedure closed it";
}

// Another X client destroys the window (with no window manager, a tool's
// "close" does that): the program hears the user's close, and the display
// goes on serving its other windows; the failed calls on the window that
// is gone do not end the process (Xlib's own handler would).
TEST_F(SdlTest, AWindowDestroyedByAnotherClientIsClosedAndTheDisplayGoesOn) {
    Recorder rec;
    SysHwnd top = MakeWindow(&rec, SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE, {50, 50, 450, 350});
    Settle();
    SDL_Window* sdl = SDL_GetWindowFromID(SysUserSdlWindowId(top));
    ASSERT_TRUE(sdl);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    ::Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    XDestroyWindow(other, info.info.x11.window);
    XSync(other, False);
    XCloseDisplay(other);
    for (int i = 0; i < 150 && SysIsWindow(top); ++i) {
        SysSleep(20);
        Settle();
    }
    EXPECT_EQ(rec.Of(SYS_WM_CLOSE).size(), 1u);
    EXPECT_FALSE(SysIsWindow(top)) << "the default procedure closed it";

    SysHwnd next = MakeSdlFilled(SYS_WS_POPUP | SYS_WS_VISIBLE, {100, 80, 340, 230}, SysRgb(200, 180, 40));
    Settle();
    EXPECT_NE(SysUserSdlWindowId(next), 0u);
    EXPECT_EQ(D().Differences(next), 0) << "a new window shows as drawn";
    SysDestroyWindow(next);
    Settle();
}

TEST_F(SdlTest, TheClipboardGoesThroughTheDisplay) {
    ASSERT_TRUE(SysOpenClipboard(nullptr));
    ASSERT_TRUE(SysEmptyClipboard());
    const std::u16string text = u"copied \u00E9 \u4E2D";
    ASSERT_TRUE(SysSetClipboardText(text.data(), uint32_t(text.size())));
    ASSERT_TRUE(SysCloseClipboard());
    // The process's own copy goes; the display still has the text.
    SysUserTestReset();
    EXPECT_TRUE(SysIsClipboardTextAvailable());
    ASSERT_TRUE(SysOpenClipboard(nullptr));
    const char16_t* back = SysGetClipboardText();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(back), text);
    ASSERT_TRUE(SysCloseClipboard());
}

TEST_F(SdlTest, CursorShapesAndClipsReachTheDisplayWithoutHarm) {
    uint8_t andPlane[32 * 4], xorPlane[32 * 4];
    std::memset(andPlane, 0xFF, sizeof andPlane);
    std::memset(xorPlane, 0, sizeof xorPlane);
    const SysHcursor clear = SysCreateCursor(0, 0, 32, 32, andPlane, xorPlane);
    ASSERT_NE(clear, 0u);
    Recorder rec;
    SysHwnd top = MakeWindow(&rec, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 300, 300});
    SysSetCursor(clear);
    SysRect clip{10, 10, 200, 200};
    SysClipCursor(&clip);
    SysShowCursor(false);
    Settle();
    SysShowCursor(true);
    SysClipCursor(nullptr);
    SysSetCursor(SysLoadCursor(SYS_IDC_ARROW));
    EXPECT_TRUE(SysDestroyCursor(clear));
    Settle();
    SysDestroyWindow(top);
}

TEST_F(SdlTest, APaintThatComesInTheSameTurnAsAnotherChangeReachesTheScreen) {
    SysHwnd top = MakeSdlFilled(SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 64, 48}, SysRgb(250, 0, 0));
    Settle();
    ASSERT_EQ(ScreenAt(20, 20, SysRgb(250, 0, 0)), SysRgb(250, 0, 0));
    // The display thread is held while the window is renamed and painted
    // again, so that it meets both changes in one turn, as a busy machine
    // makes it do.
    std::promise<void> holding, release;
    std::shared_future<void> released = release.get_future().share();
    std::thread holder([&] {
        SysUserSdlRunOnDisplay([&] {
            holding.set_value();
            released.wait();
        });
    });
    holding.get_future().wait();
    SysSetWindowLongPtr(top, SYS_GWLP_USERDATA, intptr_t(SysRgb(0, 0, 250)));
    SysSetWindowText(top, u"renamed");
    SysInvalidateRect(top, nullptr, true);
    EXPECT_TRUE(SysUpdateWindow(top));
    release.set_value();
    holder.join();
    EXPECT_EQ(ScreenAt(20, 20, SysRgb(0, 0, 250)), SysRgb(0, 0, 250));
    SysDestroyWindow(top);
}

TEST_F(SdlTest, AClaimedWindowIsMadeForOpenGlAndNoLongerShowsItsSurface) {
    SysHwnd top = MakeSdlFilled(SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 64, 48}, SysRgb(250, 0, 0));
    Settle();
    EXPECT_EQ(ScreenAt(20, 20, SysRgb(250, 0, 0)), SysRgb(250, 0, 0));
    SysTestScreen screen;
    auto* sdl = static_cast<SDL_Window*>(SysUserClaimNativeWindow(top));
    ASSERT_NE(sdl, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
    EXPECT_EQ(SDL_GetWindowID(sdl), SysUserSdlWindowId(top));
    EXPECT_EQ(SysUserClaimNativeWindow(top), sdl) << "claimed once, the same window";
    // Painted again in another colour: the screen is the claimer's now.
    SysSetWindowLongPtr(top, SYS_GWLP_USERDATA, intptr_t(SysRgb(0, 0, 250)));
    SysInvalidateRect(top, nullptr, true);
    Settle();
    ASSERT_TRUE(D().Grab(&screen));
    EXPECT_NE(screen.At(20, 20), SysRgb(0, 0, 250));
    SysHwnd child = MakeSdlFilled(SYS_WS_CHILD | SYS_WS_VISIBLE, {0, 0, 5, 5}, 0, top);
    EXPECT_EQ(SysUserClaimNativeWindow(child), nullptr) << "only top-level windows";
    SysDestroyWindow(top);
}

// The first window after the start, a dialog centred on the screen, must
// find the display's screen, not the default one the window system starts
// with.
TEST(SdlStartTest, TheWindowSystemKnowsTheScreenOnceTheDisplayHasStarted) {
    SysTestXvfb xvfb(1024, 768);
    if (!xvfb.Running())
        GTEST_SKIP() << "no virtual display (Xvfb, installed by scripts/setup)";
    EXPECT_EQ(SysUserTestReset(), 0u);
    ASSERT_EQ(SysGetSystemMetrics(SYS_SM_CXSCREEN), 1920);
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved ? saved : "";
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    if (SysUserUseBackend("sdl")) {
        EXPECT_EQ(SysGetSystemMetrics(SYS_SM_CXSCREEN), 1024);
        EXPECT_EQ(SysGetSystemMetrics(SYS_SM_CYSCREEN), 768);
        SysUserEndDisplay();
    } else {
        ADD_FAILURE() << "SDL could not open " << xvfb.Display();
    }
    if (saved)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
    Pump();
    EXPECT_EQ(SysUserTestReset(), 0u);
}

}  // namespace
