// How the built-in controls and dialogs look: a dialog's face, static
// text, push buttons, check boxes and edit boxes, in the light scheme's
// colours and the font the dialog gave them. Without it their surfaces stay
// as made, black, and a dialog shows as a dark rectangle.
#include "sys/user/user_internal.h"

#include "sys/user/dialog.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ISysUser {

namespace {

constexpr SysColor SHADOW = SysRgb(160, 160, 160);
constexpr SysColor DARK = SysRgb(100, 100, 100);
constexpr SysColor GREY_TEXT = SysRgb(130, 130, 130);
// Pixels kept free between a control's left and right edges and its text.
constexpr int32_t INSET = 2;

// What a control shows, read once under the lock.
struct Look {
    std::u16string text;
    uint32_t style = 0;
    uint32_t check = 0;
    SysGdiObject* font = nullptr;
};

// Copies what painting needs, so that the drawing calls run without the lock and the text cannot
// change halfway through. Returns false if the window no longer exists.
bool ReadLook(SysHwnd window, Look* look) {
    Lock hold(S().lock);
    const Window* w = FindLocked(window);
    if (!w)
        return false;
    look->text = w->text;
    look->style = w->style;
    look->check = w->check;
    look->font = w->font;
    return true;
}

// A label as shown: "&" marks the next character as the control's key and
// is not drawn; "&&" draws one "&".
std::u16string Shown(const std::u16string& label) {
    std::u16string out;
    for (size_t i = 0; i < label.size(); ++i) {
        // Skipping the mark and then copying whatever follows covers both cases: "&File" gives
        // "File" and "A&&B" gives "A&B". A "&" at the very end has nothing to mark and is drawn.
        if (label[i] == u'&' && i + 1 < label.size())
            ++i;
        out.push_back(label[i]);
    }
    return out;
}

void Fill(SysDc* dc, const SysRect& r, SysColor color) {
    // Callers shrink rectangles without checking the result, so an empty or inverted one has to
    // draw nothing.
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    SysGdiObject* brush = SysCreateSolidBrush(color);
    if (!brush)
        return;
    SysFillRect(dc, &r, brush);
    SysDeleteObject(brush);
}

// A one-pixel outline just inside r.
void Outline(SysDc* dc, const SysRect& r, SysColor color) {
    // The right and bottom edges lie outside the rectangle, so the last row is bottom - 1 and the
    // last column right - 1.
    Fill(dc, {r.left, r.top, r.right, r.top + 1}, color);
    Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, color);
    Fill(dc, {r.left, r.top, r.left + 1, r.bottom}, color);
    Fill(dc, {r.right - 1, r.top, r.right, r.bottom}, color);
}

int32_t LineHeight(SysDc* dc) {
    SysSize size{};
    SysGetTextExtentPoint32(dc, u"X", 1, &size);
    // At least 1, because DrawLines steps down by this height and would not advance on 0.
    return std::max(size.cy, 1);
}

// The text broken into the lines that fit width: at line breaks ("\r\n" or
// "\n"), else after the last blank that fits, else where the width ends.
std::vector<std::u16string> Lines(SysDc* dc, const std::u16string& text, int32_t width, bool wrap) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    // The test is <= so that empty text still gives one empty line, and "a\n" gives "a" followed
    // by an empty line.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == u'\r')
            paragraph.pop_back();
        while (wrap && !paragraph.empty()) {
            int32_t fit = 0;
            SysSize size{};
            // If measuring fails or everything fits, the rest of the paragraph stays one line.
            if (!SysGetTextExtentExPoint(dc, paragraph.data(), int32_t(paragraph.size()), std::max(width, 1), &fit,
                                         nullptr, &size) ||
                size_t(fit) >= paragraph.size())
                break;
            // At least one character is taken even when none fits, or the paragraph would never
            // get shorter and the loop would not end.
            size_t cut = std::max(fit, 1);
            // The search includes the position just after the last character that fits. For "hello
            // big world" with 9 fitting, the blank at 9 is found and the line is "hello big". With
            // 8 fitting, the search goes back to the blank at 5 and the line is "hello". A blank
            // at 0 is ignored, since cutting there would give an empty line.
            const size_t blank = paragraph.rfind(u' ', cut);
            if (blank != std::u16string::npos && blank > 0)
                cut = blank;
            lines.push_back(paragraph.substr(0, cut));
            size_t next = cut;
            // The blanks at the break are dropped, so the next line does not start indented.
            while (next < paragraph.size() && paragraph[next] == u' ')
                ++next;
            paragraph.erase(0, next);
        }
        lines.push_back(paragraph);
        if (end == text.size())
            break;
        start = end + 1;
    }
    return lines;
}

// Lines of text from the top of box, each cut to it.
void DrawLines(SysDc* dc, const SysRect& box, const std::u16string& text, bool wrap) {
    const int32_t height = LineHeight(dc);
    int32_t y = box.top;
    for (const std::u16string& line : Lines(dc, text, box.right - box.left, wrap)) {
        // Lines that would start below the box are skipped. One that starts inside but reaches
        // past the bottom is drawn and clipped.
        if (y >= box.bottom)
            break;
        if (!line.empty())
            SysExtTextOut(dc, box.left, y, SYS_ETO_CLIPPED, &box, line.data(), int32_t(line.size()));
        y += height;
    }
}

// One line centred in box.
void DrawCentred(SysDc* dc, const SysRect& box, const std::u16string& text) {
    if (text.empty())
        return;
    SysSize size{};
    SysGetTextExtentPoint32(dc, text.data(), int32_t(text.size()), &size);
    // Text wider than the box starts at its left edge, so the beginning stays readable: in a box
    // 100 wide, a text of 60 starts 20 in and a text of 130 starts at 0. The height has no such
    // limit, so text that is too tall loses the same amount above and below.
    const int32_t x = box.left + std::max((box.right - box.left - size.cx) / 2, 0);
    const int32_t y = box.top + (box.bottom - box.top - size.cy) / 2;
    SysExtTextOut(dc, x, y, SYS_ETO_CLIPPED, &box, text.data(), int32_t(text.size()));
}

void PaintPushButton(SysDc* dc, const SysRect& client, const Look& look) {
    Fill(dc, client, SysGetSysColor(SYS_COLOR_BTNFACE));
    Outline(dc, client, DARK);
    // The default button gets a second dark outline inside the first. Other types get a shadow
    // line just above the bottom edge instead.
    if ((look.style & SYS_BS_TYPEMASK) == SYS_BS_DEFPUSHBUTTON)
        Outline(dc, {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}, DARK);
    else
        Fill(dc, {client.left + 1, client.bottom - 2, client.right - 1, client.bottom - 1}, SHADOW);
    DrawCentred(dc, {client.left + INSET, client.top, client.right - INSET, client.bottom}, look.text);
}

void PaintCheckBox(SysDc* dc, const SysRect& client, const Look& look) {
    Fill(dc, client, SysGetSysColor(SYS_COLOR_BTNFACE));
    // The box is 13 pixels square, or smaller in a lower control. In a client area 20 high it
    // starts 3 pixels down.
    const int32_t side = std::min(13, client.bottom - client.top);
    const int32_t top = client.top + (client.bottom - client.top - side) / 2;
    const SysRect box{client.left, top, client.left + side, top + side};
    Fill(dc, box, SysGetSysColor(SYS_COLOR_WINDOW));
    Outline(dc, box, DARK);
    // The mark keeps 3 pixels clear on each side, which leaves 7 by 7 in a full-size box and
    // nothing at a side of 6.
    if (look.check == SYS_BST_CHECKED && side > 6)
        Fill(dc, {box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, SysGetSysColor(SYS_COLOR_BTNTEXT));
    const SysRect label{box.right + 4, client.top, client.right, client.bottom};
    // The first line is centred on the control's height, but never starts above it when the font
    // is taller than the control.
    const int32_t y = label.top + std::max((label.bottom - label.top - LineHeight(dc)) / 2, 0);
    DrawLines(dc, {label.left, y, label.right, label.bottom}, look.text, false);
}

void PaintEdit(SysDc* dc, const SysRect& client, const Look& look) {
    const bool readOnly = look.style & SYS_ES_READONLY;
    Fill(dc, client, readOnly ? SysGetSysColor(SYS_COLOR_BTNFACE) : SysGetSysColor(SYS_COLOR_WINDOW));
    const bool border = look.style & SYS_WS_BORDER;
    if (border)
        Outline(dc, client, SHADOW);
    // With a border the text moves in one more pixel to clear the outline.
    const int32_t inset = border ? INSET + 1 : INSET;
    const bool multiLine = look.style & SYS_ES_MULTILINE;
    const SysRect box{client.left + inset, client.top + (border ? 1 : 0), client.right - inset,
                      client.bottom - (border ? 1 : 0)};
    // Long lines wrap only in a multi-line box without SYS_ES_AUTOHSCROLL. With that style they
    // run on and are cut at the right edge.
    if (multiLine)
        DrawLines(dc, box, look.text, !(look.style & SYS_ES_AUTOHSCROLL));
    else
        DrawLines(dc, {box.left, box.top + 1, box.right, box.bottom}, look.text, false);
}

}  // namespace

// Paints one built-in control from a snapshot of its state. Returns false if the window is gone or
// gives no device context; in both cases there is no paint to end. After a successful
// SysBeginPaint no path returns early, so SysEndPaint is always reached.
bool PaintControl(SysHwnd window, ControlKind kind) {
    Look look;
    if (!ReadLook(window, &look))
        return false;
    // Only labels carry key marks. An edit box shows its text as typed, so a "&" in it must stay.
    if (kind == ControlKind::Static || kind == ControlKind::Button)
        look.text = Shown(look.text);
    SysPaintStruct paint;
    SysDc* dc = SysBeginPaint(window, &paint);
    if (!dc)
        return false;
    SysRect client{};
    SysGetClientRect(window, &client);
    // With no font given, the one already selected in dc is used and there is nothing to put back.
    SysGdiObject* oldFont = look.font ? SysSelectObject(dc, look.font) : nullptr;
    SysSetBkMode(dc, SYS_TRANSPARENT);
    const bool disabled = look.style & SYS_WS_DISABLED;
    // Set once for all kinds, so text in any disabled control is grey. The mark in a check box is
    // a filled rectangle with its own colour and does not follow this.
    SysSetTextColor(dc, disabled ? GREY_TEXT : SysGetSysColor(SYS_COLOR_WINDOWTEXT));
    switch (kind) {
    case ControlKind::Dialog:
        Fill(dc, client, SysGetSysColor(SYS_COLOR_BTNFACE));
        break;
    case ControlKind::Static:
        Fill(dc, client, SysGetSysColor(SYS_COLOR_BTNFACE));
        DrawLines(dc, client, look.text, true);
        break;
    case ControlKind::Button: {
        const uint32_t type = look.style & SYS_BS_TYPEMASK;
        if (type == SYS_BS_CHECKBOX || type == SYS_BS_AUTOCHECKBOX)
            PaintCheckBox(dc, client, look);
        else
            PaintPushButton(dc, client, look);
        break;
    }
    case ControlKind::Edit:
        PaintEdit(dc, client, look);
        break;
    }
    // Puts the earlier font back before the paint ends, so dc does not go on using the control's
    // font.
    if (oldFont)
        SysSelectObject(dc, oldFont);
    SysEndPaint(window, &paint);
    return true;
}

}  // namespace ISysUser
