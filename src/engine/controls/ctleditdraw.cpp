// The edit control's drawing: the default paint colours, the one-line
// build with its sideways scroll, the runs under the text and the caret.
#include "core/error/error.h"
#include "engine/controls/ctledit_internal.h"
#include "engine/controls/ctlpaint.h"
#include "engine/event/osinput.h"

#include <algorithm>
#include <cmath>

namespace {

// Paints the edit box layer by layer. BuildContent scrolls the text sideways towards the selection
// ends, records the caret rectangle, then sends text, runs, caret and input method indicator as
// paint messages for the layers asked for. PaintRuns finds the marked, clause and selected ranges
// and leaves their geometry to a callback, so the several-line box can share it. PaintSolid fills
// a paint kind with its default colour. PlaceImeWindows reads the caret rectangle, so a build has
// to set that first. m_scroll links the build to PlaceCaret, which turns a click into a text
// index.
constexpr uint32_t LAYER_RUNS = 4;
constexpr uint32_t LAYER_SELECTION = 8;
constexpr uint32_t LAYER_INDICATOR = 9;
constexpr float SCROLL_STEP = 80;
constexpr uint32_t ONE_LINE_LAYOUT = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER;

// Default colours of the paint kinds; 0 draws nothing.
constexpr uint32_t CLAUSE_COLOURS[7] = {0x80C8C832, 0xFF64C864, 0x8064C864, 0xFF32C8C8,
                                       0x80FA3232, 0x4032C8C8, 0x40C8C832};

uint32_t DefaultColour(FrameId frameId, uint32_t kind) {
    switch (kind) {
    case CTL_EDIT_PAINT_BACKGROUND:
        return FrameHasFocus(frameId) && !CtlEditIsReadOnly(frameId) ? 0xFF555555 : 0xFF464646;
    case CTL_EDIT_PAINT_CARET:
        return 0xFFF0F0F0;
    case 2:
        ASSERT_MSG(false, "paint kind 2");
        return 0;
    case CTL_EDIT_PAINT_MARK_1:
        return 0x80FA3232;
    case CTL_EDIT_PAINT_SELECTION:
        return 0x60A096DC;
    default:
        if (kind >= CTL_EDIT_PAINT_CLAUSE_FIRST && kind < CTL_EDIT_PAINT_CLAUSE_FIRST + 7)
            return CLAUSE_COLOURS[kind - CTL_EDIT_PAINT_CLAUSE_FIRST];
        return 0;
    }
}

bool HasLayer(const FrameMsgPaintLayers* paint, uint32_t layer) { return paint->layers & (1u << layer); }

// Rounds a distance up to whole scroll steps, so the text jumps instead of creeping with each
// character: 10 gives 80, 80 gives 80 and 81 gives 160.
float Steps(float distance) { return std::ceil(distance / SCROLL_STEP) * SCROLL_STEP; }

// The one-line build's geometry for the runs.
struct OneLine {
    FrameId frameId;
    const char16_t* text;
    float scroll;
    float bottom, top;
};

void PaintOneLineRun(void* context, uint32_t min, uint32_t max, uint32_t kind, uint32_t layer) {
    const OneLine* line = static_cast<const OneLine*>(context);
    // Both edges are measured from the start of the text, not from min, so they agree with the
    // caret's x, which BuildContent works out the same way.
    const float left = line->scroll + ctledit::TextWidth(line->frameId, line->text, min);
    const float right = line->scroll + ctledit::TextWidth(line->frameId, line->text, max);
    const FrameRect rect{left, line->bottom, right, line->top};
    FrameSendPaint(line->frameId, kind, 0, &rect, layer, nullptr);
}

}  // namespace

namespace ctledit {

float TextWidth(FrameId frameId, const char16_t* text, uint32_t count) {
    if (!count)
        return 0;
    // The room is far larger than a real box, so the width returned is that of the text and is not
    // cut to the frame.
    const FrameRect room{0, 0, 1e6f, 1e4f};
    FrameSize size{};
    FrameMeasureText(&size, frameId, text, count, &room, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                     nullptr);
    return size.width;
}

void PaintSolid(FrameId frameId, const FramePaintMsg* paint) {
    uint32_t argb = DefaultColour(frameId, paint->first);
    if (!argb || !FrameIsValid(frameId))
        return;
    FrameRect rect = paint->rect;
    // The background keeps one unit clear on each side. A box 2 units wide or less ends up empty
    // here and is dropped by the next test.
    if (paint->first == CTL_EDIT_PAINT_BACKGROUND)
        rect = {rect.left + 1, rect.bottom + 1, rect.right - 1, rect.top - 1};
    if (rect.right <= rect.left || rect.top <= rect.bottom)
        return;
    CtlPaintSolid(frameId, rect, argb, paint->layer, paint->model);
}

// Calls proc once for each range to paint, end exclusive. Ranges reaching past length are cut
// (marks) or skipped (clauses, selection), because the text on show can be shorter than the one
// they were made for.
void PaintRuns(const CEditCtl* obj, uint32_t length, uint32_t layers, RunRectProc proc, void* context) {
    if (layers & (1u << LAYER_RUNS)) {
        const uint32_t marks = std::min(obj->m_marks.Count(), length);
        for (uint32_t i = 0; i < marks;) {
            // Neighbouring marks of equal value become one run, so marks 0, 1, 1, 2 give 1 to 3 as
            // MARK_1 and 3 to 4 as MARK_2. Other values are stepped over without painting.
            const uint32_t value = obj->m_marks[i];
            uint32_t end = i + 1;
            while (end < marks && obj->m_marks[end] == value)
                ++end;
            if (value == 1 || value == 2)
                proc(context, i, end, value == 1 ? CTL_EDIT_PAINT_MARK_1 : CTL_EDIT_PAINT_MARK_2, LAYER_RUNS);
            i = end;
        }
        for (const CtlEditClause& clause : obj->m_clauses)
            if (clause.attribute <= 6 && clause.min < clause.max && clause.max <= length)
                proc(context, clause.min, clause.max, CTL_EDIT_PAINT_CLAUSE_FIRST + clause.attribute, LAYER_RUNS);
    }
    // A blinking selection moves to the focus layer, which the caret also uses; the two do not
    // meet there because the caret is drawn only without a selection.
    const uint32_t layer = obj->m_selectionBlink ? FRAME_LAYER_FOCUS : LAYER_SELECTION;
    if ((layers & (1u << layer)) && obj->HasSelection() && obj->SelMax() <= length)
        proc(context, obj->SelMin(), obj->SelMax(), CTL_EDIT_PAINT_SELECTION, layer);
}

void PlaceImeWindows(CEditCtl* obj, uint32_t styles) {
    const FrameId frameId = obj->m_frameId;
    const FrameRect& caret = obj->m_caretRect;
    if (FrameId candidates = FrameGetChild(frameId, CTL_EDIT_CHILD_CANDIDATES)) {
        FrameSize size{};
        FrameGetRects(candidates, nullptr, &size, nullptr, nullptr);
        // y grows upwards in frames, so taking the window's height off the caret's bottom makes
        // its top edge touch the caret from below. The reading window sits on the caret's top
        // instead.
        FrameSetPos(candidates, {caret.left, caret.bottom - size.height});
    }
    if (FrameId reading = FrameGetChild(frameId, CTL_EDIT_CHILD_READING))
        FrameSetPos(reading, {caret.left, caret.top});
    if (!IsFocusedEdit(frameId) || !(styles & CTL_EDIT_STYLE_ENABLE_IME))
        return;
    // Window pixels, y downward.
    FramePoint low{}, high{};
    FrameMapPoint(&low, frameId, {caret.left, caret.bottom}, 0);
    FrameMapPoint(&high, frameId, {caret.right, caret.top}, 0);
    FrameSize root{};
    FrameGetRects(0, nullptr, &root, nullptr, nullptr);
    const float scale = FrameGetPixelScale();
    // The root height turns y round: with a root of 600 and a scale of 1, a caret top at 500
    // becomes 100. Adding 0.5 rounds the lower edge to the nearest pixel, while the other edges
    // are truncated.
    OsInputImeSetCaretRect(int32_t(low.x / scale), int32_t((root.height - high.y) / scale), int32_t(high.x / scale),
                           int32_t((root.height - low.y) / scale + 0.5f));
}

}  // namespace ctledit

void CEditCtl::BuildContent(uint32_t styles, const FrameMsgPaintLayers* paint) {
    // A local copy, because the handlers run by the sends below may destroy the frame, and the
    // validity checks after them must not read a member.
    const FrameId frameId = m_frameId;
    uint32_t length = 0;
    const char16_t* display = DisplayText(styles, &length);
    const float height = FrameGetTextStyleHeight(frameId);
    const float indicator = m_imeLanguage ? 1.2f * height : 0;
    const float width = paint->width;
    const float textWidth = ctledit::TextWidth(frameId, display, length);
    const uint32_t caret = std::min(m_cursorIndex, length);
    const uint32_t anchor = std::min(m_selectionTermIndex, length);
    if (textWidth < width - indicator) {
        m_scroll = indicator;
    } else {
        // Each end is tested against the scroll left by the one before. In a box 200 wide with
        // scroll 0, an end at 290 is 90 over, so the scroll becomes -160.
        for (uint32_t end : {caret, anchor}) {
            const float x = m_scroll + ctledit::TextWidth(frameId, display, end);
            if (x > width)
                m_scroll -= Steps(x - width);
            else if (x < indicator)
                m_scroll += Steps(indicator - x);
        }
        // Takes back what the whole steps overshot: with text 300 wide in 200 the scroll stops at
        // -100, so the text ends at the right edge. The limits cannot cross, since this branch has
        // textWidth >= width - indicator.
        m_scroll = std::max(std::min(m_scroll, indicator), width - textWidth);
    }
    const float bottom = (paint->height - height) * 0.5f;
    OneLine line{frameId, display, m_scroll, bottom, bottom + height};
    const float caretX = m_scroll + ctledit::TextWidth(frameId, display, caret);
    m_caretRect = {caretX, line.bottom, caretX + 2 * FrameGetPixelScale(), line.top};

    if (HasLayer(paint, FRAME_LAYER_TEXT) && length) {
        const FrameRect rect{m_scroll, 0, m_scroll + textWidth + height, paint->height};
        FrameSendTextMsg(frameId, CTL_EDIT_MSG_DRAW_TEXT, display, length, &rect, ONE_LINE_LAYOUT, 0, 0, nullptr,
                         nullptr);
        if (!FrameIsValid(frameId))
            return;
        // A subclass may have changed the text meanwhile.
        display = DisplayText(styles, &length);
        // The runs are measured through line.text, so it has to follow the fresh pointer and
        // length.
        line.text = display;
    }
    ctledit::PaintRuns(this, length, paint->layers, PaintOneLineRun, &line);
    if (!FrameIsValid(frameId))
        return;
    if (HasLayer(paint, FRAME_LAYER_FOCUS) && !HasSelection() && !m_readOnly)
        FrameSendPaint(frameId, CTL_EDIT_PAINT_CARET, 0, &m_caretRect, FRAME_LAYER_FOCUS, nullptr);
    if (!FrameIsValid(frameId))
        return;
    if (HasLayer(paint, LAYER_INDICATOR) && m_imeLanguage) {
        const FrameRect rect{0, 0, std::max(16 * FrameGetPixelScale(), height), paint->height};
        FrameSendPaint(frameId, CTL_EDIT_PAINT_IME_INDICATOR, 0, &rect, LAYER_INDICATOR, nullptr);
        if (!FrameIsValid(frameId))
            return;
    }
    ctledit::PlaceImeWindows(this, styles);
}

// Moves just the caret index; the anchor stays as it was, so the caller decides whether a
// selection grows or collapses.
void CEditCtl::PlaceCaret(FramePoint point) {
    if (ShownPrompt()) {
        m_cursorIndex = 0;
        return;
    }
    const FrameId frameId = m_frameId;
    uint32_t length = 0;
    const char16_t* display = DisplayText(FrameTestStyles(frameId, CTL_EDIT_STYLE_PASSWORD), &length);
    FrameRect client{};
    FrameGetClientRect(&client, frameId);
    // Left of the text, which includes the strip kept free for the indicator, counts as the start.
    if (point.x < m_scroll) {
        m_cursorIndex = 0;
        return;
    }
    if (point.x > client.right - client.left) {
        m_cursorIndex = length;
        return;
    }
    // The first boundary at or right of the point, then the nearer of it
    // and the one before.
    uint32_t lo = 0;
    uint32_t hi = length;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        // Widths grow with the count, so a binary search needs few measurements. With boundaries
        // at 0, 10, 20, 30 and a point at 14 it stops at index 2.
        if (m_scroll + ctledit::TextWidth(frameId, display, mid) < point.x)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0) {
        const float right = m_scroll + ctledit::TextWidth(frameId, display, lo) - point.x;
        const float left = point.x - (m_scroll + ctledit::TextWidth(frameId, display, lo - 1));
        // In that example the distances are 6 to the right and 4 to the left, so index 1 wins. A
        // tie keeps the right boundary.
        if (left < right)
            --lo;
    }
    m_cursorIndex = lo;
}
