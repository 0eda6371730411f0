/*
 * Checks the dialog layer of a windowing library: building a dialog from a template, running it
 * modally or modelessly, drawing it, placing it on a monitor, moving through it by key, and
 * answering message boxes. Most of the tests share one template and one dialog procedure, and the
 * procedure records what it sees in a struct that the test passes as the creation parameter and
 * reads afterwards. Input comes from a scripted user that acts while a modal call blocks, from
 * direct click and type calls on a modeless dialog, or from raw key events. A fake clock drives
 * timers where a test counts on them, so countdowns take no real waiting. Tests that look at
 * pixels must pump messages first, since composing shows only what has been painted.
 */
#include "sys/user/user_test_util.h"

#include "sys/time/sysclock_testing.h"

#include <gtest/gtest-spi.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace usertest;

namespace {

using DialogTest = UserTest;

// A report dialog in the shape of the program's crash dialog: nine
// controls, a notes box the user types into, a send button that starts a
// countdown on a 50 ms timer and ends with a message box.
constexpr uint32_t kChild = 0;
// The order of the items matters as well as their IDs: it is the tab order. IDs 1 and 2 are the
// standard OK and Cancel IDs, so a cancelled dialog and the "Don't send" button reach the same
// case in the procedure.
const SysDialogItem kItems[] = {
    {"Static", kChild, 0, 10, 3, 399, 24, 1000, u"A serious error stopped the program."},
    {"Static", kChild, 0, 10, 30, 399, 16, 1001, u"Thank you."},
    {"Button", SYS_BS_PUSHBUTTON | SYS_WS_TABSTOP, 0, 10, 49, 66, 14, 1006, u"Sho&w details >>"},
    {"Button", SYS_BS_DEFPUSHBUTTON | SYS_WS_TABSTOP, 0, 212, 49, 120, 14, 1, u"&Send report"},
    {"Button", SYS_BS_PUSHBUTTON | SYS_WS_TABSTOP, 0, 339, 49, 70, 14, 2, u"Don't send"},
    {"Button", SYS_BS_AUTOCHECKBOX | SYS_WS_TABSTOP, 0, 212, 64, 185, 10, 1005, u"&Include email reply address"},
    {"Static", kChild, 0, 10, 73, 399, 8, 1002, u"&Add any notes."},
    {"Edit", SYS_WS_BORDER | SYS_WS_VSCROLL | SYS_WS_TABSTOP | SYS_ES_MULTILINE | SYS_ES_WANTRETURN, 0, 10, 84, 399,
     33, 1004, nullptr},
    {"Edit", SYS_WS_BORDER | SYS_WS_VSCROLL | SYS_WS_TABSTOP | SYS_ES_MULTILINE | SYS_ES_READONLY, 0, 10, 121, 399,
     126, 1003, nullptr},
};
// Positions and sizes are in dialog units, not pixels, and scale with the font given here. The
// height of 122 ends above most of item 1003, which starts at 121, so that box stays out of view
// until the dialog is enlarged. The 9 must match the number of entries in kItems.
const SysDialogTemplate kReport = {
    SYS_WS_POPUP | SYS_WS_VISIBLE | SYS_WS_CAPTION | SYS_WS_SYSMENU | SYS_DS_MODALFRAME | SYS_DS_SETFOREGROUND |
        SYS_DS_CENTER | SYS_DS_SETFONT,
    SYS_WS_EX_TOPMOST, 0, 0, 420, 122, u"", u"MS Shell Dlg", 8, 9, kItems};

// What the procedure saw, kept outside the dialog so that it outlives the window. It must stay
// alive until the dialog is gone, because the window holds a plain pointer to it.
struct Report {
    SysHwnd owner = nullptr;
    // Holds the state at the latest tick, not a running total; it stays false when there is no
    // owner.
    bool ownerDisabledMeanwhile = false;
    int ticks = 0;
    // Presses of the send button, including those ignored after the first.
    int attempts = 0;
    std::string notes;
    // Starts at 99, which is no check state, so a test can tell "never read" from "unchecked".
    uint32_t replyChecked = 99;
    std::vector<std::u16string> captions;   // of the send button
    int answer = 0;
};

// Works as a small state machine: initialisation stores the Report pointer, the first press of
// button 1 collects the input and starts the timer, and the third tick shows the message box and
// ends the dialog with 1. The pointer is null until SYS_WM_INITDIALOG has stored it, so only the
// command and timer cases, which come later, may use it. A result of 1 means handled, 0 leaves the
// message to the default handling.
intptr_t ReportProc(SysHwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* report = reinterpret_cast<Report*>(SysGetWindowLongPtr(dialog, SYS_DWLP_USER));
    switch (message) {
    case SYS_WM_INITDIALOG:
        SysSetWindowLongPtr(dialog, SYS_DWLP_USER, lParam);
        SysSetWindowText(dialog, "Zv");
        SysSetDlgItemText(dialog, 1003, u"*--> Crash <--*\r\n");
        // The text is set while the box is hidden; only button 1006 makes it visible.
        SysShowWindow(SysGetDlgItem(dialog, 1003), SYS_SW_HIDE);
        SysSendDlgItemMessage(dialog, 1004, SYS_EM_LIMITTEXT, 512, 0);
        SysCheckDlgButton(dialog, 1005, SYS_BST_CHECKED);
        // Returning 0 from this message tells the dialog manager that the focus is already set.
        // With 1 it would move the focus to the first tab stop, which here is button 1006.
        SysSetFocus(SysGetDlgItem(dialog, 1004));
        return 0;
    case SYS_WM_COMMAND:
        // The low word of wParam is the control ID. Notifications from the edit boxes arrive as
        // commands too and fall through to the default case.
        switch (wParam & 0xFFFF) {
        case 1: {
            // The old value is tested, so the first press sees 0 and goes on, while a later one
            // only counts. Without this a second press during the countdown would set the timer
            // again and read the notes a second time.
            if (report->attempts++)
                return 1;
            SysSetTimer(dialog, 1, 50);
            SysShowWindow(SysGetDlgItem(dialog, 1005), SYS_SW_HIDE);
            SysShowWindow(SysGetDlgItem(dialog, SYS_IDCANCEL), SYS_SW_HIDE);
            // Read after the box is hidden, which does not change its check state.
            report->replyChecked = SysIsDlgButtonChecked(dialog, 1005);
            SysEnableWindow(SysGetDlgItem(dialog, 1005), false);
            char notes[1536];
            SysGetDlgItemText(dialog, 1004, notes, sizeof notes);
            report->notes = notes;
            // Disabled once the text is copied, so what the user sees can no longer differ from
            // what is kept in the report.
            SysEnableWindow(SysGetDlgItem(dialog, 1004), false);
            return 1;
        }
        case SYS_IDCANCEL:
            SysEndDialog(dialog, SYS_IDCANCEL);
            return 1;
        case 1006: {
            SysRect notes, text;
            SysGetWindowRect(SysGetDlgItem(dialog, 1004), &notes);
            SysGetWindowRect(SysGetDlgItem(dialog, 1003), &text);
            SysRect r;
            SysGetWindowRect(dialog, &r);
            // The distance between the bottom edges of the two boxes is exactly the extra height
            // needed to show 1003 with the same margin below it. Both rectangles are in screen
            // coordinates, so the difference does not depend on where the dialog stands.
            const int32_t grow = text.bottom - notes.bottom;
            // Moving the top up by half the growth keeps the dialog's centre in place: a growth of
            // 211 moves it up 105 pixels and the bottom down 106.
            SysMoveWindow(dialog, r.left, r.top - grow / 2, r.right - r.left, r.bottom - r.top + grow, true);
            SysShowWindow(SysGetDlgItem(dialog, 1006), SYS_SW_HIDE);
            SysShowWindow(SysGetDlgItem(dialog, 1003), SYS_SW_SHOW);
            return 1;
        }
        default:
            return 0;
        }
    case SYS_WM_TIMER: {
        ++report->ticks;
        // Sampled during the countdown because a modal dialog disables its owner only while it
        // runs; after the call returns the owner is enabled again.
        report->ownerDisabledMeanwhile = report->owner && !SysIsWindowEnabled(report->owner);
        char16_t caption[64];
        // Builds the digit from the tick just counted: ticks 1, 2 and 3 give "2", "1" and "0".
        // This holds for a single digit only, so a longer countdown needs another conversion.
        std::u16string text = u"Cancel send:" + std::u16string(1, char16_t(u'0' + (3 - report->ticks)));
        SysSetDlgItemText(dialog, 1, text.c_str());
        // Reads the caption back from the control, so the recorded strings show what the button
        // really holds and not merely what was sent to it.
        SysGetDlgItemText(dialog, 1, caption, 64);
        report->captions.push_back(caption);
        if (report->ticks == 3) {
            // The timer has to stop before the message box opens. The box has a message loop of
            // its own, and a tick delivered there would count a fourth time and add another
            // caption.
            SysKillTimer(dialog, 1);
            SysShowWindow(SysGetDlgItem(dialog, 1), SYS_SW_HIDE);
            report->answer = SysMessageBox(dialog, u"Your error report was sent.", u"Zv", SYS_MB_TASKMODAL);
            // Ends the modal call with 1, whatever the message box answered; that answer is kept
            // apart in the report.
            SysEndDialog(dialog, 1);
        }
        return 1;
    }
    default:
        return 0;
    }
}

// The whole path in one run. The script must be set up before the modal call, which does not
// return until the procedure ends the dialog: type into 1004, press 1, let three 50 ms ticks pass
// on the fake clock, then answer the box.
TEST_F(DialogTest, AScriptedUserTypesNotesAndSendsTheReport) {
    SysFakeClock clock;
    Recorder rec;
    SysHwnd game = MakeWindow(&rec);
    Report report;
    report.owner = game;
    SysUserScript user;
    user.Type(1004, u"It crashed when I \u00e9quipped the sword.").Click(1).Answer(SYS_IDOK);
    const intptr_t result = SysDialogBoxIndirectParam(game, &kReport, ReportProc, reinterpret_cast<intptr_t>(&report));
    EXPECT_EQ(result, 1);
    // No steps left means that the script was used up, so the dialog did not end early by some
    // other route.
    EXPECT_EQ(user.StepsLeft(), 0u);
    // The notes went in as UTF-16 and come back through the char call as UTF-8, so the single unit
    // U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(report.notes, "It crashed when I \xC3\xA9quipped the sword.");
    EXPECT_EQ(report.replyChecked, SYS_BST_CHECKED);
    EXPECT_EQ(report.ticks, 3);
    EXPECT_TRUE(report.ownerDisabledMeanwhile);
    EXPECT_EQ(report.captions, (std::vector<std::u16string>{u"Cancel send:2", u"Cancel send:1", u"Cancel send:0"}));
    std::vector<SysUserScript::Box> boxes = user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Your error report was sent.");
    EXPECT_EQ(boxes[0].caption, u"Zv");
    EXPECT_EQ(boxes[0].type, SYS_MB_TASKMODAL);
    EXPECT_EQ(report.answer, SYS_IDOK);
    ASSERT_EQ(user.Dialogs().size(), 1u);
    // The handle is still on record, but it must no longer name a window: ending a modal dialog
    // destroys it.
    EXPECT_FALSE(SysIsWindow(user.Dialogs()[0]));
    EXPECT_TRUE(SysIsWindowEnabled(game));
    EXPECT_EQ(SysGetForegroundWindow(), game) << "the activation goes back to the owner";
    SysDestroyWindow(game);
}

// Uses the modeless call, which returns while the dialog is open, so the test can look at it and
// act on it directly without a script.
TEST_F(DialogTest, TheDialogIsBuiltInDialogUnitsAndItsControlsAnswerByID) {
    Report report;
    SysHwnd dialog = SysCreateDialogIndirectParam(nullptr, &kReport, ReportProc, reinterpret_cast<intptr_t>(&report));
    ASSERT_NE(dialog, nullptr);
    char className[16];
    SysGetClassName(dialog, className, sizeof className);
    EXPECT_STREQ(className, "Dialog");
    SysRect client;
    SysGetClientRect(dialog, &client);
    // The sizes follow from 6 by 13 pixel base units: 420 * 6 / 4 = 630 across, and 122 * 13 / 8 =
    // 198.25, rounded to 198, down.
    EXPECT_EQ(client.right, 630);
    EXPECT_EQ(client.bottom, 198);
    SysRect window;
    SysGetWindowRect(dialog, &window);
    // Half of the 1920-pixel screen width.
    EXPECT_EQ(window.left + (window.right - window.left) / 2, 960) << "centred";
    EXPECT_EQ(SysGetWindowLongPtr(dialog, SYS_GWL_EXSTYLE) & SYS_WS_EX_TOPMOST, SYS_WS_EX_TOPMOST);
    // Converted the same way as the template: 10 * 6 / 4 = 15 and 121 * 13 / 8 = 196.6, rounded to
    // 197. These are the numbers of item 1003, so the control checked next must stand at the same
    // point.
    SysRect units{10, 121, 409, 247};
    ASSERT_TRUE(SysMapDialogRect(dialog, &units));
    EXPECT_EQ(units.left, 15);
    EXPECT_EQ(units.top, 197);
    SysRect control;
    SysHwnd text = SysGetDlgItem(dialog, 1003);
    SysGetWindowRect(text, &control);
    SysPoint origin{0, 0};
    // The window rectangle is in screen coordinates; subtracting the client origin gives the
    // position the template speaks of.
    SysClientToScreen(dialog, &origin);
    EXPECT_EQ(control.left - origin.x, 15);
    EXPECT_EQ(control.top - origin.y, 197);
    EXPECT_EQ(SysGetDlgCtrlID(text), 1003);
    EXPECT_EQ(SysGetDlgItem(dialog, 4242), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_CONTROL_ID_NOT_FOUND);

    // What the dialog procedure set up.
    char title[8];
    SysGetWindowText(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Zv");
    EXPECT_FALSE(SysIsWindowVisible(text));
    EXPECT_EQ(SysSendDlgItemMessage(dialog, 1004, SYS_EM_GETLIMITTEXT, 0, 0), 512);
    EXPECT_EQ(SysIsDlgButtonChecked(dialog, 1005), SYS_BST_CHECKED);
    EXPECT_EQ(SysGetFocus(), SysGetDlgItem(dialog, 1004)) << "the focus the procedure chose";
    EXPECT_EQ(SysGetForegroundWindow(), dialog);
    char16_t wide[64];
    // The result counts characters without the terminator: 15 for the visible text and 2 for the
    // line end.
    EXPECT_EQ(SysGetDlgItemText(dialog, 1003, wide, 64), 17u);
    EXPECT_EQ(std::u16string(wide), u"*--> Crash <--*\r\n");
    EXPECT_EQ(SysSendDlgItemMessage(dialog, 1000, SYS_WM_GETFONT, 0, 0),
              SysSendMessage(dialog, SYS_WM_GETFONT, 0, 0))
        << "every control has the dialog's font";
    SysFontDesc font;
    ASSERT_TRUE(SysGetFontDesc(reinterpret_cast<SysGdiObject*>(SysSendMessage(dialog, SYS_WM_GETFONT, 0, 0)), &font));
    // A negative height asks for a character height: 8 points at 96 dots per inch are 8 * 96 / 72
    // = 10.67 pixels, rounded to 11.
    EXPECT_EQ(font.height, -11);
    EXPECT_EQ(std::u16string(font.faceName), u"MS Shell Dlg");

    // The user's side: typing is cut to the limit, the read-only box and
    // hidden or disabled controls refuse.
    EXPECT_TRUE(SysUserType(SysGetDlgItem(dialog, 1004), std::u16string(600, u'x').c_str()));
    // Typing 600 characters still succeeds; what goes beyond the limit of 512 set by the procedure
    // is dropped.
    EXPECT_EQ(SysGetWindowTextLength(SysGetDlgItem(dialog, 1004)), 512);
    EXPECT_FALSE(SysUserType(text, u"no"));
    EXPECT_FALSE(SysUserClick(SysGetDlgItem(dialog, 1000))) << "not a button";
    SysEnableWindow(SysGetDlgItem(dialog, 1005), false);
    EXPECT_FALSE(SysUserClick(SysGetDlgItem(dialog, 1005)));
    SysEnableWindow(SysGetDlgItem(dialog, 1005), true);
    EXPECT_TRUE(SysUserClick(SysGetDlgItem(dialog, 1005)));
    EXPECT_EQ(SysIsDlgButtonChecked(dialog, 1005), SYS_BST_UNCHECKED) << "the check box toggles";

    // The details button grows the dialog and shows the report.
    EXPECT_TRUE(SysUserClick(SysGetDlgItem(dialog, 1006)));
    EXPECT_TRUE(SysIsWindowVisible(text));
    EXPECT_FALSE(SysUserClick(SysGetDlgItem(dialog, 1006))) << "hidden now";
    SysRect grown;
    SysGetWindowRect(dialog, &grown);
    // The bottom edges of the two boxes are 247 and 117 dialog units down, so the growth is 130 *
    // 13 / 8 = 211.25, which comes to 211 pixels.
    EXPECT_EQ((grown.bottom - grown.top) - (window.bottom - window.top), 211);
    SysDestroyWindow(dialog);
}

// What the display shows of a dialog: its client area with its controls.
struct Picture {
    // Rows run from top to bottom, and each starts stride bytes after the one before, which can be
    // more than width * 3: DIB rows are padded to 4 bytes, so 630 pixels take 1892 bytes and not
    // 1890.
    int32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;
    // The bytes of a pixel lie in the order blue, green, red. There is no range check, so x and y
    // must be inside the picture.
    SysColor At(int32_t x, int32_t y) const {
        const uint8_t* p = &bits[size_t(y) * size_t(stride) + size_t(x) * 3];
        return SysRgb(p[2], p[1], p[0]);
    }
};

// Takes a snapshot, so a caller must pump and compose again to see later changes. The buffer
// starts as zeros, which read as black. A failed composition is reported but still returns that
// black picture.
Picture Compose(SysHwnd dialog) {
    Picture picture;
    SysRect client;
    SysGetClientRect(dialog, &client);
    picture.width = client.right;
    picture.height = client.bottom;
    picture.stride = SysDibStride(picture.width);
    picture.bits.assign(size_t(picture.stride) * size_t(picture.height), 0);
    EXPECT_TRUE(SysUserComposeClient(dialog, picture.bits.data(), picture.width, picture.height, picture.stride));
    return picture;
}

// A control's rectangle in its dialog's client area.
SysRect ControlRect(SysHwnd dialog, int id) {
    SysRect r;
    SysGetWindowRect(SysGetDlgItem(dialog, id), &r);
    SysPoint origin{0, 0};
    SysClientToScreen(dialog, &origin);
    return {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

constexpr SysColor kFace = SysRgb(240, 240, 240);
constexpr SysColor kWhite = SysRgb(255, 255, 255);
// The same value as an untouched byte buffer, so a surface that was never painted would look like
// solid text. That is why the tests also probe for face and white pixels.
constexpr SysColor kInk = SysRgb(0, 0, 0);

// Pixels of the text colour inside a control.
int Ink(const Picture& picture, const SysRect& r) {
    int count = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            count += picture.At(x, y) == kInk;
    return count;
}

TEST_F(DialogTest, TheDialogAndItsControlsDrawTheirFacesAndTextsNotTheBlackOfAnUnpaintedSurface) {
    Report report;
    SysHwnd dialog = SysCreateDialogIndirectParam(nullptr, &kReport, ReportProc, reinterpret_cast<intptr_t>(&report));
    ASSERT_NE(dialog, nullptr);
    // Painting happens when the paint messages are handled, so composing before this would not
    // show the controls.
    Pump();
    Picture picture = Compose(dialog);
    EXPECT_EQ(picture.At(3, 3), kFace) << "the dialog's face";
    EXPECT_EQ(picture.At(picture.width - 3, picture.height - 3), kFace);

    // Point colours of each control (offsets from its top-left corner; a
    // negative one from its right or bottom edge), and whether it holds
    // text.
    struct Probe {
        const char* what;
        int id;
        int32_t dx, dy;
        SysColor color;
    };
    // The outlines are told apart at the same offset: one pixel in, the default button still shows
    // its outline, while a plain button already shows its face.
    const Probe probes[] = {
        {"first glyph of the message", 1000, 1, 2, kInk},
        {"the message's line ends short of the edge", 1000, -2, 2, kFace},
        {"the default button's double outline", 1, 1, 1, SysRgb(100, 100, 100)},
        {"a plain button's face inside its outline", 1006, 1, 1, kFace},
        {"the checked box's mark", 1005, 6, 5, kInk},
        {"the notes box's border, inside its one-pixel frame", 1004, 1, 1, SysRgb(160, 160, 160)},
        {"the empty notes box", 1004, 20, 10, kWhite},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const SysRect r = ControlRect(dialog, p.id);
        // The right edge is one past the last pixel, so an offset of -2 is the second pixel from
        // the edge.
        const int32_t x = p.dx >= 0 ? r.left + p.dx : r.right + p.dx;
        const int32_t y = p.dy >= 0 ? r.top + p.dy : r.bottom + p.dy;
        EXPECT_EQ(picture.At(x, y), p.color);
    }
    struct Text {
        int id;
        bool inked;
    };
    // Box 1004 is the one without ink because nobody has typed yet; the end of the test types into
    // it and expects ink. The hidden 1003 is left out, as it reaches below the picture.
    for (const Text& t : {Text{1000, true}, Text{1001, true}, Text{1006, true}, Text{1, true}, Text{2, true},
                          Text{1005, true}, Text{1002, true}, Text{1004, false}}) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(Ink(picture, ControlRect(dialog, t.id)) > 0, t.inked);
    }

    // What the user changes shows at the next paint.
    const SysRect box = ControlRect(dialog, 1005);
    EXPECT_TRUE(SysUserClick(SysGetDlgItem(dialog, 1005)));
    EXPECT_TRUE(SysUserType(SysGetDlgItem(dialog, 1004), u"It froze."));
    // The click and the typing only mark the controls for repainting; the new look is there after
    // the pump.
    Pump();
    picture = Compose(dialog);
    // The same offset that held the black mark in the first picture.
    EXPECT_EQ(picture.At(box.left + 6, box.top + 5), kWhite) << "unchecked";
    EXPECT_GT(Ink(picture, ControlRect(dialog, 1004)), 0) << "the typed notes";
    SysDestroyWindow(dialog);
}

// Each case sets up a screen, creates the dialog, compares its centre with the expected one and
// takes everything down again.
TEST_F(DialogTest, ACentredDialogSitsInTheWorkAreaOfItsOwnersMonitorAndKeepsItsCaptionOnScreen) {
    struct Case {
        const char* what;
        int32_t screenW, screenH;
        std::vector<SysRect> monitors, work;
        bool owned;                    // by a window on the last monitor
        int32_t centreX, centreY;      // of the window; INT32_MIN: the edge is at 0
    };
    // A marker that cannot be a real centre. In the narrow case centring would put the left edge
    // below zero, as a client area of 630 pixels does not fit in 600, so the dialog is held at 0.
    // Its height fits, so it is still centred on 200.
    constexpr int32_t EDGE = INT32_MIN;
    // Expected centres are those of the work area, not of the full monitor: a task bar of 40
    // pixels leaves 728 rows, centred on 364. The second monitor spans 1024 to 2048, so its centre
    // is 1536.
    const Case cases[] = {
        {"the display's own screen", 1024, 768, {}, {}, false, 512, 384},
        {"above a task bar", 1024, 768, {{0, 0, 1024, 768}}, {{0, 0, 1024, 728}}, false, 512, 364},
        {"the owner's monitor", 2048, 768, {{0, 0, 1024, 768}, {1024, 0, 2048, 768}},
         {{0, 0, 1024, 768}, {1024, 0, 2048, 768}}, true, 1536, 384},
        {"a screen narrower than the dialog", 600, 400, {}, {}, false, EDGE, 200},
    };
    Recorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysUserOsSetScreenSize(c.screenW, c.screenH);
        SysUserOsSetMonitors(c.monitors.data(), c.work.data(), uint32_t(c.monitors.size()));
        // The owner lies wholly on the second monitor, so the dialog can only land there by
        // following it.
        SysHwnd owner = c.owned ? MakeWindow(&recorder, SYS_WS_POPUP | SYS_WS_VISIBLE, {1200, 100, 1400, 300}) : nullptr;
        Report report;
        SysHwnd dialog = SysCreateDialogIndirectParam(owner, &kReport, ReportProc, reinterpret_cast<intptr_t>(&report));
        ASSERT_NE(dialog, nullptr);
        SysRect r;
        SysGetWindowRect(dialog, &r);
        if (c.centreX == EDGE)
            EXPECT_EQ(r.left, 0);
        else
            EXPECT_NEAR((r.left + r.right) / 2, c.centreX, 1);
        // One pixel of tolerance, since an odd size cannot be centred exactly in whole pixels.
        EXPECT_NEAR((r.top + r.bottom) / 2, c.centreY, 1);
        SysDestroyWindow(dialog);
        if (owner)
            SysDestroyWindow(owner);
        // Clears what the destroyed windows left in the queue before the next case changes the
        // screen.
        Pump();
    }
}

// The click is scripted while the button is still disabled. The timer enables it at the second
// tick, and only then can the step be carried out.
TEST_F(DialogTest, AStepWaitsUntilItsControlCanBeUsed) {
    SysFakeClock clock;
    struct Flow {
        int ticks = 0;
    } flow;
    static const SysDialogItem items[] = {
        {"Button", SYS_BS_DEFPUSHBUTTON | SYS_WS_DISABLED, 0, 10, 10, 50, 14, SYS_IDOK, u"OK"},
    };
    static const SysDialogTemplate tmpl = {SYS_WS_POPUP | SYS_WS_CAPTION, 0, 0, 0, 100, 40, u"Wait", nullptr, 0, 1,
                                           items};
    // Captures nothing, so it converts to a plain function pointer; its state comes in through
    // lParam and the window's user slot, as in ReportProc.
    auto proc = [](SysHwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        auto* f = reinterpret_cast<Flow*>(SysGetWindowLongPtr(dialog, SYS_DWLP_USER));
        switch (message) {
        case SYS_WM_INITDIALOG:
            SysSetWindowLongPtr(dialog, SYS_DWLP_USER, lParam);
            SysSetTimer(dialog, 5, 100);
            return 1;
        case SYS_WM_TIMER:
            if (++f->ticks == 2)
                SysEnableWindow(SysGetDlgItem(dialog, SYS_IDOK), true);
            return 1;
        case SYS_WM_COMMAND:
            if ((wParam & 0xFFFF) == SYS_IDOK)
                SysEndDialog(dialog, 77);
            return 1;
        default:
            return 0;
        }
    };
    SysUserScript user;
    user.Click(SYS_IDOK);
    const uint64_t start = clock.NowNs();
    EXPECT_EQ(SysDialogBoxIndirectParam(nullptr, &tmpl, proc, reinterpret_cast<intptr_t>(&flow)), 77);
    EXPECT_EQ(flow.ticks, 2);
    // Two ticks of 100 ms are 200,000,000 ns. The exact match also shows that the click itself
    // adds no time once the button is enabled.
    EXPECT_EQ(clock.NowNs() - start, 200'000'000u) << "the waits ran on the fake clock";
}

// With no scripted user, a modal call must not block: a dialog comes back cancelled and a message
// box returns its default button.
TEST_F(DialogTest, HeadlessDialogsAreCancelledAndBoxesTakeTheirDefault) {
    Report report;
    EXPECT_EQ(SysDialogBoxIndirectParam(nullptr, &kReport, ReportProc, reinterpret_cast<intptr_t>(&report)),
              SYS_IDCANCEL);
    // The send button was not pressed on the way out, so the procedure never started its
    // countdown.
    EXPECT_EQ(report.attempts, 0);

    struct Case {
        uint32_t type;
        int answer;
    };
    // The default button number counts within the buttons of the box. Asking for the third on a
    // box with two gives the second, Cancel, and a type that matches none of the button sets is
    // answered like a plain OK box.
    const Case cases[] = {
        {SYS_MB_OK | SYS_MB_ICONERROR | SYS_MB_SYSTEMMODAL, SYS_IDOK},
        {SYS_MB_OKCANCEL, SYS_IDOK},
        {SYS_MB_OKCANCEL | SYS_MB_DEFBUTTON2, SYS_IDCANCEL},
        {SYS_MB_OKCANCEL | SYS_MB_DEFBUTTON3, SYS_IDCANCEL},
        {SYS_MB_ABORTRETRYIGNORE | SYS_MB_DEFBUTTON3, SYS_IDIGNORE},
        {SYS_MB_YESNOCANCEL, SYS_IDYES},
        {SYS_MB_YESNO | SYS_MB_DEFBUTTON2, SYS_IDNO},
        {SYS_MB_RETRYCANCEL, SYS_IDRETRY},
        {0xF, SYS_IDOK},
    };
    // Checks the lookup and the real call side by side, so the two cannot drift apart.
    for (const Case& c : cases) {
        EXPECT_EQ(SysMessageBoxDefaultButton(c.type), c.answer) << std::hex << c.type;
        EXPECT_EQ(SysMessageBox(nullptr, u"text", u"caption", c.type), c.answer) << std::hex << c.type;
    }
}

TEST_F(DialogTest, MessageBoxesTakeScriptedAnswersInOrder) {
    SysUserScript user;
    user.Answer(SYS_IDNO).Answer(SYS_IDRETRY);
    EXPECT_EQ(SysMessageBox(nullptr, u"Continue?", u"Zavrenne", SYS_MB_YESNO), SYS_IDNO);
    EXPECT_EQ(SysMessageBox(nullptr, "Disk full!", nullptr, SYS_MB_RETRYCANCEL | SYS_MB_ICONERROR), SYS_IDRETRY);
    // Both scripted answers are used up, so this box falls back to its default, the second button.
    // It is recorded all the same, with the answer it got.
    EXPECT_EQ(SysMessageBox(nullptr, "again", "Zavrenne", SYS_MB_OKCANCEL | SYS_MB_DEFBUTTON2), SYS_IDCANCEL);
    std::vector<SysUserScript::Box> boxes = user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, u"Zavrenne");
    EXPECT_EQ(boxes[1].text, u"Disk full!");
    EXPECT_EQ(boxes[1].caption, u"Error") << "the caption without one";
    EXPECT_EQ(boxes[1].type, SYS_MB_RETRYCANCEL | SYS_MB_ICONERROR);
    EXPECT_EQ(boxes[2].answer, SYS_IDCANCEL);
}

// Follows raw key events through the loop of a modeless dialog, where the caller must offer each
// message to the dialog before dispatching it.
TEST_F(DialogTest, KeysNavigateAModelessDialog) {
    static const SysDialogItem items[] = {
        {"Edit", SYS_WS_TABSTOP | SYS_ES_MULTILINE | SYS_ES_WANTRETURN, 0, 5, 5, 100, 40, 10, u"a"},
        {"Edit", SYS_WS_TABSTOP, 0, 5, 50, 100, 12, 11, nullptr},
        {"Button", SYS_BS_DEFPUSHBUTTON | SYS_WS_TABSTOP, 0, 5, 70, 40, 14, 20, u"Go"},
    };
    static const SysDialogTemplate tmpl = {SYS_WS_POPUP | SYS_WS_VISIBLE, 0, 0, 0, 120, 100, u"Keys", nullptr, 0, 3,
                                           items};
    // Static because the procedure captures nothing and gets no parameter here; cleared below so
    // that a repeated run starts empty.
    static std::vector<uintptr_t> commands;
    commands.clear();
    auto proc = [](SysHwnd, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
        // The high word is the notification code, so this leaves out change and focus notices from
        // the edit boxes. The command made by Escape passes as well, since its high word equals
        // the click code.
        if (message == SYS_WM_COMMAND && (wParam >> 16) == SYS_BN_CLICKED)
            commands.push_back(wParam & 0xFFFF);
        return message == SYS_WM_INITDIALOG ? 1 : 0;
    };
    SysHwnd dialog = SysCreateDialogIndirectParam(nullptr, &tmpl, proc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SysGetFocus(), SysGetDlgItem(dialog, 10)) << "the first tab stop";
    auto run = [&] {
        SysMsg msg;
        // A message the dialog has consumed must not be dispatched again, or a key would act
        // twice. The loop ends when the queue is empty, so it never blocks.
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE))
            if (!SysIsDialogMessage(dialog, &msg)) {
                SysTranslateMessage(&msg);
                SysDispatchMessage(&msg);
            }
    };
    auto press = [&](uint32_t vk) {
        SysUserOsKey(vk, true);
        SysUserOsKey(vk, false);
        run();
    };
    press('B');
    press(SYS_VK_RETURN);   // the multi-line box wants it
    char text[16];
    SysGetDlgItemText(dialog, 10, text, sizeof text);
    // Enter adds a carriage return and a line feed after the typed letter, and the default button
    // stays unpressed because the box asks for the key itself.
    EXPECT_STREQ(text, "ab\r\n");
    EXPECT_TRUE(commands.empty());
    press(SYS_VK_TAB);
    EXPECT_EQ(SysGetFocus(), SysGetDlgItem(dialog, 11));
    press(SYS_VK_RETURN);   // the default button
    // The single-line box does not want Enter, so the key goes to the default button, ID 20.
    EXPECT_EQ(commands, std::vector<uintptr_t>{20});
    // Shift must stay down until the Tab has been processed; press empties the queue before Shift
    // is released.
    SysUserOsKey(SYS_VK_SHIFT, true);
    press(SYS_VK_TAB);
    SysUserOsKey(SYS_VK_SHIFT, false);
    run();
    EXPECT_EQ(SysGetFocus(), SysGetDlgItem(dialog, 10)) << "Shift+Tab goes back";
    press(SYS_VK_ESCAPE);
    EXPECT_EQ(commands, (std::vector<uintptr_t>{20, SYS_IDCANCEL}));
    press(SYS_VK_BACK);
    SysGetDlgItemText(dialog, 10, text, sizeof text);
    // Backspace removes one character, not the whole line end, so the carriage return stays.
    EXPECT_STREQ(text, "ab\r");
    SysDestroyWindow(dialog);
}

// The quit message must do two things: end the modal loop with result 0, and remain for the outer
// loop, which then gets 0 from SysGetMessage along with the exit code 5.
TEST_F(DialogTest, AQuitMessageEndsTheModalLoopAndStaysQueued) {
    static const SysDialogTemplate tmpl = {SYS_WS_POPUP, 0, 0, 0, 50, 50, u"", nullptr, 0, 0, nullptr};
    auto proc = [](SysHwnd, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        if (message == SYS_WM_INITDIALOG)
            SysPostQuitMessage(5);
        return 0;
    };
    // With a script in place the dialog is not cancelled as a headless one, whose result would be
    // SYS_IDCANCEL and not 0.
    SysUserScript user;   // a user who does nothing
    EXPECT_EQ(SysDialogBoxIndirectParam(nullptr, &tmpl, proc, 0), 0);
    SysMsg msg;
    EXPECT_EQ(SysGetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 5u);
}

// The clock and the script are made on the test's thread while the dialog runs on another, so both
// have to work across threads.
TEST_F(DialogTest, AModalDialogOnAnotherThreadWithItsOwnUser) {
    SysFakeClock clock;
    SysUserScript user;
    user.Type(1004, u"threads").Click(1).Answer(SYS_IDOK);
    Report report;
    intptr_t result = 0;
    std::thread other([&] {
        result = SysDialogBoxIndirectParam(nullptr, &kReport, ReportProc, reinterpret_cast<intptr_t>(&report));
    });
    // The join comes before the results are read, since the other thread writes them without a
    // lock.
    other.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(report.notes, "threads");
    EXPECT_EQ(user.MessageBoxes().size(), 1u);
}

// The scripted user meets a state its script did not foresee: the test fails
// once, saying what the dialog waited for and which boxes came, the dialog
// is cancelled after the user's patience, and so is every later dialog, at
// once.
TEST_F(DialogTest, AScriptedUserWhoCannotGoOnFailsTheTestInsteadOfWaitingForEver) {
    // The last field is the part of the failure text that tells the two causes apart; the count in
    // it shows how far the script got.
    struct Case {
        const char* name;
        std::function<void(SysUserScript&)> script;
        const char* why;
    };
    const Case cases[] = {
        {"no step left", [](SysUserScript&) {}, "a step, and the script has none left (0 done)"},
        {"a step that cannot be done", [](SysUserScript& user) { user.Type(1004, u"notes").Click(4242); },
         "step 2 of the script, which could not be done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SysUserScript user;
        // No fake clock is used in this test, so the patience is real time and is kept short.
        user.GiveUpAfterMs(200);
        c.script(user);
        // Shown before failures are intercepted, so that there is a box for the failure text to
        // list. It takes its default answer and uses no step: the counts expected above leave it
        // out.
        SysMessageBox(nullptr, u"Not enough room.", u"Zv", SYS_MB_OK);
        ::testing::TestPartResultArray failures;
        intptr_t first = 0;
        intptr_t second = 0;
        const auto start = std::chrono::steady_clock::now();
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
            // Failures are caught only within this block and from any thread, so the checks after
            // it report to the real test again.
            Report report;
            first = SysDialogBoxIndirectParam(nullptr, &kReport, ReportProc, reinterpret_cast<intptr_t>(&report));
            Report later;
            second = SysDialogBoxIndirectParam(nullptr, &kReport, ReportProc, reinterpret_cast<intptr_t>(&later));
        }
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << "its patience";
        EXPECT_EQ(first, SYS_IDCANCEL);
        EXPECT_EQ(second, SYS_IDCANCEL);
        EXPECT_EQ(user.Dialogs().size(), 2u);
        // The second dialog is cancelled without a failure of its own, so one broken script does
        // not bury its cause under repeats.
        ASSERT_EQ(failures.size(), 1) << "one failure, for the dialog that waited";
        const std::string text = failures.GetTestPartResult(0).message();
        EXPECT_NE(text.find("the dialog \"Zv\" waited "), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_NE(text.find("\"Zv\": \"Not enough room.\""), std::string::npos) << text;
    }
}

}  // namespace
