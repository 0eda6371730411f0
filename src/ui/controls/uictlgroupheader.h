// The collapsible group header of the game's lists: an expand button and
// the group's name as a text button. A click on either opens or closes the
// group; the owner hears of it and decides what opening means.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The name passes the mouse through.
constexpr uint32_t UI_GROUP_HEADER_STYLE_NAME_TRANSPARENT = 0x2000;

enum UiGroupHeaderChild : int32_t {
    UI_GROUP_HEADER_CHILD_BUTTON = 0,
    UI_GROUP_HEADER_CHILD_NAME = 1,
};

// The create parameter is the name's coded text (may be null).
enum UiGroupHeaderMsgId : uint32_t {
    UI_GROUP_HEADER_MSG_IS_OPEN = 70,    // out: uint32_t*
    UI_GROUP_HEADER_MSG_GET_NAME = 71,   // out: TArray<char16_t>* (decoded, terminated)
    UI_GROUP_HEADER_MSG_SET_OPEN = 72,   // msg: 0 or not (no notification)
    UI_GROUP_HEADER_MSG_SET_NAME = 73,   // msg: coded text
};
enum UiGroupHeaderNotifyId : uint32_t {
    UI_GROUP_HEADER_NOTIFY_TOGGLED = 6,        // value: 1 opened, 0 closed
    UI_GROUP_HEADER_NOTIFY_NAME_DECODED = 7,   // value: the decode cookie
};

int32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out);
