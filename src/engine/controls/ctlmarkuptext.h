// The markup text control: coded text that decodes to markup, drawn and
// measured by the markup layout, with live links (child text buttons, one
// per line piece of a link) and images (child image controls). It reports
// link clicks and the links' texts to its parent, and never takes the focus,
// keys or the mouse itself.
//
// A link only reports its anchor id: what the anchor leads to is the
// parent's to decide.
#pragma once

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlmarkup.h"

template <class T>
class TArray;

// Every text run on one line.
constexpr uint32_t CTL_TEXTML_STYLE_SINGLE_LINE = 0x2000;
// Links are child buttons, and their texts are collected after decoding.
constexpr uint32_t CTL_TEXTML_STYLE_LINKS = 0x4000;
// The link buttons click on the press.
constexpr uint32_t CTL_TEXTML_STYLE_LINKS_ON_PRESS = 0x8000;

enum CtlTextMlMsgId : uint32_t {
    CTL_TEXTML_MSG_REDECODE = 70,             // none
    CTL_TEXTML_MSG_GET_LINK_TEXT = 71,        // msg: CtlTextMlLinkTextMsg; out: char16_t buffer
    CTL_TEXTML_MSG_GET_LINK_PARAM_TEXT = 72,  // msg: CtlTextMlLinkTextMsg; out: char16_t buffer
    CTL_TEXTML_MSG_GET_TEXT = 73,             // out: TArray<char16_t>*
    CTL_TEXTML_MSG_GET_CODED_TEXT = 74,       // out: TArray<char16_t>*
    CTL_TEXTML_MSG_SET_LINK_COLOR = 75,       // msg: const uint32_t* ARGB
    CTL_TEXTML_MSG_SET_LINK_FLAGS = 76,       // msg: text flags
    CTL_TEXTML_MSG_SET_LINK_HOVER_COLOR = 77, // msg: const uint32_t* ARGB
    CTL_TEXTML_MSG_SET_TEXT_COLOR = 78,       // msg: const uint32_t* ARGB
    CTL_TEXTML_MSG_SET_PARENT_EDITS = 79,     // msg: 0 or 1
    CTL_TEXTML_MSG_SET_TEXT_FLAGS = 80,       // msg: text flags
    CTL_TEXTML_MSG_SET_CODED_TEXT = 82,       // msg: coded text
    CTL_TEXTML_MSG_SET_CODED_TEXT_IMAGES = 83,// msg: CtlTextMlCodedTextImages
};

enum CtlTextMlNotifyId : uint32_t {
    CTL_TEXTML_NOTIFY_LINKS = 6,         // out: CtlTextMlLinks
    CTL_TEXTML_NOTIFY_LINK_CLICK = 7,    // value: the anchor id
    CTL_TEXTML_NOTIFY_PARENT_EDIT = 8,   // out: TArray<char16_t>* the decoded text, to change
    CTL_TEXTML_NOTIFY_DECODED = 9,       // value: the decode cookie
};

struct CtlTextMlLinkTextMsg {
    int32_t anchorId;
    uint32_t maxUnits;   // of the buffer, terminator included
};

struct CtlTextMlCodedTextImages {
    const char16_t* codedText;
    uint32_t imageCount;
    const char16_t* const* imageFilenames;
};

// One collected link: its anchor and the text of one of its runs.
struct CtlTextMlLink {
    int32_t anchorId;
    const char16_t* text;   // valid until the next decode
};
struct CtlTextMlLinks {
    const CtlTextMlLink* links;   // null when none
    uint32_t count;
};

// The create parameter points to one: a coded text, or null.
struct CtlTextMlCreateParam {
    const char16_t* codedText;
};

int32_t CtlTextMlProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlTextMlRedecode(FrameId frameId);
// The displayed text of every link button of the anchor, joined, at most
// maxUnits with the terminator.
void CtlTextMlGetLinkText(FrameId frameId, int32_t anchorId, char16_t* buffer, uint32_t maxUnits);
// The "text=" of the anchor's first link button.
void CtlTextMlGetLinkParamText(FrameId frameId, int32_t anchorId, char16_t* buffer, uint32_t maxUnits);
// Terminated; empty until decoded.
void CtlTextMlGetText(FrameId frameId, TArray<char16_t>* decodedText);
void CtlTextMlGetCodedText(FrameId frameId, TArray<char16_t>* codedText);
void CtlTextMlSetLinkColor(FrameId frameId, uint32_t argb);
void CtlTextMlSetLinkFlags(FrameId frameId, uint32_t textFlags);
void CtlTextMlSetLinkHoverColor(FrameId frameId, uint32_t argb);
void CtlTextMlSetTextColor(FrameId frameId, uint32_t argb);
void CtlTextMlSetParentEdits(FrameId frameId, uint32_t parentEdits);
void CtlTextMlSetTextFlags(FrameId frameId, uint32_t textFlags);
void CtlTextMlSetCodedText(FrameId frameId, const char16_t* codedText);
// imageFilenames[n] is the image of "<img=n>".
void CtlTextMlSetCodedTextImages(FrameId frameId, const char16_t* codedText, uint32_t imageCount,
                                 const char16_t* const* imageFilenames);
