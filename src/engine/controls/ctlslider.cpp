// The slider. Its state is a fraction of the range; the integer value is
// the nearest whole step. Spans are taken in 64 bits so that a range over
// the whole of int32_t neither wraps nor divides by zero.
#include "engine/controls/ctlslider.h"

#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlpaint.h"
#include "engine/event/osinput.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns presses, drags, held buttons and arrow keys into a value between two integers, and draws
// it as a thumb on a track. User input ends up in SetFraction, which stores the fraction, marks
// the thumb for repainting and notifies the parent when the whole step changes; a release and a
// value set by message store it directly. A press on the thumb starts a drag, while a press beside
// it sets a target that a timer approaches one step at a time. Geometry has to run before code
// that uses the thumb's size or its travel, as both are derived from the metrics and the current
// frame size.
constexpr uint32_t LAYER_TRACK = 4;
constexpr uint32_t LAYER_THUMB = 5;
constexpr uint32_t MASK_TRACK = 1u << LAYER_TRACK;
constexpr uint32_t MASK_THUMB = 1u << LAYER_THUMB;
constexpr uint32_t STEP_TIMER = 0;
// Seconds between the step taken on the press and the next one; later steps follow at the pace of
// Step().
constexpr float STEP_FIRST = 0.25f;
constexpr uint32_t TRACK_ARGB = 0xFFC8C8C8;
constexpr uint32_t THUMB_ARGB = 0xFF808080;
constexpr uint32_t THUMB_DISABLED_ARGB = 0xFFC8C8C8;

class CSlider : public CtlInstance {
public:
    // The creation parameter is an optional pointer to a range, copied here. Without it the range
    // is 0 to 0, and the slider has the single value 0 until a range is set.
    void OnCreate(void* createMsg) override {
        uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
        if (const auto* range = reinterpret_cast<const CtlSliderRange*>(param))
            m_range = *range;
        FrameGetRects(m_frameId, nullptr, &m_size, nullptr, nullptr);
    }

    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    bool Vertical() const { return FrameTestStyles(m_frameId, CTL_SLIDER_STYLE_VERTICAL); }

    // The subtraction is done in 64 bits: from the lowest to the highest int32_t it is 4294967295,
    // which 32 signed bits cannot hold. It is 0 for a single value and negative when max is below
    // min; callers treat both as having no steps.
    int64_t Span() const { return int64_t(m_range.max) - m_range.min; }

    // One whole step as a fraction; the whole range when it has one value.
    double Step() const { return Span() > 0 ? 1.0 / double(Span()) : 1.0; }

    // Rounds to the nearest step: in a range of -10 to 10 the fraction 0.25 is 5 steps, so the
    // value is -5. A range without steps gives its minimum.
    int32_t Value() const {
        return int32_t(m_range.min + std::llround(m_value * double(std::max<int64_t>(Span(), 0))));
    }

    // Sent to the slider's own frame, so a class on top of it can answer with other sizes. Nothing
    // is cached, so a changed answer counts from the next call.
    CtlSliderMetrics Metrics() {
        CtlSliderMetrics metrics{};
        FrameSendMsg(m_frameId, CTL_SLIDER_MSG_GET_METRICS, &metrics, nullptr);
        return metrics;
    }

    // The thumb's size and its travel along both axes, for the frame size.
    void Geometry() {
        CtlSliderMetrics metrics = Metrics();
        m_thumb = {metrics.thumbWidth, metrics.thumbHeight};
        m_travel = {std::max(0.0f, m_size.width - m_thumb.width), std::max(0.0f, m_size.height - m_thumb.height)};
    }

    // Maps a point to the fraction that would centre the thumb on it. With a width of 100 and a
    // thumb of 16 the travel is 84, and x = 50 gives 42 / 84 = 0.5. Without travel the division
    // yields infinity or NaN, which becomes 0; points beyond the ends are clamped.
    double FractionAt(float x, float y) const {
        double f = Vertical() ? (y - m_thumb.height / 2) / m_travel.height : (x - m_thumb.width / 2) / m_travel.width;
        return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
    }

    // The thumb rests on whole steps, even during a drag.
    FrameRect ThumbRect() const {
        // Goes through Value() and not m_value: over 10 steps a fraction of 0.53 is drawn at 0.5.
        double placed = Span() > 0 ? double(int64_t(Value()) - m_range.min) / double(Span()) : 0.0;
        if (Vertical()) {
            float y = float(placed * m_travel.height);
            float x = (m_size.width - m_thumb.width) / 2;
            return {x, y, x + m_thumb.width, y + m_thumb.height};
        }
        float x = float(placed * m_travel.width);
        float y = (m_size.height - m_thumb.height) / 2;
        return {x, y, x + m_thumb.width, y + m_thumb.height};
    }

    // A change by the user: the parent hears of a new integer value.
    void SetFraction(double fraction) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction == m_value)
            return;
        int32_t before = Value();
        m_value = fraction;
        FrameInvalidateLayers(m_frameId, MASK_THUMB);
        if (Value() != before)
            FrameNotifyParent(m_frameId, CTL_SLIDER_NOTIFY_CHANGED, uintptr_t(intptr_t(Value())), nullptr);
    }

    // One step toward the target, when that brings the value closer.
    bool StepTowardTarget() {
        double step = m_target > m_value ? Step() : -Step();
        double next = std::clamp(m_value + step, 0.0, 1.0);
        if (std::fabs(next - m_target) >= std::fabs(m_value - m_target))
            return false;
        SetFraction(next);
        return true;
    }

    void RestartTimer(float seconds) {
        FrameKillTimer(m_frameId, STEP_TIMER);
        FrameSetTimer(m_frameId, STEP_TIMER, seconds);
    }

    void OnPress(const FrameMsgMouse* mouse) {
        // A copy of the id, since the member can no longer be read if the parent destroys the
        // slider while handling the notification.
        const FrameId frameId = m_frameId;
        FrameNotifyParent(frameId, CTL_SLIDER_NOTIFY_PRESSED, 0, nullptr);
        if (!FrameIsValid(frameId))
            return;
        Geometry();
        FrameRect thumb = ThumbRect();
        if (mouse->x >= thumb.left && mouse->x <= thumb.right && mouse->y >= thumb.bottom && mouse->y <= thumb.top) {
            // Distance from the thumb's centre to the pointer. It is taken off again during the
            // drag, so the thumb does not jump: gripped at 54 with its centre at 50, it is centred
            // on 60 when the pointer reaches 64.
            m_grab = Vertical() ? mouse->y - (thumb.bottom + thumb.top) / 2 : mouse->x - (thumb.left + thumb.right) / 2;
            m_dragging = true;
            return;
        }
        // Off the thumb, the first step is taken at once and the timer is started when that step
        // brought the value closer.
        m_target = FractionAt(mouse->x, mouse->y);
        if (StepTowardTarget() && FrameIsValid(frameId))
            RestartTimer(STEP_FIRST);
    }

    double DragFraction(const FrameMsgMouse* mouse) const {
        return Vertical() ? FractionAt(mouse->x, mouse->y - m_grab) : FractionAt(mouse->x - m_grab, mouse->y);
    }

    void OnRelease(const FrameMsgMouse* mouse) {
        if (m_dragging) {
            Geometry();
            // Snaps the fraction to a whole step, so that later key steps start from one: over 10
            // steps 0.53 becomes 5 / 10 = 0.5. A range without steps gives 0.
            double steps = std::round(DragFraction(mouse) * double(Span()));
            m_value = Span() > 0 ? std::clamp(steps / double(Span()), 0.0, 1.0) : 0.0;
            m_dragging = false;
            FrameInvalidateLayers(m_frameId, MASK_THUMB);
        } else {
            FrameKillTimer(m_frameId, STEP_TIMER);
        }
        // Sent after a drag and after a press on the track alike. A value settled by the release
        // itself is reported here and not as a change.
        FrameNotifyParent(m_frameId, CTL_SLIDER_NOTIFY_RELEASED, uintptr_t(intptr_t(Value())), nullptr);
    }

    void Paint(const FrameMsgPaintLayers* paint) {
        const FrameId frameId = m_frameId;
        m_size = {paint->width, paint->height};
        Geometry();
        if (paint->layers & MASK_THUMB) {
            // Asks for the thumb to be painted by message, so a skin can draw it. Its handler may
            // destroy the frame, which is why the id is tested before the track is done.
            FrameRect thumb = ThumbRect();
            FrameSendPaint(frameId, CTL_SLIDER_PAINT_THUMB, 0, &thumb, LAYER_THUMB, nullptr);
        }
        if (!FrameIsValid(frameId) || !(paint->layers & MASK_TRACK))
            return;
        float thickness = Metrics().trackThickness;
        FrameRect track{};
        if (Vertical()) {
            float x = (m_size.width - thickness) / 2;
            track = {x, 0, x + thickness, m_size.height};
        } else {
            float y = (m_size.height - thickness) / 2;
            track = {0, y, m_size.width, y + thickness};
        }
        FrameSendPaint(frameId, CTL_SLIDER_PAINT_TRACK, 0, &track, LAYER_TRACK, nullptr);
    }

    // Draws the two known parts as plain rectangles. The result tells OnMsg whether the message
    // was dealt with; other kinds are passed on.
    bool PaintDefault(const FramePaintMsg* paint) {
        uint32_t argb = 0;
        if (paint->first == CTL_SLIDER_PAINT_TRACK)
            argb = TRACK_ARGB;
        else if (paint->first == CTL_SLIDER_PAINT_THUMB)
            argb = FrameIsEnabled(m_frameId) ? THUMB_ARGB : THUMB_DISABLED_ARGB;
        else
            return false;
        CtlPaintSolid(m_frameId, paint->rect, argb, paint->layer, paint->model);
        return true;
    }

    void Measure(const FrameMsgMeasure* measure) {
        CtlSliderMetrics metrics = Metrics();
        // The preferred length is half the bar's thickness for each step: 10 steps at a thickness
        // of 16 ask for 80. A range without steps asks for 0.
        float span = float(std::max<int64_t>(Span(), 0));
        if (Vertical()) {
            float width = std::max(metrics.trackThickness, metrics.thumbWidth);
            *measure->size = {width, span * width / 2};
        } else {
            float height = std::max(metrics.trackThickness, metrics.thumbHeight);
            *measure->size = {span * height / 2, height};
        }
    }

    CtlSliderRange m_range{0, 0};
    // Position in the range from 0 to 1. Between steps while a drag is under way, on a whole step
    // after its release.
    double m_value = 0;
    // Fraction that a held press beside the thumb is moving toward.
    double m_target = 0;
    bool m_dragging = false;
    float m_grab = 0;
    FrameSize m_size{};
    FrameSize m_thumb{};
    FrameSize m_travel{};
};

int32_t CSlider::OnMsg(const FrameMsgHdr* hdr, void* msg, void*, bool* passOn) {
    const FrameId frameId = m_frameId;
    switch (hdr->msgId) {
    case CTL_SLIDER_MSG_SET_RANGE:
        // The fraction is kept, so the integer value moves with the range: 50 in 0 to 100 becomes
        // 5 in 0 to 10. A caller that wants a certain value sets it after the range.
        m_range = *static_cast<const CtlSliderRange*>(msg);
        FrameInvalidateLayers(frameId, MASK_THUMB);
        FrameInvalidateSize(frameId);
        break;
    case CTL_SLIDER_MSG_SET_VALUE: {
        // The message pointer is the value itself. Going through intptr_t keeps the sign of
        // negative values.
        int32_t value = int32_t(reinterpret_cast<intptr_t>(msg));
        ASSERT_MSG(value >= m_range.min, "value >= m_range.min");
        ASSERT_MSG(value <= m_range.max, "value <= m_range.max");
        // Stored without SetFraction, so the parent is not notified of a value that was set from
        // outside.
        m_value = Span() > 0 ? std::clamp(double(int64_t(value) - m_range.min) / double(Span()), 0.0, 1.0) : 0.0;
        FrameInvalidateLayers(frameId, MASK_THUMB);
        break;
    }
    case CTL_SLIDER_MSG_GET_VALUE:
        // The answer is written through msg, not through out, so msg must point to an int32_t.
        ASSERT_MSG(msg, "value");
        *static_cast<int32_t*>(msg) = Value();
        break;
    case CTL_SLIDER_MSG_GET_METRICS:
        *static_cast<CtlSliderMetrics*>(msg) = {4, 16, 8};
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        m_size = {size->width, size->height};
        break;
    }
    case FRAME_MSG_PAINT:
        if (PaintDefault(static_cast<const FramePaintMsg*>(msg)))
            *passOn = false;
        break;
    case FRAME_MSG_PAINT_LAYERS:
        Paint(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_ENABLE:
        FrameInvalidateLayers(frameId, MASK_THUMB);
        break;
    case FRAME_MSG_MEASURE:
        Measure(static_cast<const FrameMsgMeasure*>(msg));
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateSize(frameId);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (mouse->button == FRAME_MOUSE_BUTTON_LEFT)
            OnPress(mouse);
        break;
    }
    case FRAME_MSG_TIMER:
        // Each step that helps sets the timer again with Step() as its delay in seconds. Over 100
        // steps that is 10 ms, so a walk across the whole range takes about a second whatever its
        // size.
        if (static_cast<const FrameMsgTimer*>(msg)->code == STEP_TIMER && !m_dragging && StepTowardTarget() &&
            FrameIsValid(frameId))
            RestartTimer(float(Step()));
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        // A drag changes the value with each move. With the button held beside the thumb a move
        // shifts the target, and the steps toward it are left to the timer.
        if (m_dragging) {
            Geometry();
            SetFraction(DragFraction(mouse));
        } else if (mouse->buttonState & FRAME_MOUSE_MASK_LEFT) {
            Geometry();
            m_target = FractionAt(mouse->x, mouse->y);
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (mouse->button == FRAME_MOUSE_BUTTON_LEFT)
            OnRelease(mouse);
        break;
    }
    case FRAME_MSG_KEY_DOWN:
        switch (static_cast<const FrameMsgKey*>(msg)->key) {
        case OS_KEY_DOWN:
        case OS_KEY_RIGHT:
            // SetFraction clamps, so a key pressed at the end of the range changes nothing and
            // raises nothing.
            SetFraction(m_value + Step());
            break;
        case OS_KEY_UP:
        case OS_KEY_LEFT:
            SetFraction(m_value - Step());
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlSliderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CSlider, CtlDefProc>(hdr, msg, out);
}

void CtlSliderSetRange(FrameId frameId, int32_t min, int32_t max) {
    CtlSliderRange range{min, max};
    CtlSendPointer(frameId, CTL_SLIDER_MSG_SET_RANGE, &range);
}

void CtlSliderSetValue(FrameId frameId, int32_t value) {
    // Widened through intptr_t so that a negative value arrives with its sign.
    CtlSendValue(frameId, CTL_SLIDER_MSG_SET_VALUE, uintptr_t(intptr_t(value)));
}

int32_t CtlSliderGetValue(FrameId frameId) {
    // Also the result when the frame does not answer, so 0 may mean either.
    int32_t value = 0;
    FrameSendMsg(frameId, CTL_SLIDER_MSG_GET_VALUE, &value, nullptr);
    return value;
}
