// The character action button: a button that belongs to one named
// character and, when pressed, opens a small menu of up to six actions on
// that character below it. The player clicks an action in the open menu,
// or presses the button, drags onto an action and lets go. The chosen
// action goes to the button's parent as GM_CHAR_ACTION_NOTIFY_CHOSEN; what
// it does is the parent's business (the friends list's entries hold one).
//
//   GmCharActionCreate create{mask, name};
//   FrameCreate(entry, 0, code, GmCharActionProc, reinterpret_cast<uintptr_t>(&create), nullptr);
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr uint32_t CHAR_ACTIONS = 6;
constexpr uint32_t CHAR_ACTION_NONE = CHAR_ACTIONS;   // no item under the pointer
constexpr uint32_t CHAR_ACTION_NAME_CHARS = 20;       // the name is cut to this

// The button's create parameter points to one. Bit i of the mask offers
// action i; bits from 6 up are ignored.
struct GmCharActionCreate {
    uint32_t actionMask;
    const char16_t* name;
};

// Child 0 of the button while the menu is open.
constexpr int32_t CHAR_ACTION_CHILD_MENU = 0;
// Notification to the button's parent: the chosen action (0 to 5).
constexpr uint32_t GM_CHAR_ACTION_NOTIFY_CHOSEN = 9;
// A menu item's highlight (msg: 0 or not).
constexpr uint32_t GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT = 70;
// The string each action's item shows, the name its literal argument.
constexpr uint32_t GM_CHAR_ACTION_TEXT[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
constexpr uint32_t GM_CHAR_ACTION_ITEM_ARGB = 0xFFF0F0F0;
constexpr uint32_t GM_CHAR_ACTION_ITEM_HIGHLIGHT_ARGB = 0xFFFFEAB8;

int32_t GmCharActionProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A menu item; its create parameter points to GmCharActionCreate with the
// item's action as actionMask.
int32_t GmCharActionItemProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The action of the first menu item containing the point (in the menu's
// coordinates); CHAR_ACTION_NONE when none or when the menu is closed.
uint32_t GmCharActionHitTest(FrameId button, FramePoint point);
