/*
 * Drives device windows through command packets and simulated system events, and checks the
 * results in the fake front end's recorded calls, the Direct3D call log, the window's state and
 * the input queue. A test sets the mode and metrics in the front end and then sends an update,
 * which reads them. Events made with the SysUserOs functions are followed by Pump to reach the
 * window procedure, while SysSendMessage runs it at once. Window system, input queue and visible
 * count outlive a single test, so the fixture empties or checks them on both sides.
 */
#include "base/os/ime/imelayer.h"
#include "engine/event/osinput.h"
#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9window.h"
#include "engine/gr/img/imgfmt.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_testing.h"

#include <map>

namespace {

// Place of the windowed flag among the logged arguments of Reset. It serves both to read the log
// and to pick which resets a fault applies to.
constexpr uint32_t RESET_ARG_WINDOWED = 5;

class WindowTest : public Dx9Test {
protected:
    // The base class goes first; then windows and input left from before are cleared, so that a
    // test sees just its own.
    void SetUp() override {
        Dx9Test::SetUp();
        SysUserTestReset();
        DrainInput();
    }
    void TearDown() override {
        // The contexts go first, since destroying their windows can post a quit message. Pump then
        // takes that message away, or the next test would find it. The two checks after that prove
        // that no window and no count is left over.
        Dx9Test::TearDown();
        Pump();
        DrainInput();
        EXPECT_EQ(SysUserTestReset(), 0u) << "every window went with its context";
        EXPECT_EQ(Dx9WindowVisibleCount(), 0u);
    }

    // A device of the mode asked for, made by the front end's first update.
    uint32_t Make(uint32_t context, uint32_t mode, uint32_t width = 1024, uint32_t height = 768) {
        return MakeContext(context, mode, width, height);
    }
    // The packet carries only the change mask. Mode and metrics are not in it, so a test has to
    // set them in the fake front end beforehand.
    static uint32_t Update(uint32_t context, uint32_t flags) {
        DdiCmdApplySettings update{};
        update.changeMask = flags;
        return Dx9Packets().Add(update).Send(context);
    }
    static uint32_t Present(uint32_t context) { return Dx9Packets().Add(DdiCmdPresent{}).Send(context); }
    static SysHwnd Window(uint32_t context = 1) { return Dx9ContextGet(context)->devWindow; }
    static uint32_t Style(SysHwnd window) { return uint32_t(SysGetWindowLongPtr(window, SYS_GWL_STYLE)); }
    // A metric the front end does not have fails the test and reads as 0.
    static uint32_t Metric(uint32_t metric) {
        uint32_t value = 0;
        EXPECT_TRUE(Dx9FakeFrontEndGetMetric(metric, &value)) << metric;
        return value;
    }
    // Whether the last Reset was for a window (1) or full screen (0).
    static uint64_t LastResetWindowed() {
        // 99 stands for no successful Reset at all, apart from the real answers 0 and 1. Refused
        // resets are passed over, and a later success replaces an earlier one.
        uint64_t windowed = 99;
        for (const SysD3d9Call& call : SysD3d9GetLog())
            if (call.call == SYS_D3D9_CALL_Reset && call.result >= 0)
                windowed = call.args[RESET_ARG_WINDOWED];
        return windowed;
    }
    // Runs the thread's messages through their windows; true when the quit
    // message came.
    static bool Pump() {
        bool quit = false;
        SysMsg msg;
        // Peeking does not wait, so the loop ends once the queue is empty. After a quit message it
        // goes on, so that messages behind it are not left for a later call.
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
            if (msg.message == SYS_WM_QUIT) {
                quit = true;
                continue;
            }
            SysTranslateMessage(&msg);
            SysDispatchMessage(&msg);
        }
        return quit;
    }
    // Takes the records out of the queue, so tests also call it just to throw away what came
    // before the part they check.
    static std::vector<OsInputRecord> DrainInput() {
        std::vector<OsInputRecord> records;
        OsInputRecord record;
        while (OsInputGetRecord(&record))
            records.push_back(record);
        return records;
    }
    static bool HasInput(const std::vector<OsInputRecord>& records, uint32_t type) {
        for (const OsInputRecord& record : records)
            if (record.type == type)
                return true;
        return false;
    }
};

TEST_F(WindowTest, TheWindowIsMadeHiddenOverTheWorkAreaAndShownByTheFirstUpdate) {
    // The work area is 40 pixels lower than the monitor, so a bottom edge of 1040 shows which of
    // the two was used.
    const SysRect monitor{0, 0, 1920, 1080}, work{0, 0, 1920, 1040};
    SysUserOsSetMonitors(&monitor, &work, 1);
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    SysHwnd window = Window();
    ASSERT_NE(window, nullptr);
    char name[64];
    SysGetClassName(window, name, sizeof name);
    EXPECT_STREQ(name, DX9_WINDOW_CLASS);
    EXPECT_FALSE(SysIsWindowVisible(window));
    EXPECT_EQ(Style(window) & SYS_WS_OVERLAPPEDWINDOW, SYS_WS_OVERLAPPEDWINDOW);
    SysRect rect{};
    SysGetWindowRect(window, &rect);
    EXPECT_EQ(rect.bottom, 1040);
    const Dx9Context* context = Dx9ContextGet(1);
    EXPECT_GT(context->frameMargins[1], context->frameMargins[3]) << "the caption is above";
    EXPECT_EQ(Dx9WindowVisibleCount(), 1u) << "the create command counts the device as visible";

    // The number of metric calls before the update; the loop at the end looks only at those after
    // it.
    const size_t created = Dx9FakeFrontEndCallsOf(SLOT_SET_MODE_METRIC).size();
    Dx9FakeFrontEndSetMode(DX9_MODE_WINDOWED);
    // Metrics 6 and 7 are the position, 10 and 11 the size of the client area.
    Dx9FakeFrontEndSetMetric(6, 100);
    Dx9FakeFrontEndSetMetric(7, 5000);   // below the work area: held inside it
    Dx9FakeFrontEndSetMetric(10, 800);
    Dx9FakeFrontEndSetMetric(11, 600);
    ASSERT_EQ(Update(1, EVERY_BIT), DDI_RESULT_OK);
    EXPECT_TRUE(SysIsWindowVisible(window));
    // 5000 lies below the work area, so placement holds it at the bottom edge, 1040, and writes
    // that back. The x of 100 is already within its range and stays.
    EXPECT_EQ(Metric(7), 1040u);
    EXPECT_EQ(context->backBufferDesc.Width, 800u);
    EXPECT_EQ(context->backBufferDesc.Height, 600u);
    SysPoint origin{0, 0};
    SysClientToScreen(window, &origin);
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 1040) << "the client area where the metrics say";
    EXPECT_EQ(LastResetWindowed(), 99u) << "a first creation";

    // The update's own moves and sizes are no news to the front end.
    const std::vector<Dx9FakeCall> calls = Dx9FakeFrontEndCallsOf(SLOT_SET_MODE_METRIC);
    // The fifth argument is the notification flag, 0 for what the device update writes itself.
    for (size_t i = created; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].args[4], 0u) << "metric " << calls[i].args[2];
}

TEST_F(WindowTest, AMoveOrSizeByTheUserIsReportedWithNotification) {
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    // Making the device writes metrics too, so those calls are counted here and cut off below.
    const size_t mark = Dx9FakeFrontEndCallsOf(SLOT_SET_MODE_METRIC).size();
    SysUserOsPlaceWindow(Window(), 300, 200, 700, 500);
    Pump();
    std::vector<Dx9FakeCall> calls = Dx9FakeFrontEndCallsOf(SLOT_SET_MODE_METRIC);
    calls.erase(calls.begin(), calls.begin() + long(mark));
    // Keeps the last value for each metric, as several messages may report the same one.
    std::map<uint64_t, uint64_t> reported;
    for (const Dx9FakeCall& call : calls) {
        EXPECT_EQ(call.args[4], 1u) << "with notification";
        reported[call.args[2]] = call.args[3];
    }
    EXPECT_EQ(reported[6], 300u);
    EXPECT_EQ(reported[7], 200u);
    EXPECT_EQ(reported[10], 700u);
    EXPECT_EQ(reported[11], 500u);

    // Minimised: nothing.
    SysShowWindow(Window(), SYS_SW_MINIMIZE);
    // The messages left over from minimising are pumped after this count and must add no metric
    // call.
    const size_t minimised = Dx9FakeFrontEndCallsOf(SLOT_SET_MODE_METRIC).size();
    Pump();
    EXPECT_EQ(Dx9FakeFrontEndCallsOf(SLOT_SET_MODE_METRIC).size(), minimised);
}

TEST_F(WindowTest, AltEnterSwitchesBetweenTheWindowAndFullScreen) {
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED), DDI_RESULT_OK);
    SysHwnd window = Window();
    Dx9Context* context = Dx9ContextGet(1);
    // As the default procedure turns Alt+Enter into the menu command.
    SysSendMessage(window, SYS_WM_SYSCOMMAND, SYS_SC_KEYMENU, 13);
    // No Pump is needed, because a sent message returns after the whole switch is done.
    EXPECT_EQ(context->devMode, DX9_MODE_FULLSCREEN);
    EXPECT_EQ(LastResetWindowed(), 0u);
    EXPECT_EQ(Style(window), SYS_WS_POPUP | SYS_WS_SYSMENU | SYS_WS_VISIBLE);
    EXPECT_TRUE(SysGetWindowLongPtr(window, SYS_GWL_EXSTYLE) & SYS_WS_EX_TOPMOST);
    SysRect rect{};
    SysGetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    // Make's default size is 1024 by 768, so the window runs from 0 to 1024 without a frame.
    EXPECT_EQ(rect.right, 1024) << "the window covers the display's mode";
    EXPECT_EQ(Dx9WindowVisibleCount(), 1u);

    SysSendMessage(window, SYS_WM_SYSCOMMAND, SYS_SC_KEYMENU, 13);
    EXPECT_EQ(context->devMode, DX9_MODE_WINDOWED);
    EXPECT_EQ(LastResetWindowed(), 1u);
    EXPECT_EQ(Style(window) & SYS_WS_OVERLAPPEDWINDOW, SYS_WS_OVERLAPPEDWINDOW);
    // The way back must also take the window off the topmost level, which the mode's style step
    // does.
    EXPECT_FALSE(SysGetWindowLongPtr(window, SYS_GWL_EXSTYLE) & SYS_WS_EX_TOPMOST);

    // Another key with Alt opens no menu and changes nothing.
    const size_t resets = SysD3d9LogCount(SYS_D3D9_CALL_Reset);
    // The procedure takes the menu command for every key but switches only for 13, so the result
    // is 0 and no reset follows.
    EXPECT_EQ(SysSendMessage(window, SYS_WM_SYSCOMMAND, SYS_SC_KEYMENU, 'f'), 0);
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_Reset), resets);
}

TEST_F(WindowTest, AltEnterOnADisplayThatRefusesTheRefreshRateEndsInFullScreenOrBackInTheWindow) {
    // One display that refuses a number of full-screen resets, and the mode and refresh metric
    // expected at the end.
    struct Case {
        uint32_t refusals;   // full-screen resets refused
        uint32_t mode;
        uint32_t refresh;
    };
    // D24S8 and D16 for each try.
    const Case cases[] = {{2, DX9_MODE_FULLSCREEN, 0}, {4, DX9_MODE_WINDOWED, 85}};
    // Each full-screen try costs two refusals. With 2, the first try at 85 fails and the second at
    // rate 0 succeeds, so the metric stays 0. With 4, both fail; the rate of 85 is put back and
    // the device returns to the window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        Start();
        ASSERT_EQ(Make(1, DX9_MODE_WINDOWED), DDI_RESULT_OK);
        Dx9FakeFrontEndSetMetric(8, 85);
        // The fault matches only resets whose windowed argument is 0, so the way back to the
        // window is not refused.
        SysD3d9AddFault(SYS_D3D9_CALL_Reset, SYS_D3DERR_NOTAVAILABLE, RESET_ARG_WINDOWED, 0, 0, c.refusals);
        SysSendMessage(Window(), SYS_WM_SYSCOMMAND, SYS_SC_KEYMENU, 13);
        EXPECT_EQ(Dx9ContextGet(1)->devMode, c.mode);
        EXPECT_EQ(Dx9ContextGet(1)->devLost, 0u);
        EXPECT_EQ(Metric(8), c.refresh);
        Destroy(1);
        Pump();
    }
}

TEST_F(WindowTest, MaximiseGoesFullScreen) {
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED), DDI_RESULT_OK);
    // Minimised first, so the test also covers the restore that Maximize does before it switches.
    SysShowWindow(Window(), SYS_SW_MINIMIZE);
    SysUserOsSysCommand(Window(), SYS_SC_MAXIMIZE);
    Pump();
    EXPECT_FALSE(SysIsIconic(Window()));
    EXPECT_EQ(Dx9ContextGet(1)->devMode, DX9_MODE_FULLSCREEN);
}

TEST_F(WindowTest, ADisplayChangeReconfiguresAWindowedDeviceOnly) {
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    const size_t resets = SysD3d9LogCount(SYS_D3D9_CALL_Reset);
    SysUserOsSetScreenSize(1280, 1024);
    Pump();
    // Exactly one more: the display change must lead to a single reset, not to one for each
    // message that comes with it.
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_Reset), resets + 1);

    Dx9Context* context = Dx9ContextGet(1);
    SysHwnd window = Window();
    // A hidden device ignores display changes; a full-screen one only reads
    // the display's mode again.
    Dx9FakeFrontEndSetMode(DX9_MODE_HIDDEN);
    // The mode set in the front end takes effect in the context only with an update.
    ASSERT_EQ(Update(1, 0x80), DDI_RESULT_OK);
    // Counted again after that update, so its own resets are not blamed on the display change.
    const size_t hiddenResets = SysD3d9LogCount(SYS_D3D9_CALL_Reset);
    SysSendMessage(window, SYS_WM_DISPLAYCHANGE, 32, 0);
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_Reset), hiddenResets);
    // Zero shows that the change was not put off for a later update either.
    EXPECT_EQ(context->pendingFlags, 0u);
}

// Follows the visible count from 2 to 0 and looks for the quit message after each step. The hidden
// device is destroyed first to show that it leaves the count alone.
TEST_F(WindowTest, DestroyingTheLastVisibleDeviceWindowPostsTheQuitMessageOnce) {
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    ASSERT_EQ(Make(2, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    ASSERT_EQ(Make(3, DX9_MODE_HIDDEN, 64, 64), DDI_RESULT_OK);
    // Three devices exist, but the hidden one is not counted.
    EXPECT_EQ(Dx9WindowVisibleCount(), 2u);
    Destroy(3);
    EXPECT_FALSE(Pump()) << "a hidden device's window does not count";
    Destroy(1);
    // One visible device is left, so there is no quit message yet.
    EXPECT_FALSE(Pump());
    // Closed by the player: the input queue destroys it once the game has
    // not read the request for two frames.
    SysHwnd window = Window(2);
    SysUserOsCloseWindow(window);
    Pump();
    EXPECT_TRUE(SysIsWindow(window)) << "the close waits for the game";
    Dx9FakeFrontEndSetMode(DX9_MODE_WINDOWED);
    Present(2);
    Present(2);
    Present(2);
    EXPECT_FALSE(SysIsWindow(window));
    // The window's destruction cleared the pointer and set the mode to hidden, although the
    // context itself still exists.
    EXPECT_EQ(Window(2), nullptr);
    EXPECT_EQ(Dx9ContextGet(2)->devMode, DX9_MODE_HIDDEN) << "a destroyed window leaves the device hidden";
    EXPECT_TRUE(Pump()) << "the last visible one";
    EXPECT_EQ(Update(2, EVERY_BIT), DDI_RESULT_APPLY_FAILED) << "no window: no update";
    Destroy(2);
    // The context has no window any more and is already hidden, so destroying it does not count
    // down or post again.
    EXPECT_FALSE(Pump()) << "once";
}

TEST_F(WindowTest, TheStickyKeysShortcutIsOffWhileTheGameIsActive) {
    struct Case {
        uint32_t flags;       // the user's settings at activation
        uint32_t restored;    // at deactivation
    };
    // In the first case the shortcut flag is taken away at activation and the whole setting comes
    // back at deactivation. In the second the flag was not set, so deactivation writes nothing.
    const Case cases[] = {
        {SYS_SKF_AVAILABLE | SYS_SKF_HOTKEYACTIVE, SYS_SKF_AVAILABLE | SYS_SKF_HOTKEYACTIVE},
        // Without the shortcut nothing was changed, so nothing is put back
        // (the user's change meanwhile stays).
        {SYS_SKF_AVAILABLE, SYS_SKF_STICKYKEYSON},
    };
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    for (const Case& c : cases) {
        // Plays the user's settings before the game becomes active.
        SysStickyKeys keys{sizeof keys, c.flags};
        SysSystemParametersInfo(SYS_SPI_SETSTICKYKEYS, sizeof keys, &keys, 0);
        SysSendMessage(Window(), SYS_WM_ACTIVATEAPP, 1, 0);
        SysSystemParametersInfo(SYS_SPI_GETSTICKYKEYS, sizeof keys, &keys, 0);
        EXPECT_FALSE(keys.flags & SYS_SKF_HOTKEYACTIVE);
        // Changes the settings while the game is active. If deactivation wrote back the saved copy
        // regardless, this new value would be lost.
        if (!(c.flags & SYS_SKF_HOTKEYACTIVE)) {
            keys.flags = SYS_SKF_STICKYKEYSON;
            SysSystemParametersInfo(SYS_SPI_SETSTICKYKEYS, sizeof keys, &keys, 0);
        }
        SysSendMessage(Window(), SYS_WM_ACTIVATEAPP, 0, 0);
        SysSystemParametersInfo(SYS_SPI_GETSTICKYKEYS, sizeof keys, &keys, 0);
        EXPECT_EQ(keys.flags, c.restored);
    }
}

TEST_F(WindowTest, FullScreenActivationClipsTheCursorToTheWindow) {
    ASSERT_EQ(Make(1, DX9_MODE_FULLSCREEN, 800, 600), DDI_RESULT_OK);
    SysSendMessage(Window(), SYS_WM_ACTIVATEAPP, 1, 0);
    SysRect clip{};
    SysGetClipCursor(&clip);
    // The window lies at 0,0, so the clip's right and bottom equal the client's 800 and 600.
    EXPECT_EQ(clip.right, 800);
    EXPECT_EQ(clip.bottom, 600);
    SysSendMessage(Window(), SYS_WM_ACTIVATEAPP, 0, 0);
    SysGetClipCursor(&clip);
    // With no clip in force the rectangle is that of the whole screen, 1920 wide.
    EXPECT_EQ(clip.right, 1920) << "free again";
}

TEST_F(WindowTest, InputOfAVisibleDeviceGoesToTheInputQueue) {
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    // Creating and showing the window may have left records, which are thrown away so that those
    // found later come from the events below.
    DrainInput();
    SysPoint origin{0, 0};
    // Mouse events take screen coordinates, so the client's origin is added to hit the client area
    // and not the frame.
    SysClientToScreen(Window(), &origin);
    SysUserOsMouseMove(origin.x + 10, origin.y + 20);
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, true);
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, false);
    // Key events go to the window with the focus, so it is set before the first key.
    SysSetFocus(Window());
    SysUserOsKey('A', true);
    SysUserOsKey('A', false);
    Pump();
    const std::vector<OsInputRecord> records = DrainInput();
    EXPECT_TRUE(HasInput(records, OS_INPUT_BUTTON_DOWN));
    EXPECT_TRUE(HasInput(records, OS_INPUT_KEY_DOWN));
    // No character is sent by the test; it arises when Pump translates the key-down message.
    EXPECT_TRUE(HasInput(records, OS_INPUT_CHAR));

    // Hidden: the window's messages are no input.
    Dx9FakeFrontEndSetMode(DX9_MODE_HIDDEN);
    ASSERT_EQ(Update(1, 0x80), DDI_RESULT_OK);
    // Emptied after the update, so the check below sees just the key message. With the mode
    // hidden, the procedure does not offer it to the queue.
    DrainInput();
    SysSendMessage(Window(), SYS_WM_KEYDOWN, 'B', 1);
    EXPECT_TRUE(DrainInput().empty());
}

TEST_F(WindowTest, AResetAndADriverErrorReachTheGameAsProgramMessages) {
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    DrainInput();
    ASSERT_EQ(Dx9Packets().Add(DdiCmdResetDevice{}).Send(1), DDI_RESULT_OK);
    EXPECT_TRUE(HasInput(DrainInput(), OS_INPUT_APP_MESSAGE_8001));

    // Set by hand in place of a real driver failure. The next present has to report it to the
    // front end once, post the message to the game and clear it.
    Dx9ContextGet(1)->driverError = 1;
    ASSERT_EQ(Present(1), DDI_RESULT_OK);
    EXPECT_TRUE(HasInput(DrainInput(), OS_INPUT_APP_MESSAGE_8000));
    EXPECT_EQ(Dx9FakeFrontEndCallsOf(SLOT_DRIVER_ERROR).size(), 1u);
    EXPECT_EQ(Dx9ContextGet(1)->driverError, 0u);
}

// A lost device must wait while its window is minimised: frames still return OK, but the device is
// neither reset nor asked whether it could be.
TEST_F(WindowTest, AMinimisedLostDeviceKeepsPresentingWithoutResetting) {
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    SysShowWindow(Window(), SYS_SW_MINIMIZE);
    // Makes a present report the device as lost, which the context records in devLost.
    SysD3d9AddFault(SYS_D3D9_CALL_Present, SYS_D3DERR_DEVICELOST);
    ASSERT_EQ(Present(1), DDI_RESULT_OK);
    ASSERT_EQ(Dx9ContextGet(1)->devLost, 1u);
    const size_t resets = SysD3d9LogCount(SYS_D3D9_CALL_Reset);
    DdiCmdClear clear{};
    clear.flags = DDI_CLEAR_COLOR;
    // Several frames with drawing in them, so that an attempt to recover at either a clear or a
    // present would show in the log.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(Dx9Packets().Add(clear).Send(1), DDI_RESULT_OK);
        EXPECT_EQ(Present(1), DDI_RESULT_OK);
    }
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_Reset), resets);
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_TestCooperativeLevel), 0u);
}

TEST_F(WindowTest, AMoveOntoAnotherMonitorRemakesTheBackBufferAtTheSameSize) {
    const SysRect monitors[] = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    // Two monitors side by side; the second begins at x 1920, so a window at 2500 lies wholly on
    // it.
    SysUserOsSetMonitors(monitors, nullptr, 2);
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    const size_t mark = Dx9FakeFrontEndCallsOf(SLOT_SET_MODE_METRIC).size();
    SysUserOsPlaceWindow(Window(), 2500, 200, 640, 480);
    Pump();
    std::vector<Dx9FakeCall> calls = Dx9FakeFrontEndCallsOf(SLOT_SET_MODE_METRIC);
    bool width = false;
    // Looks for the unchanged width of 640 sent with notification. Metric calls for the position
    // are expected too and are passed over.
    for (size_t i = mark; i < calls.size(); ++i)
        width |= calls[i].args[2] == 10 && calls[i].args[3] == 640 && calls[i].args[4] == 1;
    EXPECT_TRUE(width) << "the width again, with notification";
    // The context learns its new monitor during placement, which runs in this update and not at
    // the move itself.
    ASSERT_EQ(Update(1, 0x2000 | 0x400), DDI_RESULT_OK);
    SysMonitorInfo info{sizeof info, {}, {}, 0};
    ASSERT_TRUE(SysGetMonitorInfo(Dx9ContextGet(1)->monitor, &info));
    EXPECT_EQ(info.monitor.left, 1920);
    EXPECT_EQ(Dx9ContextGet(1)->backBufferDesc.Width, 640u);
}

}  // namespace

namespace {

// The cursor texture as the front end converts it: alpha rising along the
// rows, colour by position.
void CursorBlt(uint32_t, void* dest, uint32_t format, uint32_t pitch, uint32_t level) {
    EXPECT_EQ(level, 0u);
    auto* bytes = static_cast<uint8_t*>(dest);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            if (format == GR_FORMAT_A8) {
                EXPECT_EQ(pitch, 32u);
                // Alpha grows by 8 a row: row 15 has 120 and row 16 has 128, so the limit between
                // hidden and shown falls between two neighbouring rows.
                bytes[y * pitch + x] = uint8_t(y * 8);
            } else {
                EXPECT_EQ(format, GR_FORMAT_ARGB8888);
                EXPECT_EQ(pitch, 128u);
                // The colour layer's own alpha is 0x11 throughout, so an opaque pixel in the
                // result proves that this byte was not used. Red holds x, green y, and blue is
                // constant.
                const uint32_t pixel = 0x11000000u | x << 16 | y << 8 | 0x40;
                std::memcpy(bytes + y * pitch + x * 4, &pixel, 4);
            }
        }
}

TEST_F(WindowTest, TheHardwareCursorShowsTheOpaquePartOfItsTexture) {
    // A copy of the table, so that replacing the texture function does not alter the fake front
    // end's own.
    GrDdiAccessors table = *Dx9FakeFrontEndTable();
    table.DdiTextureBlt = CursorBlt;
    DdiCmdCreateContext create{};
    create.accessors.Set(&table);
    ASSERT_EQ(Dx9Packets().Add(create).Send(1), DDI_RESULT_OK);
    Dx9FakeFrontEndSetMode(DX9_MODE_WINDOWED);
    ASSERT_EQ(Update(1, EVERY_BIT), DDI_RESULT_OK);
    Dx9Context* context = Dx9ContextGet(1);

    DdiCmdSetCursor cursor{};
    cursor.textureId = 7;
    cursor.hotSpotX = 3;
    cursor.hotSpotY = 4;
    ASSERT_EQ(Dx9Packets().Add(cursor).Send(1), DDI_RESULT_OK);
    ASSERT_NE(context->cursor, 0u);
    EXPECT_EQ(SysGetCursor(), context->cursor);
    EXPECT_EQ(SysGetClassLongPtr(Window(), SYS_GCLP_HCURSOR), context->cursor);
    SysUserCursorImage image{};
    ASSERT_TRUE(SysUserGetCursorImage(context->cursor, &image));
    EXPECT_EQ(image.hotX, 3);
    EXPECT_EQ(image.hotY, 4);
    EXPECT_EQ(image.pixels[15 * 32 + 5], 0u) << "alpha 120: the mask's";
    // At x 5, y 16 the colour layer holds 0x11051040; the cursor keeps the colour and has full
    // alpha, 0xFF051040.
    EXPECT_EQ(image.pixels[16 * 32 + 5], 0xFF051040u) << "alpha 128: shown, opaque";

    // A reset remakes it only when the update asks for the cursor.
    ASSERT_EQ(Update(1, 0x1), DDI_RESULT_OK);
    // This update drops the cursor without making a new one; the next mask asks for it, and the
    // cursor comes back with no new cursor command.
    EXPECT_EQ(context->cursor, 0u);
    ASSERT_EQ(Update(1, 0x80), DDI_RESULT_OK);
    EXPECT_NE(context->cursor, 0u);

    // An invalid texture id takes the cursor away, and the window class must not keep the old
    // handle.
    cursor.textureId = DDI_INVALID_ID;
    ASSERT_EQ(Dx9Packets().Add(cursor).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(context->cursor, 0u);
    EXPECT_EQ(SysGetClassLongPtr(Window(), SYS_GCLP_HCURSOR), 0u);

    // Without this capability the command is refused, and no cursor is made.
    context->desc.caps &= ~DX9_CAPS_HARDWARE_DEVICE;
    cursor.textureId = 7;
    EXPECT_EQ(Dx9Packets().Add(cursor).Send(1), DDI_RESULT_UNSUPPORTED) << "no hardware device";
    EXPECT_EQ(context->cursor, 0u);
}

}  // namespace

namespace {

TEST_F(WindowTest, InputMethodCommandsNeedAWindowAndAKnownNumber) {
    ASSERT_EQ(Make(1, DX9_MODE_WINDOWED, 640, 480), DDI_RESULT_OK);
    DdiCmdIme ime{};
    ime.command = IME_CMD_CANCEL_COMPOSITION;
    EXPECT_EQ(Dx9Packets().Add(ime).Send(1), DDI_RESULT_OK);
    // 7 lies above the last known command, so the handler reports it while the window exists.
    ime.command = 7;
    EXPECT_ASSERT(Dx9Packets().Add(ime).Send(1), "No valid case for switch variable 'command'");
    Dx9Packets().Add(DdiCmdDestroyWindow{}).Send(1);
    EXPECT_EQ(Window(), nullptr);
    // The same unknown command is accepted now, because the handler returns for a missing window
    // before it looks at the number.
    EXPECT_EQ(Dx9Packets().Add(ime).Send(1), DDI_RESULT_OK) << "without a window nothing is asked";
}

}  // namespace
