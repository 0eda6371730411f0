// The message dialog: an optional icon, the message text, one to three
// buttons chosen by style and an optional check box. It tells its parent
// which button was pressed and then closes itself, unless told to stay
// open. Its base class is the dialog class, so Tab moves between its
// buttons and Enter and Escape reach the buttons that own them.
#pragma once

#include "engine/controls/ctlimg.h"

constexpr uint32_t DLG_MSG_STYLE_BTN_A = 0x1000;
constexpr uint32_t DLG_MSG_STYLE_BTN_CHECK = 0x2000;
constexpr uint32_t DLG_MSG_STYLE_BTN_B = 0x4000;
constexpr uint32_t DLG_MSG_STYLE_BTN_C = 0x8000;
constexpr uint32_t DLG_MSG_STYLE_BTN_D = 0x10000;
constexpr uint32_t DLG_MSG_STYLE_ICON_2 = 0x20000;
constexpr uint32_t DLG_MSG_STYLE_ICON_1 = 0x40000;
constexpr uint32_t DLG_MSG_STYLE_ICON_0 = 0x80000;
constexpr uint32_t DLG_MSG_STYLE_KEEP_OPEN = 0x100000;
constexpr uint32_t DLG_MSG_STYLE_WIDE = 0x400000;

// Child codes.
enum DlgMsgChild : int32_t {
    DLG_MSG_CHILD_ICON = 0,
    DLG_MSG_CHILD_TEXT = 1,
    DLG_MSG_CHILD_BTN2 = 2,
    DLG_MSG_CHILD_CHECK = 3,
    DLG_MSG_CHILD_BTN4 = 4,
    DLG_MSG_CHILD_BTN5 = 5,
    DLG_MSG_CHILD_BTN6 = 6,
};

enum DlgMsgMsgId : uint32_t {
    DLG_MSG_MSG_GET_CLASSES = 70,     // out: DlgMsgClasses (answered by skins)
    DLG_MSG_MSG_IS_CHECKED = 71,      // out: uint32_t
    DLG_MSG_MSG_SET_TEXT = 72,        // msg: coded text
    DLG_MSG_MSG_SET_BTN2_TEXT = 73,   // msg: coded text
    DLG_MSG_MSG_SET_CHECKED = 74,     // msg: 0 or 1
    DLG_MSG_MSG_SET_BTN3_TEXT = 75,   // msg: coded text (the check box)
    DLG_MSG_MSG_SET_BTN4_TEXT = 76,
    DLG_MSG_MSG_SET_BTN5_TEXT = 77,
    DLG_MSG_MSG_SET_BTN6_TEXT = 78,
    DLG_MSG_MSG_SET_ICON = 79,        // msg: CtlImgImage
};

enum DlgMsgNotifyId : uint32_t {
    DLG_MSG_NOTIFY_LINK = 6,    // value: the link's anchor id
    DLG_MSG_NOTIFY_BTN2 = 7,
    DLG_MSG_NOTIFY_CHECK = 8,   // value: 1 ticked, 0 cleared
    DLG_MSG_NOTIFY_BTN4 = 9,
    DLG_MSG_NOTIFY_BTN5 = 10,
    DLG_MSG_NOTIFY_BTN6 = 11,
};

// Classes a skin adds: the button class to each button, the text class to
// the message; null adds nothing.
struct DlgMsgClasses {
    FrameProc buttonClass;
    FrameProc textClass;
};

// The create parameter is the message's coded text, or null.
int32_t DlgMsgProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The icons' image list for every message dialog, until the event context
// that set it closes. The dialogs hold a handle of their own.
void DlgMsgSetImageList(HFrameImageList imageList);

uint32_t DlgMsgIsChecked(FrameId frameId);
void DlgMsgSetChecked(FrameId frameId, uint32_t checked);
void DlgMsgSetText(FrameId frameId, const char16_t* codedText);
// Text for a button the style did not make is ignored.
void DlgMsgSetButtonText(FrameId frameId, int32_t childCode, const char16_t* codedText);
void DlgMsgSetIcon(FrameId frameId, const CtlImgImage* image);
