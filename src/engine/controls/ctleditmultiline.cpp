// The several-line edit box: the lines laid out in the text area, the view
// of displayed characters and the ranges the keys move it to, line and page
// keys, the wheel and the scroll bar child.
#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "engine/controls/ctledit_internal.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/event.h"
#include "engine/event/osinput.h"

#include <algorithm>

namespace {

// Lays the text out in lines and shows as many as fit. BuildContent is the centre: it fills
// m_lines, picks the first line shown, and works out in advance the ranges that line, page, wheel
// and scroll bar moves will use. The input handlers pick one of those ranges or set a request,
// then have the frame redrawn, so they work with the layout of the last build. A range counts
// characters and ends after its last one. m_rememberedX holds the column for the up and down keys.
constexpr uint32_t KEY_END = 23;
constexpr uint32_t KEY_HOME = 24;
constexpr uint32_t LINE_LINE_FEED = 10;
// Docked at the parent's right edge.
constexpr uint32_t SCROLL_BAR_LAYOUT = 0xA00;
// The text layout puts lines this much further apart than their height.
constexpr float LINE_GAP = 2;

using Line = CtlEditLine;

// The lines of text laid out in width; an empty text, and a text that ends
// in a line feed, end in an empty line.
void LayOut(FrameId frameId, const char16_t* text, uint32_t length, float width, TArray<Line>* out) {
    out->SetCount(0);
    if (length) {
        TArray<FrameTextLine> lines(64);
        FrameTextParams params{FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &lines, nullptr};
        const FrameRect area{0, 0, std::max(width, 1.0f), 1e6f};
        FrameSize size{};
        FrameMeasureText(&size, frameId, text, length, &area, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &params);
        for (const FrameTextLine& line : lines) {
            // The layout reports pointers into text, so the subtraction gives the index of the
            // line's first character.
            const uint32_t start = uint32_t(line.text - text);
            if (start > length)
                break;
            // next is where the following line starts, and it can lie past the drawn part: a line
            // that draws 2 characters but consumes 3 has its next at start + 3.
            const uint32_t next = std::min(length, start + std::max(line.consumed, line.drawn));
            out->Add({start, std::min(line.drawn, length - start), next});
        }
        // Whatever the layout left out goes on the last line.
        if (out->Count())
            out->Top().next = length;
    }
    // An empty text leaves no lines, so the first test settles it and text[length - 1] is not
    // read. The result therefore has at least one line, which LineOf needs.
    if (!out->Count() || text[length - 1] == LINE_LINE_FEED)
        out->Add({length, 0, length});
}

uint32_t LineOf(const TArray<Line>& lines, uint32_t index) {
    uint32_t lo = 0;
    uint32_t hi = lines.Count() - 1;
    while (lo < hi) {
        // Rounded up, because lo = mid would otherwise repeat forever once lo and hi are
        // neighbours.
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        if (lines[mid].start <= index)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

CtlEditRange RangeOf(const TArray<Line>& lines, uint32_t first, uint32_t last) {
    return {lines[first].start, lines[last].next};
}

// The boundary of the line nearest x (from the line's left).
uint32_t NearestInLine(FrameId frameId, const char16_t* text, const Line& line, float x) {
    // Starts with the line's left edge as the best boundary. With widths 10 and 20 and x = 14 the
    // distances are 14, 4 and 6, so boundary 1 wins; a tie keeps the left one.
    uint32_t best = 0;
    float bestDistance = x < 0 ? -x : x;
    // Goes no further than the drawn characters, so the result stays before a line feed the layout
    // did not draw.
    for (uint32_t i = 1; i <= line.drawn; ++i) {
        const float w = ctledit::TextWidth(frameId, text + line.start, i);
        const float distance = w > x ? w - x : x - w;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
        if (w > x)
            break;
    }
    return line.start + best;
}

// What PaintLinesRun needs to place a run: the lines on show, first to first + count - 1, and the
// geometry of the build that laid them out.
struct ManyLines {
    FrameId frameId;
    const char16_t* text;
    const TArray<Line>* lines;
    uint32_t first;
    uint32_t count;
    FrameRect area;
    float textHeight;
    float lineStep;
};

void PaintLinesRun(void* context, uint32_t min, uint32_t max, uint32_t kind, uint32_t layer) {
    const ManyLines* m = static_cast<const ManyLines*>(context);
    for (uint32_t k = 0; k < m->count; ++k) {
        const Line& line = (*m->lines)[m->first + k];
        // Cuts the run to this line's drawn part. A run from 2 to 6 on a line that starts at 4 and
        // draws 5 is painted from 4 to 6.
        const uint32_t a = std::max(min, line.start);
        const uint32_t b = std::min(max, line.start + line.drawn);
        if (a >= b)
            continue;
        const float top = m->area.top - k * m->lineStep;
        const float left = m->area.left + ctledit::TextWidth(m->frameId, m->text + line.start, a - line.start);
        const float right = m->area.left + ctledit::TextWidth(m->frameId, m->text + line.start, b - line.start);
        const FrameRect rect{left, top - m->textHeight, right, top};
        FrameSendPaint(m->frameId, kind, 0, &rect, layer, nullptr);
        if (!FrameIsValid(m->frameId))
            return;
    }
}

}  // namespace

// Puts the view back to the first line and asks the next build to take the remembered column from
// the caret again.
void CEditMultiLine::ResetView() {
    m_view = {0, 0};
    m_requestedFirstLine = -1;
    m_firstLine = 0;
    m_centreOnCaret = false;
    m_takeXFromCaret = true;
}

// The next build uses range.first to find its first line and then works out the real end. A
// waiting scroll request or centring would outrank the range, so both are cleared.
void CEditMultiLine::SetView(CtlEditRange range) {
    m_view = range;
    m_requestedFirstLine = -1;
    m_centreOnCaret = false;
    FrameInvalidate(m_frameId);
}

void CEditMultiLine::SetText(const char16_t* text, uint32_t length) {
    CEditCtl::SetText(text, length);
    // The base class may leave the caret elsewhere, so it goes to the start afterwards, where the
    // reset view also begins.
    m_cursorIndex = m_selectionTermIndex = 0;
    ResetView();
}

void CEditMultiLine::AfterCreate(uint32_t styles) {
    CEditCtl::AfterCreate(styles);
    const FrameId frameId = m_frameId;
    FrameSetMouseFlags(frameId, FRAME_MOUSE_MASK_WHEEL, 0);
    // The scroll bar class is a default that the frame's own handler may replace. If it is null,
    // the box has no bar.
    CtlEditChildProcs procs{nullptr, nullptr, CtlScrollProc};
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_CHILD_PROCS, nullptr, &procs);
    if (!FrameIsValid(frameId) || !procs.scrollProc)
        return;
    // With this style the bar still exists but is hidden, and BuildContent then gives its width to
    // the text.
    const uint32_t hidden = (styles & CTL_EDIT_STYLE_NO_SCROLL_BAR) ? FRAME_STYLE_HIDDEN : 0;
    const FrameId scroll = FrameCreate(frameId, hidden, CTL_EDIT_CHILD_SCROLL_BAR, procs.scrollProc, 0, nullptr);
    ASSERT_MSG(scroll, "scrollFrameId");
    if (FrameIsValid(frameId))
        FrameLayoutAdd(frameId, CTL_EDIT_CHILD_SCROLL_BAR, SCROLL_BAR_LAYOUT, -1);
}

void CEditMultiLine::BuildContent(uint32_t styles, const FrameMsgPaintLayers* paint) {
    const FrameId frameId = m_frameId;
    uint32_t length = 0;
    const char16_t* display = DisplayText(styles, &length);
    const float h = FrameGetTextStyleHeight(frameId);
    const float lineStep = h + LINE_GAP;
    const float indicator = m_imeLanguage ? 1.2f * h : 0;
    float right = paint->width - h / 4;
    const FrameId scroll = FrameGetChild(frameId, CTL_EDIT_CHILD_SCROLL_BAR);
    if (scroll && FrameIsShown(scroll)) {
        FrameSize bar{};
        FrameMeasure(&bar, scroll, {0, paint->height});
        right -= bar.width;
    }
    m_textArea = {indicator, 0, std::max(right, indicator), paint->height};
    LayOut(frameId, display, length, m_textArea.right - m_textArea.left, &m_lines);
    const TArray<Line>& lines = m_lines;
    const uint32_t count = lines.Count();
    const uint32_t fit = std::max(1u, uint32_t((paint->height + LINE_GAP) / lineStep));
    const uint32_t lastFirst = count > fit ? count - fit : 0;
    const uint32_t caretLine = LineOf(lines, std::min(m_cursorIndex, length));
    uint32_t first = 0;
    if (count > fit) {
        // A scroll bar request comes first, then centring on the caret, then the stored view.
        if (m_requestedFirstLine >= 0)
            first = std::min(uint32_t(m_requestedFirstLine), count - 1);
        else if (m_centreOnCaret)
            first = caretLine > (fit - 1) / 2 ? caretLine - (fit - 1) / 2 : 0;
        else
            first = LineOf(lines, m_view.first);
        first = std::min(first, lastFirst);
    }
    // Both requests count for one build; left set, they would hold the view in place.
    m_requestedFirstLine = -1;
    m_centreOnCaret = false;
    const uint32_t shown = std::min(fit, count - first);
    const uint32_t last = first + shown - 1;
    m_firstLine = first;
    m_view = RangeOf(lines, first, last);
    // The ranges the keys move the view to.
    m_lineUp = first ? RangeOf(lines, first - 1, last - 1) : m_view;
    m_lineDown = last + 1 < count ? RangeOf(lines, first + 1, last + 1) : m_view;
    m_pageUp = first ? RangeOf(lines, first > fit ? first - fit : 0, first - 1) : m_view;
    m_pageDown = last + 1 < count ? RangeOf(lines, last + 1, std::min(count - 1, last + fit)) : m_view;
    uint32_t low = caretLine;
    uint32_t high = caretLine;
    while (high - low + 1 < fit && (low > 0 || high + 1 < count)) {
        if (low > 0)
            --low;
        if (high - low + 1 < fit && high + 1 < count)
            ++high;
    }
    m_centred = RangeOf(lines, low, high);
    m_caretLine = RangeOf(lines, caretLine, caretLine);
    m_prevLine = caretLine ? RangeOf(lines, caretLine - 1, caretLine - 1) : m_caretLine;
    m_nextLine = caretLine + 1 < count ? RangeOf(lines, caretLine + 1, caretLine + 1) : m_caretLine;

    const Line& caret = lines[caretLine];
    // The subtraction cannot wrap, because LineOf chose a line that starts at or before the same
    // clamped index.
    const float caretX = ctledit::TextWidth(frameId, display + caret.start, std::min(m_cursorIndex, length) - caret.start);
    // Renewed only on request, so going down through a short line and on to a longer one returns
    // to the old column.
    if (m_takeXFromCaret) {
        m_rememberedX = caretX;
        m_takeXFromCaret = false;
    }
    const bool caretShown = caretLine >= first && caretLine <= last;
    // A caret outside the view gets a place on the top line. It is not drawn, but the input method
    // windows still use its rectangle.
    const float caretTop = m_textArea.top - (caretShown ? caretLine - first : 0) * lineStep;
    m_caretRect = {m_textArea.left + caretX, caretTop - h, m_textArea.left + caretX + 2, caretTop};

    if ((paint->layers & (1u << FRAME_LAYER_TEXT)) && m_view.last > m_view.first) {
        FrameSendTextMsg(frameId, CTL_EDIT_MSG_DRAW_TEXT, display + m_view.first, m_view.last - m_view.first,
                         &m_textArea, 0, 0, 0, nullptr, nullptr);
        if (!FrameIsValid(frameId))
            return;
    }
    ManyLines many{frameId, display, &m_lines, first, shown, m_textArea, h, lineStep};
    ctledit::PaintRuns(this, length, paint->layers, PaintLinesRun, &many);
    if (!FrameIsValid(frameId))
        return;
    if ((paint->layers & (1u << FRAME_LAYER_FOCUS)) && caretShown && !HasSelection() && !m_readOnly) {
        FrameSendPaint(frameId, CTL_EDIT_PAINT_CARET, 0, &m_caretRect, FRAME_LAYER_FOCUS, nullptr);
        if (!FrameIsValid(frameId))
            return;
    }
    if ((paint->layers & (1u << 9)) && m_imeLanguage) {
        const FrameRect rect{0, 0, std::max(16 * FrameGetPixelScale(), h), paint->height};
        FrameSendPaint(frameId, CTL_EDIT_PAINT_IME_INDICATOR, 0, &rect, 9, nullptr);
        if (!FrameIsValid(frameId))
            return;
    }
    if (scroll && FrameIsValid(scroll)) {
        // With every line on show the bar's size covers the whole range. Otherwise the size is 1
        // and the range ends at lastFirst, so a bar position is the number of the first line
        // shown.
        if (count <= fit) {
            CtlScrollSetSize(scroll, count);
            CtlScrollSetRange(scroll, 0, count - 1);
        } else {
            CtlScrollSetSize(scroll, 1);
            CtlScrollSetRange(scroll, 0, lastFirst);
        }
        if (FrameIsValid(scroll))
            CtlScrollSetPos(scroll, first);
    }
    if (FrameIsValid(frameId))
        ctledit::PlaceImeWindows(this, styles);
}

void CEditMultiLine::PlaceCaret(FramePoint point) {
    if (ShownPrompt() || !m_lines.Count()) {
        m_cursorIndex = 0;
        return;
    }
    const FrameId frameId = m_frameId;
    uint32_t length = 0;
    const char16_t* display = DisplayText(FrameTestStyles(frameId, CTL_EDIT_STYLE_PASSWORD), &length);
    const float step = FrameGetTextStyleHeight(frameId) + LINE_GAP;
    const float below = m_textArea.top - point.y;
    // y grows upwards, so the distance is taken down from the top: with steps of 20, a point 45
    // below it is on the third line shown. Points above the area count as the first line, and
    // points under the text as the last.
    uint32_t k = below > 0 ? uint32_t(below / step) : 0;
    uint32_t line = std::min(m_firstLine + k, m_lines.Count() - 1);
    // The lines come from the last build, so the text may have become shorter since.
    if (m_lines[line].start > length) {
        m_cursorIndex = length;
        return;
    }
    m_cursorIndex = std::min(length, NearestInLine(frameId, display, m_lines[line], point.x - m_textArea.left));
}

void CEditMultiLine::KeyDown(uint32_t styles, const FrameMsgKey* key, uint32_t* consumed) {
    if (key->modifiers & EVENT_MODIFIER_ALT)
        return;
    const FrameId frameId = m_frameId;
    const bool shift = key->modifiers & EVENT_MODIFIER_SHIFT;
    const bool ctrl = key->modifiers & EVENT_MODIFIER_CTRL;
    const uint32_t length = Length();
    // Shared end of the caret moves: without Shift the anchor joins the caret, which drops the
    // selection. The input method is told after that, so it hears the final state.
    auto finishMove = [&] {
        if (consumed)
            *consumed = 1;
        if (!shift)
            m_selectionTermIndex = m_cursorIndex;
        ctledit::TellImeSelection(this, styles);
        ctledit::Redraw(frameId);
    };
    switch (key->key) {
    case OS_KEY_RETURN:
    case OS_KEY_KEYPAD_RETURN: {
        if (consumed)
            *consumed = 1;
        if (!ctledit::TypeChar(this, styles, LINE_LINE_FEED))
            return;
        FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_ENTER, 0, nullptr);
        if (FrameIsValid(frameId))
            ctledit::Redraw(frameId);
        return;
    }
    case KEY_HOME:
    case KEY_END:
        // With Ctrl these keys fall through to the one-line handling below the switch.
        if (ctrl)
            break;
        if (key->key == KEY_HOME) {
            m_cursorIndex = std::min(m_caretLine.first, length);
            // Remembering 0 here and the full width for End makes later up and down moves stick to
            // that edge of each line.
            m_rememberedX = 0;
        } else {
            const uint32_t end = m_caretLine.last;
            // The range includes the line feed, so End stops before it: in "ab", line feed, "cd"
            // the first line's range is 0 to 3 and the caret goes to 2.
            const bool lineFeed = end > m_caretLine.first && end <= length && m_text[end - 1] == LINE_LINE_FEED;
            m_cursorIndex = std::min(lineFeed ? end - 1 : end, length);
            m_rememberedX = m_textArea.right - m_textArea.left;
        }
        finishMove();
        return;
    case OS_KEY_PAGE_DOWN:
    case OS_KEY_PAGE_UP: {
        if (key->key == OS_KEY_PAGE_UP && m_cursorIndex == 0)
            break;
        const CtlEditRange range = key->key == OS_KEY_PAGE_DOWN ? m_pageDown : m_pageUp;
        SetView(range);
        m_cursorIndex = std::min(range.first, length);
        m_takeXFromCaret = true;
        finishMove();
        return;
    }
    case OS_KEY_DOWN:
    case OS_KEY_UP: {
        const bool down = key->key == OS_KEY_DOWN;
        if (!m_lines.Count())
            break;
        const uint32_t caretLine = LineOf(m_lines, std::min(m_cursorIndex, length));
        uint32_t target = caretLine;
        if (down && caretLine + 1 < m_lines.Count())
            ++target;
        else if (!down && caretLine > 0)
            --target;
        // On the first or last line the target is the caret's own line, and the caret still goes
        // to the remembered column there.
        if (m_lines[target].start <= length)
            m_cursorIndex = std::min(length, NearestInLine(frameId, m_text.Ptr(), m_lines[target], m_rememberedX));
        if (!InView(m_cursorIndex)) {
            const CtlEditRange next = down ? m_lineDown : m_lineUp;
            if (Holds(next, m_cursorIndex))
                SetView(next);
            else
                m_centreOnCaret = true;
        }
        finishMove();
        return;
    }
    default:
        break;
    }
    ctledit::OneLineKeyDown(this, styles, key, consumed);
    if (!FrameIsValid(frameId))
        return;
    // The one-line handling may have moved the caret or changed the text without regard to the
    // view, so the view follows here, judged by the ranges of the last build.
    if (InView(m_cursorIndex)) {
        m_takeXFromCaret = true;
        return;
    }
    if (Holds(m_lineDown, m_cursorIndex))
        SetView(m_lineDown);
    else
        m_centreOnCaret = true;
    m_takeXFromCaret = true;
    // Needed for the centring case, which sets a flag without going through SetView and so has not
    // asked for a redraw.
    FrameInvalidate(frameId);
}

void CEditMultiLine::MouseWheel(const FrameMsgMouse* mouse) {
    // The button field carries the signed wheel movement here. Only its sign is used, so one
    // message scrolls one line however large the turn.
    const int32_t delta = int32_t(mouse->button);
    if (delta < 0)
        SetView(m_lineDown);
    else if (delta > 0)
        SetView(m_lineUp);
}

void CEditMultiLine::ChildNotify(const FrameNotifyMsg* note) {
    if (note->childCode != CTL_EDIT_CHILD_SCROLL_BAR)
        return;
    switch (note->notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_INC:
        SetView(m_lineDown);
        break;
    case CTL_SCROLL_NOTIFY_LINE_DEC:
        SetView(m_lineUp);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_INC:
        SetView(m_pageDown);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_DEC:
        SetView(m_pageUp);
        break;
    case CTL_SCROLL_NOTIFY_POSITION:
        // A negative number would read as no request, since -1 stands for that. Numbers too large
        // are cut to the last possible first line by the next build.
        ASSERT_MSG(0 <= int32_t(note->param), "0<=(int)msg.notifyData");
        m_requestedFirstLine = int32_t(note->param);
        FrameInvalidate(m_frameId);
        break;
    default:
        break;
    }
}
