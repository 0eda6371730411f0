// The dialog kit, headless: focus and keys, the mouse, hovering, and what
// the controls draw into the bitmap.
#include "download/dndlg.h"

#include "download/dn_dlg_test_util.h"
#include "download/dnarchive.h"
#include "sys/time/sysclock_testing.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Works out the expected pixel with the kit's own AlertBlend, channel by channel, so the tests
// check where a colour lands and not the blending formula. The top byte of the result stays 0, as
// in the pixel values it is compared with.
uint32_t Blend(uint32_t colour, uint32_t pixel) {
    const uint32_t alpha = colour >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= uint32_t(AlertBlend((colour >> shift) & 0xFF, alpha, (pixel >> shift) & 0xFF)) << shift;
    return out;
}

// Answers 0 when nothing has the focus, which cannot be mistaken for a control because the
// focusable ones here have ids 1 to 3.
uint32_t FocusedId(DnDialog* dialog) {
    AlertControl* c = AlertWindowFindControl(dialog, ALERT_STYLE_FOCUSED);
    return c ? c->id : 0;
}

uint32_t DefaultId(DnDialog* dialog) {
    AlertControl* c = AlertWindowFindControl(dialog, ALERT_STYLE_CURRENT_DEFAULT);
    return c ? c->id : 0;
}

// A label, button 1, link 2 and the default button 3. A focused link is
// pressable, so it is the current default while it has the focus.
DnDialog* FourControls() {
    // The label takes index 0, so in these tests m_controls[n] is the control with id n. It cannot
    // take the focus, which therefore starts on button 1. The caller deletes the dialog.
    auto* dialog = new DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, true);
    AlertWindowAddControls(dialog, DnCtlLabel({10, 10, 200, 30}, 0xFF000000, 0, u"Label"),
                           DnCtlButton(1, {10, 40, 90, 64}, 0xFFD4D0C8, 0xFF000000, false, u"One"),
                           DnCtlLink(2, {10, 70, 300, 94}, 0xFF464646, 0xFFE0E0E0, 0, u"Two"),
                           DnCtlButton(3, {10, 100, 90, 124}, 0xFFD4D0C8, 0xFF000000, true, u"Three"), nullptr);
    return dialog;
}

using DnDlg = DnDlgTest;

TEST_F(DnDlg, FocusMovesByArrowsAndTabAndWrapsAtBothEnds) {
    DnDialog* dialog = FourControls();
    EXPECT_EQ(FocusedId(dialog), 1u);
    EXPECT_EQ(DefaultId(dialog), 1u) << "a focused button is the current default";
    // Each step starts where the one before ended, so the order of the rows matters: the focus
    // goes 1, 2, 3, 1, 3, 2.
    struct Step {
        uint32_t vk;
        uint32_t focus;
        uint32_t byDefault;
    } steps[] = {
        {SYS_VK_DOWN, 2, 2},    // a link is pressable too
        {SYS_VK_TAB, 3, 3},
        {SYS_VK_RIGHT, 1, 1},   // past the last: the first
        {SYS_VK_UP, 3, 3},      // before the first: the last
        {SYS_VK_LEFT, 2, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.vk);
        Key(dialog, step.vk);
        EXPECT_EQ(FocusedId(dialog), step.focus);
        EXPECT_EQ(DefaultId(dialog), step.byDefault);
    }
    // Shift+Tab goes back.
    const uint8_t shiftScan = uint8_t(SysMapVirtualKeyEx(SYS_VK_SHIFT, SYS_MAPVK_VK_TO_VSC, SYS_HKL_US));
    const uint8_t tabScan = uint8_t(SysMapVirtualKeyEx(SYS_VK_TAB, SYS_MAPVK_VK_TO_VSC, SYS_HKL_US));
    // As input, in order: the thread's key state follows its input.
    SysSetForegroundWindow(dialog->Window());
    Pump(dialog);
    // Shift goes down before Tab and up after it, because OnKeyDown asks for the Shift state while
    // it handles Tab. The focus was left on 2, so going back must give 1.
    SysKeybdEvent(uint8_t(SYS_VK_SHIFT), shiftScan, 0, 0);
    SysKeybdEvent(uint8_t(SYS_VK_TAB), tabScan, 0, 0);
    SysKeybdEvent(uint8_t(SYS_VK_TAB), tabScan, SYS_KEYEVENTF_KEYUP, 0);
    SysKeybdEvent(uint8_t(SYS_VK_SHIFT), shiftScan, SYS_KEYEVENTF_KEYUP, 0);
    Pump(dialog);
    EXPECT_EQ(FocusedId(dialog), 1u);
    delete dialog;
}

TEST_F(DnDlg, ReturnAndSpacePressOnKeyDownAndActivateOnRelease) {
    DnDialog* dialog = FourControls();
    // Sends just the press, so the state between press and release can be looked at.
    Key(dialog, SYS_VK_RETURN, true, false);
    EXPECT_TRUE(dialog->m_controls[1]->style & ALERT_STYLE_PRESSED);
    Key(dialog, SYS_VK_DOWN);
    EXPECT_EQ(FocusedId(dialog), 1u) << "no focus moves while a control is pressed";
    // The press alone must not send a command; m_state changes on the release below.
    EXPECT_EQ(dialog->m_state, 0u);
    Key(dialog, SYS_VK_RETURN, false, true);
    EXPECT_EQ(dialog->m_state, 1u);
    EXPECT_FALSE(dialog->m_controls[1]->style & ALERT_STYLE_PRESSED);

    // Now that the button is released the arrow moves the focus again, from 1 to link 2.
    Key(dialog, SYS_VK_DOWN);
    Key(dialog, SYS_VK_SPACE);
    EXPECT_EQ(dialog->m_state, 2u) << "Space presses the focused link";
    delete dialog;
}

TEST_F(DnDlg, AClickActivatesOnlyWhenReleasedOverThePressedControl) {
    DnDialog* dialog = FourControls();
    // The point lies in button 3 while the focus is still on button 1, so the click must go by
    // position and not by focus.
    Mouse(dialog, SYS_WM_LBUTTONDOWN, 20, 110);
    EXPECT_TRUE(dialog->m_controls[3]->style & ALERT_STYLE_PRESSED);
    Mouse(dialog, SYS_WM_LBUTTONUP, 20, 110);
    EXPECT_EQ(dialog->m_state, 3u);

    // Back to 0, so that the 3 from the first click cannot hide whether the second one sent a
    // command.
    dialog->m_state = 0;
    Mouse(dialog, SYS_WM_LBUTTONDOWN, 20, 50);
    // The label is not pressed, so DnDlgActivate sends no command, yet it must still remove the
    // mark from button 1.
    Mouse(dialog, SYS_WM_LBUTTONUP, 100, 20);   // over the label
    EXPECT_EQ(dialog->m_state, 0u);
    EXPECT_EQ(AlertWindowFindControl(dialog, ALERT_STYLE_PRESSED), nullptr);
    delete dialog;
}

TEST_F(DnDlg, HoveringOverALinkForHalfASecondGivesItTheFocusAndItsHighlight) {
    // Created before the dialog, so that the hover timer runs on fake time and the test does not
    // have to wait.
    SysFakeClock clock;
    DnDialog* dialog = FourControls();
    DnDlgRedraw(dialog);
    MoveTo(dialog, 15, 80);
    AlertControl* link = dialog->m_controls[2];
    EXPECT_TRUE(link->style & ALERT_STYLE_HOT);
    // Being hot is immediate, but the focus must wait for the timer.
    EXPECT_EQ(FocusedId(dialog), 1u);
    // Stops one millisecond short of DN_DLG_HOVER_MS, and the next step reaches it exactly, which
    // pins the limit from both sides.
    clock.AdvanceMs(499);
    Pump(dialog);
    EXPECT_EQ(FocusedId(dialog), 1u);
    clock.AdvanceMs(1);
    Pump(dialog);
    EXPECT_EQ(FocusedId(dialog), 2u);
    // The focus changed after the last paint, so the bitmap must be painted again before its
    // pixels are read.
    DnDlgRedraw(dialog);
    // "Two" at 15 px: glyph cells 7 pixels wide from the left edge.
    EXPECT_EQ(At(dialog, 10, 72), 0xE0E0E0u) << "the highlight colour";
    // Hot: underlined below the cells.
    EXPECT_EQ(At(dialog, 12, 70 + 14), 0xE0E0E0u);
    MoveTo(dialog, 400, 300);
    EXPECT_FALSE(link->style & ALERT_STYLE_HOT);
    delete dialog;
}

TEST_F(DnDlg, PercentBarAtZeroHalfFullAndBeyond) {
    struct Case {
        uint32_t value;
        // The fill starts at x = 30 and can be 452 pixels wide: 50 fills 226 of them, up to 255,
        // and 100 fills up to 481. A value of 250 is held to 100 in both the bar and the text.
        int32_t lastFilled;   // -1: none
        const char16_t* text;
    } cases[] = {{0, -1, u"0%"}, {50, 255, u"50%"}, {100, 481, u"100%"}, {250, 481, u"100%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto* dialog = new DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, true);
        // The panel gives the unfilled part a known colour to compare with.
        AlertWindowAddControls(dialog, DnCtlPanel({0, 0, 512, 360}, 0xFF102030),
                               DnCtlPercentBar(2, {28, 254, 484, 278}, 0xFF464646, 0xFFE0E0E0), nullptr);
        DnDlgSetNumber(dialog, 2, c.value);
        DnDlgRedraw(dialog);
        Save(dialog, "percent" + std::to_string(c.value));
        EXPECT_EQ(At(dialog, 28, 254), 0x464646u) << "the frame";
        // The right and bottom edges are exclusive, so this is the last pixel of the frame.
        EXPECT_EQ(At(dialog, 483, 277), 0x464646u);
        EXPECT_EQ(At(dialog, 30, 256), c.lastFilled < 0 ? 0x102030u : 0x464646u);
        if (c.lastFilled >= 0) {
            EXPECT_EQ(At(dialog, c.lastFilled, 256), 0x464646u);
        }
        // A full bar is left out because the pixel after 481 already belongs to the frame.
        if (c.lastFilled < 481) {
            EXPECT_EQ(At(dialog, c.lastFilled + 1, 256), 0x102030u);
        }
        // The text: centred, one 7-pixel cell per character, in the text colour.
        const int32_t width = int32_t(std::u16string(c.text).size()) * 7;
        EXPECT_EQ(At(dialog, 256 - width / 2, 262), 0xE0E0E0u);
        EXPECT_NE(At(dialog, 256 - width / 2 - 1, 262), 0xE0E0E0u);
        delete dialog;
    }
}

TEST_F(DnDlg, BarFillsByValueOf4096AndCountsMoreAsFull) {
    auto* dialog = new DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, true);
    AlertWindowAddControls(dialog, DnCtlPanel({0, 0, 512, 360}, 0xFF000000),
                           DnCtlBar(5, {80, 330, 404, 334}, 0x80FFFFFF), nullptr);
    // One dialog serves all values. Every redraw paints the black panel first, so the
    // half-transparent bar does not add up from one round to the next.
    for (uint32_t value : {0u, 2048u, 4096u, 5000u}) {
        SCOPED_TRACE(value);
        DnDlgSetNumber(dialog, 5, value);
        DnDlgRedraw(dialog);
        // The expected widths are 0, 162, 324 and 324, so for 2048 the last filled column is 241.
        const int32_t width = int32_t(324 * (value > 4096 ? 4096 : value) / 4096);
        const uint32_t half = Blend(0x80FFFFFF, 0);
        if (width) {
            EXPECT_EQ(At(dialog, 80 + width - 1, 331), half);
        }
        if (width < 324) {
            EXPECT_EQ(At(dialog, 80 + width, 331), 0u);
        }
    }
    delete dialog;
}

TEST_F(DnDlg, PlacementCentresAndKeepsInsideTheWindow) {
    struct Case {
        SysSize size;
        SysRect expected;
    } cases[] = {
        {{460, 136}, {28, 50, 488, 186}},
        {{512, 360}, {0, 0, 512, 360}},   // the wide backdrop covers the whole window
        {{600, 400}, {0, 0, 512, 360}},
        {{80, 64}, {218, 86, 298, 150}},
    };
    for (const Case& c : cases) {
        const SysRect r = DnDlgPlaceCentred({28, 50, 488, 186}, c.size, {512, 360});
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST_F(DnDlg, BackdropStripesPictureAndBlendedPanels) {
    auto* dialog = new DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, true);
    DnDlgAddBackdrop(dialog);
    AlertWindowAddControls(dialog, DnCtlPanel({32, 200, 100, 300}, 0xF0804040),
                           DnCtlFrame({200, 200, 300, 300}, 0x80000000), nullptr);
    DnDlgRedraw(dialog);
    Save(dialog, "backdrop");
    // Row 350 lies below the picture, so just the stripes show. Columns 0 and 1 have the first
    // grey, 2 and 3 the second, and column 4 starts over.
    EXPECT_EQ(At(dialog, 0, 350), 0x737373u);
    EXPECT_EQ(At(dialog, 1, 350), 0x737373u);
    EXPECT_EQ(At(dialog, 2, 350), 0x7D7D7Du);
    EXPECT_EQ(At(dialog, 4, 350), 0x737373u);
    EXPECT_EQ(At(dialog, 28, 50), 0x737373u) << "the picture's transparent rim";
    // The comparison holds when DnPictureSelect chooses this 460-pixel picture, not the wide one.
    const DnPicture* picture = DnPictureBackdrop();
    // The picture is placed at 28, 50 without scaling, so its texel in row 60 and column 100
    // appears here. The mask drops the alpha, which the bitmap does not store.
    EXPECT_EQ(At(dialog, 28 + 100, 50 + 60), picture->texels[60 * 460 + 100] & 0xFFFFFF);
    // Column 32 is a multiple of 4 and falls on the first grey, column 34 on the second; a
    // translucent panel must keep the stripes visible.
    EXPECT_EQ(At(dialog, 32, 250), Blend(0xF0804040, 0x737373));
    EXPECT_EQ(At(dialog, 34, 250), Blend(0xF0804040, 0x7D7D7D));
    EXPECT_EQ(At(dialog, 201, 250), Blend(0x80000000, 0x737373)) << "inside the 2-pixel frame";
    EXPECT_EQ(At(dialog, 202, 250), 0x7D7D7Du) << "the frame's inside untouched";
    delete dialog;
}

TEST_F(DnDlg, SweepBrightensABandOnlyOverPixelsInItsRange) {
    auto* dialog = new DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, true);
    // The second panel covers the lower half with a grey above the sweep's upper colour. The sweep
    // is added last because it judges the pixels the panels have left.
    AlertWindowAddControls(dialog, DnCtlPanel({0, 0, 100, 100}, 0xFF505050), DnCtlPanel({0, 50, 100, 100}, 0xFFA0A0A0),
                           DnCtlSweep(1, {0, 0, 100, 100}, 0xFFE0E0E0, 0xFF6A6A6A, 0xFF404040), nullptr);
    DnDlgSetNumber(dialog, 1, 100);
    DnDlgRedraw(dialog);
    // s = x + y; the centre line s = 36 gets the full (E0 - 6A) added.
    EXPECT_EQ(At(dialog, 36, 0), 0x505050u + 0x767676u);
    // Here s = 20 is 16 away from the centre line, so 118 * 47 / 63 = 88 is added to each channel
    // and 0x50 becomes 0xA8.
    EXPECT_EQ(At(dialog, 20, 0), 0x505050u + 0x010101u * uint32_t(0x76 * (63 - 16) / 63));
    EXPECT_EQ(At(dialog, 99, 0), 0x505050u) << "s = 99 lies past the band's end";
    // s = 60 lies within the band, so the colour range alone keeps this pixel unchanged.
    EXPECT_EQ(At(dialog, 0, 60), 0xA0A0A0u) << "above the upper colour: unchanged";
    delete dialog;
}

TEST_F(DnDlg, ErrorWindowWaitsForItsOkAndIsThenDestroyed) {
    std::atomic<bool> done{false};
    DnPlayerDeadline deadline;
    std::thread user([&] {
        // The error window blocks the thread that shows it, so the player's keys must come from a
        // second one.
        SysHwnd window = nullptr;
        // The done test ends the search if the window closes before it is found, and the deadline
        // ends it if no window appears.
        while (!done && !(window = SysFindWindow(OS_WINDOW_CLASS, "Zavrenne"))) {
            if (!deadline.Lasts("the error window did not show"))
                return;
            std::this_thread::yield();
        }
        if (window) {
            // Both halves are posted, since the press marks the button and the release sends its
            // id.
            SysPostMessage(window, SYS_WM_KEYDOWN, SYS_VK_RETURN, KeyParam(SYS_VK_RETURN, false));
            SysPostMessage(window, SYS_WM_KEYUP, SYS_VK_RETURN, KeyParam(SYS_VK_RETURN, true));
            while (!done && deadline.Lasts("Return did not end the error window"))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    DnErrorShow(u"Unable To Open Archive File");
    // Set before the join, or the helper thread would go on looping until its deadline.
    done = true;
    user.join();
    EXPECT_EQ(SysFindWindow(OS_WINDOW_CLASS, "Zavrenne"), nullptr);
}

}  // namespace
