// The text control: one coded or plain text with alignment styles, a
// colour and text flags, optionally built as models of their own colour.
// Mouse-transparent.
#pragma once

#include "engine/controls/ctldef.h"

template <class T>
class TArray;

constexpr uint32_t CTLTEXT_STYLE_CENTER = 0x4000;
constexpr uint32_t CTLTEXT_STYLE_RIGHT = 0x8000;
constexpr uint32_t CTLTEXT_STYLE_BOTTOM = 0x10000;
constexpr uint32_t CTLTEXT_STYLE_VCENTER = 0x20000;
constexpr uint32_t CTLTEXT_STYLE_SINGLE_LINE = 0x80000;
// The text is built as models that take the model colour.
constexpr uint32_t CTLTEXT_STYLE_MODEL = 0x100000;

enum CtlTextMsgId : uint32_t {
    CTLTEXT_MSG_GET_CODED_TEXT = 70,
    CTLTEXT_MSG_GET_COLOR = 71,
    CTLTEXT_MSG_GET_TEXT = 72,
    CTLTEXT_MSG_SET_MODEL_COLOR = 73,
    CTLTEXT_MSG_SET_COLOR = 74,
    CTLTEXT_MSG_SET_TEXT_FLAGS = 75,
    CTLTEXT_MSG_SET_CODED_TEXT = 76,
    CTLTEXT_MSG_SET_TEXT = 77,
};

// A decode finished; the value is the request's cookie.
constexpr uint32_t CTLTEXT_NOTIFY_DECODED = 6;

// The create parameter points to one: a coded text, or null.
struct CtlTextCreateParam {
    const char16_t* codedText;
};

int32_t CtlTextProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The texts come back terminated; an absent text is the terminator alone.
void CtlTextGetCodedText(FrameId frameId, TArray<char16_t>* codedText);
uint32_t CtlTextGetColor(FrameId frameId);
// Empty until the coded text is decoded.
void CtlTextGetText(FrameId frameId, TArray<char16_t>* decodedText);
void CtlTextSetModelColor(FrameId frameId, uint32_t argb);
// 0: the text style's colour.
void CtlTextSetColor(FrameId frameId, uint32_t argb);
void CtlTextSetTextFlags(FrameId frameId, uint32_t textFlags);
void CtlTextSetCodedText(FrameId frameId, const char16_t* codedText);
void CtlTextSetText(FrameId frameId, const char16_t* text);
