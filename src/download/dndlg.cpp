/*
 * Runs the dialogs of the download front end by turning input into focus changes, presses and
 * commands. A press marks a control, and the matching release goes through DnDlgActivate, which
 * clears the marks and hands the id to OnCommand; a plain dialog stores it in m_state for its loop
 * to see. Changes to controls set m_redraw to ask for a repaint. The loops call DnDlgPump until it
 * answers false, and the process-wide exit flag makes it do so for every dialog at once.
 */
#include "download/dndlg.h"

#include "base/os/oswindow.h"
#include "core/error/error.h"
#include "download/dnarchive.h"
#include "engine/event/osinput.h"
#include "sys/kernel/process.h"
#include "sys/time/sysclock.h"
#include "sys/user/user.h"

#include <atomic>
#include <cstring>

namespace {

// Atomic because the request may come from another thread than the one pumping. It stays set until
// DnDlgResetExit, so dialogs opened later end at once too.
std::atomic<bool> s_exitRequested{false};

// Wakes a pump waiting in one of this process's dialog windows.
bool WakeDialog(SysHwnd window, intptr_t) {
    // The enumeration also yields windows of other programs, so both the process and the class are
    // checked before posting. The null message has no effect of its own; it just gives a waiting
    // pump something to return for.
    uint32_t process = 0;
    SysGetWindowThreadProcessId(window, &process);
    char className[64];
    if (process == SysGetCurrentProcessId() && SysGetClassName(window, className, sizeof className) &&
        std::strcmp(className, OS_WINDOW_CLASS) == 0)
        SysPostMessage(window, SYS_WM_NULL, 0, 0);
    // Returning true continues the enumeration, so that every open dialog is woken and not just
    // the first.
    return true;
}

constexpr int32_t FONT_HEIGHTS[3] = {15, 18, 22};

void ClearPressed(DnDialog* dialog) {
    for (AlertControl* control : dialog->m_controls)
        control->style &= ~ALERT_STYLE_PRESSED;
    dialog->m_redraw = true;
}

// The first match in the order of adding wins. Labels, panels and other unaddressed controls share
// id 0, so look up non-zero ids only.
AlertControl* FindById(DnDialog* dialog, uint32_t id) {
    for (AlertControl* control : dialog->m_controls)
        if (control->id == id)
            return control;
    return nullptr;
}

// The focus on one control, the current default following it.
void FocusOn(DnDialog* dialog, AlertControl* target) {
    // Clears the mark everywhere before setting it, which keeps the focus on a single control.
    for (AlertControl* control : dialog->m_controls)
        control->style &= ~ALERT_STYLE_FOCUSED;
    target->style |= ALERT_STYLE_FOCUSED;
    AlertWindowMoveFocus(dialog, 0, false);
}

AlertControl* HoverAt(DnDialog* dialog, SysPoint point) {
    // Goes from the last control added to the first, so the later one wins where two overlap.
    // Right and bottom edges are outside the rectangle.
    for (size_t i = dialog->m_controls.size(); i-- > 0;) {
        AlertControl* control = dialog->m_controls[i];
        const SysRect& r = control->rect;
        if ((control->style & ALERT_STYLE_HOVER) && point.x >= r.left && point.x < r.right && point.y >= r.top &&
            point.y < r.bottom)
            return control;
    }
    return nullptr;
}

void OnMouseMove(DnDialog* dialog, SysPoint point) {
    AlertControl* hot = HoverAt(dialog, point);
    bool changed = false;
    for (AlertControl* control : dialog->m_controls) {
        const bool shouldBeHot = control == hot;
        if (bool(control->style & ALERT_STYLE_HOT) != shouldBeHot) {
            AlertControlSetStyle(control, shouldBeHot ? ALERT_STYLE_HOT : 0, ALERT_STYLE_HOT);
            changed = true;
        }
    }
    // Moving within the same link changes nothing and leaves the timer running. Without this
    // return each mouse move would restart the 500 ms and the focus would come only after the
    // pointer rested.
    if (!changed)
        return;
    if (hot)
        dialog->StartTimer(DN_DLG_HOVER_MS);
    else
        dialog->StopTimer();
    dialog->m_redraw = true;
}

void OnKeyDown(DnDialog* dialog, uint32_t key) {
    if (key == OS_KEY_RETURN || key == OS_KEY_SPACE) {
        AlertControl* control = AlertWindowFindControl(dialog, ALERT_STYLE_FOCUSED | ALERT_STYLE_BUTTON);
        // Return falls back to the current default when no focused button is found; Space does
        // not.
        if (!control && key == OS_KEY_RETURN)
            control = AlertWindowFindControl(dialog, ALERT_STYLE_CURRENT_DEFAULT | ALERT_STYLE_BUTTON);
        AlertWindowPressControl(dialog, control);
        return;
    }
    // The focus stays put between press and release.
    if (AlertWindowFindControl(dialog, ALERT_STYLE_PRESSED))
        return;
    // Down and right go forward, left and up back; Tab forward, with Shift back.
    switch (key) {
    case 0x1C:
    case OS_KEY_RIGHT:
        AlertWindowMoveFocus(dialog, 1, false);
        break;
    case 0x1D:
    case OS_KEY_UP:
        AlertWindowMoveFocus(dialog, 1, true);
        break;
    case OS_KEY_TAB:
        AlertWindowMoveFocus(dialog, 1, OsInputIsKeyDown(OS_KEY_SHIFT) != 0);
        break;
    default:
        break;
    }
}

}  // namespace

DnDialog::DnDialog(const char16_t* title, uint32_t width, uint32_t height, bool closeBox)
    : AlertWindow(title, width, height, closeBox) {
    // Each height takes three slots in a row: h = 1 fills slots 3, 4 and 5 with height 18. Code
    // that picks a font must use the same h * 3 + variant order.
    for (uint32_t h = 0; h < 3; ++h) {
        m_fonts[h * 3] = OsWindowSetFont(this, -FONT_HEIGHTS[h], false, false);
        m_fonts[h * 3 + 1] = OsWindowSetFont(this, -FONT_HEIGHTS[h], true, false);
        // Underlining is drawn by the text call; the face is the normal one.
        m_fonts[h * 3 + 2] = OsWindowSetFont(this, -FONT_HEIGHTS[h], false, false);
    }
    m_hasFonts = true;
}

void DnDialog::OnInput(const OsInputRecord& input) { DnDlgOnMessage(this, input); }

void DnDialog::DrawControl(const AlertControl& control) { DnCtlDraw(this, control); }

// The dialog owns its controls, so pointers obtained from it earlier are dangling after this. The
// timer is stopped because the control it was started for is gone.
void DnDlgClearControls(DnDialog* dialog) {
    for (AlertControl* control : dialog->m_controls)
        delete control;
    dialog->m_controls.clear();
    dialog->StopTimer();
    dialog->m_redraw = true;
}

void DnDlgSetValue(DnDialog* dialog, uint32_t id, const void* bytes, uint32_t count) {
    AlertControl* control = FindById(dialog, id);
    ASSERT_MSG(control, "control");
    ASSERT(count <= sizeof control->value);
    // Clearing first keeps old high bytes from surviving when fewer than 4 bytes are copied.
    control->value = 0;
    memcpy(&control->value, bytes, count);
    dialog->m_redraw = true;
}

void DnDlgSetText(DnDialog* dialog, uint32_t id, const char16_t* text) {
    AlertControl* control = FindById(dialog, id);
    ASSERT_MSG(control, "control");
    control->text = text;
    dialog->m_redraw = true;
}

void DnDlgOnMessage(DnDialog* dialog, const OsInputRecord& input) {
    const SysPoint point{input.x, input.y};
    switch (input.type) {
    case OS_INPUT_BUTTON_DOWN:
        if (input.code == OS_BUTTON_LEFT) {
            AlertControl* control = AlertWindowFindControlAt(dialog, point);
            if (control && (control->style & ALERT_STYLE_BUTTON))
                AlertWindowPressControl(dialog, control);
        }
        break;
    case OS_INPUT_BUTTON_UP:
        // The control under the pointer is passed on even when it is null or another than the
        // pressed one, because DnDlgActivate must clear the pressed mark in any case.
        if (input.code == OS_BUTTON_LEFT)
            DnDlgActivate(dialog, AlertWindowFindControlAt(dialog, point));
        break;
    case OS_INPUT_MOUSE_MOVE:
        OnMouseMove(dialog, point);
        break;
    case OS_INPUT_MOUSE_LEAVE:
        // A point outside every control inside the window, so the hot mark goes and the hover
        // timer stops.
        OnMouseMove(dialog, SysPoint{-1, -1});
        break;
    case OS_INPUT_TIMER:
        // The hot control is looked up again when the timer fires, so no pointer is held during
        // the wait.
        if (AlertControl* hot = AlertWindowFindControl(dialog, ALERT_STYLE_HOT))
            if (!(hot->style & ALERT_STYLE_FOCUSED) && (hot->style & ALERT_STYLE_FOCUSABLE))
                FocusOn(dialog, hot);
        break;
    case OS_INPUT_KEY_DOWN:
        OnKeyDown(dialog, input.code);
        break;
    case OS_INPUT_KEY_UP:
        if (input.code == OS_KEY_RETURN || input.code == OS_KEY_SPACE)
            DnDlgActivate(dialog, AlertWindowFindControl(dialog, ALERT_STYLE_PRESSED | ALERT_STYLE_BUTTON));
        break;
    default:
        break;
    }
}

void DnDlgActivate(DnDialog* dialog, AlertControl* control) {
    // The id is copied now because OnCommand may delete the control. It stays 0 unless the release
    // is over the pressed control, and 0 sends no command.
    const uint32_t id = control && (control->style & ALERT_STYLE_PRESSED) ? control->id : 0;
    // The command may rebuild the controls: clear the marks first.
    ClearPressed(dialog);
    if (id)
        dialog->OnCommand(id);
}

void DnDlgRedraw(DnDialog* dialog) {
    // Cleared before painting, so a request made during the paint is kept for the next turn.
    dialog->m_redraw = false;
    dialog->Redraw();
}

bool DnDlgPump(DnDialog* dialog, bool wait) {
    // The first test avoids waiting for a message after the exit request; the second catches a
    // request that arrived during the wait.
    if (s_exitRequested || !OsWindowPumpMessages(wait) || s_exitRequested)
        return false;
    AlertWindowUpdate(dialog);
    return dialog->Window() != nullptr;
}

// Centres size in area, then pushes it back inside the window. The left and top tests come last
// and win: 600 x 400 in a 512 x 360 window ends at 0, 0 and is cut to the window's size.
SysRect DnDlgPlaceCentred(const SysRect& area, SysSize size, SysSize windowSize) {
    SysRect r;
    r.left = area.left + (area.right - area.left) / 2 - size.cx / 2;
    r.top = area.top + (area.bottom - area.top) / 2 - size.cy / 2;
    r.right = r.left + size.cx;
    r.bottom = r.top + size.cy;
    if (r.right > windowSize.cx) {
        r.left -= r.right - windowSize.cx;
        r.right = windowSize.cx;
    }
    if (r.bottom > windowSize.cy) {
        r.top -= r.bottom - windowSize.cy;
        r.bottom = windowSize.cy;
    }
    if (r.left < 0) {
        r.left = 0;
        r.right = size.cx < windowSize.cx ? size.cx : windowSize.cx;
    }
    if (r.top < 0) {
        r.top = 0;
        r.bottom = size.cy < windowSize.cy ? size.cy : windowSize.cy;
    }
    return r;
}

void DnDlgAddBackdrop(DnDialog* dialog) {
    // Two equal entries in a row make each stripe two pixels wide, with a period of four.
    static const uint32_t STRIPES[4] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};
    const DnPicture* picture = DnPictureSelect();
    const SysRect place = DnDlgPlaceCentred({28, 50, 488, 186}, {int32_t(picture->width), int32_t(picture->height)},
                                            {int32_t(dialog->m_width), int32_t(dialog->m_height)});
    // Add the backdrop before other controls: the stripes cover the whole window and show through
    // the picture's transparent texels.
    AlertWindowAddControls(dialog, DnCtlPattern({0, 0, int32_t(dialog->m_width), int32_t(dialog->m_height)}, STRIPES, 4),
                           DnCtlPicture(place, picture), nullptr);
}

void DnErrorWindowRun(const char16_t* text) {
    auto* dialog = new DnDialog(DN_DLG_TITLE, DN_DLG_WIDTH, DN_DLG_HEIGHT, true);
    DnDlgAddBackdrop(dialog);
    AlertWindowAddControls(dialog, DnCtlPanel({32, 158, 480, 294}, 0xF0804040),
                           DnCtlFrame({32, 158, 480, 294}, 0xFF000000),
                           DnCtlLabel({36, 162, 476, 290}, 0xFFFFFFFF, 0x30, text),
                           DnCtlButton(1, {388, 258, 468, 282}, 0xFFD4D0C8, 0xFF000000, false, DnText(13)), nullptr);
    DnDlgRedraw(dialog);
    // Ends when the button's id 1 arrives in m_state, the window is closed, or an exit is
    // requested. The pump does not wait, so the sleep keeps the loop from using a full processor
    // core.
    while (dialog->m_state != 1 && DnDlgPump(dialog, false))
        SysSleep(DN_DLG_PUMP_MS);
    delete dialog;
}

void DnDlgRequestExit() {
    // Set before waking the windows; otherwise a woken pump could still read false and go back to
    // waiting.
    s_exitRequested = true;
    SysEnumWindows(WakeDialog, 0);
}

void DnDlgResetExit() { s_exitRequested = false; }

void DnDlgInstall() {
    OsWindowSetInputTranslation(AlertWindowTranslateInput);
    DnSetWindowOps(DnDlgWindowOps());
}
