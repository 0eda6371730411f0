// The scroll view. Scroll bars come and go with each layout; the page sits
// in a clip frame whose child offset carries the scroll position.
//
// The frame system keeps a child offset in 16 bits, so a page taller or
// wider than 32767 units could not be scrolled past that point by the
// offset alone: the part of a position beyond it moves the page itself.
#include "engine/controls/ctlview.h"
#include "engine/controls/ctlutil.h"

#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlscroll.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Shows one page through a clip frame and scrolls it with bars that exist only while needed.
// Layout measures the page, creates or destroys the bars, stores the page's place and size, and
// calls ApplyOffset, which turns the bar positions into the clip's child offset. The scroll
// position is kept in the bars alone, and a missing bar counts as 0. Bar notifications and the
// wheel move the bars, and the page follows through ApplyOffset. The public functions only send
// messages, which OnMsg carries out. Calls that run other frames' code may destroy the view, so
// validity is checked again after many of them.
constexpr uint32_t CHILD_STYLES = FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_SIZE_TO_PARENT;
constexpr uint32_t BAR_STYLES = FRAME_STYLE_RELAYOUT_PARENT;
// Kept free between a bar and the page, and taken out of the page's room together with the bar.
constexpr float BAR_GAP = 4;
// A page may stand out of the view by this much before a bar appears.
constexpr float FIT_SLACK = 0.1f;
// How far a line button or one turn of the wheel scrolls until the view is told otherwise.
constexpr uint32_t DEFAULT_LINE_STEP = 32;
// Held in 64 bits to match the widened bar positions it is compared with in ApplyOffset.
constexpr int64_t OFFSET_MAX = INT16_MAX;

// OnCreate refuses both sides at once, so a style test against this mask must pass when just one
// of its bits is set.
constexpr uint32_t SCROLL_VERTICAL = CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr uint32_t SCROLL_HORIZONTAL = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP;

// y grows upwards, so the height is top minus bottom.
FrameSize RectSize(const FrameRect& rect) { return {rect.right - rect.left, rect.top - rect.bottom}; }

// An exact comparison: the smallest difference counts as a new size.
bool SameSize(FrameSize a, FrameSize b) { return a.width == b.width && a.height == b.height; }

// Returns a copy, so the figures stay good after the bar is destroyed. Without a bar all of them
// are zero.
CtlViewScrollData ScrollData(FrameId bar) {
    if (!bar)
        return {};
    CtlScrollRange range{};
    CtlScrollGetRange(bar, &range);
    return {CtlScrollGetSize(bar), range.min, range.max, CtlScrollGetPos(bar)};
}

// Clamped while still a double, because converting a negative or too large floating-point value to
// an unsigned integer is undefined. With max 500, -3 gives 0 and 512 gives 500.
uint32_t ClampToPos(double value, uint32_t max) { return uint32_t(std::clamp(value, 0.0, double(max))); }

// The children are looked up by their code each time and not kept as members, since a bar, page or
// header can be replaced or destroyed between two messages.
class CView : public CtlInstance {
public:
    void OnCreate(void* createMsg) override {
        ASSERT_MSG(!(FrameTestStyles(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_LEFT) &&
                     FrameTestStyles(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT)),
                   "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && "
                   "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
        ASSERT_MSG(!(FrameTestStyles(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) &&
                     FrameTestStyles(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_TOP)),
                   "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && "
                   "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP))");
        // The clip has to exist before SetPage runs, because the page is created inside it.
        FrameId clip = FrameCreate(m_frameId, CHILD_STYLES, CTL_VIEW_CHILD_CLIP, CtlViewClipProc, 0, nullptr);
        // The clip gives up its mouse flags and so takes no mouse input itself.
        FrameSetMouseFlags(clip, 0, ~0u);
        FrameSetChildOffset(clip, 0, 0);
        // The message points to the create parameter, which is itself the address of a page
        // description, or 0 for a view that starts empty.
        uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
        if (param)
            SetPage(reinterpret_cast<const CtlViewPageDesc*>(param));
    }

    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    FrameId Clip() const { return FrameGetChild(m_frameId, CTL_VIEW_CHILD_CLIP); }
    // The page is the clip's child 0; the result is 0 when either frame is absent.
    FrameId Page() const {
        FrameId clip = Clip();
        return clip ? FrameGetChild(clip, 0) : 0;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }

    // Destroys the old page and creates the new one under the same code. The bars are not touched
    // here, so their positions carry over until the next layout.
    void SetPage(const CtlViewPageDesc* desc) {
        ASSERT_MSG(desc, "ptr");
        FrameId clip = Clip();
        if (FrameId old = FrameGetChild(clip, 0))
            FrameDestroy(old);
        // Destroying the old page may run code that destroys the view as well; its members must
        // not be touched after that.
        if (!FrameIsValid(m_frameId))
            return;
        // Forgets the old size so that the next layout reports a change even when the new page is
        // as large as the old one: a 200 by 400 page after another is announced as 0 by 0 to 200
        // by 400.
        m_pageSize = {};
        FrameCreate(clip, desc->styles | CHILD_STYLES, 0, desc->proc, desc->createParam, nullptr);
        if (FrameIsValid(m_frameId))
            FrameInvalidateLayout(m_frameId);
    }

    // The header is a child of the view and not of the clip, so it stays in place while the page
    // scrolls.
    void SetHeader(const CtlViewPageDesc* desc) {
        ASSERT_MSG(desc, "ptr");
        if (FrameId old = Child(CTL_VIEW_CHILD_HEADER))
            FrameDestroy(old);
        if (!FrameIsValid(m_frameId))
            return;
        FrameCreate(m_frameId, desc->styles | CHILD_STYLES, CTL_VIEW_CHILD_HEADER, desc->proc, desc->createParam,
                    nullptr);
        if (FrameIsValid(m_frameId))
            FrameInvalidateLayout(m_frameId);
    }

    // The bar of code, created (with the skin's class) or destroyed as
    // needed; 0 when it is not.
    FrameId Bar(int32_t code, bool needed, FrameProc skin) {
        // A bar that is still needed is kept, because it holds the scroll position; one that is
        // destroyed takes its position with it. The skin is added on creation only, so a later
        // change of skin does not reach an existing bar.
        FrameId bar = Child(code);
        if (!needed) {
            if (bar)
                FrameDestroy(bar);
            return 0;
        }
        if (bar)
            return bar;
        uint32_t styles = BAR_STYLES | (code == CTL_VIEW_CHILD_HSCROLL ? CTL_SCROLL_STYLE_HORIZONTAL : 0);
        bar = FrameCreate(m_frameId, styles, code, CtlScrollProc, 0, nullptr);
        if (skin)
            FrameAddClass(bar, skin, 0);
        return bar;
    }

    // The page's offer along each axis: 0 (unbounded) where it scrolls.
    static FrameSize Offer(FrameSize free, bool unboundedX, bool unboundedY) {
        // A view of 300 by 200 that scrolls vertically offers 300 by 0: the page fits itself to
        // the width and reports its full height.
        return {unboundedX ? 0 : free.width, unboundedY ? 0 : free.height};
    }

    void Layout(float width, float height);
    void ApplyOffset();
    void SetBarPos(int32_t code, uint32_t pos);
    void OnBarNotify(FrameId bar, uint32_t notifyId, uintptr_t value);
    void OnWheel(const FrameMsgMouse* mouse);
    void ScrollToRect(const FrameRect* rect);

    uint32_t m_lineStep = DEFAULT_LINE_STEP;
    uint32_t m_barsShown = 1;
    // Where the layout put the page, before the scroll, and its size.
    FramePoint m_pagePos{};
    FrameSize m_pageSize{};
};

// Works in two passes. The first measures the page as if there were no bars and decides which bars
// are needed; the second places bars and header and measures again if that left other room. The
// second measurement does not change the choice of bars.
void CView::Layout(float width, float height) {
    const FrameId frameId = m_frameId;
    FrameId page = Page();
    if (!page)
        return;
    // The old size and bar figures are taken first, since the bars may be destroyed below and the
    // parent is told both old and new values.
    const FrameSize oldSize = m_pageSize;
    const CtlViewScrollData oldH = ScrollData(Child(CTL_VIEW_CHILD_HSCROLL));
    const CtlViewScrollData oldV = ScrollData(Child(CTL_VIEW_CHILD_VSCROLL));
    const bool scrollsY = FrameTestStyles(frameId, SCROLL_VERTICAL);
    const bool scrollsX = FrameTestStyles(frameId, SCROLL_HORIZONTAL);
    const bool always = FrameTestStyles(frameId, CTL_VIEW_STYLE_SCROLL_ALWAYS);

    FrameRect free{0, 0, width, height};
    FrameId header = Child(CTL_VIEW_CHILD_HEADER);
    const bool headerShown = header && FrameIsShown(header);
    if (headerShown) {
        FrameSize occupied{};
        // Takes the header's height off the room for the first measurement only. The header gets
        // its final place after the bars, which may leave it less width.
        FramePlaceMarginsOccupied(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_Y,
                                  &free, &occupied, nullptr);
    }
    const FrameSize first = RectSize(free);
    FrameSize measured{};
    FrameMeasure(&measured, page, Offer(first, scrollsX, scrollsY));
    FrameProc skin = nullptr;
    // The view itself leaves the answer alone, so skin stays null unless a class added to the view
    // fills it in.
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_SCROLL_CLASS, nullptr, &skin);
    // Measuring the page and asking for the skin both run other code, after which either frame may
    // be gone.
    if (!FrameIsValid(frameId) || !FrameIsValid(page))
        return;

    // Starts again from the whole view. The order of placement decides who gets the corners: the
    // vertical bar takes the full height, the horizontal bar the width that is left, and the
    // header what remains beside them.
    free = {0, 0, width, height};
    const bool onLeft = FrameTestStyles(frameId, CTL_VIEW_STYLE_SCROLL_ON_LEFT);
    // In a room 200 high a page of 200.05 gets no bar and one of 200.2 does. With the always style
    // the bar is there even when the page fits.
    FrameId vbar = Bar(CTL_VIEW_CHILD_VSCROLL, scrollsY && (always || measured.height > first.height + FIT_SLACK), skin);
    if (vbar) {
        const uint32_t edge = onLeft ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT;
        // A hidden bar is still created, given its range and asked for its position, and its gap
        // is still taken.
        FrameShow(vbar, m_barsShown);
        FramePlaceMargins(vbar, edge | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_CONSUME_X, &free, nullptr);
        FrameMarginsInset(BAR_GAP, edge, &free);
    }
    const bool onTop = FrameTestStyles(frameId, CTL_VIEW_STYLE_SCROLL_ON_TOP);
    // Compared with the room before the vertical bar took its share. A 295 wide page in a 300 wide
    // view gets no horizontal bar even if the vertical one leaves less than 295.
    FrameId hbar = Bar(CTL_VIEW_CHILD_HSCROLL, scrollsX && (always || measured.width > first.width + FIT_SLACK), skin);
    if (hbar) {
        const uint32_t edge = onTop ? FRAME_MARGINS_TOP : FRAME_MARGINS_BOTTOM;
        FrameShow(hbar, m_barsShown);
        FramePlaceMargins(hbar, edge | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_Y, &free, nullptr);
        FrameMarginsInset(BAR_GAP, edge, &free);
    }
    if (headerShown)
        FramePlaceMargins(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_Y, &free,
                          nullptr);
    if (!FrameIsValid(frameId) || !FrameIsValid(page))
        return;
    const FrameSize freeSize = RectSize(free);
    // Only an axis that really has a bar is unbounded now. A page that could scroll sideways but
    // fitted is held to the width left, and may grow taller for it.
    if (!SameSize(freeSize, first))
        FrameMeasure(&measured, page, Offer(freeSize, hbar != 0, vbar != 0));
    if (!FrameIsValid(frameId) || !FrameIsValid(page))
        return;

    // The bar's size is the visible part and its range the whole page. The range is rounded up so
    // that a last fraction can be reached: a page 400.3 high gets a range of 401.
    if (vbar) {
        CtlScrollSetSize(vbar, uint32_t(std::lround(freeSize.height)));
        CtlScrollSetRange(vbar, 0, uint32_t(std::ceil(measured.height)));
    }
    if (hbar) {
        CtlScrollSetSize(hbar, uint32_t(std::lround(freeSize.width)));
        CtlScrollSetRange(hbar, 0, uint32_t(std::ceil(measured.width)));
    }

    FramePlaceMargins(Clip(), FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &free, nullptr);
    float x = 0;
    // Only a page narrower than the view is moved; a wider one starts at the left edge and
    // scrolls.
    if (FrameTestStyles(frameId, CTL_VIEW_STYLE_ALIGN_RIGHT) && measured.width < freeSize.width)
        x = freeSize.width - measured.width;
    // Puts the page's top at the top of the clip. With 200 visible, a page 500 high gets y = -300,
    // so 300 units hang below the view, and a page 80 high gets y = 120.
    float y = freeSize.height - measured.height;
    if (FrameTestStyles(frameId, CTL_VIEW_STYLE_ALIGN_BOTTOM) && measured.height < freeSize.height)
        y = 0;
    // Stored before ApplyOffset, which reads both.
    m_pagePos = {x, y};
    m_pageSize = measured;
    ApplyOffset();

    // The view takes the wheel only while it has a bar that is shown; with no bars, or hidden
    // ones, the flag is cleared.
    if ((vbar || hbar) && m_barsShown)
        FrameSetMouseFlags(frameId, FRAME_MOUSE_MASK_WHEEL, 0);
    else
        FrameSetMouseFlags(frameId, 0, FRAME_MOUSE_MASK_WHEEL);

    // Comes last because the parent may do anything in reply. The record lives on the stack, so
    // the parent must copy what it wants to keep.
    if (!SameSize(oldSize, measured)) {
        CtlViewPageSizeNotify note{oldSize, oldH, oldV, measured, ScrollData(hbar), ScrollData(vbar)};
        FrameNotifyParent(frameId, CTL_VIEW_NOTIFY_PAGE_SIZE, reinterpret_cast<uintptr_t>(&note), nullptr);
    }
}

// Splits each bar position into a clip offset of at most 32767 and a rest that moves the page's
// rectangle. At a vertical position of 40000 the offset is 32767 and the page itself goes up by
// 7233. Must run after any change to a bar's position, to m_pagePos or to m_pageSize.
void CView::ApplyOffset() {
    FrameId clip = Clip();
    FrameId page = Page();
    FrameId hbar = Child(CTL_VIEW_CHILD_HSCROLL);
    FrameId vbar = Child(CTL_VIEW_CHILD_VSCROLL);
    const int64_t h = hbar ? CtlScrollGetPos(hbar) : 0;
    const int64_t v = vbar ? CtlScrollGetPos(vbar) : 0;
    const int64_t hOffset = std::min(h, OFFSET_MAX);
    const int64_t vOffset = std::min(v, OFFSET_MAX);
    // Scrolling right moves the content left, hence the minus; scrolling down moves it up, which
    // is positive here.
    FrameSetChildOffset(clip, -float(hOffset), float(vOffset));
    if (page)
        FrameSetRect(page, {m_pagePos.x - float(h - hOffset), m_pagePos.y + float(v - vOffset)}, m_pageSize);
}

// Does nothing without a bar, so a position set before the first layout has created one is not
// remembered.
void CView::SetBarPos(int32_t code, uint32_t pos) {
    FrameId bar = Child(code);
    if (!bar || CtlScrollGetPos(bar) == pos)
        return;
    CtlScrollSetPos(bar, pos);
    ApplyOffset();
}

void CView::OnBarNotify(FrameId bar, uint32_t notifyId, uintptr_t value) {
    const int32_t step = int32_t(m_lineStep);
    // A page step leaves one line of the old view in sight: with 200 visible and a step of 32 it
    // moves by 168.
    const int32_t page = int32_t(CtlScrollGetSize(bar)) - step;
    switch (notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_INC:
        // Line and page steps only set the bar in motion; the page follows when the bar reports
        // positions through the position notification.
        CtlScrollScrollSmooth(bar, step);
        break;
    case CTL_SCROLL_NOTIFY_LINE_DEC:
        CtlScrollScrollSmooth(bar, -step);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_INC:
        CtlScrollScrollSmooth(bar, page);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_DEC:
        CtlScrollScrollSmooth(bar, -page);
        break;
    case CTL_SCROLL_NOTIFY_POSITION:
        // The bar only proposes the position. It is stored first, because ApplyOffset reads it
        // back from the bar.
        CtlScrollSetPos(bar, uint32_t(value));
        ApplyOffset();
        break;
    default:
        break;
    }
}

// The vertical bar goes first; a view with only a horizontal bar scrolls sideways instead.
void CView::OnWheel(const FrameMsgMouse* mouse) {
    FrameId bar = Child(CTL_VIEW_CHILD_VSCROLL);
    if (!bar)
        bar = Child(CTL_VIEW_CHILD_HSCROLL);
    if (!bar)
        return;
    // The wheel's delta travels in the button word.
    const int32_t delta = int32_t(mouse->button);
    // Only the sign of the delta counts: a positive one goes back towards the start by one line
    // step, whatever its size.
    CtlScrollScrollSmooth(bar, delta <= 0 ? int32_t(m_lineStep) : -int32_t(m_lineStep));
}

// The rectangle is in the page's own coordinates, with y counted up from its bottom edge, and its
// edges must be in order.
void CView::ScrollToRect(const FrameRect* rect) {
    ASSERT_MSG(rect && rect->left <= rect->right && rect->bottom <= rect->top, "MathRectIsValid(data)");
    if (FrameId hbar = Child(CTL_VIEW_CHILD_HSCROLL)) {
        CtlScrollRange range{};
        CtlScrollGetRange(hbar, &range);
        // The edges are rounded outwards so that units covered in part are shown too.
        CtlScrollShowRange(hbar, ClampToPos(std::floor(rect->left), range.max),
                           ClampToPos(std::ceil(rect->right), range.max));
    }
    // Moving the horizontal bar may notify others, who may destroy the view before the vertical
    // part.
    if (!FrameIsValid(m_frameId))
        return;
    if (FrameId vbar = Child(CTL_VIEW_CHILD_VSCROLL)) {
        CtlScrollRange range{};
        CtlScrollGetRange(vbar, &range);
        const double top = range.max;
        // Bar positions count down from the top, so y is turned over. In a page 500 high, a
        // rectangle from 100 to 150 becomes the range 350 to 400.
        CtlScrollShowRange(vbar, ClampToPos(top - std::ceil(rect->top), range.max),
                           ClampToPos(top - std::floor(rect->bottom), range.max));
    }
}

int32_t CView::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool*) {
    const FrameId frameId = m_frameId;
    switch (hdr->msgId) {
    case CTL_VIEW_MSG_SHOW_HEADER: {
        FrameId header = Child(CTL_VIEW_CHILD_HEADER);
        ASSERT_MSG(header, "headerId");
        FrameShow(header, CtlMsgValue(msg));
        if (FrameIsValid(frameId))
            FrameInvalidateLayout(frameId);
        break;
    }
    case CTL_VIEW_MSG_SET_VSCROLL_POS:
        SetBarPos(CTL_VIEW_CHILD_VSCROLL, CtlMsgValue(msg));
        break;
    case CTL_VIEW_MSG_SET_HSCROLL_POS:
        SetBarPos(CTL_VIEW_CHILD_HSCROLL, CtlMsgValue(msg));
        break;
    case CTL_VIEW_MSG_SET_PAGE:
        SetPage(static_cast<const CtlViewPageDesc*>(msg));
        break;
    case CTL_VIEW_MSG_SET_HEADER:
        SetHeader(static_cast<const CtlViewPageDesc*>(msg));
        break;
    case CTL_VIEW_MSG_SET_LINE_STEP:
        m_lineStep = CtlMsgValue(msg);
        break;
    case CTL_VIEW_MSG_SCROLL_TO_RECT:
        ScrollToRect(static_cast<const FrameRect*>(msg));
        break;
    case CTL_VIEW_MSG_SHOW_SCROLL_BARS:
        // Stored only; the next layout shows or hides the bars and sets the wheel flag.
        m_barsShown = CtlMsgValue(msg) != 0;
        FrameInvalidateLayout(frameId);
        break;
    case CTL_VIEW_MSG_GET_VSCROLL_DATA:
    case CTL_VIEW_MSG_GET_HSCROLL_DATA:
        ASSERT_MSG(out, "scrollData");
        *static_cast<CtlViewScrollData*>(out) = ScrollData(
            Child(hdr->msgId == CTL_VIEW_MSG_GET_VSCROLL_DATA ? CTL_VIEW_CHILD_VSCROLL : CTL_VIEW_CHILD_HSCROLL));
        break;
    case CTL_VIEW_MSG_GET_PAGE:
        ASSERT_MSG(out, "pageId");
        *static_cast<FrameId*>(out) = Page();
        break;
    case CTL_VIEW_MSG_GET_SCROLL_CLASS:
        break;   // a skin answers
    case CTL_VIEW_MSG_GET_HEADER:
        ASSERT_MSG(out, "headerId");
        *static_cast<FrameId*>(out) = Child(CTL_VIEW_CHILD_HEADER);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        // Notifications of the page arrive by way of the clip and are passed on with their out
        // pointer, so the parent can answer the page. Those of the bars are used up here, and
        // others, such as the header's, go no further.
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId < FRAME_NOTIFY_EX)
            break;
        if (note->childCode == CTL_VIEW_CHILD_CLIP)
            FrameNotifyParent(frameId, note->notifyId, note->param, note->out);
        else if (note->childCode == CTL_VIEW_CHILD_HSCROLL || note->childCode == CTL_VIEW_CHILD_VSCROLL)
            OnBarNotify(note->childId, note->notifyId, note->param);
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL:
        OnWheel(static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        Layout(size->width, size->height);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        // Asks for no more room than it was offered, even if the page would like more, since the
        // rest can be scrolled. Without a page the size is left as it came.
        if (FrameId page = Page()) {
            FrameSize size{};
            FrameMeasure(&size, page, {measure->width, measure->height});
            *measure->size = {std::min(size.width, measure->width), std::min(size.height, measure->height)};
        }
        break;
    }
    default:
        // Whatever else a window says to the view is meant for its page.
        if (hdr->msgId >= FRAME_MSG_EX)
            if (FrameId page = Page())
                FrameSendMsg(page, hdr->msgId, msg, out);
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlViewProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CView, CtlDefProc>(hdr, msg, out);
}

// The page's parent is the clip, so its notifications come here first and are sent up to the view,
// which passes them on to its own parent.
int32_t CtlViewClipProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId >= FRAME_NOTIFY_EX)
            FrameNotifyParent(hdr->frameId, note->notifyId, note->param, note->out);
        // A receiver may have destroyed the clip; the base procedure must not be called for a
        // frame that is gone.
        if (!FrameIsValid(hdr->frameId))
            return 0;
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// A is the horizontal bar and B the vertical one, here and in the two set functions. The data is
// cleared first, so it reads as zeros if nothing answers.
void CtlViewGetScrollDataA(FrameId frameId, CtlViewScrollData* data) {
    ASSERT_MSG(data, "scrollData");
    *data = {};
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_HSCROLL_DATA, nullptr, data);
}

void CtlViewGetScrollDataB(FrameId frameId, CtlViewScrollData* data) {
    ASSERT_MSG(data, "scrollData");
    *data = {};
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_VSCROLL_DATA, nullptr, data);
}

FrameId CtlViewGetHeader(FrameId frameId) { return CtlSendGet<FrameId>(frameId, CTL_VIEW_MSG_GET_HEADER); }
FrameId CtlViewGetPage(FrameId frameId) { return CtlSendGet<FrameId>(frameId, CTL_VIEW_MSG_GET_PAGE); }
// Has no effect while the view has no bar on that axis.
void CtlViewSetScrollPosA(FrameId frameId, uint32_t pos) { CtlSendValue(frameId, CTL_VIEW_MSG_SET_HSCROLL_POS, pos); }
void CtlViewSetScrollPosB(FrameId frameId, uint32_t pos) { CtlSendValue(frameId, CTL_VIEW_MSG_SET_VSCROLL_POS, pos); }
void CtlViewScrollToRect(FrameId frameId, const FrameRect* rect) {
    CtlSendPointer(frameId, CTL_VIEW_MSG_SCROLL_TO_RECT, rect);
}
void CtlViewSetHeader(FrameId frameId, const CtlViewPageDesc* desc) {
    CtlSendPointer(frameId, CTL_VIEW_MSG_SET_HEADER, desc);
}
// The description is read while the page is being created and is not kept, so it may be a local of
// the caller.
void CtlViewSetPage(FrameId frameId, const CtlViewPageDesc* desc) {
    CtlSendPointer(frameId, CTL_VIEW_MSG_SET_PAGE, desc);
}
void CtlViewShowScrollBars(FrameId frameId, uint32_t shown) {
    CtlSendValue(frameId, CTL_VIEW_MSG_SHOW_SCROLL_BARS, shown);
}
void CtlViewSetLineStep(FrameId frameId, uint32_t pixels) { CtlSendValue(frameId, CTL_VIEW_MSG_SET_LINE_STEP, pixels); }
// The view must have a header; without one this asserts.
void CtlViewShowHeader(FrameId frameId, uint32_t shown) { CtlSendValue(frameId, CTL_VIEW_MSG_SHOW_HEADER, shown); }
