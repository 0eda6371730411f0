// The text button: a run of coloured text that acts as a button, like a
// link. It clicks on a left press and release over it or on Enter, Space
// or keypad Enter, and takes its hover colour while the mouse is over it.
#pragma once

#include "engine/controls/ctldef.h"

// The click is raised on the press instead of on the release.
constexpr uint32_t CTL_TEXT_BTN_STYLE_NOTIFY_ON_PRESS = 0x2000;
// The button keeps its text models, drawn in the model colour.
constexpr uint32_t CTL_TEXT_BTN_STYLE_KEEP_MODELS = 0x4000;

enum CtlTextBtnMsgId : uint32_t {
    CTL_TEXT_BTN_MSG_CLICK = 70,             // none
    CTL_TEXT_BTN_MSG_GET_COLOR = 71,         // msg: uint32_t* ARGB
    CTL_TEXT_BTN_MSG_GET_HOVER_COLOR = 72,   // msg: uint32_t* ARGB
    CTL_TEXT_BTN_MSG_GET_TEXT = 73,          // msg: CtlTextBtnTextMsg
    CTL_TEXT_BTN_MSG_GET_TEXT_LENGTH = 74,   // msg: uint32_t* characters
    CTL_TEXT_BTN_MSG_SET_COLOR = 75,         // msg: const uint32_t* ARGB
    CTL_TEXT_BTN_MSG_SET_TEXT_FLAGS = 76,    // msg: const uint32_t* flags
    CTL_TEXT_BTN_MSG_SET_HOVER_COLOR = 77,   // msg: const uint32_t* ARGB
    CTL_TEXT_BTN_MSG_SET_MODEL_COLOR = 78,   // msg: const uint32_t* ARGB
    CTL_TEXT_BTN_MSG_SET_CODED_TEXT = 79,    // msg: coded text
    CTL_TEXT_BTN_MSG_SET_TEXT = 80,          // msg: CtlTextBtnTextMsg
};

enum CtlTextBtnNotifyId : uint32_t {
    CTL_TEXT_BTN_NOTIFY_CLICK = 6,     // value 0; on press, out: the double-click bit
    CTL_TEXT_BTN_NOTIFY_HOVER = 7,     // value: 1 entered, 0 left
    CTL_TEXT_BTN_NOTIFY_DECODED = 8,   // value: the decode cookie
};

// A text and its buffer size in characters (with the terminator when
// copying out; at most that many characters when setting).
struct CtlTextBtnTextMsg {
    char16_t* text;
    uint32_t chars;
};

int32_t CtlTextBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlTextBtnSetCodedText(FrameId frameId, const char16_t* codedText);
void CtlTextBtnSetText(FrameId frameId, const char16_t* text, uint32_t maxChars);
void CtlTextBtnGetText(FrameId frameId, char16_t* text, uint32_t chars);
void CtlTextBtnSetTextFlags(FrameId frameId, uint32_t flags);
