// A device whose window is on a display: Present shows the back buffer in
// the window on the GPU, through the gamma ramp, and keeps no copy of it in
// memory.
#include "sys/d3d9/gl/d3d9_gl_test_util.h"
#include "sys/time/sysclock.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "sys/user/xvfb_testing.h"

namespace {

// Puts a real window on a virtual 320x240 display, clears a device's back buffer to one colour,
// presents it and reads the pixels back from the display. The test skips where OpenGL or the
// virtual display is absent. The backend has to be registered and selected before the device is
// created, and a reversed gamma ramp is set so that an image which bypassed the ramp would show
// the wrong colour.
intptr_t GlWindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SysDefWindowProc(window, message, wParam, lParam);
}

TEST(D3d9GlWindow, PresentShowsTheBackBufferThroughTheGammaRampOnTheScreen) {
    setenv("LP_NUM_THREADS", "2", 0);
    const char* why = "";
    if (!SysD3d9GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL on this machine: " << why;
    SysTestDisplay display(320, 240);
    if (!display.Running())
        GTEST_SKIP() << "no virtual display (Xvfb, installed by scripts/setup)";
    SysWndClass windowClass{};
    windowClass.proc = GlWindowProc;
    windowClass.className = "ZvGlPresentTest";
    ASSERT_NE(SysRegisterClass(&windowClass), 0);
    SysHwnd window = SysCreateWindowEx(0, "ZvGlPresentTest", u"frames", SYS_WS_POPUP | SYS_WS_VISIBLE, 0, 0, 160,
                                       120, nullptr, 0, nullptr);
    ASSERT_NE(window, nullptr);

    SysD3d9TestingStart(nullptr);
    SysD3d9GlRegister(false);
    ASSERT_TRUE(SysD3d9UseBackend("gl"));
    SysD3d9* d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    SysD3d9PresentParameters p = D3d9GlTest::Windowed(160, 120);
    p.hDeviceWindow = window;
    SysD3d9Device* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, window, SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              SYS_D3D_OK);
    // Every channel turned over: what the screen shows went through the ramp.
    SysD3d9GammaRamp ramp;
    // Multiplying by 257 spreads 0-255 over 0-65535. Entry 0x33 (51) becomes 204 * 257 = 0xCCCC,
    // so the cleared 0x33, 0x66, 0x99 appear as 0xCC, 0x99, 0x66.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t((255 - i) * 257);
    device->SetGammaRamp(0, 0, &ramp);
    ASSERT_EQ(device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xff336699, 1.0f, 0), SYS_D3D_OK);
    // 0x00BBGGRR of (0xcc, 0x99, 0x66).
    const uint32_t expected = 0x6699ccu;
    SysTestScreen screen;
    uint32_t seen = 0, corner = 0;
    // What the display shows may lag behind Present, so the frame is presented and grabbed again,
    // up to 100 times with 30 ms between tries. Pixel (159, 119) is the last one of the 160x120
    // window and catches an image that covers only part of it.
    for (int i = 0; i < 100 && (seen != expected || corner != expected); ++i) {
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), SYS_D3D_OK);
        SysUserDisplaySync();
        if (display.Grab(&screen)) {
            seen = screen.At(80, 60);
            corner = screen.At(159, 119);
        }
        if (seen != expected || corner != expected)
            SysSleep(30);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(corner, expected) << "the whole window";
    EXPECT_EQ(screen.At(200, 200), 0u) << "nothing beyond it";
    std::vector<uint32_t> frame;
    uint32_t width = 0, height = 0;
    EXPECT_FALSE(SysD3d9GlFrame(device, &frame, &width, &height)) << "no copy in memory";

    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
    SysD3d9UseBackend("null");
    SysDestroyWindow(window);
    SysUnregisterClass("ZvGlPresentTest");
}

}  // namespace
