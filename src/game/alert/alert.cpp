/*
 * Builds the controls of an alert, turns input records into focus, hover, presses and commands,
 * and paints the result into the window's pixel buffer. A builder fills a new window with
 * controls, and AlertRun then pumps messages until a command or the close box sets m_done, after
 * which it frees everything. Input handlers leave their effect in the style bits of the controls
 * and raise m_redraw; the drawing code reads those bits later. A command needs two steps: a press
 * marks a control, and a release that finds the mark passes its id to OnCommand.
 */
#include "game/alert/alert.h"
#include "game/alert/alert_internal.h"

#include "base/os/oswindow.h"
#include "base/rtl/str/str.h"
#include "base/services/url.h"
#include "engine/event/osinput.h"
#include "engine/gr/gr.h"
#include "game/const/textdata.h"
#include "sys/user/user.h"

namespace {

constexpr int32_t FONT_HEIGHTS[3] = {15, 18, 22};
constexpr uint32_t COLOUR_BACKGROUND = 0xFFECE9D8;
constexpr uint32_t COLOUR_TEXT = 0xFF000000;
constexpr uint32_t COLOUR_LINK = 0xFF003399;
constexpr uint32_t COLOUR_LINK_HOVERED = 0xFFFF3300;
constexpr uint32_t COLOUR_BUTTON_FACE = 0xFFECE9D8;
// Added to every channel of the face for the lit edge and taken away for the dark one: 0xECE9D8
// gives 0xFFFFFF (236 + 64 is cut to 255) and 0xACA998.
constexpr int32_t EDGE_SHIFT = 64;
// One size serves both buffers in HelpLink, because UTF-8 text does not need more char16_t units
// than it has bytes.
constexpr uint32_t URL_CHARS = 260;

// The link gets the button bit too; OnInput and OnKeyDown look for that bit, so it can be pressed
// by mouse and keys like a button.
constexpr uint32_t STYLE_CLICKABLE = ALERT_STYLE_BUTTON | ALERT_STYLE_HOVER | ALERT_STYLE_FOCUSABLE;

// The control comes from new because AlertRun deletes every entry of m_controls.
AlertControl* Make(EAlertControlKind kind, uint32_t style, uint32_t id, const SysRect& rect) {
    auto* control = new AlertControl{};
    control->kind = kind;
    control->style = style;
    control->id = id;
    control->rect = rect;
    return control;
}

AlertControl* Background() {
    // Id 0 stands for "no command", which Activate relies on, and style 0 keeps the panel out of
    // the hover search although it covers the whole window.
    AlertControl* c = Make(ALERT_CONTROL_PANEL, 0, 0, {0, 0, int32_t(ALERT_WIDTH), int32_t(ALERT_HEIGHT)});
    c->colours[0] = COLOUR_BACKGROUND;
    return c;
}

AlertControl* Message(const SysRect& rect, const char16_t* text) {
    AlertControl* c = Make(ALERT_CONTROL_LABEL, 0, 0, rect);
    c->colours[0] = COLOUR_TEXT;
    c->textFlags = ALERT_STYLE_MESSAGE_TEXT;
    // A string cannot be assigned from a null pointer, so a null message becomes an empty text.
    c->text = text ? text : u"";
    return c;
}

// isDefault sets a fixed mark. The black frame follows ALERT_STYLE_CURRENT_DEFAULT instead, a
// separate bit that moves along with the focus.
AlertControl* Button(uint32_t id, const SysRect& rect, bool isDefault, uint32_t textEmb) {
    AlertControl* c = Make(ALERT_CONTROL_BUTTON, STYLE_CLICKABLE | (isDefault ? ALERT_STYLE_DEFAULT : 0), id, rect);
    c->colours[0] = COLOUR_BUTTON_FACE;
    c->colours[1] = COLOUR_TEXT;
    c->textFlags = ALERT_STYLE_BUTTON_TEXT;
    c->text = ConstTextEmbGet(textEmb);
    return c;
}

// The link shows the address it opens.
AlertControl* HelpLink(const SysRect& rect, uint32_t helpLinkId) {
    AlertControl* c = Make(ALERT_CONTROL_LINK, STYLE_CLICKABLE, ALERT_ID_LINK, rect);
    c->colours[0] = COLOUR_LINK;
    c->colours[1] = COLOUR_LINK_HOVERED;
    c->textFlags = ALERT_STYLE_LINK_TEXT;
    char url[URL_CHARS];
    UrlGet(helpLinkId, URL_CHARS, url);
    char16_t wide[URL_CHARS];
    StrFromUtf8(wide, url, URL_CHARS);
    // The control keeps its own copy, since both buffers end with this function.
    c->text = wide;
    return c;
}

// --- Drawing ------------------------------------------------------------------

uint8_t* PixelAt(CAlertWnd* window, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= int32_t(window->m_width) || y >= int32_t(window->m_height))
        return nullptr;
    // Rows follow each other without padding, three bytes to a pixel: in a window 600 wide, (20,
    // 100) starts at byte (100 * 600 + 20) * 3 = 180060.
    return window->m_pixels + (size_t(y) * window->m_width + size_t(x)) * 3;
}

// Each channel moved by delta and kept within 0 to 255; opaque.
uint32_t ShiftColour(uint32_t colour, int32_t delta) {
    uint32_t out = 0xFF000000u;
    // The shifts are 0, 8 and 16, so the alpha byte of the input is left out and the result keeps
    // the 0xFF set above.
    for (int shift = 0; shift < 24; shift += 8) {
        int32_t c = int32_t((colour >> shift) & 0xFF) + delta;
        // Without the clamp a sum such as 300 would carry into the neighbouring channel, and a
        // negative one would set all the bits above it.
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        out |= uint32_t(c) << shift;
    }
    return out;
}

// The top and left edge, then the bottom and right one over it.
void DrawEdges(CAlertWnd* window, const SysRect& r, uint32_t topLeft, int32_t topLeftWidth, uint32_t bottomRight,
               int32_t bottomRightWidth) {
    AlertFillRect(window, topLeft, {r.left, r.top, r.right, r.top + topLeftWidth});
    AlertFillRect(window, topLeft, {r.left, r.top, r.left + topLeftWidth, r.bottom});
    // These two strips cover the ends of the first two, so the top right and bottom left corners
    // take the bottom-right colour. The far sides are exclusive: with bottom 189 and width 2, rows
    // 187 and 188 are filled.
    AlertFillRect(window, bottomRight, {r.left, r.bottom - bottomRightWidth, r.right, r.bottom});
    AlertFillRect(window, bottomRight, {r.right - bottomRightWidth, r.top, r.right, r.bottom});
}

// Every other pixel of the rectangle's outline, black.
void DrawDotted(CAlertWnd* window, const SysRect& r) {
    // The dots go straight into the pixel buffer and not through AlertFillRect, so m_painting has
    // to be checked here.
    if (!window->m_painting || r.right <= r.left || r.bottom <= r.top)
        return;
    auto dot = [&](int32_t x, int32_t y) {
        // The pattern hangs on window coordinates and not on the rectangle's corner, which keeps
        // the four sides in step: (225, 171) adds up to 396 and is black, (226, 171) is left
        // alone.
        if (((x + y) & 1) == 0)
            if (uint8_t* p = PixelAt(window, x, y))
                p[0] = p[1] = p[2] = 0;
    };
    for (int32_t x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        dot(x, r.bottom - 1);
    }
    for (int32_t y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        dot(r.right - 1, y);
    }
}

void DrawButton(CAlertWnd* window, const AlertControl& c) {
    const SysRect& r = c.rect;
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (width < 2 || height < 2)
        return;
    const bool byDefault = c.style & ALERT_STYLE_CURRENT_DEFAULT;
    const bool pressed = c.style & ALERT_STYLE_PRESSED;
    SysRect face = r;
    // The frame takes one pixel on every side and the face shrinks to make room: {220, 167, 296,
    // 190} leaves {221, 168, 295, 189}.
    if (byDefault) {
        AlertDrawFrame(window, 0xFF000000u, r, 1);
        face = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    const uint32_t faceColour = c.colours[0];
    AlertFillRect(window, faceColour, face);
    const uint32_t light = ShiftColour(faceColour, EDGE_SHIFT), dark = ShiftColour(faceColour, -EDGE_SHIFT);
    if (!pressed) {
        DrawEdges(window, face, light, 1, dark, 2);
    } else {
        // Frame and edge together come to two pixels, the same as the edge alone on a button
        // without a frame.
        const int32_t edge = byDefault ? 1 : 2;
        DrawEdges(window, face, dark, edge, dark, edge);
    }
    // Both text rectangles have the same size; the pressed one lies one pixel further right and
    // down, so the text appears to sink with the button.
    if (!pressed)
        AlertDrawText(window, c.colours[1], face.left, face.top, face.right - 1, face.bottom - 1, c.textFlags,
                      c.text.c_str());
    else
        AlertDrawText(window, c.colours[1], face.left + 1, face.top + 1, face.right, face.bottom, c.textFlags,
                      c.text.c_str());
    // The dots sit four pixels in from each side, so at a size of 8 or less nothing would be left
    // to outline. They are measured from the whole button and do not shift when it is pressed.
    if ((c.style & ALERT_STYLE_FOCUSED) && width > 8 && height > 8)
        DrawDotted(window, {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4});
}

// The index must match the order in which the constructor fills m_fonts: three variants for each
// height. 18 with bold gives 1 * 3 + 1 = 4. If several flags are set, 22 wins over 18 and bold
// over underline.
uint32_t FontOf(const CAlertWnd* window, uint32_t flags) {
    const uint32_t height = (flags & ALERT_TEXT_22) ? 2 : (flags & ALERT_TEXT_18) ? 1 : 0;
    const uint32_t variant = (flags & ALERT_TEXT_BOLD) ? 1 : (flags & ALERT_TEXT_UNDERLINE) ? 2 : 0;
    return window->m_fonts[height * 3 + variant];
}

void DrawLink(CAlertWnd* window, const AlertControl& c) {
    const uint32_t colour = (c.style & ALERT_STYLE_HOT) ? c.colours[1] : c.colours[0];
    const SysRect& r = c.rect;
    AlertDrawText(window, colour, r.left, r.top, r.right, r.bottom, c.textFlags, c.text.c_str());
    if (!(c.style & ALERT_STYLE_FOCUSED) || c.text.empty())
        return;
    const uint32_t font = FontOf(window, c.textFlags);
    // The focus outline hugs the text and not the control, which is far wider than a short
    // address; a text too long for the control is cut to its width.
    int32_t width = OsWindowMeasureText(window, font, c.text.c_str());
    if (width > r.right - r.left)
        width = r.right - r.left;
    const int32_t height = OsWindowGetFontHeight(window, font);
    DrawDotted(window, {r.left - 1, r.top - 1, r.left + width + 1, r.top + height + 1});
}

// --- Input --------------------------------------------------------------------

const AlertControl* FindLink(CAlertWnd* window) {
    for (const AlertControl* control : window->m_controls)
        if (control->id == ALERT_ID_LINK)
            return control;
    return nullptr;
}

void ClearPressed(CAlertWnd* window) {
    for (AlertControl* control : window->m_controls)
        control->style &= ~ALERT_STYLE_PRESSED;
    window->m_redraw = true;
}

// A pressed control under the release (or the key) does its command; the
// marks go first, since the command may end the alert.
void Activate(CAlertWnd* window, AlertControl* control) {
    // The id has to be read before ClearPressed wipes the mark. A press on one button released
    // over another finds no mark there and yields 0, as does a release over no control.
    const uint32_t id = control && (control->style & ALERT_STYLE_PRESSED) ? control->id : 0;
    ClearPressed(window);
    if (id)
        window->OnCommand(id);
}

AlertControl* HoverAt(CAlertWnd* window, SysPoint point) {
    // The search runs from the back, so of two overlapping controls the later one wins. Right and
    // bottom are exclusive.
    for (size_t i = window->m_controls.size(); i-- > 0;) {
        AlertControl* control = window->m_controls[i];
        const SysRect& r = control->rect;
        if ((control->style & ALERT_STYLE_HOVER) && point.x >= r.left && point.x < r.right && point.y >= r.top &&
            point.y < r.bottom)
            return control;
    }
    return nullptr;
}

// The hovered bit to the control under the point; true while one has it.
bool SetHover(CAlertWnd* window, SysPoint point) {
    AlertControl* hot = HoverAt(window, point);
    bool changed = false;
    for (AlertControl* control : window->m_controls) {
        const bool shouldBeHot = control == hot;
        if (bool(control->style & ALERT_STYLE_HOT) != shouldBeHot) {
            AlertControlSetStyle(control, shouldBeHot ? ALERT_STYLE_HOT : 0, ALERT_STYLE_HOT);
            changed = true;
        }
    }
    // A move within the same control changes no bit and so neither repaints nor restarts the
    // timer. When the last highlight goes, the timer is left running and the next CheckHover stops
    // it.
    if (changed) {
        window->m_redraw = true;
        if (hot)
            window->StartTimer(ALERT_HOVER_MS);
    }
    return hot != nullptr;
}

// The pointer may have left the window without a move reaching it: look
// where it is now.
void CheckHover(CAlertWnd* window) {
    SysPoint point{-1, -1};
    // If either call fails, the point may hold screen coordinates or nothing useful. (-1, -1) lies
    // outside the controls of both layouts, so the highlight goes.
    if (!SysGetCursorPos(&point) || !SysScreenToClient(window->Window(), &point))
        point = {-1, -1};
    if (!SetHover(window, point))
        window->StopTimer();
}

void OnKeyDown(CAlertWnd* window, uint32_t key) {
    switch (key) {
    case OS_KEY_RETURN:
    case OS_KEY_SPACE: {
        // Return and Space press the focused control; Return alone falls back to the current
        // default when nothing has the focus. The command itself waits for the key to come up.
        AlertControl* control = AlertWindowFindControl(window, ALERT_STYLE_FOCUSED | ALERT_STYLE_BUTTON);
        if (!control && key == OS_KEY_RETURN)
            control = AlertWindowFindControl(window, ALERT_STYLE_CURRENT_DEFAULT | ALERT_STYLE_BUTTON);
        AlertWindowPressControl(window, control);
        break;
    }
    case OS_KEY_TAB:
        AlertWindowMoveFocus(window, 1, OsInputIsKeyDown(OS_KEY_SHIFT) != 0);
        break;
    case OS_KEY_DOWN:
    case OS_KEY_RIGHT:
        AlertWindowMoveFocus(window, 1, false);
        break;
    case OS_KEY_LEFT:
    case OS_KEY_UP:
        AlertWindowMoveFocus(window, 1, true);
        break;
    default:
        break;
    }
}

}  // namespace

CAlertWnd::CAlertWnd() : AlertWindow(ConstTextEmbGet(ALERT_TEXT_TITLE), ALERT_WIDTH, ALERT_HEIGHT, true) {
    // Fills nine slots, three per height in the order plain, bold, underlined, which FontOf counts
    // on.
    for (uint32_t h = 0; h < 3; ++h) {
        m_fonts[h * 3] = OsWindowSetFont(this, -FONT_HEIGHTS[h], false, false);
        m_fonts[h * 3 + 1] = OsWindowSetFont(this, -FONT_HEIGHTS[h], true, false);
        // The third variant: the plain face, underlined as it is drawn.
        m_fonts[h * 3 + 2] = OsWindowSetFont(this, -FONT_HEIGHTS[h], false, false);
    }
    m_hasFonts = true;
    OsWindowSetInputTranslation(AlertWindowTranslateInput);
}

void CAlertWnd::OnInput(const OsInputRecord& input) {
    const SysPoint point{input.x, input.y};
    switch (input.type) {
    case OS_INPUT_BUTTON_DOWN:
        if (input.code == OS_BUTTON_LEFT) {
            AlertControl* control = AlertWindowFindControlAt(this, point);
            // The panel and the messages can lie under the pointer as well; without the button bit
            // they are not pressed.
            if (control && (control->style & ALERT_STYLE_BUTTON))
                AlertWindowPressControl(this, control);
        }
        break;
    case OS_INPUT_BUTTON_UP:
        // Runs even when the release hits nothing, because Activate must still clear the mark left
        // by the press.
        if (input.code == OS_BUTTON_LEFT)
            Activate(this, AlertWindowFindControlAt(this, point));
        break;
    case OS_INPUT_MOUSE_MOVE:
        SetHover(this, point);
        break;
    case OS_INPUT_TIMER:
        CheckHover(this);
        break;
    case OS_INPUT_KEY_DOWN:
        OnKeyDown(this, input.code);
        break;
    case OS_INPUT_KEY_UP:
        // Looks for the pressed control and not the focused one, so the command goes to whatever
        // the key-down marked.
        if (input.code == OS_KEY_RETURN || input.code == OS_KEY_SPACE)
            Activate(this, AlertWindowFindControl(this, ALERT_STYLE_PRESSED | ALERT_STYLE_BUTTON));
        break;
    default:
        break;
    }
}

void CAlertWnd::DrawControl(const AlertControl& control) {
    const SysRect& r = control.rect;
    switch (control.kind) {
    case ALERT_CONTROL_PANEL:
        AlertFillRect(this, control.colours[0], r);
        break;
    case ALERT_CONTROL_LABEL:
        AlertDrawText(this, control.colours[0], r.left, r.top, r.right, r.bottom, control.textFlags,
                      control.text.c_str());
        break;
    case ALERT_CONTROL_BUTTON:
        DrawButton(this, control);
        break;
    case ALERT_CONTROL_LINK:
        DrawLink(this, control);
        break;
    default:
        break;
    }
}

void CAlertWnd::OnCommand(uint32_t id) {
    switch (id) {
    case ALERT_ID_LINK:
        // The game's window comes back first, so that the browser the link
        // opens is not hidden behind a minimised game. The alert stays.
        if (GrDeviceIsCreated())
            OsWindowRestore(GrDeviceGetWindow(nullptr));
        // An entry without an address (none set for this deployment) has
        // nothing to open.
        if (const AlertControl* link = FindLink(this); link && !link->text.empty())
            UrlOpenId(m_helpLinkId);
        break;
    case ALERT_ID_FIRST:
        // Sets flags and leaves the window alive, because this runs while the window is still
        // handling its input; AlertRun frees it after the pump has returned.
        m_result = true;
        m_done = true;
        break;
    case ALERT_ID_SECOND:
        m_result = false;
        m_done = true;
        break;
    default:
        break;
    }
}

void AlertBuildShow(CAlertWnd* window, const char16_t* message, uint32_t helpLinkId) {
    window->m_helpLinkId = helpLinkId;
    // The null pointer ends the list. List order is also focus order, so the button, not the link,
    // starts with the focus. It is centred: 262 pixels are free on either side of the 600.
    AlertWindowAddControls(window, Background(), Message({16, 16, 584, 128}, message),
                           Button(ALERT_ID_FIRST, {262, 167, 338, 190}, true, ALERT_TEXT_OK),
                           HelpLink({16, 128, 584, 144}, helpLinkId), nullptr);
}

void AlertBuildAsk(CAlertWnd* window, const char16_t* message, const char16_t* secondMessage, uint32_t helpLinkId) {
    window->m_helpLinkId = helpLinkId;
    // The link is drawn between the two messages but comes last in the list, so Tab goes from the
    // first button to the second and then to the link.
    AlertWindowAddControls(window, Background(), Message({16, 16, 584, 96}, message),
                           Message({16, 128, 584, 144}, secondMessage),
                           Button(ALERT_ID_FIRST, {220, 167, 296, 190}, true, ALERT_TEXT_YES),
                           Button(ALERT_ID_SECOND, {304, 167, 380, 190}, false, ALERT_TEXT_NO),
                           HelpLink({16, 96, 584, 128}, helpLinkId), nullptr);
}

bool AlertRun(CAlertWnd* window) {
    // Asks for a first painting before the loop, so the alert shows without waiting for input.
    window->m_redraw = true;
    AlertWindowUpdate(window);
    while (!window->m_done && window->Window() && OsWindowPumpMessages(true))
        AlertWindowUpdate(window);
    // Read before the window is deleted. An alert that ends without m_done, because its window is
    // gone or the program is ending, counts as "no".
    const bool result = window->m_done && window->m_result;
    while (!window->m_controls.empty()) {
        delete window->m_controls.back();
        // Leaves m_controls empty by the time the window's own destructor runs.
        window->m_controls.pop_back();
    }
    // AlertRun takes ownership, so the caller's pointer is dead once it returns.
    delete window;
    return result;
}

void AlertShow(const char16_t* message, uint32_t helpLinkId) {
    auto* window = new CAlertWnd;
    AlertBuildShow(window, message, helpLinkId);
    AlertRun(window);
}

bool AlertAsk(const char16_t* message, const char16_t* secondMessage, uint32_t helpLinkId) {
    auto* window = new CAlertWnd;
    AlertBuildAsk(window, message, secondMessage, helpLinkId);
    return AlertRun(window);
}
