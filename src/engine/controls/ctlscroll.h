// The scroll bar: a range of integer positions, a page size and a position
// shown as two arrows, a track and a proportional thumb. It scrolls nothing
// itself: clicks, held buttons, thumb drags and arrow keys become
// notifications to its parent, which sets the position back. Skins answer
// its metrics query and paint its parts (FRAME_MSG_PAINT kinds below).
#pragma once

#include "engine/controls/ctldef.h"

constexpr uint32_t CTL_SCROLL_STYLE_HORIZONTAL = 0x2000;
// Positions run from the end to the start.
constexpr uint32_t CTL_SCROLL_STYLE_REVERSE = 0x4000;
// No track and no thumb; the bar does not stretch along its axis.
constexpr uint32_t CTL_SCROLL_STYLE_ARROWS_ONLY = 0x8000;

enum CtlScrollMsgId : uint32_t {
    CTL_SCROLL_MSG_GET_METRICS = 70,   // msg: CtlScrollMetrics, answered by skins
    CTL_SCROLL_MSG_GET_ELEMENT = 71,   // out: uint32_t
    CTL_SCROLL_MSG_GET_SIZE = 72,      // out: uint32_t
    CTL_SCROLL_MSG_GET_POS = 73,       // out: uint32_t
    CTL_SCROLL_MSG_GET_RANGE = 74,     // out: CtlScrollRange
    CTL_SCROLL_MSG_SCROLL_SMOOTH = 75, // msg: signed amount
    CTL_SCROLL_MSG_SHOW_RANGE = 76,    // msg: CtlScrollRange {first, last}
    CTL_SCROLL_MSG_SET_SIZE = 77,      // msg: page size
    CTL_SCROLL_MSG_SET_POS = 78,       // msg: position
    CTL_SCROLL_MSG_SET_RANGE = 79,     // msg: CtlScrollRange
};

enum CtlScrollNotifyId : uint32_t {
    CTL_SCROLL_NOTIFY_LINE_INC = 6,
    CTL_SCROLL_NOTIFY_LINE_DEC = 7,
    CTL_SCROLL_NOTIFY_PAGE_INC = 8,
    CTL_SCROLL_NOTIFY_PAGE_DEC = 9,
    CTL_SCROLL_NOTIFY_POSITION = 10,   // value: the new position
};

// The part pressed and held.
enum CtlScrollElement : uint32_t {
    CTL_SCROLL_ELEMENT_NONE = 0,
    CTL_SCROLL_ELEMENT_END_ARROW = 1,
    CTL_SCROLL_ELEMENT_START_ARROW = 2,
    CTL_SCROLL_ELEMENT_TRACK_AFTER = 3,
    CTL_SCROLL_ELEMENT_TRACK_BEFORE = 4,
    CTL_SCROLL_ELEMENT_THUMB = 5,
};

// FRAME_MSG_PAINT kinds the bar asks for (layer 4: arrows and track,
// layer 5: the thumb).
enum CtlScrollPaintKind : uint32_t {
    CTL_SCROLL_PAINT_END_ARROW = 1,
    CTL_SCROLL_PAINT_START_ARROW = 2,
    CTL_SCROLL_PAINT_TRACK = 3,
    CTL_SCROLL_PAINT_THUMB = 4,
};

// Zero values: the defaults (thickness 12; arrows as long as the bar is thick).
struct CtlScrollMetrics {
    float thickness;
    float arrowLength;
};

struct CtlScrollRange {
    uint32_t min;
    uint32_t max;
};

int32_t CtlScrollProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The page size is smaller than the count of positions.
uint32_t CtlScrollIsNeeded(FrameId frameId);
void CtlScrollGetRange(FrameId frameId, CtlScrollRange* range);
uint32_t CtlScrollGetElement(FrameId frameId);
uint32_t CtlScrollGetSize(FrameId frameId);
uint32_t CtlScrollGetPos(FrameId frameId);
void CtlScrollScrollSmooth(FrameId frameId, int32_t amount);
void CtlScrollShowRange(FrameId frameId, uint32_t first, uint32_t last);
void CtlScrollSetSize(FrameId frameId, uint32_t size);
void CtlScrollSetPos(FrameId frameId, uint32_t pos);
void CtlScrollSetRange(FrameId frameId, uint32_t min, uint32_t max);
