/*
 * Checks system settings, monitor lookup and class values by calling the interface and reading the
 * answers back. The display is faked with SysUserOsSetMonitors, which replaces the monitors later
 * calls see, so an expectation holds for the layout set last. A monitor handle got under one
 * layout may be stale under the next. Windows come from MakeWindow with a Recorder and are
 * destroyed by the test that made them.
 */
#include "sys/user/user_test_util.h"

#include "sys/dl/dl.h"

using namespace usertest;

namespace {

using SettingsTest = UserTest;

TEST_F(SettingsTest, TheWorkAreaIsTheScreenUntilTheDisplaySaysOtherwise) {
    SysRect work{};
    ASSERT_TRUE(SysSystemParametersInfo(SYS_SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, 1920);
    EXPECT_EQ(work.bottom, 1080);
    const SysRect monitors[] = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    // The first work area is 40 pixels short at the bottom (1024 - 984) and the second 30 at the
    // top, so a bottom of 984 can only be the primary's.
    const SysRect workAreas[] = {{0, 0, 1280, 984}, {1280, 30, 2560, 1024}};
    SysUserOsSetMonitors(monitors, workAreas, 2);
    ASSERT_TRUE(SysSystemParametersInfo(SYS_SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.bottom, 984) << "the primary monitor's";
    EXPECT_FALSE(SysSystemParametersInfo(SYS_SPI_GETWORKAREA, 0, nullptr, 0));
    EXPECT_FALSE(SysSystemParametersInfo(0x1234, 0, &work, 0));
}

TEST_F(SettingsTest, StickyKeysKeepWhatWasSetAndCheckTheRecordSize) {
    SysStickyKeys keys{sizeof keys, 0};
    ASSERT_TRUE(SysSystemParametersInfo(SYS_SPI_GETSTICKYKEYS, sizeof keys, &keys, 0));
    EXPECT_TRUE(keys.flags & SYS_SKF_HOTKEYACTIVE);
    keys.flags &= ~SYS_SKF_HOTKEYACTIVE;
    ASSERT_TRUE(SysSystemParametersInfo(SYS_SPI_SETSTICKYKEYS, sizeof keys, &keys, 0));
    SysStickyKeys read{sizeof read, 0};
    ASSERT_TRUE(SysSystemParametersInfo(SYS_SPI_GETSTICKYKEYS, sizeof read, &read, 0));
    EXPECT_EQ(read.flags, keys.flags);
    // Two uint32_t fields make the right size 8, so 3 must be refused.
    SysStickyKeys bad{3, 0};
    EXPECT_FALSE(SysSystemParametersInfo(SYS_SPI_GETSTICKYKEYS, 3, &bad, 0));
}

TEST_F(SettingsTest, AWindowBelongsToTheMonitorItOverlapsMostOrTheNearest) {
    const SysRect monitors[] = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    SysUserOsSetMonitors(monitors, nullptr, 2);
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP, {1000, 100, 1600, 400});
    ASSERT_NE(w, nullptr);
    SysHmonitor second = SysMonitorFromWindow(w, SYS_MONITOR_DEFAULTTONULL);
    SysMonitorInfo info{sizeof info, {}, {}, 0};
    ASSERT_TRUE(SysGetMonitorInfo(second, &info));
    EXPECT_EQ(info.monitor.left, 1280) << "320 pixels on the second against 280 on the first";
    EXPECT_EQ(info.work.right, 2560) << "no work area given: the whole monitor";
    EXPECT_EQ(info.flags, 0u);

    // x now runs from 3000 to 3100, beyond the right edge at 2560, so no monitor is touched: the
    // second is 440 pixels away and the first 1720.
    SysMoveWindow(w, 3000, 100, 100, 100, false);
    EXPECT_EQ(SysMonitorFromWindow(w, SYS_MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(SysMonitorFromWindow(w, SYS_MONITOR_DEFAULTTONEAREST), second);
    SysHmonitor primary = SysMonitorFromWindow(w, SYS_MONITOR_DEFAULTTOPRIMARY);
    ASSERT_TRUE(SysGetMonitorInfo(primary, &info));
    EXPECT_EQ(info.flags, SYS_MONITORINFOF_PRIMARY);
    SysDestroyWindow(w);

    SysUserOsSetMonitors(nullptr, nullptr, 0);
    EXPECT_FALSE(SysGetMonitorInfo(second, &info)) << "the second monitor is gone";

    // The functions a program looks up at run time.
    SysUserRegisterLibrary();
    SysModule user32 = SysLoadLibrary("USER32.DLL");
    ASSERT_NE(user32, nullptr);
    EXPECT_EQ(SysGetProcAddress(user32, "MonitorFromWindow"), reinterpret_cast<SysFarProc>(&SysMonitorFromWindow));
    EXPECT_NE(SysGetProcAddress(user32, "GetMonitorInfoA"), nullptr);
    SysFreeLibrary(user32);
}

TEST_F(SettingsTest, TheClassCursorAndIconCanBeChanged) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP);
    const uintptr_t before = SysGetClassLongPtr(w, SYS_GCLP_HCURSOR);
    EXPECT_EQ(SysSetClassLongPtr(w, SYS_GCLP_HCURSOR, 0), before);
    EXPECT_EQ(SysGetClassLongPtr(w, SYS_GCLP_HCURSOR), 0u);
    // The value belongs to the class rather than to this window, so the old one is put back before
    // the window goes.
    SysSetClassLongPtr(w, SYS_GCLP_HCURSOR, before);
    const uintptr_t icon = SysSetClassLongPtr(w, SYS_GCLP_HICON, SysLoadIcon(SYS_IDI_WINLOGO));
    EXPECT_EQ(SysGetClassLongPtr(w, SYS_GCLP_HICON), SysLoadIcon(SYS_IDI_WINLOGO));
    SysSetClassLongPtr(w, SYS_GCLP_HICON, icon);
    // 0 is also a valid answer, as for the cleared cursor above, so the last error is what marks
    // 99 as a bad index.
    EXPECT_EQ(SysGetClassLongPtr(w, 99), 0u);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_INDEX);
    SysDestroyWindow(w);
}

}  // namespace
