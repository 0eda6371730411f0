// The input method's reading window: the reading strings of a composition
// (up to 20), in a row or one per line with the selected one highlighted.
// The edit control makes it and fills it from the input method's events; a
// skin may subclass it and draw the strings itself.
#pragma once

#include "engine/controls/ctldef.h"

constexpr uint32_t CTL_IME_READING_MAX_STRINGS = 20;

enum CtlImeReadingMsgId : uint32_t {
    // msg: const FrameMsgImeReading*, the input method's record as the
    // focus frame got it: {horizontal, count (above 20 taken as 20),
    // selected index, bytes of the strings}, then the terminated strings.
    CTL_IME_READING_MSG_SET_READING = 70,
    CTL_IME_READING_MSG_DRAW_TEXT = 71,     // msg: const FrameTextMsg*, sent to itself per string
};

// FRAME_MSG_PAINT kinds it asks for.
enum CtlImeReadingPaintKind : uint32_t {
    CTL_IME_READING_PAINT_BACKGROUND = 0,
    CTL_IME_READING_PAINT_SELECTION = 1,   // the selected line of a vertical window (content layer 4)
};

int32_t CtlImeReadingProc(const FrameMsgHdr* hdr, void* msg, void* out);
