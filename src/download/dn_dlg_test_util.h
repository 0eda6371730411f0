// Shared by the dialog tests: a clean window system per test, input posted
// to a dialog as the user would make it, and pixel reads of its bitmap.
#pragma once

#include "download/dndlg.h"

#include "sys/gdi/gdi.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"

#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

// The product's fonts while it lives, for a test that looks at text as a
// player reads it; the other tests keep the fixed-metric test font (the
// stock fonts too, made first).
class DnRealFont {
public:
    DnRealFont() {
        SysGetStockObject(SYS_SYSTEM_FONT);
        m_on = SysGdiUseFontBackend("freetype", &m_why);
    }
    ~DnRealFont() { SysGdiUseFontBackend("test"); }
    DnRealFont(const DnRealFont&) = delete;
    DnRealFont& operator=(const DnRealFont&) = delete;
    bool On() const { return m_on; }
    const char* Why() const { return m_why; }

private:
    bool m_on = false;
    const char* m_why = "";
};

class DnDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows are published per folder: other test programs on this
        // machine must not show up among this test's windows.
        SysUserSetWindowFolder(ZvTestTempDir().c_str());
        SysUserTestReset();
        DnDlgInstall();
    }
    void TearDown() override {
        OsWindowSetInputTranslation(nullptr);
        EXPECT_EQ(DialogWindowsLeft(), 0u) << "every dialog window was destroyed";
        SysUserTestReset();
        SysUserSetWindowFolder(nullptr);
    }

public:
    // The dialog windows still there (the I/O layer's windows, when it
    // runs, live as long as the process).
    static uint32_t DialogWindowsLeft() {
        uint32_t count = 0;
        SysEnumWindows(
            [](SysHwnd window, intptr_t counter) {
                char name[64] = {};
                SysGetClassName(window, name, 64);
                *reinterpret_cast<uint32_t*>(counter) += std::string(name) == OS_WINDOW_CLASS;
                return true;
            },
            intptr_t(&count));
        return count;
    }

    // Handles the messages waiting now.
    static void Pump(DnDialog* dialog) {
        SysMsg msg;
        for (int i = 0; i < 200 && SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_NOREMOVE); ++i)
            OsWindowPumpMessages(false);
        AlertWindowUpdate(dialog);
    }
    static intptr_t KeyParam(uint32_t vk, bool up) {
        const uint32_t scan = SysMapVirtualKeyEx(vk, SYS_MAPVK_VK_TO_VSC, SYS_HKL_US);
        // The arrows of their own block, not the keypad's.
        const bool extended = vk >= SYS_VK_LEFT && vk <= SYS_VK_DOWN;
        return intptr_t((scan << SYS_KF_SCAN_SHIFT) | 1u | (up ? 0xC0000000u : 0u) |
                        (extended ? SYS_KF_EXTENDED : 0u));
    }
    static void Key(DnDialog* dialog, uint32_t vk, bool down = true, bool up = true) {
        if (down)
            SysPostMessage(dialog->Window(), SYS_WM_KEYDOWN, vk, KeyParam(vk, false));
        if (up)
            SysPostMessage(dialog->Window(), SYS_WM_KEYUP, vk, KeyParam(vk, true));
        Pump(dialog);
    }
    static void Mouse(DnDialog* dialog, uint32_t message, int32_t x, int32_t y) {
        SysPostMessage(dialog->Window(), message, 0, intptr_t((uint32_t(y) << 16) | uint32_t(x)));
        Pump(dialog);
    }
    // Moves the cursor to (x, y) of the client area, as the user would.
    static void MoveTo(DnDialog* dialog, int32_t x, int32_t y) {
        SysPoint point{x, y};
        SysClientToScreen(dialog->Window(), &point);
        SysSetCursorPos(point.x, point.y);
        Pump(dialog);
    }
    // The pixel at (x, y) of the last paint as 0xRRGGBB.
    static uint32_t At(const DnDialog* dialog, int32_t x, int32_t y) {
        const uint8_t* p = dialog->m_pixels + (size_t(y) * dialog->m_width + size_t(x)) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Writes the bitmap as a PPM image beside the test's files, for people
    // reading a failure.
    static void Save(const DnDialog* dialog, const std::string& name) {
        if (!dialog->m_pixels)
            return;
        const std::string path = ZvTestTempDir() + "/" + name + ".ppm";
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fprintf(f, "P6\n%u %u\n255\n", dialog->m_width, dialog->m_height);
            for (size_t i = 0; i < size_t(dialog->m_width) * dialog->m_height; ++i) {
                const uint8_t* p = dialog->m_pixels + i * 3;
                const uint8_t rgb[3] = {p[2], p[1], p[0]};
                fwrite(rgb, 1, 3, f);
            }
            fclose(f);
        }
    }
};

// How long a player on another thread waits for a window to show or to go:
// a scripted user's patience. Once it has run out, the test fails saying
// what did not happen, and the dialog kit's exit request ends the wait of
// the window that stayed, so that the test ends instead of hanging; the
// request is taken back when the deadline goes (after the player's join).
class DnPlayerDeadline {
public:
    DnPlayerDeadline()
        : m_limit(std::chrono::steady_clock::now() + std::chrono::milliseconds(SysUserScript::DEFAULT_PATIENCE_MS)) {}
    ~DnPlayerDeadline() {
        if (m_gaveUp)
            DnDlgResetExit();
    }
    DnPlayerDeadline(const DnPlayerDeadline&) = delete;
    DnPlayerDeadline& operator=(const DnPlayerDeadline&) = delete;

    // True while time is left; false from the moment it has run out.
    bool Lasts(const char* what) {
        if (m_gaveUp)
            return false;
        if (std::chrono::steady_clock::now() <= m_limit)
            return true;
        m_gaveUp = true;
        ADD_FAILURE() << what << " within " << SysUserScript::DEFAULT_PATIENCE_MS << " ms";
        DnDlgRequestExit();
        return false;
    }

private:
    std::chrono::steady_clock::time_point m_limit;
    std::atomic<bool> m_gaveUp{false};
};
