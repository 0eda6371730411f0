// The slider: an integer value in a range, picked by dragging a thumb along
// a track, by holding the mouse on the track (the thumb steps toward the
// pointer) or with the arrow keys. Skins answer its metrics query and
// paint its track and thumb (FRAME_MSG_PAINT kinds below).
#pragma once

#include "engine/controls/ctldef.h"

// The track runs vertically, its minimum at the bottom.
constexpr uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000;

enum CtlSliderMsgId : uint32_t {
    CTL_SLIDER_MSG_SET_RANGE = 70,     // msg: CtlSliderRange
    CTL_SLIDER_MSG_SET_VALUE = 71,     // msg: value within the range
    CTL_SLIDER_MSG_GET_VALUE = 72,     // msg: int32_t* to the value
    CTL_SLIDER_MSG_GET_METRICS = 73,   // msg: CtlSliderMetrics, answered by skins
};

enum CtlSliderNotifyId : uint32_t {
    CTL_SLIDER_NOTIFY_PRESSED = 6,    // value 0
    CTL_SLIDER_NOTIFY_CHANGED = 7,    // value: the new value, after a user action
    CTL_SLIDER_NOTIFY_RELEASED = 8,   // value: the final value
};

enum CtlSliderPaintKind : uint32_t {
    CTL_SLIDER_PAINT_TRACK = 1,   // layer 4
    CTL_SLIDER_PAINT_THUMB = 2,   // layer 5
};

struct CtlSliderRange {
    int32_t min;
    int32_t max;
};

struct CtlSliderMetrics {
    float trackThickness;
    float thumbHeight;
    float thumbWidth;
};

int32_t CtlSliderProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlSliderSetRange(FrameId frameId, int32_t min, int32_t max);
void CtlSliderSetValue(FrameId frameId, int32_t value);
int32_t CtlSliderGetValue(FrameId frameId);
