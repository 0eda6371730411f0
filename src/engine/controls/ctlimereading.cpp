// The reading window.
#include "engine/controls/ctlimereading.h"

#include "base/rtl/mem/array.h"
#include "engine/controls/ctlime_internal.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlpaint.h"
#include "engine/controls/ctlutil.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t LAYER_SELECTION = 4;
// Paint returns at once unless this bit is in the message's layers.
constexpr uint32_t MASK_TEXT = 1u << FRAME_LAYER_TEXT;
constexpr uint32_t ROW_TEXT_FLAGS = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER;
constexpr uint32_t LINE_TEXT_FLAGS = FRAME_TEXT_SINGLE_LINE;
constexpr float ROW_GAP = 3;
constexpr float LINE_GAP = 2;
// A vertical window is at least this many lines tall.
constexpr uint32_t MIN_LINES = 4;
constexpr float MIN_LINES_EXTRA = 6;
constexpr uint32_t BACKGROUND_ARGB = 0x80000000;
constexpr uint32_t SELECTION_ARGB = 0xC8C83232;
constexpr uint32_t STRING_CHUNK = 128;

// Shows the strings of a reading as a row from left to right or as lines stacked from the top
// down. SetReading stores them and asks for a repaint and a new size; Measure and Paint then lay
// them out with the same Extent, flags and gaps, so a change to one needs the same change in the
// other. Strings and the selection go out as messages to the window's own frame and come back
// through OnMsg, which does the default drawing.
class CImeReading : public CtlInstance {
public:
    CImeReading() {
        for (TArray<char16_t>& string : m_strings)
            string.SetChunk(STRING_CHUNK);
    }

    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    const char16_t* String(uint32_t i) const { return m_strings[i].Ptr(); }

    FrameSize Extent(uint32_t i, FrameSize room, uint32_t flags) const {
        FrameSize size{};
        FrameRect rect{0, 0, room.width, room.height};
        FrameMeasureText(&size, m_frameId, String(i), uint32_t(-1), &rect, flags, FRAME_TEXT_STYLE_DEFAULT, 0,
                         nullptr);
        return size;
    }

    void SetReading(const FrameMsgImeReading* reading) {
        ASSERT_MSG(reading, "ptr");
        m_horizontal = reading->record[0] != 0;
        // Clamped because the count indexes m_strings here, in Measure and in Paint.
        m_count = std::min(reading->record[1], CTL_IME_READING_MAX_STRINGS);
        // Needs no clamp: it is only compared with line indexes, so a value past the count
        // highlights nothing.
        m_selected = reading->record[2];
        // Carried from call to call, so the strings must be taken in order, each starting where
        // the last one ended.
        uint32_t offset = 0;
        for (uint32_t i = 0; i < m_count; ++i)
            CtlImeNextString(reading->characters, reading->record[3], &offset, &m_strings[i]);
        FrameInvalidate(m_frameId);
        FrameInvalidateSize(m_frameId);
    }

    void DrawString(uint32_t i, const FrameRect& rect, uint32_t flags) {
        FrameSendTextMsg(m_frameId, CTL_IME_READING_MSG_DRAW_TEXT, String(i), uint32_t(-1), &rect, flags, 0, 0,
                         nullptr, nullptr);
    }

    void Paint(const FrameMsgPaintLayers* paint) {
        if (!(paint->layers & MASK_TEXT))
            return;
        const FrameId frameId = m_frameId;
        const FrameSize room{paint->width, paint->height};
        // Widths of 20 and 30 give x ranges 0 to 20 and 23 to 53. The selection is not painted in
        // a row.
        if (m_horizontal) {
            float x = 0;
            for (uint32_t i = 0; i < m_count && FrameIsValid(frameId); ++i) {
                float width = Extent(i, room, ROW_TEXT_FLAGS).width;
                DrawString(i, {x, 0, x + width, paint->height}, ROW_TEXT_FLAGS);
                x += width + ROW_GAP;
            }
            return;
        }
        float top = paint->height;
        for (uint32_t i = 0; i < m_count && FrameIsValid(frameId); ++i) {
            float height = Extent(i, room, LINE_TEXT_FLAGS).height;
            FrameRect line{0, top - height, paint->width, top};
            if (i == m_selected)
                FrameSendPaint(frameId, CTL_IME_READING_PAINT_SELECTION, 0, &line, LAYER_SELECTION, nullptr);
            // The selection's paint message may run a handler that destroys the frame, so it is
            // checked again before the text is sent.
            if (FrameIsValid(frameId))
                DrawString(i, line, LINE_TEXT_FLAGS);
            top -= height + LINE_GAP;
        }
    }

    void Measure(const FrameMsgMeasure* measure) {
        const FrameSize room{measure->width, measure->height};
        const float line = FrameGetTextStyleHeight(m_frameId);
        // The max keeps the unsigned subtraction from wrapping at a count of zero: 0 or 1 strings
        // give no gap, 3 give two.
        const float gaps = float(std::max(m_count, 1u) - 1);
        FrameSize desired{0, 0};
        if (m_horizontal) {
            // Starts at the text style's height, so a row without strings still has a height.
            desired.height = line;
            for (uint32_t i = 0; i < m_count; ++i) {
                FrameSize size = Extent(i, room, ROW_TEXT_FLAGS);
                desired.width += size.width;
                desired.height = std::max(desired.height, size.height);
            }
            desired.width += ROW_GAP * gaps;
        } else {
            desired.width = line;
            for (uint32_t i = 0; i < m_count; ++i) {
                FrameSize size = Extent(i, room, LINE_TEXT_FLAGS);
                desired.width = std::max(desired.width, size.width);
                desired.height += size.height;
            }
            desired.height += LINE_GAP * gaps;
            // Missing lines are made up at the style's height. With two strings and all heights
            // 16: 32 + 2 for the gap + 32 for two missing lines + 6 = 72.
            if (m_count < MIN_LINES)
                desired.height += float(MIN_LINES - m_count) * line + MIN_LINES_EXTRA;
        }
        *measure->size = desired;
    }

    // False means the paint is not one of this window's two, and OnMsg then leaves passOn as it
    // was.
    bool PaintDefault(const FramePaintMsg* paint) {
        uint32_t argb = 0;
        if (paint->first == CTL_IME_READING_PAINT_BACKGROUND)
            argb = BACKGROUND_ARGB;
        else if (paint->first == CTL_IME_READING_PAINT_SELECTION)
            argb = SELECTION_ARGB;
        else
            return false;
        CtlPaintSolid(m_frameId, paint->rect, argb, paint->layer, paint->model);
        return true;
    }

    bool m_horizontal = false;
    uint32_t m_count = 0;
    uint32_t m_selected = 0;
    // Only the first m_count entries belong to the current reading; later ones may still hold text
    // from a longer one before it.
    std::array<TArray<char16_t>, CTL_IME_READING_MAX_STRINGS> m_strings;
};

int32_t CImeReading::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    const FrameId frameId = m_frameId;
    switch (hdr->msgId) {
    case CTL_IME_READING_MSG_SET_READING:
        SetReading(static_cast<const FrameMsgImeReading*>(msg));
        break;
    case CTL_IME_READING_MSG_DRAW_TEXT:
        CtlDrawTextDefault(frameId, static_cast<const FrameTextMsg*>(msg));
        break;
    case FRAME_MSG_GET_MARGINS:
        ASSERT_MSG(out, "clientBorder");
        *static_cast<FrameRect*>(out) = {3, 2, 3, 2};
        *passOn = false;
        break;
    case FRAME_MSG_PAINT:
        if (PaintDefault(static_cast<const FramePaintMsg*>(msg)))
            *passOn = false;
        break;
    case FRAME_MSG_PAINT_LAYERS:
        Paint(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_MEASURE:
        Measure(static_cast<const FrameMsgMeasure*>(msg));
        break;
    // Measure depends on the text style, so a new style needs a new size as well as a repaint.
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(frameId);
        FrameInvalidateSize(frameId);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlImeReadingProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CImeReading, CtlDefProc>(hdr, msg, out);
}
