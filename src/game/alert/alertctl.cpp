/*
 * Runs dialog windows whose controls are plain records drawn in software. Pressing a control or
 * moving the focus only raises m_redraw, and the idle handler turns that flag into a repaint.
 * During a paint the bitmap pointer is stored, DrawControl gets the controls in list order, and
 * the fill, frame and text functions draw for it. They do nothing outside a paint, so drawing has
 * to start from OnPaint. Window messages come in through AlertWindowTranslateInput and leave as
 * OnCloseRequest or OnInput calls.
 */
#include "game/alert/alertctl.h"

#include "core/error/error.h"
#include "engine/event/osinput.h"

#include <cstdarg>

// The bitmap size is rounded up to multiples of four: 301 becomes 304, 300 stays. A row of 3-byte
// pixels then ends on a four-byte boundary without padding, which the address step in
// AlertFillRect relies on.
AlertWindow::AlertWindow(const char16_t* title, uint32_t width, uint32_t height, bool closeBox)
    : OsWindow(title, width, height, closeBox), m_width((width + 3) & ~3u), m_height((height + 3) & ~3u) {}

// The window owns its controls, so each must come from new and be added once; one listed twice
// would be deleted twice.
AlertWindow::~AlertWindow() {
    for (AlertControl* control : m_controls)
        delete control;
}

void AlertWindow::OnIdle() { AlertWindowUpdate(this); }

void AlertWindow::OnPaint(uint8_t* pixels, uint32_t width) {
    // AlertFillRect steps from row to row by m_width, so a bitmap of another width would be drawn
    // skewed.
    ASSERT(width == m_width);
    m_pixels = pixels;
    m_painting = true;
    for (const AlertControl* control : m_controls)
        DrawControl(*control);
    // The pointer stays set after the paint; this flag is what stops the drawing functions.
    m_painting = false;
}

void AlertWindowUpdate(AlertWindow* window) {
    if (!window->m_redraw)
        return;
    // Lowered before the redraw, so that a request raised while painting survives for the next
    // update.
    window->m_redraw = false;
    window->Redraw();
}

// The closing null must be a pointer: a bare 0 would be passed as an int and read back as an
// AlertControl*.
void AlertWindowAddControls(AlertWindow* window, AlertControl* control, ...) {
    va_list args;
    va_start(args, control);
    for (AlertControl* c = control; c; c = va_arg(args, AlertControl*))
        window->m_controls.push_back(c);
    va_end(args);
    AlertWindowMoveFocus(window, 0, false);
}

// All the given bits must be set, not just one of them; the first match in list order wins.
AlertControl* AlertWindowFindControl(AlertWindow* window, uint32_t styleBits) {
    for (AlertControl* control : window->m_controls)
        if ((control->style & styleBits) == styleBits)
            return control;
    return nullptr;
}

AlertControl* AlertWindowFindControlAt(AlertWindow* window, SysPoint point) {
    // Searched from the end, because later controls are drawn over earlier ones. Right and bottom
    // edges are exclusive: left 10 and right 20 take x from 10 to 19.
    for (size_t i = window->m_controls.size(); i-- > 0;) {
        const SysRect& r = window->m_controls[i]->rect;
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return window->m_controls[i];
    }
    return nullptr;
}

void AlertWindowPressControl(AlertWindow* window, AlertControl* control) {
    if (!control)
        return;
    control->style |= ALERT_STYLE_PRESSED;
    window->m_redraw = true;
}

// A move of 0 keeps the focus where it is; any other value goes one focusable control on in the
// given direction, wrapping at the end. With controls 0 and 2 focusable and the focus on 2,
// forward finds nothing after 2 and the second search returns 0.
void AlertWindowMoveFocus(AlertWindow* window, uint32_t move, bool backward) {
    std::vector<AlertControl*>& list = window->m_controls;
    const int count = int(list.size());
    int focused = -1;
    for (int i = 0; i < count && focused < 0; ++i)
        if (list[i]->style & ALERT_STYLE_FOCUSED)
            focused = i;
    // Both bits are cleared everywhere first, so that at most one control carries each of them
    // afterwards.
    for (AlertControl* control : list)
        control->style &= ~(ALERT_STYLE_FOCUSED | ALERT_STYLE_CURRENT_DEFAULT);

    int next = -1;
    if (focused >= 0) {
        if (move == 0) {
            next = focused;
        } else {
            for (int i = backward ? focused - 1 : focused + 1; i >= 0 && i < count && next < 0; i += backward ? -1 : 1)
                if (list[i]->style & ALERT_STYLE_FOCUSABLE)
                    next = i;
        }
    }
    // Also reached when there was no focus yet, or when the focused control has stopped being
    // focusable.
    if (next < 0 || !(list[next]->style & ALERT_STYLE_FOCUSABLE)) {
        next = -1;
        for (int k = 0; k < count && next < 0; ++k) {
            const int i = backward ? count - 1 - k : k;
            if (list[i]->style & ALERT_STYLE_FOCUSABLE)
                next = i;
        }
    }
    if (next >= 0)
        list[next]->style |= ALERT_STYLE_FOCUSED;
    // A focused button becomes the current default; otherwise the control marked
    // ALERT_STYLE_DEFAULT gets the role back.
    if (next >= 0 && (list[next]->style & ALERT_STYLE_BUTTON)) {
        list[next]->style |= ALERT_STYLE_CURRENT_DEFAULT;
    } else if (AlertControl* byDefault = AlertWindowFindControl(window, ALERT_STYLE_DEFAULT)) {
        byDefault->style |= ALERT_STYLE_CURRENT_DEFAULT;
    }
    window->m_redraw = true;
}

bool AlertWindowTranslateInput(OsWindow* owner, SysHwnd window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
    auto* alert = dynamic_cast<AlertWindow*>(owner);
    if (!alert)
        return false;
    // Returning true consumes the message, so OnCloseRequest alone decides whether the window goes
    // away.
    if (message == SYS_WM_CLOSE) {
        alert->OnCloseRequest();
        return true;
    }
    OsMessageRecord record{window, message, uint32_t(wParam), uint32_t(lParam), 0};
    OsInputRecord input;
    if (!OsInputTranslate(&record, &input))
        return false;
    alert->OnInput(input);
    return false;
}

// Only bits inside the mask change: style 0x51 with bits 0x80 and mask 0xC0 becomes 0x91. m_redraw
// is not raised here.
void AlertControlSetStyle(AlertControl* control, uint32_t bits, uint32_t mask) {
    control->style = (bits & mask) | (control->style & ~mask);
}

namespace {

// The rectangle cut to the bitmap; false when nothing is left.
bool Clip(const AlertWindow* window, SysRect* rect) {
    if (rect->left < 0)
        rect->left = 0;
    if (rect->top < 0)
        rect->top = 0;
    if (rect->right > int32_t(window->m_width))
        rect->right = int32_t(window->m_width);
    if (rect->bottom > int32_t(window->m_height))
        rect->bottom = int32_t(window->m_height);
    return rect->left < rect->right && rect->top < rect->bottom;
}

// Index into m_fonts, three styles per height: bold at 18 gives 1 * 3 + 1 = 4. The larger height
// and bold win when flags are combined, which keeps the index within 0 to 8.
uint32_t FontIndex(uint32_t flags) {
    const uint32_t height = (flags & ALERT_TEXT_22) ? 2 : (flags & ALERT_TEXT_18) ? 1 : 0;
    const uint32_t style = (flags & ALERT_TEXT_BOLD) ? 1 : (flags & ALERT_TEXT_UNDERLINE) ? 2 : 0;
    return height * 3 + style;
}

}  // namespace

void AlertFillRect(AlertWindow* window, uint32_t colour, const SysRect& rect) {
    if (!window->m_painting)
        return;
    SysRect r = rect;
    if (!Clip(window, &r))
        return;
    const uint32_t alpha = colour >> 24;
    const uint32_t blue = colour & 0xFF, green = (colour >> 8) & 0xFF, red = (colour >> 16) & 0xFF;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // Pixels are stored blue, green, red from the top row down. In a bitmap 304 wide, x 2 and
        // y 1 start at byte (304 + 2) * 3 = 918.
        uint8_t* p = window->m_pixels + (size_t(y) * window->m_width + size_t(r.left)) * 3;
        for (int32_t x = r.left; x < r.right; ++x, p += 3) {
            p[0] = AlertBlend(blue, alpha, p[0]);
            p[1] = AlertBlend(green, alpha, p[1]);
            p[2] = AlertBlend(red, alpha, p[2]);
        }
    }
}

void AlertDrawFrame(AlertWindow* window, uint32_t colour, const SysRect& rect, int32_t width) {
    // Four strips that do not overlap, so that no pixel is blended twice.
    const int32_t w = width;
    // With no room for a hole the strips would overlap or leave nothing between them, so the whole
    // rectangle is filled once.
    if (rect.bottom - rect.top <= 2 * w || rect.right - rect.left <= 2 * w) {
        AlertFillRect(window, colour, rect);
        return;
    }
    AlertFillRect(window, colour, {rect.left, rect.top, rect.right, rect.top + w});
    AlertFillRect(window, colour, {rect.left, rect.bottom - w, rect.right, rect.bottom});
    AlertFillRect(window, colour, {rect.left, rect.top + w, rect.left + w, rect.bottom - w});
    AlertFillRect(window, colour, {rect.right - w, rect.top + w, rect.right, rect.bottom - w});
}

void AlertDrawText(AlertWindow* window, uint32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t flags, const char16_t* text) {
    if (!window->m_painting || !window->m_hasFonts || !text)
        return;
    const uint32_t font = window->m_fonts[FontIndex(flags)];
    // Bold suppresses the underline, matching the font that FontIndex picks.
    const bool underline = (flags & ALERT_TEXT_UNDERLINE) && !(flags & ALERT_TEXT_BOLD);
    const uint8_t bgr[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    const int32_t lineHeight = OsWindowGetFontHeight(window, font);
    bool oneLine = !(flags & OS_TEXT_WRAP);
    for (const char16_t* p = text; *p && oneLine; ++p)
        oneLine = *p != u'\n';
    // A text of several lines is laid out from the top (or the bottom) line
    // by line; vertical centring is for one line.
    uint32_t placement = flags & ALERT_TEXT_PLACEMENT;
    if (!oneLine)
        placement &= ~(OS_TEXT_VCENTER | OS_TEXT_BOTTOM);
    int32_t y = top;
    const char16_t* line = text;
    while (*line && y < bottom) {
        const char16_t* next = line;
        SysRect rect{left, y, right, oneLine ? bottom : y + lineHeight};
        OsWindowDrawText(window, font, bgr, rect, placement, line, &next);
        if (underline && lineHeight > 0) {
            // Trailing blanks and line breaks are dropped, so the underline ends with the last
            // visible character.
            std::u16string drawn(line, size_t(next - line));
            while (!drawn.empty() && (drawn.back() == u'\n' || drawn.back() == u' '))
                drawn.pop_back();
            const int32_t width = OsWindowMeasureText(window, font, drawn.c_str());
            int32_t x = left;
            if (placement & OS_TEXT_CENTER)
                x = (left + right) / 2 - width / 2;
            else if (placement & OS_TEXT_RIGHT)
                x = right - width;
            // The underline takes the last pixel row of the line. Centred with top 10, bottom 40
            // and line height 16, it is 10 + 7 + 16 - 1 = 32.
            int32_t baseline = rect.top + lineHeight - 1;
            if (placement & OS_TEXT_BOTTOM)
                baseline = rect.bottom - 1;
            else if ((placement & OS_TEXT_VCENTER) && lineHeight < rect.bottom - rect.top)
                baseline = rect.top + (rect.bottom - rect.top - lineHeight) / 2 + lineHeight - 1;
            AlertFillRect(window, colour | 0xFF000000u, {x, baseline, x + width, baseline + 1});
        }
        // If no text was consumed, going on would repeat the same line.
        if (next == line || oneLine)
            break;
        line = next;
        y += lineHeight;
    }
}
