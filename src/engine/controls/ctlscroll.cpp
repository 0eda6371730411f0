// The scroll bar. Geometry is worked out once along the bar's axis, whose
// coordinate runs from the start edge (top of a vertical bar, left of a
// horizontal one) to the end edge; an orientation object maps it to frame
// coordinates, which grow rightward and upward.
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlpaint.h"
#include "engine/controls/ctlutil.h"

#include "engine/controls/ctlinstance.h"
#include "engine/event/osinput.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The thumb has a layer of its own so that a change of position, size or range repaints it without
// the track and arrows. The masks are the bits for these layers in a paint's dirty set.
constexpr uint32_t LAYER_BAR = 4;
constexpr uint32_t LAYER_THUMB = 5;
constexpr uint32_t MASK_BAR = 1u << LAYER_BAR;
constexpr uint32_t MASK_THUMB = 1u << LAYER_THUMB;
constexpr uint32_t REPEAT_TIMER = 0;
// Seconds: a held arrow or track repeats first after half a second, then ten times a second.
constexpr float REPEAT_FIRST = 0.5f;
constexpr float REPEAT_NEXT = 0.1f;
constexpr float SMOOTH_SECONDS = 0.25f;
constexpr float MIN_THUMB = 32;
constexpr float DEFAULT_THICKNESS = 12;
constexpr float DEFAULT_LENGTH = 24;

// Turns frame sizes and points into axis terms and back, so that the geometry, hit testing and
// dragging below need no case for the bar's direction.
class CScrollAxis {
public:
    // The bar owns its axis through a pointer to this base, so deleting it needs the virtual
    // destructor.
    virtual ~CScrollAxis() = default;
    // Along the axis and across it, for a bar of this frame size.
    virtual float Length(FrameSize size) const = 0;
    virtual float Thickness(FrameSize size) const = 0;
    // The axis coordinate of a frame point.
    virtual float ToAxis(FrameSize size, FramePoint point) const = 0;
    // The rect across the bar's whole thickness between two axis coordinates.
    virtual FrameRect Span(FrameSize size, float from, float to) const = 0;
    virtual FrameSize Measured(float length, float thickness) const = 0;
};

class CVerticalAxis : public CScrollAxis {
public:
    float Length(FrameSize size) const override { return size.height; }
    float Thickness(FrameSize size) const override { return size.width; }
    // Frame y grows upward while the axis runs down from the top, hence the flip: in a bar 200
    // high, y = 190 is axis coordinate 10.
    float ToAxis(FrameSize size, FramePoint point) const override { return size.height - point.y; }
    FrameRect Span(FrameSize size, float from, float to) const override {
        // The flip also swaps the ends: the larger axis coordinate becomes the bottom edge. In a
        // bar 200 high, 12 to 50 spans y from 150 to 188.
        return {0, size.height - to, size.width, size.height - from};
    }
    FrameSize Measured(float length, float thickness) const override { return {thickness, length}; }
};

class CHorizontalAxis : public CScrollAxis {
public:
    float Length(FrameSize size) const override { return size.width; }
    float Thickness(FrameSize size) const override { return size.height; }
    float ToAxis(FrameSize, FramePoint point) const override { return point.x; }
    FrameRect Span(FrameSize size, float from, float to) const override { return {from, 0, to, size.height}; }
    FrameSize Measured(float length, float thickness) const override { return {length, thickness}; }
};

// A smooth scroll under way: the signed number of positions to cover in all, and the seconds run
// so far, which stop at SMOOTH_SECONDS.
struct Smooth {
    int32_t amount;
    float elapsed;
};

// Where the parts lie along the axis.
struct Geometry {
    float length;
    float arrow;
    float trackStart;
    float trackEnd;
    float thumb;   // its length
    float step;    // per position
};

float Ease(float u) {
    float v = 1 - 4 * u;
    return 1 - v * v;
}

// Holds the range, the view size and the position, and turns input into notifications to the
// parent. Input, smooth scrolling and ShowRange never write m_pos: they only tell the parent, and
// the position changes when a SET message arrives. A parent that ignores the notifications
// therefore keeps the bar where it is. Notifying and painting run handlers outside this class that
// may destroy the frame, which is why FrameIsValid is asked before going on.
class CScrollBar : public CtlInstance {
public:
    void OnCreate(void*) override {
        // The direction is read once, here, so changing this style later has no effect. The
        // reverse and arrows-only styles are read at each use.
        m_horizontal = FrameTestStyles(m_frameId, CTL_SCROLL_STYLE_HORIZONTAL);
        if (m_horizontal)
            m_axis = std::make_unique<CHorizontalAxis>();
        else
            m_axis = std::make_unique<CVerticalAxis>();
    }

    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    bool Reversed() const { return FrameTestStyles(m_frameId, CTL_SCROLL_STYLE_REVERSE); }
    bool ArrowsOnly() const { return FrameTestStyles(m_frameId, CTL_SCROLL_STYLE_ARROWS_ONLY); }

    CtlScrollMetrics Metrics() {
        // Zeroed first, so a field that nobody fills in reads as 0, which the callers take as "use
        // the default".
        CtlScrollMetrics metrics{};
        FrameSendMsg(m_frameId, CTL_SCROLL_MSG_GET_METRICS, &metrics, nullptr);
        return metrics;
    }

    // Both ends of the range count. The sum is done in 64 bits because 0 to UINT32_MAX holds 2^32
    // positions, which would wrap to 0 in 32.
    uint64_t Count() const { return uint64_t(m_range.max) - m_range.min + 1; }

    // Limits a position so that the view stays inside the range: for 0 to 99 with size 20 the
    // highest is 99 - 20 + 1 = 80. A view as large as the range leaves only the minimum. The input
    // is signed and wide, so callers may pass sums that fall below 0.
    uint32_t Clamp(int64_t pos) const {
        if (m_size >= Count())
            return m_range.min;
        int64_t high = int64_t(m_range.max) - m_size + 1;
        return uint32_t(std::clamp<int64_t>(pos, m_range.min, high));
    }

    // The mirrored position of a reversed bar.
    int64_t Mirror(int64_t pos) const { return int64_t(m_range.max) + m_range.min - m_size - pos + 1; }

    // Works from m_barSize, the size at the last layer paint. A bar 200 long and 12 thick without
    // metrics has arrows of 12 and a track of 176. With range 0 to 99 and size 20 the thumb is 176
    // * 20 / 100 = 35.2 long and a step is 140.8 / 80 = 1.76, so position 80 puts the thumb's end
    // exactly on the track's end, 188.
    Geometry Geo() {
        Geometry g{};
        g.length = m_axis->Length(m_barSize);
        float thickness = m_axis->Thickness(m_barSize);
        float arrow = Metrics().arrowLength;
        // The limit of half the length keeps the arrows from overlapping on a very short bar.
        g.arrow = std::min(arrow != 0 ? arrow : thickness, g.length * 0.5f);
        g.trackStart = g.arrow;
        g.trackEnd = g.length - g.arrow;
        float track = g.trackEnd - g.trackStart;
        if (m_size < Count()) {
            g.thumb = track * float(m_size) / float(Count());
            // A thumb too short to grab is made longer, but never more than half the track. The
            // step is worked out afterwards from the room left: size 10 in the example gives 17.6,
            // raised to 32, and a step of 144 / 90 = 1.6.
            if (g.thumb < MIN_THUMB)
                g.thumb = std::min(track * 0.5f, MIN_THUMB);
            g.step = (track - g.thumb) / float(Count() - m_size);
        } else {
            g.thumb = track;
            // A step of 0 marks a bar with nowhere to scroll; PosAt tests for it before dividing.
            g.step = 0;
        }
        return g;
    }

    // The thumb's start along the axis. Positions count from the range's
    // minimum, so a range that does not start at 0 keeps the thumb on the
    // track.
    float ThumbStart(const Geometry& g) const {
        // During a drag the thumb follows the pointer and not m_pos, so it glides between
        // positions and does not wait for the parent. On release it settles at m_pos.
        if (m_element == CTL_SCROLL_ELEMENT_THUMB)
            return std::clamp(m_pointer - m_grabOffset, g.trackStart, std::max(g.trackStart, g.trackEnd - g.thumb));
        int64_t pos = Reversed() ? Mirror(m_pos) : m_pos;
        return g.trackStart + g.step * float(pos - int64_t(m_range.min));
    }

    // The reverse of ThumbStart, rounded to the nearest position. In the example above, a pointer
    // at 50 that holds the thumb 10 from its start gives (50 - 12 - 10) / 1.76 = 15.9, so 16, or
    // 64 on a reversed bar. It relies on m_grabOffset and so fits only a thumb drag.
    uint32_t PosAt(const Geometry& g, float pointer) const {
        int64_t d = m_range.min;
        if (g.step != 0)
            d += std::lround((pointer - g.trackStart - m_grabOffset) / g.step);
        return Clamp(Reversed() ? Mirror(d) : d);
    }

    // Tests from the ends inward, so the arrows win over the track. The grab distance is written
    // only when the thumb is hit.
    uint32_t HitTest(const Geometry& g, float x, float* grab) const {
        if (x < 0 || x > g.length)
            return CTL_SCROLL_ELEMENT_NONE;
        if (x < g.arrow)
            return CTL_SCROLL_ELEMENT_START_ARROW;
        if (x >= g.length - g.arrow)
            return CTL_SCROLL_ELEMENT_END_ARROW;
        float start = ThumbStart(g);
        if (x < start)
            return CTL_SCROLL_ELEMENT_TRACK_BEFORE;
        if (x > start + g.thumb)
            return CTL_SCROLL_ELEMENT_TRACK_AFTER;
        if (grab)
            *grab = std::fabs(start - x);
        return CTL_SCROLL_ELEMENT_THUMB;
    }

    void Notify(uint32_t notifyId, uint32_t value) {
        // Line and page notifications arrive here in screen terms and swap direction on a reversed
        // bar, for keys as well as the mouse. Position values are already real positions and pass
        // unchanged.
        if (Reversed() && notifyId != CTL_SCROLL_NOTIFY_POSITION)
            notifyId = notifyId == CTL_SCROLL_NOTIFY_LINE_INC   ? CTL_SCROLL_NOTIFY_LINE_DEC
                       : notifyId == CTL_SCROLL_NOTIFY_LINE_DEC ? CTL_SCROLL_NOTIFY_LINE_INC
                       : notifyId == CTL_SCROLL_NOTIFY_PAGE_INC ? CTL_SCROLL_NOTIFY_PAGE_DEC
                                                                : CTL_SCROLL_NOTIFY_PAGE_INC;
        FrameNotifyParent(m_frameId, notifyId, value, nullptr);
    }

    // A held element fires while the pointer is still over it.
    void Fire() {
        uint32_t notifyId = 0;
        switch (m_element) {
        case CTL_SCROLL_ELEMENT_END_ARROW:
            notifyId = CTL_SCROLL_NOTIFY_LINE_INC;
            break;
        case CTL_SCROLL_ELEMENT_START_ARROW:
            notifyId = CTL_SCROLL_NOTIFY_LINE_DEC;
            break;
        case CTL_SCROLL_ELEMENT_TRACK_AFTER:
            notifyId = CTL_SCROLL_NOTIFY_PAGE_INC;
            break;
        case CTL_SCROLL_ELEMENT_TRACK_BEFORE:
            notifyId = CTL_SCROLL_NOTIFY_PAGE_DEC;
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'm_element'");
            return;
        }
        Geometry g = Geo();
        // For a held track this also ends the paging: once the parent has moved the thumb under
        // the pointer, the hit is the thumb and no longer the track, so nothing more is sent.
        if (HitTest(g, m_pointer, nullptr) == m_element)
            Notify(notifyId, 0);
    }

    void StartTimer(float seconds) {
        // Dropping the pending timer first restarts the wait, so a new press does not inherit the
        // rest of an earlier one.
        FrameKillTimer(m_frameId, REPEAT_TIMER);
        FrameSetTimer(m_frameId, REPEAT_TIMER, seconds);
    }

    void PaintPart(uint32_t kind, const FrameRect& rect, uint32_t layer) {
        FrameSendPaint(m_frameId, kind, 0, &rect, layer, nullptr);
    }

    void PaintLayers(const FrameMsgPaintLayers* paint) {
        // Mouse handling has no size of its own to go by, so it uses the one kept here, which
        // matches what was last drawn.
        m_barSize = {paint->width, paint->height};
        Geometry g = Geo();
        if ((paint->layers & MASK_THUMB) && !ArrowsOnly()) {
            float start = ThumbStart(g);
            FrameRect rect = m_axis->Span(m_barSize, start, start + g.thumb);
            // Empty rects are skipped, for example when the bar has no length at all.
            if (rect.left < rect.right && rect.bottom < rect.top)
                PaintPart(CTL_SCROLL_PAINT_THUMB, rect, LAYER_THUMB);
        }
        // Painting the thumb may have destroyed the frame, so this must come before any further
        // use of members.
        if (!FrameIsValid(m_frameId) || !(paint->layers & MASK_BAR))
            return;
        if (!ArrowsOnly())
            PaintPart(CTL_SCROLL_PAINT_TRACK, m_axis->Span(m_barSize, g.trackStart, g.trackEnd), LAYER_BAR);
        if (FrameIsValid(m_frameId))
            PaintPart(CTL_SCROLL_PAINT_START_ARROW, m_axis->Span(m_barSize, 0, g.arrow), LAYER_BAR);
        if (FrameIsValid(m_frameId))
            PaintPart(CTL_SCROLL_PAINT_END_ARROW, m_axis->Span(m_barSize, g.length - g.arrow, g.length), LAYER_BAR);
    }

    bool PaintDefault(const FramePaintMsg* paint) {
        uint32_t argb = 0;
        switch (paint->first) {
        case CTL_SCROLL_PAINT_END_ARROW:
        case CTL_SCROLL_PAINT_START_ARROW:
            argb = 0xFF606060;
            break;
        case CTL_SCROLL_PAINT_TRACK:
            argb = 0xFFC8C8C8;
            break;
        case CTL_SCROLL_PAINT_THUMB:
            argb = 0xFF808080;
            break;
        default:
            // Other paint kinds are left to the next handler: OnMsg stops the message only when
            // this returns true.
            return false;
        }
        CtlPaintSolid(m_frameId, paint->rect, argb, paint->layer, paint->model);
        return true;
    }

    // Sends the part of the scroll that falls in this tick. For an amount of 100, two ticks of
    // 0.125 seconds send the current position plus 75, then plus 25. Each part is added to m_pos,
    // so the motion builds up only if the parent sets the position it is told.
    void OnTick(float elapsed) {
        if (!m_smooth) {
            // Unsubscribing is left to the first tick that finds no scroll, which covers both a
            // finished one and one cancelled by a mouse press.
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
            return;
        }
        float e0 = Ease(m_smooth->elapsed);
        m_smooth->elapsed = std::min(m_smooth->elapsed + elapsed, SMOOTH_SECONDS);
        float e1 = Ease(m_smooth->elapsed);
        uint32_t pos = Clamp(int64_t(m_pos) + std::lround((e1 - e0) * float(m_smooth->amount)));
        // Cleared before the notification, so that a new smooth scroll started by the parent in
        // response is not wiped out, and no member is touched after a call that may destroy the
        // bar.
        if (m_smooth->elapsed >= SMOOTH_SECONDS)
            m_smooth.reset();
        Notify(CTL_SCROLL_NOTIFY_POSITION, pos);
    }

    // Asks for the smallest move that shows the range, with last as an exclusive end. With
    // position 10 and size 20, showing 25 to 35 asks for 15, which lines up the ends, and 5 to 12
    // asks for 5. A range larger than the view shows its nearer end: 25 to 60 asks for 25, and 0
    // to 25 asks for 5.
    void ShowRange(const CtlScrollRange* range) {
        ASSERT_MSG(range->max >= range->min, "range.max >= range.min");
        const int64_t first = range->min;
        const int64_t last = range->max;
        const int64_t pos = m_pos;
        const int64_t s = m_size;
        // Nothing to do when the range runs past the view on both sides or already lies within it.
        if ((first < pos && last > pos + s) || (first >= pos && last <= pos + s))
            return;
        int64_t target = first;
        if ((first >= pos && s >= last - first) || (first < pos && s < last - first))
            target = last - s;
        Notify(CTL_SCROLL_NOTIFY_POSITION, Clamp(target));
    }

    bool m_horizontal = false;
    std::unique_ptr<CScrollAxis> m_axis;
    uint32_t m_element = CTL_SCROLL_ELEMENT_NONE;
    FrameSize m_barSize{};
    float m_pointer = 0;
    uint32_t m_size = 0;
    uint32_t m_pos = 0;
    CtlScrollRange m_range{0, 0};
    std::unique_ptr<Smooth> m_smooth;
    // Distance from the thumb's start to where it was grabbed; without it the thumb would jump to
    // put its start under the pointer.
    float m_grabOffset = 0;
};

int32_t CScrollBar::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    // A local copy, because the checks after a notification must not read a member of an object
    // that may be gone.
    const FrameId frameId = m_frameId;
    switch (hdr->msgId) {
    case CTL_SCROLL_MSG_GET_ELEMENT:
        ASSERT_MSG(out, "element");
        *static_cast<uint32_t*>(out) = m_element;
        break;
    case CTL_SCROLL_MSG_GET_SIZE:
        ASSERT_MSG(out, "size");
        *static_cast<uint32_t*>(out) = m_size;
        break;
    case CTL_SCROLL_MSG_GET_POS:
        ASSERT_MSG(out, "pos");
        *static_cast<uint32_t*>(out) = m_pos;
        break;
    case CTL_SCROLL_MSG_GET_RANGE:
        ASSERT_MSG(out, "range");
        *static_cast<CtlScrollRange*>(out) = m_range;
        break;
    case CTL_SCROLL_MSG_SCROLL_SMOOTH:
        // Replaces a scroll still running; what was left of the old amount is dropped.
        m_smooth = std::make_unique<Smooth>(Smooth{int32_t(reinterpret_cast<intptr_t>(msg)), 0});
        FrameSubscribeMsg(frameId, FRAME_MSG_TICK);
        break;
    case CTL_SCROLL_MSG_SHOW_RANGE:
        ShowRange(static_cast<const CtlScrollRange*>(msg));
        break;
    case CTL_SCROLL_MSG_SET_SIZE:
        // At least 1, so the highest position stays inside the range. The position is then limited
        // again, here and in SET_RANGE, without telling the parent.
        m_size = std::max(CtlMsgValue(msg), 1u);
        m_pos = Clamp(m_pos);
        FrameInvalidateLayers(frameId, MASK_THUMB);
        break;
    case CTL_SCROLL_MSG_SET_POS:
        // Limited by the range and size of this moment, so those have to be set first: on a new
        // bar with size 20, position 50 set before the range 0 to 99 becomes 0.
        m_pos = Clamp(CtlMsgValue(msg));
        FrameInvalidateLayers(frameId, MASK_THUMB);
        break;
    case CTL_SCROLL_MSG_SET_RANGE: {
        const CtlScrollRange* range = static_cast<const CtlScrollRange*>(msg);
        ASSERT_MSG(range->max >= range->min, "range.max >= range.min");
        m_range = *range;
        m_pos = Clamp(m_pos);
        FrameInvalidateLayers(frameId, MASK_THUMB);
        break;
    }
    case FRAME_MSG_PAINT:
        if (PaintDefault(static_cast<const FramePaintMsg*>(msg)))
            *passOn = false;
        break;
    case FRAME_MSG_PAINT_LAYERS:
        PaintLayers(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        CtlScrollMetrics metrics = Metrics();
        float thickness = metrics.thickness != 0 ? metrics.thickness : DEFAULT_THICKNESS;
        float length = metrics.arrowLength != 0 ? 2 * metrics.arrowLength : DEFAULT_LENGTH;
        // A full bar takes all the length offered, and at least room for both arrows. An
        // arrows-only bar stays at that least length.
        if (!ArrowsOnly())
            length = std::max(length, m_horizontal ? measure->width : measure->height);
        *measure->size = m_axis->Measured(length, thickness);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        // A press counts only when the left button is the sole one down.
        if (mouse->button != FRAME_MOUSE_BUTTON_LEFT || mouse->buttonState != FRAME_MOUSE_MASK_LEFT)
            break;
        m_smooth.reset();
        m_pointer = m_axis->ToAxis(m_barSize, {mouse->x, mouse->y});
        // Must be cleared before the hit test: with the thumb still marked as held, ThumbStart
        // would answer from the new pointer and the old grab offset instead of m_pos.
        m_element = CTL_SCROLL_ELEMENT_NONE;
        Geometry g = Geo();
        float grab = 0;
        m_element = HitTest(g, m_pointer, &grab);
        if (m_element == CTL_SCROLL_ELEMENT_THUMB)
            m_grabOffset = grab;
        FrameInvalidate(frameId);
        // This range test, repeated for the timer, relies on the two arrows and two track parts
        // having adjacent ids with the thumb and none outside; Fire asserts on anything else.
        if (m_element >= CTL_SCROLL_ELEMENT_END_ARROW && m_element <= CTL_SCROLL_ELEMENT_TRACK_BEFORE) {
            Fire();
            if (FrameIsValid(frameId))
                StartTimer(REPEAT_FIRST);
        }
        break;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(msg)->code == REPEAT_TIMER && m_element >= CTL_SCROLL_ELEMENT_END_ARROW &&
            m_element <= CTL_SCROLL_ELEMENT_TRACK_BEFORE) {
            Fire();
            // Restarted even when Fire sent nothing, so repeating resumes if the pointer comes
            // back over the held element.
            if (FrameIsValid(frameId))
                StartTimer(REPEAT_NEXT);
        }
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (!(mouse->buttonState & FRAME_MOUSE_MASK_LEFT))
            break;
        float pointer = m_axis->ToAxis(m_barSize, {mouse->x, mouse->y});
        if (m_element == CTL_SCROLL_ELEMENT_THUMB) {
            Geometry g = Geo();
            // Both pointers go through the same rounding, so the parent hears only of moves that
            // reach another position. The pointer is stored before notifying, so a repaint from
            // the parent's handler already sees the new place.
            uint32_t before = PosAt(g, m_pointer);
            uint32_t after = PosAt(g, pointer);
            m_pointer = pointer;
            if (before != after)
                Notify(CTL_SCROLL_NOTIFY_POSITION, after);
            if (FrameIsValid(frameId))
                FrameInvalidateLayers(frameId, MASK_THUMB);
        } else {
            // For a held arrow or track only the pointer is kept; the next timer tick tests it.
            m_pointer = pointer;
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        if (static_cast<const FrameMsgMouse*>(msg)->button != FRAME_MOUSE_BUTTON_LEFT)
            break;
        // Ends a drag or repeat. The thumb is placed from m_pos again, so the bar needs a repaint.
        m_element = CTL_SCROLL_ELEMENT_NONE;
        FrameInvalidate(frameId);
        FrameKillTimer(frameId, REPEAT_TIMER);
        break;
    case FRAME_MSG_KEY_DOWN:
        switch (static_cast<const FrameMsgKey*>(msg)->key) {
        case OS_KEY_DOWN:
        case OS_KEY_RIGHT:
            Notify(CTL_SCROLL_NOTIFY_LINE_INC, 0);
            break;
        case OS_KEY_UP:
        case OS_KEY_LEFT:
            Notify(CTL_SCROLL_NOTIFY_LINE_DEC, 0);
            break;
        case OS_KEY_PAGE_DOWN:
            Notify(CTL_SCROLL_NOTIFY_PAGE_INC, 0);
            break;
        case OS_KEY_PAGE_UP:
            Notify(CTL_SCROLL_NOTIFY_PAGE_DEC, 0);
            break;
        default:
            break;
        }
        break;
    case FRAME_MSG_TICK:
        OnTick(static_cast<const FrameMsgTick*>(msg)->smoothed);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlScrollProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CScrollBar, CtlDefProc>(hdr, msg, out);
}

uint32_t CtlScrollIsNeeded(FrameId frameId) {
    CtlScrollRange range{};
    CtlScrollGetRange(frameId, &range);
    // The same test as in Geo, in 64 bits for the same reason: in a range of 0 to 99, size 99
    // needs a bar and size 100 does not.
    return uint64_t(CtlScrollGetSize(frameId)) < uint64_t(range.max) - range.min + 1;
}

void CtlScrollGetRange(FrameId frameId, CtlScrollRange* range) {
    ASSERT_MSG(range, "range");
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_RANGE, nullptr, range);
}

uint32_t CtlScrollGetElement(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_SCROLL_MSG_GET_ELEMENT); }
uint32_t CtlScrollGetSize(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_SCROLL_MSG_GET_SIZE); }
uint32_t CtlScrollGetPos(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_SCROLL_MSG_GET_POS); }

void CtlScrollScrollSmooth(FrameId frameId, int32_t amount) {
    // Widened with its sign and narrowed back by the handler, so a negative amount survives the
    // trip through the message pointer.
    CtlSendValue(frameId, CTL_SCROLL_MSG_SCROLL_SMOOTH, uintptr_t(intptr_t(amount)));
}

void CtlScrollShowRange(FrameId frameId, uint32_t first, uint32_t last) {
    CtlScrollRange range{first, last};
    CtlSendPointer(frameId, CTL_SCROLL_MSG_SHOW_RANGE, &range);
}

void CtlScrollSetSize(FrameId frameId, uint32_t size) { CtlSendValue(frameId, CTL_SCROLL_MSG_SET_SIZE, size); }
void CtlScrollSetPos(FrameId frameId, uint32_t pos) { CtlSendValue(frameId, CTL_SCROLL_MSG_SET_POS, pos); }

void CtlScrollSetRange(FrameId frameId, uint32_t min, uint32_t max) {
    CtlScrollRange range{min, max};
    // A local is enough here, because the handler copies the values and keeps no pointer.
    CtlSendPointer(frameId, CTL_SCROLL_MSG_SET_RANGE, &range);
}
