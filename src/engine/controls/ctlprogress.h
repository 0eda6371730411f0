// The progress bar: a filled bar of current out of max, with an optional
// label or an automatic percent or count text, and a fill that can run by
// itself at a number of increments per second. Skins draw their own bar by
// answering CTL_PROGRESS_MSG_DRAW.
#pragma once

#include "engine/controls/ctldef.h"

constexpr uint32_t CTL_PROGRESS_STYLE_TEXT_PERCENT = 0x2000;   // "<n>%"
constexpr uint32_t CTL_PROGRESS_STYLE_TEXT_COUNT = 0x4000;     // "<current> / <max>"
constexpr uint32_t CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000;

enum CtlProgressMsgId : uint32_t {
    CTL_PROGRESS_MSG_GET_CURRENT = 70,   // out: uint32_t
    CTL_PROGRESS_MSG_GET_MAX = 71,       // out: uint32_t
    CTL_PROGRESS_MSG_SET_CURRENT = 72,   // msg: value
    CTL_PROGRESS_MSG_SET_RATE = 73,      // msg: const float*, increments per second
    CTL_PROGRESS_MSG_SET_MAX = 74,       // msg: value
    CTL_PROGRESS_MSG_SET_PERCENT = 75,   // msg: percent of max
    CTL_PROGRESS_MSG_SET_LABEL = 76,     // msg: coded text or null
    CTL_PROGRESS_MSG_DRAW_TEXT = 77,     // msg: FrameTextMsg
    CTL_PROGRESS_MSG_DRAW = 78,          // msg: CtlProgressDrawMsg
    CTL_PROGRESS_MSG_INVALIDATE = 79,    // msg: CTL_PROGRESS_PART_* bits
};

enum CtlProgressNotifyId : uint32_t {
    CTL_PROGRESS_NOTIFY_DONE = 6,   // the running fill reached 0 or max
};

constexpr uint32_t CTL_PROGRESS_PART_FILL = 0x3;
constexpr uint32_t CTL_PROGRESS_PART_TEXT = 0x4;

// Sent at every content paint: the paint's dirty layers and rects, the
// values, and the display string (null when it is shorter than 2 units).
struct CtlProgressDrawMsg {
    uint32_t layers;
    FrameRect client;
    FrameRect outer;
    uint32_t curr;
    uint32_t max;
    const char16_t* text;
};

int32_t CtlProgressProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t CtlProgressGetCurrent(FrameId frameId);
uint32_t CtlProgressGetMax(FrameId frameId);
void CtlProgressSetCurrent(FrameId frameId, uint32_t curr);
void CtlProgressSetMax(FrameId frameId, uint32_t max);
void CtlProgressSetPercent(FrameId frameId, uint32_t percent);
void CtlProgressSetRate(FrameId frameId, float incrementsPerSecond);
void CtlProgressSetLabel(FrameId frameId, const char16_t* codedText);

// For skins: a vertical bar is drawn as a horizontal one in a rotated rect,
// and its models turned back upright.
bool CtlProgressRectIsVertical(const FrameRect& rect);
// {x0, y0, x1, y1} becomes {y0, -x1, y1, -x0}.
void CtlProgressRotateRect(FrameRect* rect);
// Gives each model (slot 0) the opposite quarter turn as its world
// transform, so that what was drawn in the rotated rect stands upright.
void CtlProgressRotateModels(uint32_t modelCount, const HGrModel* models);
