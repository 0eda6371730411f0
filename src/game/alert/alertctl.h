// The window base of the alert windows and of the download front end's
// dialogs. An own dialog window (OsWindow) with an ordered list of controls
// that draw themselves into the window's 24-bit memory bitmap, the focus and
// default rules of its buttons, and the blending primitives the controls
// draw with. One thread (the one that made the window) uses it.
#pragma once

#include "base/os/oswindow.h"
#include "sys/gdi/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

// Control style bits.
constexpr uint32_t ALERT_STYLE_BUTTON = 0x01;           // pressable
constexpr uint32_t ALERT_STYLE_DEFAULT = 0x04;          // default button
constexpr uint32_t ALERT_STYLE_HOVER = 0x08;            // hover-sensitive
constexpr uint32_t ALERT_STYLE_FOCUSABLE = 0x10;
constexpr uint32_t ALERT_STYLE_CURRENT_DEFAULT = 0x20;  // moves with the focus
constexpr uint32_t ALERT_STYLE_PRESSED = 0x40;
constexpr uint32_t ALERT_STYLE_FOCUSED = 0x80;
constexpr uint32_t ALERT_STYLE_HOT = 0x100;             // the pointer rests on it

// Text flags of the controls and AlertDrawText: placement (the OsWindowDrawText
// flags), then the style and the height of the font.
constexpr uint32_t ALERT_TEXT_PLACEMENT = 0x1F;
constexpr uint32_t ALERT_TEXT_BOLD = 0x20;
constexpr uint32_t ALERT_TEXT_UNDERLINE = 0x40;
constexpr uint32_t ALERT_TEXT_18 = 0x80;
constexpr uint32_t ALERT_TEXT_22 = 0x100;

enum EAlertControlKind : uint32_t {
    ALERT_CONTROL_LABEL,
    ALERT_CONTROL_BUTTON,
    ALERT_CONTROL_LINK,
    ALERT_CONTROL_PANEL,
    ALERT_CONTROL_FRAME,
    ALERT_CONTROL_PICTURE,
    ALERT_CONTROL_SHADE,
    ALERT_CONTROL_BAR,
    ALERT_CONTROL_PERCENT_BAR,
    ALERT_CONTROL_SWEEP,
    ALERT_CONTROL_PATTERN,
};

// A decoded picture: width x height ARGB texels (alpha 0: transparent).
struct DnPicture {
    uint32_t width;
    uint32_t height;
    std::vector<uint32_t> texels;
};

struct AlertControl {
    EAlertControlKind kind;
    uint32_t style;
    uint32_t id;             // command id; 0 for none
    SysRect rect;
    uint32_t colours[3];     // ARGB, by kind
    uint32_t textFlags;
    uint32_t value;          // bar, percent bar, sweep position
    std::u16string text;
    std::vector<uint32_t> pattern;
    const DnPicture* picture;
};

class AlertWindow : public OsWindow {
public:
    AlertWindow(const char16_t* title, uint32_t width, uint32_t height, bool closeBox);
    ~AlertWindow() override;

    // The close box; the command of a pressable control with a command id.
    virtual void OnCloseRequest() {}
    virtual void OnCommand(uint32_t id) { (void)id; }
    // Draws one control into the bitmap (the window's kinds).
    virtual void DrawControl(const AlertControl& control) { (void)control; }

    void OnIdle() override;
    void OnPaint(uint8_t* pixels, uint32_t width) override;

    std::vector<AlertControl*> m_controls;   // owned, in drawing order
    bool m_redraw = false;
    uint32_t m_width;
    uint32_t m_height;
    // The fonts by height (15, 18, 22) and style (normal, bold, underlined).
    uint32_t m_fonts[9];
    bool m_hasFonts = false;
    // The bitmap: while a paint runs, and the last painted image after it.
    uint8_t* m_pixels = nullptr;
    bool m_painting = false;
};

// Appends the controls (ended by null) in the given order and applies the
// focus as AlertWindowMoveFocus(window, 0, false) does.
void AlertWindowAddControls(AlertWindow* window, AlertControl* control, ...);
AlertControl* AlertWindowFindControl(AlertWindow* window, uint32_t styleBits);
AlertControl* AlertWindowFindControlAt(AlertWindow* window, SysPoint point);
void AlertWindowPressControl(AlertWindow* window, AlertControl* control);
void AlertWindowMoveFocus(AlertWindow* window, uint32_t move, bool backward);
void AlertControlSetStyle(AlertControl* control, uint32_t bits, uint32_t mask);
// Paints now when the redraw flag is set.
void AlertWindowUpdate(AlertWindow* window);

// The input translation of these windows (OsWindowSetInputTranslation):
// the close box goes to OnCloseRequest, and what the OS input translation
// makes of the other messages to OnInput. Other windows are left to the
// system.
bool AlertWindowTranslateInput(OsWindow* owner, SysHwnd window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam);

// Drawing, only inside a paint of window: blends an ARGB colour over the
// rectangle or a frame of that width inside it, each channel becoming
// (colour x alpha + pixel x (255 - alpha) + 128) / 255; draws text in the
// rectangle by the text flags (a line break starts a new line).
void AlertFillRect(AlertWindow* window, uint32_t colour, const SysRect& rect);
void AlertDrawFrame(AlertWindow* window, uint32_t colour, const SysRect& rect, int32_t width);
void AlertDrawText(AlertWindow* window, uint32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t flags, const char16_t* text);
// The channel blend itself.
inline uint8_t AlertBlend(uint32_t colour, uint32_t alpha, uint32_t pixel) {
    return uint8_t((colour * alpha + pixel * (255 - alpha) + 128) / 255);
}
