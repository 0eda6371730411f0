// The device on the OpenGL back end with its window on a virtual display:
// what it presents is what the screen shows.
#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9device.h"
#include "sys/d3d9/gl/d3d9_gl.h"
#include "sys/time/clock.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_testing.h"
#include "sys/user/xvfb_testing.h"

#include <cstdlib>

namespace {

class PresentTest : public Dx9Test {
protected:
    void SetUp() override {
        const char* why = "";
        if (!SysD3d9GlAvailable(&why))
            GTEST_SKIP() << "no OpenGL on this machine: " << why;
        m_display = std::make_unique<SysTestDisplay>(640, 480);
        if (!m_display->Running())
            GTEST_SKIP() << "no virtual display (Xvfb, installed by scripts/setup)";
        setenv("LP_NUM_THREADS", "2", 0);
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
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    Dx9FakeFrontEndSetMode(DX9_MODE_WINDOWED);
    Dx9FakeFrontEndSetMetric(6, 40);
    Dx9FakeFrontEndSetMetric(7, 60);
    Dx9FakeFrontEndSetMetric(10, 320);
    Dx9FakeFrontEndSetMetric(11, 200);
    DdiCmdApplySettings update{};
    update.changeMask = EVERY_BIT;
    ASSERT_EQ(Dx9Packets().Add(update).Send(1), DDI_RESULT_OK);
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

    ASSERT_EQ(Dx9Packets().Add(clear).Send(1), DDI_RESULT_OK);
    clear.argb = 0xffcc2200;
    ASSERT_EQ(Dx9Packets().Add(clear).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(ScreenAt(origin.x + 100, origin.y + 100, 0x0022ccu), 0x0022ccu) << "the next frame replaces it";
}

}  // namespace
