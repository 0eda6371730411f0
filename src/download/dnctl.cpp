/*
 * Builds the controls of the dialogs and paints them into a 24-bit bitmap held by the dialog. The
 * DnCtl factories fill an AlertControl with a kind, a style, an id and kind-specific colours, and
 * DnCtlDraw later picks the drawing routine by that kind. The meaning of a colour slot is
 * therefore an agreement between a factory and its routine, and the two must change together.
 * Pictures, shades, sweeps and patterns write pixels directly, while the other kinds go through
 * the Alert drawing calls. Shades and sweeps read the pixels already in the bitmap, so what lies
 * beneath them must be drawn first.
 */
#include "download/dndlg.h"

#include "base/rtl/str/str.h"

namespace {

// The control comes from new and belongs to the caller until it is handed to a dialog, whose
// DnDlgClearControls deletes it. Kinds that nobody addresses pass id 0, which DnDlgActivate takes
// to mean no command.
AlertControl* Make(EAlertControlKind kind, uint32_t style, uint32_t id, const SysRect& rect) {
    auto* control = new AlertControl{};
    control->kind = kind;
    control->style = style;
    control->id = id;
    control->rect = rect;
    return control;
}

// Rows follow each other without padding, 3 bytes a pixel: at width 512, pixel (10, 2) starts at
// byte (2 * 512 + 10) * 3 = 3102. There is no range check here, so callers must clip x and y
// first.
uint8_t* PixelAt(DnDialog* dialog, int32_t x, int32_t y) {
    return dialog->m_pixels + (size_t(y) * dialog->m_width + size_t(x)) * 3;
}

// Channel 0 is the lowest byte of the colour and goes to the first byte of a pixel; the top byte
// holds the alpha.
uint32_t Channel(uint32_t colour, int i) { return (colour >> (8 * i)) & 0xFF; }

// Calls draw(pixel, texel) for the pixels a picture covers from the
// rectangle's top-left corner: whole 4 x 4 blocks, the picture repeated,
// cut to the rectangle and the bitmap.
template <typename Draw>
void EachTexel(DnDialog* dialog, const SysRect& rect, const DnPicture* picture, Draw draw) {
    if (!picture || !picture->width || !picture->height || !dialog->m_painting)
        return;
    // Rounds down to whole blocks: a 510-pixel rectangle gets 508 columns. An inverted rectangle
    // gives a negative size, and the loops do not run.
    const int32_t width = (rect.right - rect.left) & ~3;
    const int32_t height = (rect.bottom - rect.top) & ~3;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t py = rect.top + y;
        if (py < 0 || py >= int32_t(dialog->m_height))
            continue;
        // The texel is chosen by the offset within the rectangle, not by the bitmap position, so
        // clipping at an edge cuts the picture without shifting it.
        const uint32_t* row = picture->texels.data() + size_t(uint32_t(y) % picture->height) * picture->width;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t px = rect.left + x;
            if (px < 0 || px >= int32_t(dialog->m_width))
                continue;
            draw(PixelAt(dialog, px, py), row[uint32_t(x) % picture->width]);
        }
    }
}

void DrawPicture(DnDialog* dialog, const AlertControl& c) {
    EachTexel(dialog, c.rect, c.picture, [](uint8_t* p, uint32_t texel) {
        // Alpha is used as a yes or no here: a texel with any non-zero alpha replaces the pixel
        // outright, with no blending.
        if (!(texel >> 24))
            return;   // transparent
        p[0] = uint8_t(Channel(texel, 0));
        p[1] = uint8_t(Channel(texel, 1));
        p[2] = uint8_t(Channel(texel, 2));
    });
}

// Darkens what is already in the bitmap by multiplying it with the texel, whose alpha is ignored.
// A channel of 255 leaves the pixel as it was and 0 makes it black; 128 over 100 gives (12800 +
// 128) / 255 = 50.
void DrawShade(DnDialog* dialog, const AlertControl& c) {
    EachTexel(dialog, c.rect, c.picture, [](uint8_t* p, uint32_t texel) {
        for (int i = 0; i < 3; ++i)
            p[i] = uint8_t((Channel(texel, i) * p[i] + 128) / 255);
    });
}

// Draws a diagonal band of light, 127 diagonals wide, whose leading edge is set by the control's
// value. Raising the value between paints moves the band down and to the right.
void DrawSweep(DnDialog* dialog, const AlertControl& c) {
    if (!dialog->m_painting)
        return;
    const int32_t v = int32_t(c.value);
    const uint32_t highlight = c.colours[0], upper = c.colours[1], lower = c.colours[2];
    for (int32_t y = c.rect.top; y < c.rect.bottom; ++y) {
        if (y < 0 || y >= int32_t(dialog->m_height))
            continue;
        for (int32_t x = c.rect.left; x < c.rect.right; ++x) {
            if (x < 0 || x >= int32_t(dialog->m_width))
                continue;
            // Pixels with the same s lie on one diagonal. With v = 100 the band holds s from -27
            // to 99, of which the rectangle has those from 0 up.
            const int32_t s = (x - c.rect.left) + (y - c.rect.top);
            if (!(v - 128 < s && s < v))
                continue;
            uint8_t* p = PixelAt(dialog, x, y);
            bool inside = true;
            // The test reads the pixel as drawn so far, and all three channels must lie between
            // lower and upper, so the light falls on artwork of a chosen colour range and skips
            // the rest.
            for (int i = 0; i < 3; ++i)
                inside = inside && p[i] >= Channel(lower, i) && p[i] <= Channel(upper, i);
            if (!inside)
                continue;
            // h is the distance from the centre diagonal v - 64 and runs from 0 to 63. At h = 0
            // the full difference between highlight and upper is added, so a pixel equal to upper
            // becomes highlight; at h = 63 nothing is added, which gives the band soft edges.
            const int32_t h = s > v - 64 ? s - (v - 64) : (v - 64) - s;
            for (int i = 0; i < 3; ++i) {
                const int32_t add = (int32_t(Channel(highlight, i)) - int32_t(Channel(upper, i))) * (63 - h) / 63;
                const int32_t out = int32_t(p[i]) + add;
                p[i] = uint8_t(out < 0 ? 0 : out > 255 ? 255 : out);
            }
        }
    }
}

void DrawPattern(DnDialog* dialog, const AlertControl& c) {
    // The empty check also guards the modulo by the pattern's size below.
    if (!dialog->m_painting || c.pattern.empty())
        return;
    for (int32_t y = c.rect.top; y < c.rect.bottom; ++y) {
        if (y < 0 || y >= int32_t(dialog->m_height))
            continue;
        // Every row starts again at the first colour, which makes vertical stripes. k advances on
        // clipped columns too, so the stripes stay anchored to the rectangle's left edge.
        size_t k = 0;
        for (int32_t x = c.rect.left; x < c.rect.right; ++x, k = (k + 1) % c.pattern.size()) {
            if (x < 0 || x >= int32_t(dialog->m_width))
                continue;
            uint8_t* p = PixelAt(dialog, x, y);
            for (int i = 0; i < 3; ++i)
                p[i] = uint8_t(Channel(c.pattern[k], i));
        }
    }
}

void DrawButton(DnDialog* dialog, const AlertControl& c) {
    const uint32_t face = c.colours[0], text = c.colours[1];
    AlertFillRect(dialog, face, c.rect);
    // The current default carries a heavier outline; the focus a thin inner one.
    AlertDrawFrame(dialog, text | 0xFF000000u, c.rect, (c.style & ALERT_STYLE_CURRENT_DEFAULT) ? 2 : 1);
    if (c.style & ALERT_STYLE_FOCUSED)
        AlertDrawFrame(dialog, (text & 0xFFFFFF) | 0x80000000u,
                       {c.rect.left + 4, c.rect.top + 4, c.rect.right - 4, c.rect.bottom - 4}, 1);
    // A pressed button moves its text one pixel right and down while the face and outline stay
    // put.
    const int32_t shift = (c.style & ALERT_STYLE_PRESSED) ? 1 : 0;
    AlertDrawText(dialog, text, c.rect.left + shift, c.rect.top + shift, c.rect.right + shift, c.rect.bottom + shift,
                  0x25, c.text.c_str());
}

void DrawLink(DnDialog* dialog, const AlertControl& c) {
    const uint32_t colour = (c.style & ALERT_STYLE_FOCUSED) ? c.colours[1] : c.colours[0];
    uint32_t flags = c.textFlags;
    if (c.style & ALERT_STYLE_HOT)
        flags = (flags & ~ALERT_TEXT_BOLD) | ALERT_TEXT_UNDERLINE;
    AlertDrawText(dialog, colour, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, flags, c.text.c_str());
}

void DrawPercentBar(DnDialog* dialog, const AlertControl& c) {
    const uint32_t value = c.value > 100 ? 100 : c.value;
    // Leaves out the 2-pixel frame on both sides. For the rectangle 28 to 484 inner is 452, and a
    // value of 50 fills (50 * 452 + 50) / 100 = 226 pixels, from 30 to 255.
    const int32_t inner = c.rect.right - c.rect.left - 4;
    // A rectangle narrower than its frame counts as 0 here, because a negative inner would wrap in
    // the unsigned product. The clamp below may then make fill negative, and the fill > 0 test
    // skips the drawing.
    int32_t fill = int32_t((value * uint32_t(inner > 0 ? inner : 0) + 50) / 100);
    if (fill > inner)
        fill = inner;
    AlertDrawFrame(dialog, c.colours[0], c.rect, 2);
    if (fill > 0)
        AlertFillRect(dialog, c.colours[0], {c.rect.left + 2, c.rect.top + 2, c.rect.left + 2 + fill, c.rect.bottom - 2});
    char16_t text[16];
    StrPrintf(text, 16, u"%u%%", value);
    AlertDrawText(dialog, c.colours[1], c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, 0x25, text);
}

// The value counts in 4096ths of the width, rounded down: 2048 on a 324-pixel bar fills 162. The
// 64-bit product keeps wide rectangles from overflowing.
void DrawBar(DnDialog* dialog, const AlertControl& c) {
    const uint32_t value = c.value > 4096 ? 4096 : c.value;
    const int32_t width = int32_t(int64_t(c.rect.right - c.rect.left) * value / 4096);
    if (width > 0)
        AlertFillRect(dialog, c.colours[0], {c.rect.left, c.rect.top, c.rect.left + width, c.rect.bottom});
}

}  // namespace

AlertControl* DnCtlLabel(const SysRect& rect, uint32_t colour, uint32_t flags, const char16_t* text) {
    AlertControl* c = Make(ALERT_CONTROL_LABEL, 0, 0, rect);
    c->colours[0] = colour;
    c->textFlags = flags;
    c->text = text;
    return c;
}

// Give it a non-zero id, or releasing it sends no command.
AlertControl* DnCtlButton(uint32_t id, const SysRect& rect, uint32_t face, uint32_t textColour, bool isDefault,
                          const char16_t* text) {
    AlertControl* c = Make(ALERT_CONTROL_BUTTON,
                           ALERT_STYLE_BUTTON | ALERT_STYLE_FOCUSABLE | (isDefault ? ALERT_STYLE_DEFAULT : 0), id, rect);
    c->colours[0] = face;
    c->colours[1] = textColour;
    c->text = text;
    return c;
}

// The hover style is what lets HoverAt find a link, and so what starts the timer that moves the
// focus to it. DrawLink uses highlight while the link has the focus, not while it is merely hot.
AlertControl* DnCtlLink(uint32_t id, const SysRect& rect, uint32_t colour, uint32_t highlight, uint32_t flags,
                        const char16_t* text) {
    AlertControl* c =
        Make(ALERT_CONTROL_LINK, ALERT_STYLE_BUTTON | ALERT_STYLE_HOVER | ALERT_STYLE_FOCUSABLE, id, rect);
    c->colours[0] = colour;
    c->colours[1] = highlight;
    c->textFlags = flags;
    c->text = text;
    return c;
}

AlertControl* DnCtlPanel(const SysRect& rect, uint32_t colour) {
    AlertControl* c = Make(ALERT_CONTROL_PANEL, 0, 0, rect);
    c->colours[0] = colour;
    return c;
}

AlertControl* DnCtlFrame(const SysRect& rect, uint32_t colour) {
    AlertControl* c = Make(ALERT_CONTROL_FRAME, 0, 0, rect);
    c->colours[0] = colour;
    return c;
}

// Keeps the pointer and not a copy, so the picture must outlive the control. A null picture draws
// nothing.
AlertControl* DnCtlPicture(const SysRect& rect, const DnPicture* picture) {
    AlertControl* c = Make(ALERT_CONTROL_PICTURE, 0, 0, rect);
    c->picture = picture;
    return c;
}

AlertControl* DnCtlShade(const SysRect& rect, const DnPicture* picture) {
    AlertControl* c = Make(ALERT_CONTROL_SHADE, 0, 0, rect);
    c->picture = picture;
    return c;
}

AlertControl* DnCtlBar(uint32_t id, const SysRect& rect, uint32_t colour) {
    AlertControl* c = Make(ALERT_CONTROL_BAR, 0, id, rect);
    c->colours[0] = colour;
    return c;
}

AlertControl* DnCtlPercentBar(uint32_t id, const SysRect& rect, uint32_t frame, uint32_t textColour) {
    AlertControl* c = Make(ALERT_CONTROL_PERCENT_BAR, 0, id, rect);
    c->colours[0] = frame;
    c->colours[1] = textColour;
    return c;
}

AlertControl* DnCtlSweep(uint32_t id, const SysRect& rect, uint32_t highlight, uint32_t upper, uint32_t lower) {
    AlertControl* c = Make(ALERT_CONTROL_SWEEP, 0, id, rect);
    c->colours[0] = highlight;
    c->colours[1] = upper;
    c->colours[2] = lower;
    return c;
}

// Copies the colours, so the caller's array may go away afterwards. A count of 0 makes a control
// that draws nothing.
AlertControl* DnCtlPattern(const SysRect& rect, const uint32_t* colours, uint32_t count) {
    AlertControl* c = Make(ALERT_CONTROL_PATTERN, 0, 0, rect);
    c->pattern.assign(colours, colours + count);
    return c;
}

// A new kind needs a case here, since a kind without one is silently not drawn.
void DnCtlDraw(DnDialog* dialog, const AlertControl& c) {
    switch (c.kind) {
    case ALERT_CONTROL_LABEL:
        AlertDrawText(dialog, c.colours[0], c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.textFlags,
                      c.text.c_str());
        break;
    case ALERT_CONTROL_BUTTON:
        DrawButton(dialog, c);
        break;
    case ALERT_CONTROL_LINK:
        DrawLink(dialog, c);
        break;
    case ALERT_CONTROL_PANEL:
        AlertFillRect(dialog, c.colours[0], c.rect);
        break;
    case ALERT_CONTROL_FRAME:
        AlertDrawFrame(dialog, c.colours[0], c.rect, 2);
        break;
    case ALERT_CONTROL_PICTURE:
        DrawPicture(dialog, c);
        break;
    case ALERT_CONTROL_SHADE:
        DrawShade(dialog, c);
        break;
    case ALERT_CONTROL_BAR:
        DrawBar(dialog, c);
        break;
    case ALERT_CONTROL_PERCENT_BAR:
        DrawPercentBar(dialog, c);
        break;
    case ALERT_CONTROL_SWEEP:
        DrawSweep(dialog, c);
        break;
    case ALERT_CONTROL_PATTERN:
        DrawPattern(dialog, c);
        break;
    }
}
