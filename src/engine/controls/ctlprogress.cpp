// The progress bar.
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlpaint.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "engine/controls/ctlinstance.h"

#include "engine/gr/transform/grtransform.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t LAYER_FILL = 4;
constexpr uint32_t MASK_FILL = 1u << LAYER_FILL;
constexpr uint32_t MASK_TEXT = 1u << FRAME_LAYER_TEXT;
// Names the fill in the paint message that DrawDefault() sends and PaintDefault() recognizes; the
// two must agree.
constexpr uint32_t PAINT_FILL = 1;
constexpr uint32_t FILL_ARGB = 0xFF3C8CDC;
constexpr uint32_t TEXT_LAYOUT_FLAGS = 21;
constexpr uint32_t TEXT_FONT_FLAGS = 16;
constexpr uint32_t AUTO_TEXT_CHARS = 64;

// Both products are taken in 64 bits: a maximum of a few hundred million
// (bytes of a download, say) would wrap in 32.
uint32_t Percent(uint32_t curr, uint32_t max) { return uint32_t(uint64_t(curr) * 100 / max); }
// Rounds down, so 33 percent of 10 is 3. Percentages above 100 are not cut: 150 percent of 200 is
// 300.
uint32_t OfPercent(uint32_t percent, uint32_t max) { return uint32_t(uint64_t(percent) * max / 100); }

// A changed value or text invalidates layers, the layer paint collects the values into a draw
// message, and that message draws the fill and the text. These steps are messages to the control's
// own frame instead of direct calls, so a skin can take part in each of them; the code here
// supplies the default answers.
class CProgress : public CtlInstance {
public:
    void OnCreate(void*) override {
        FrameSetMouseFlags(m_frameId, 0, uint32_t(-1));
        // Needed to decode the label again in the new language. Ticks are not subscribed to here
        // but when a rate is set.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    }

    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    bool AutoText() const { return FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK); }

    void Invalidate(uint32_t parts) { FrameSendMsg(m_frameId, CTL_PROGRESS_MSG_INVALIDATE, CtlWord(parts), nullptr); }

    // A change of a value repaints the fill and, when the text follows the
    // values, the text.
    void ValuesChanged() { Invalidate(CTL_PROGRESS_PART_FILL | (AutoText() ? CTL_PROGRESS_PART_TEXT : 0)); }

    // The value is not held to the maximum; DrawDefault() limits the fill instead. Setting the
    // value it already has costs no repaint.
    void SetCurrent(uint32_t curr) {
        if (curr == m_curr)
            return;
        m_curr = curr;
        ValuesChanged();
    }

    void SetMax(uint32_t max) {
        if (max == m_max)
            return;
        m_max = max;
        ValuesChanged();
    }

    // The coded text is kept in m_label and handed over for decoding; the readable text comes back
    // in FRAME_MSG_TEXT_DECODED and only then goes to m_display. Null clears both, and is allowed
    // even with the automatic text, because the assertion comes after it.
    void SetLabel(const char16_t* codedText) {
        if (!codedText) {
            m_label.SetCount(0);
            m_display.SetCount(0);
            Invalidate(CTL_PROGRESS_PART_TEXT);
            return;
        }
        ASSERT_MSG(!AutoText(), "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
        // The count is tested first because a cleared label holds no string to compare.
        if (m_label.Count() && StrCmp(m_label.Ptr(), codedText) == 0)
            return;
        CtlCopyText(codedText, &m_label);
        FrameDecodeText(m_frameId, m_label.Ptr(), 0);
    }

    void StoreDisplay(const char16_t* text) {
        CtlCopyText(text, &m_display);
    }

    // The automatic text is formatted afresh at every paint; an empty
    // string while the maximum is 0 (the fill shows nothing then either).
    void FormatAutoText() {
        // The buffer gets its full size before it is printed into. It is the same one that holds a
        // decoded label, which is why a control has either a label or the automatic text.
        m_display.SetCountAlloc(AUTO_TEXT_CHARS, AUTO_TEXT_CHARS);
        m_display[0] = 0;
        if (FrameTestStyles(m_frameId, CTL_PROGRESS_STYLE_TEXT_PERCENT)) {
            // Percent() divides by the maximum, so 0 must not get there; the string then stays
            // empty. The quotient is rounded down: 2 of 3 shows 66%.
            if (m_max > 0)
                StrPrintf(m_display.Ptr(), AUTO_TEXT_CHARS, u"%u%%", Percent(m_curr, m_max));
        } else {
            StrPrintf(m_display.Ptr(), AUTO_TEXT_CHARS, u"%u / %u", m_curr, m_max);
        }
    }

    const char16_t* DisplayForDraw() const {
        // The count alone does not tell: FormatAutoText() leaves it at 64 even for an empty
        // string. It is tested first so that a cleared array is not read.
        if (m_display.Count() < 2 || StrLen(m_display.Ptr()) == 0)
            return nullptr;
        return m_display.Ptr();
    }

    void Paint(const FrameMsgPaintLayers* paint) {
        // Formatted at every paint: a skin may draw the text into a layer
        // of its own.
        if (AutoText())
            FormatAutoText();
        CtlProgressDrawMsg draw{paint->layers, paint->client, paint->outer, m_curr, m_max, DisplayForDraw()};
        FrameSendMsg(m_frameId, CTL_PROGRESS_MSG_DRAW, &draw, nullptr);
    }

    void DrawDefault(const CtlProgressDrawMsg* draw) {
        const FrameRect& rect = draw->client;
        if (draw->layers & MASK_FILL) {
            // A current value above the maximum fills the bar and no more, and a maximum of 0
            // gives an empty bar instead of a division by zero. 50 of 200 gives 0.25, so a
            // horizontal bar from 0 to 400 is filled up to 100.
            float fraction = draw->max ? std::min(1.0f, float(double(draw->curr) / double(draw->max))) : 0.0f;
            FrameRect fill = rect;
            // A vertical bar fills from the bottom up, as the rotated
            // horizontal bar it is.
            if (CtlProgressRectIsVertical(rect))
                fill.top = rect.bottom + (rect.top - rect.bottom) * fraction;
            else
                fill.right = rect.left + (rect.right - rect.left) * fraction;
            // An empty fill is dropped here, as CtlPaintSolid() leaves that to its callers.
            if (fraction > 0)
                FrameSendPaint(m_frameId, PAINT_FILL, 0, &fill, LAYER_FILL, nullptr);
        }
        // The frame is tested again because the paint message above may have led to its
        // destruction. A vertical bar gets no text.
        if (!FrameIsValid(m_frameId) || !(draw->layers & MASK_TEXT) || !draw->text || CtlProgressRectIsVertical(rect))
            return;
        // The text is left out when 0.85 of its style height exceeds the bar's: a style height of
        // 20 needs a bar at least 17 high.
        if (FrameGetTextStyleHeight(m_frameId) * 0.85f > rect.top - rect.bottom)
            return;
        FrameSendTextMsg(m_frameId, CTL_PROGRESS_MSG_DRAW_TEXT, draw->text, uint32_t(-1), &rect, TEXT_LAYOUT_FLAGS,
                         TEXT_FONT_FLAGS, 0, nullptr, nullptr);
    }

    bool PaintDefault(const FramePaintMsg* paint) {
        if (paint->first != PAINT_FILL)
            return false;
        CtlPaintSolid(m_frameId, paint->rect, FILL_ARGB, paint->layer, paint->model);
        return true;
    }

    // The rate and the subscription are cleared before the parent is told, so a parent that sets a
    // new rate while handling the notification does not have it undone.
    void Stop() {
        m_rate = 0;
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameNotifyParent(m_frameId, CTL_PROGRESS_NOTIFY_DONE, 0, nullptr);
    }

    void OnTick(float elapsed) {
        // A rate set to 0 ends the ticks here, at the next tick, and without the done
        // notification.
        if (m_rate == 0) {
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
            return;
        }
        // Has to come before the step below: m_max - m_curr is unsigned and would wrap.
        if (m_curr > m_max) {
            Stop();
            return;
        }
        // Time too short for a whole step is carried over. At a rate of 10, a tick of 0.25 is
        // worth 2.5 steps: the value moves by 2 and 0.05 stays for the next tick.
        m_carried += elapsed;
        float rate = std::fabs(m_rate);
        double n = std::floor(double(m_carried) * rate);
        if (n < 1)
            return;
        m_carried -= float(n / rate);
        // The step is cut to what is left before the conversion to an integer, so a long tick
        // cannot overshoot: at 98 of 100 a step of 5 moves by 2. A falling value stops at 0
        // likewise.
        if (m_rate > 0)
            m_curr += uint32_t(std::min<double>(n, m_max - m_curr));
        else
            m_curr -= uint32_t(std::min<double>(n, m_curr));
        Invalidate(CTL_PROGRESS_PART_FILL | (AutoText() ? CTL_PROGRESS_PART_TEXT : 0));
        // The invalidation is a message too, so the frame is tested again. Reaching either end
        // stops the movement, whichever way it went.
        if (FrameIsValid(m_frameId) && (m_curr == 0 || m_curr == m_max))
            Stop();
    }

    uint32_t m_curr = 0;
    uint32_t m_max = 100;
    // Steps per second; the sign gives the direction and 0 means the value is not moving.
    float m_rate = 0;
    float m_carried = 0;
    // m_label holds the coded text, and a count of 0 means no label; m_display holds the readable
    // text to draw.
    TArray<char16_t> m_label{128};
    TArray<char16_t> m_display{128};
};

int32_t CProgress::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    const FrameId frameId = m_frameId;
    switch (hdr->msgId) {
    case CTL_PROGRESS_MSG_GET_CURRENT:
        ASSERT_MSG(out, "curr");
        *static_cast<uint32_t*>(out) = m_curr;
        break;
    case CTL_PROGRESS_MSG_GET_MAX:
        ASSERT_MSG(out, "max");
        *static_cast<uint32_t*>(out) = m_max;
        break;
    case CTL_PROGRESS_MSG_SET_CURRENT:
        SetCurrent(CtlMsgValue(msg));
        break;
    case CTL_PROGRESS_MSG_SET_RATE: {
        ASSERT_MSG(msg, "incrementsPerSecond");
        float rate = *static_cast<const float*>(msg);
        // Repeating the current rate changes nothing, so the carried time is kept. A new rate
        // starts from zero, or time gathered at the old one would count at the new.
        if (rate != m_rate) {
            m_rate = rate;
            m_carried = 0;
            FrameSubscribeMsg(frameId, FRAME_MSG_TICK);
        }
        break;
    }
    case CTL_PROGRESS_MSG_SET_MAX:
        SetMax(CtlMsgValue(msg));
        break;
    case CTL_PROGRESS_MSG_SET_PERCENT:
        // Taken from the maximum of this moment: 50 percent of 200 stores 100, and a later change
        // of the maximum does not rescale it.
        SetCurrent(OfPercent(CtlMsgValue(msg), m_max));
        break;
    case CTL_PROGRESS_MSG_SET_LABEL:
        SetLabel(static_cast<const char16_t*>(msg));
        break;
    case CTL_PROGRESS_MSG_DRAW_TEXT:
        CtlDrawTextDefault(frameId, static_cast<const FrameTextMsg*>(msg));
        break;
    case CTL_PROGRESS_MSG_DRAW:
        ASSERT_MSG(msg, "rect");
        DrawDefault(static_cast<const CtlProgressDrawMsg*>(msg));
        break;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        uint32_t parts = CtlMsgValue(msg);
        uint32_t layers = ((parts & CTL_PROGRESS_PART_FILL) ? MASK_FILL : 0) |
                          ((parts & CTL_PROGRESS_PART_TEXT) ? MASK_TEXT : 0);
        if (layers)
            FrameInvalidateLayers(frameId, layers);
        break;
    }
    case FRAME_MSG_PAINT:
        // Only the fill is painted here; other paint messages leave passOn as it was.
        if (PaintDefault(static_cast<const FramePaintMsg*>(msg)))
            *passOn = false;
        break;
    case FRAME_MSG_PAINT_LAYERS:
        Paint(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        // The bar takes the width it is offered and derives its height from the text: a style
        // height of 20 measures 30.
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = {measure->width, 1.5f * FrameGetTextStyleHeight(frameId)};
        break;
    }
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* decoded = static_cast<const FrameMsgTextDecoded*>(msg);
        // A decoded text that arrives after the label was cleared is dropped, or it would bring
        // the old label back.
        if (!m_label.Count())
            break;
        StoreDisplay(decoded->string);
        Invalidate(CTL_PROGRESS_PART_TEXT);
        break;
    }
    case FRAME_MSG_LANGUAGE_CHANGED:
        if (m_label.Count())
            FrameDecodeText(frameId, m_label.Ptr(), 0);
        break;
    case FRAME_MSG_TEXT_STYLE:
        Invalidate(CTL_PROGRESS_PART_FILL | CTL_PROGRESS_PART_TEXT);
        // The measured height depends on the text style, so a repaint alone would leave the old
        // size.
        FrameInvalidateSize(frameId);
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

int32_t CtlProgressProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CProgress, CtlDefProc>(hdr, msg, out);
}

uint32_t CtlProgressGetCurrent(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_PROGRESS_MSG_GET_CURRENT); }
uint32_t CtlProgressGetMax(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_PROGRESS_MSG_GET_MAX); }
void CtlProgressSetCurrent(FrameId frameId, uint32_t curr) { CtlSendValue(frameId, CTL_PROGRESS_MSG_SET_CURRENT, curr); }
void CtlProgressSetMax(FrameId frameId, uint32_t max) { CtlSendValue(frameId, CTL_PROGRESS_MSG_SET_MAX, max); }
void CtlProgressSetPercent(FrameId frameId, uint32_t percent) {
    CtlSendValue(frameId, CTL_PROGRESS_MSG_SET_PERCENT, percent);
}
void CtlProgressSetRate(FrameId frameId, float incrementsPerSecond) {
    // Sends the address of the parameter, which is enough because the handler copies the number
    // while the message is being sent.
    CtlSendPointer(frameId, CTL_PROGRESS_MSG_SET_RATE, &incrementsPerSecond);
}
void CtlProgressSetLabel(FrameId frameId, const char16_t* codedText) {
    CtlSendPointer(frameId, CTL_PROGRESS_MSG_SET_LABEL, codedText);
}

// A square counts as horizontal.
bool CtlProgressRectIsVertical(const FrameRect& rect) { return rect.top - rect.bottom > rect.right - rect.left; }

void CtlProgressRotateRect(FrameRect* rect) {
    ASSERT_MSG(rect, "rect");
    // The turned rect is wider than high, so turning it a second time fails here. A bar with left
    // 0, bottom 0, right 20 and top 100 becomes one 100 wide and 20 high, lying between -20 and 0.
    ASSERT_MSG(CtlProgressRectIsVertical(*rect), "CtlProgressRectIsVertical(*rect)");
    *rect = {rect->bottom, -rect->right, rect->top, -rect->left};
}

void CtlProgressRotateModels(uint32_t modelCount, const HGrModel* models) {
    ASSERT_MSG(!modelCount || models, "!modelCount || models");
    // These rows take x from -y and y from x, the way back from CtlProgressRotateRect(): its
    // corner (100, -20) returns to (20, 100).
    static const float s_rows[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Starts from the identity so that the caller's world transform does not mix in; the push and
    // pop around the loop give it back unchanged.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformAxes(GR_TRANSFORM_WORLD, s_rows[0], s_rows[1], s_rows[2]);
    for (uint32_t i = 0; i < modelCount; ++i)
        GrModelSetTransform(models[i], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}
