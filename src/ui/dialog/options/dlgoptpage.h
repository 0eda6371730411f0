// What the options' pages share: their answers to the frame system's size
// and measure messages come from their layout.
#pragma once

#include "engine/controls/ctllayout.h"
#include "engine/frame/frame.h"

// FRAME_MSG_SIZE: the children arranged in the page's client rectangle.
inline void UiOptPageArrange(Ui::CLayout& layout, const void* msg) {
    if (const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg))
        layout.Arrange({0, 0, size->width, size->height});
}

// FRAME_MSG_MEASURE: the layout's size is the page's unless it is 0 x 0,
// which leaves the answer to the base (false then).
inline bool UiOptPageMeasure(Ui::CLayout& layout, const void* msg) {
    const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
    if (!measure || !measure->size)
        return false;
    const FrameSize size = layout.Measure({measure->width, measure->height});
    if (size.width == 0 && size.height == 0)
        return false;
    *measure->size = size;
    return true;
}

// Both of the above, for a page whose answers to them are only its
// layout's: true when the message was one of them (a measure the layout
// answered is not passed on to the base).
inline bool UiOptPageLayoutMsg(Ui::CLayout& layout, uint32_t msgId, const void* msg, bool* passOn) {
    if (msgId == FRAME_MSG_SIZE) {
        UiOptPageArrange(layout, msg);
        return true;
    }
    if (msgId == FRAME_MSG_MEASURE) {
        if (UiOptPageMeasure(layout, msg))
            *passOn = false;
        return true;
    }
    return false;
}
