// The push button, check box and radio button: a label (coded or plain text
// with an '_' hot key), an optional image of a frame image list, checked and
// pushed states, keyboard activation, radio groups among siblings and a
// blinking label. Its own drawing is plain; skinned buttons are subclasses
// that answer its drawing hooks (messages 79 and 80, and paint requests).
#pragma once

#include "engine/controls/ctldef.h"

constexpr uint32_t CTL_BTN_STYLE_CANCEL = 0x2000;          // Escape presses it (priority)
constexpr uint32_t CTL_BTN_STYLE_DEFAULT = 0x4000;         // Enter and pad Enter (priority), Space
constexpr uint32_t CTL_BTN_STYLE_CHECK = 0x8000;           // each action toggles checked
constexpr uint32_t CTL_BTN_STYLE_ACT_ON_PRESS = 0x10000;   // acts when the left button goes down
constexpr uint32_t CTL_BTN_STYLE_PUSHLIKE = 0x20000;       // check or radio without the check glyph
constexpr uint32_t CTL_BTN_STYLE_RADIO = 0x40000;          // one of a sibling group
constexpr uint32_t CTL_BTN_STYLE_GROUP = 0x80000;          // first button of a radio group
constexpr uint32_t CTL_BTN_STYLE_MIN_WIDTH_3 = 0x100000;   // at least 3, 4.5 or 6 label heights wide
constexpr uint32_t CTL_BTN_STYLE_MIN_WIDTH_4_5 = 0x200000;
constexpr uint32_t CTL_BTN_STYLE_MIN_WIDTH_6 = 0x300000;
constexpr uint32_t CTL_BTN_STYLE_MIN_WIDTH_MASK = 0x300000;
constexpr uint32_t CTL_BTN_STYLE_ENTER_SPACE = 0x400000;   // Enter, pad Enter and Space, no priority

enum CtlBtnMsgId : uint32_t {
    CTL_BTN_MSG_CLICK = 70,
    CTL_BTN_MSG_SET_CHECKED = 71,
    CTL_BTN_MSG_IS_CHECKED = 72,
    CTL_BTN_MSG_IS_PUSHED = 73,
    CTL_BTN_MSG_SET_IMAGE_INDEX = 74,
    CTL_BTN_MSG_SET_IMAGE_LIST = 75,
    CTL_BTN_MSG_SET_CODED_TEXT = 76,
    CTL_BTN_MSG_SET_BLINK = 77,
    CTL_BTN_MSG_SET_TEXT = 78,
    // Sent by the button to itself: draw the label (a FrameTextMsg with
    // value1 the text layout flags, value2 the text flags, value3 the blink
    // phase).
    CTL_BTN_MSG_DRAW_TEXT = 79,
    // Sent by the button to itself: the check glyph's metrics (out:
    // CtlBtnGlyphMetrics, zero when nobody answers).
    CTL_BTN_MSG_GET_GLYPH_METRICS = 80,
};

enum CtlBtnNotifyId : uint32_t {
    CTL_BTN_NOTIFY_CLICKED = 6,
    CTL_BTN_NOTIFY_CHECKED = 7,
    CTL_BTN_NOTIFY_UNCHECKED = 8,
};

struct CtlBtnGlyphMetrics {
    float height;
    float width;
    float gap;
};

// The create parameter points to one: the label's coded text, or null.
struct CtlBtnCreateParam {
    const char16_t* codedText;
};

int32_t CtlBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlBtnClick(FrameId frameId);
void CtlBtnSetChecked(FrameId frameId, uint32_t checked);
uint32_t CtlBtnIsChecked(FrameId frameId);
uint32_t CtlBtnIsPushed(FrameId frameId);
void CtlBtnSetImageIndex(FrameId frameId, uint32_t index);
// The button holds a handle of its own; null removes the image.
void CtlBtnSetImageList(FrameId frameId, HFrameImageList imageList);
void CtlBtnSetCodedText(FrameId frameId, const char16_t* codedText);
// seconds null stops the blink.
void CtlBtnSetBlink(FrameId frameId, const float* seconds);
void CtlBtnSetText(FrameId frameId, const char16_t* text);
