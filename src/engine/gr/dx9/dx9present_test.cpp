// The device on the OpenGL back end with its window on a virtual display:
// what it presents is what the screen shows.
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9device.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/d3d9/gl/d3d9_gl.h"
#include "sys/time/sysclock.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_testing.h"
#include "sys/user/xvfb_testing.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <cstdlib>

namespace {

// What the game context's handlers saw of the player.
struct PlayerSeen {
    int mouseDowns = 0;
    float x = -1, y = -1;
    int keyDowns = 0;
    uint32_t key = 0;
    std::u16string text;
};
PlayerSeen s_player;

void OnMouseDown(const EventInfo*, const void* payload) {
    const auto* mouse = static_cast<const EventMousePayload*>(payload);
    ++s_player.mouseDowns;
    s_player.x = mouse->x;
    s_player.y = mouse->y;
}

void OnKeyDown(const EventInfo*, const void* payload) {
    ++s_player.keyDowns;
    s_player.key = static_cast<const EventKeyPayload*>(payload)->key;
}

void OnChar(const EventInfo*, const void* payload) {
    s_player.text += char16_t(static_cast<const EventCharPayload*>(payload)->character);
}

void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_MOUSE_DOWN, OnMouseDown, 0);
    EventAddHandler(EVENT_KEY_DOWN, OnKeyDown, 0);
    EventAddHandler(EVENT_CHAR, OnChar, 0);
}

// SDL's scancode of the A key.
constexpr int SCANCODE_A = 4;

class PresentTest : public Dx9Test {
protected:
    void SetUp() override {
        setenv("LP_NUM_THREADS", "2", 0);
        const char* why = "";
        if (!SysD3d9GlAvailable(&why))
            GTEST_SKIP() << "no OpenGL on this machine: " << why;
        m_display = std::make_unique<SysTestDisplay>(640, 480);
        if (!m_display->Running())
            GTEST_SKIP() << "no virtual display (Xvfb, installed by scripts/setup)";
        Dx9Test::SetUp();
        SysD3d9GlRegister(false);
        ASSERT_TRUE(SysD3d9UseBackend("gl"));
    }
    void TearDown() override {
        if (!m_display || !m_display->Running())
            return;
        Dx9Test::TearDown();
        Pump();
        m_display.reset();
    }
    static void Pump() {
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
            SysTranslateMessage(&msg);
            SysDispatchMessage(&msg);
        }
    }
    // The colour at a point of the screen once the X server shows it,
    // presenting again meanwhile: a window mapped a moment ago may not be
    // drawn yet on a busy machine.
    uint32_t ScreenAt(int32_t x, int32_t y, uint32_t expected) {
        SysTestScreen screen;
        uint32_t seen = 0;
        for (int i = 0; i < 100; ++i) {
            Dx9Packets().Add(DdiCmdPresent{}).Send(1);
            SysUserDisplaySync();
            Pump();
            if (m_display->Grab(&screen) && (seen = screen.At(x, y)) == expected)
                break;
            SysSleep(30);
        }
        return seen;
    }

    std::unique_ptr<SysTestDisplay> m_display;
};

TEST_F(PresentTest, AWindowedDeviceShowsWhatItPresentsInItsWindow) {
    Dx9FakeFrontEndSetMetric(6, 40);
    Dx9FakeFrontEndSetMetric(7, 60);
    ASSERT_EQ(MakeContext(1, DX9_MODE_WINDOWED, 320, 200), DDI_RESULT_OK);
    SysHwnd window = Dx9ContextGet(1)->devWindow;
    ASSERT_TRUE(SysIsWindowVisible(window));
    SysPoint origin{0, 0};
    SysClientToScreen(window, &origin);

    DdiCmdClear clear{};
    clear.flags = DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH;
    clear.argb = 0xff336699;
    ASSERT_EQ(Dx9Packets().Add(clear).Send(1), DDI_RESULT_OK);
    // SysColor order: 0x00BBGGRR.
    EXPECT_EQ(ScreenAt(origin.x + 5, origin.y + 5, 0x996633u), 0x996633u);
    EXPECT_EQ(ScreenAt(origin.x + 315, origin.y + 195, 0x996633u), 0x996633u) << "the whole client area";

    clear.argb = 0xffcc2200;
    ASSERT_EQ(Dx9Packets().Add(clear).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(ScreenAt(origin.x + 100, origin.y + 100, 0x0022ccu), 0x0022ccu) << "the next frame replaces it";
}

// On a display the adapter's modes are the screen's: Alt+Enter on the keyboard
// takes the game window to full screen over the whole screen, and what the
// device presents there fills it.
TEST_F(PresentTest, AltEnterTakesTheGameWindowOverTheWholeDisplay) {
    ASSERT_TRUE(SysD3d9GlAdoptDisplayModes());
    const SysD3d9AdapterConfig& adopted = SysD3d9GetConfig().adapters[0];
    EXPECT_EQ(adopted.displayMode.Width, 640u);
    EXPECT_EQ(adopted.displayMode.Height, 480u);
    ASSERT_GE(adopted.modeCount, 1u);
    EXPECT_EQ(adopted.modes[0].Width, 640u);
    // Direct3D made again, with the display's modes.
    m_config = SysD3d9GetConfig();
    Start();
    ASSERT_TRUE(SysD3d9UseBackend("gl"));
    ASSERT_EQ(MakeContext(1, DX9_MODE_WINDOWED, 320, 200), DDI_RESULT_OK);
    SysHwnd window = Dx9ContextGet(1)->devWindow;
    for (int i = 0; i < 5; ++i) {
        SysUserDisplaySync();
        Pump();
    }
    // As the client's front end before the UI, no size is asked for full
    // screen: the adapter's desktop mode gives it.
    Dx9FakeFrontEndClearMetric(10);
    Dx9FakeFrontEndClearMetric(11);
    m_display->Key(window, SDL_SCANCODE_LALT, true, KMOD_LALT);
    m_display->Key(window, SDL_SCANCODE_RETURN, true, KMOD_LALT);
    m_display->Key(window, SDL_SCANCODE_RETURN, false, KMOD_LALT);
    m_display->Key(window, SDL_SCANCODE_LALT, false);
    for (int i = 0; i < 200 && Dx9ContextGet(1)->devMode != DX9_MODE_FULLSCREEN; ++i) {
        SysUserDisplaySync();
        Pump();
        SysSleep(10);
    }
    ASSERT_EQ(Dx9ContextGet(1)->devMode, DX9_MODE_FULLSCREEN);
    SysRect rect{};
    SysGetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    DdiCmdClear clear{};
    clear.flags = DDI_CLEAR_COLOR;
    clear.argb = 0xff336699;
    ASSERT_EQ(Dx9Packets().Add(clear).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(ScreenAt(2, 2, 0x996633u), 0x996633u);
    EXPECT_EQ(ScreenAt(637, 477, 0x996633u), 0x996633u) << "to the screen's far corner";
    Destroy(1);
}

// The product's input chain: the player's click and key on the game window
// on the display reach the game context's handlers through the window's
// procedure and the OS input queue, and nothing else carries them.
TEST_F(PresentTest, AClickAndAKeyOnTheGameWindowReachTheGameContextsHandlers) {
    s_player = {};
    EventManualMode manual;
    EventContextCreate(OnStart, 0, nullptr);
    ASSERT_TRUE(EventTestRunTurn());
    // The device is made on the game context's thread, which owns the window.
    ASSERT_EQ(MakeContext(1, DX9_MODE_WINDOWED, 200, 100), DDI_RESULT_OK);
    SysHwnd window = Dx9ContextGet(1)->devWindow;
    for (int i = 0; i < 5; ++i) {
        SysUserDisplaySync();
        EventTestRunTurn();
    }

    m_display->Button(window, 1, true, 50, 25);
    m_display->Button(window, 1, false, 50, 25);
    m_display->Key(window, SCANCODE_A, true);
    m_display->Key(window, SCANCODE_A, false);
    for (int i = 0; i < 100 && (!s_player.mouseDowns || !s_player.keyDowns || s_player.text.empty()); ++i) {
        SysUserDisplaySync();
        ASSERT_TRUE(EventTestRunTurn());
        SysSleep(10);
    }
    EXPECT_EQ(s_player.mouseDowns, 1);
    EXPECT_NEAR(s_player.x, 0.25f, 0.01f);
    EXPECT_NEAR(s_player.y, 0.75f, 0.01f) << "upwards from the bottom";
    EXPECT_EQ(s_player.keyDowns, 1);
    EXPECT_EQ(s_player.key, uint32_t('A'));
    EXPECT_EQ(s_player.text, u"a");
    Destroy(1);
}

}  // namespace
