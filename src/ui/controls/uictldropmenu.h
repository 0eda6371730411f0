// The game's pop-up menu: a small button that opens a list of entries next
// to it. The owner fills the list each time it opens (notification
// UI_CTL_DROP_MENU_NOTIFY_FILL, during which it adds entries and
// separators) and hears the chosen entry's value after the list has closed
// (UI_CTL_DROP_MENU_NOTIFY_CHOSEN).
//
//   UiCtlDropMenuCreate create{UiCtlDropMenuButtonProc, 0};
//   FrameId menu = FrameCreate(window, 0, CODE_MENU, UiCtlDropMenuProc,
//                              reinterpret_cast<uintptr_t>(&create), nullptr);
//   FrameAddClass(UiCtlDropMenuGetButton(menu), MySkinProc, 0);   // its look
//
// The button draws nothing itself: it asks its own frame for paint kinds
// UI_CTL_DROP_MENU_PAINT_*, which a skin class added on top of it answers.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The menu's create argument (required): the button's class and its create
// argument (for UiCtlDropMenuButtonProc, the value it shows).
struct UiCtlDropMenuCreate {
    FrameProc buttonProc;
    uintptr_t buttonParam;
};

// Children of the menu frame.
constexpr int32_t UI_CTL_DROP_MENU_CHILD_BUTTON = 0;
constexpr int32_t UI_CTL_DROP_MENU_CHILD_LIST = 1;
// Child codes of the list's items.
constexpr int32_t UI_CTL_DROP_MENU_ITEM_ENTRY = 0;
constexpr int32_t UI_CTL_DROP_MENU_ITEM_SEPARATOR = 1;

// What an entry of the default class (UiCtlDropMenuEntryProc) shows: an
// icon frame of the given class and argument (none: no icon) and a coded
// text (null: none). Entries of other classes take the same record with
// their own data after entryProc.
struct UiCtlDropMenuEntryCreate {
    FrameProc entryProc;   // null: UiCtlDropMenuEntryProc
    FrameProc iconProc;
    uintptr_t iconParam;
    const char16_t* codedText;
};
// Messages 70 and 71: the entry's value, reported when it is chosen.
struct UiCtlDropMenuEntryMsg {
    uint32_t value;
    UiCtlDropMenuEntryCreate entry;
};

enum UiCtlDropMenuMsgId : uint32_t {
    UI_CTL_DROP_MENU_MSG_ADD_ENTRY = 70,            // msg: const UiCtlDropMenuEntryMsg*; only while open
    UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY = 71,   // the same, disabled
    UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR = 72,        // out: the separator's class (null: the divider)
    UI_CTL_DROP_MENU_MSG_GET_BUTTON = 73,           // out: FrameId*
    UI_CTL_DROP_MENU_MSG_REFILL = 74,               // while open: empties the list and asks for it again
    UI_CTL_DROP_MENU_MSG_SET_BUTTON_VALUE = 75,     // msg: the value the button shows
};

enum UiCtlDropMenuNotifyId : uint32_t {
    UI_CTL_DROP_MENU_NOTIFY_FILL = 6,     // value 0: the list has opened empty
    UI_CTL_DROP_MENU_NOTIFY_CHOSEN = 7,   // value: the chosen entry's; the list is gone
};

// The button's messages and notifications.
enum UiCtlDropMenuButtonMsgId : uint32_t {
    UI_CTL_DROP_MENU_BUTTON_MSG_SET_HIGHLIGHT = 70,   // msg: 0 or not
    UI_CTL_DROP_MENU_BUTTON_MSG_SET_VALUE = 71,       // msg: value
    UI_CTL_DROP_MENU_BUTTON_MSG_SET_OPEN = 72,        // msg: 0 or not (shown open, no notification)
};
constexpr uint32_t UI_CTL_DROP_MENU_BUTTON_NOTIFY_CLOSED = 6;
constexpr uint32_t UI_CTL_DROP_MENU_BUTTON_NOTIFY_OPENED = 7;
// A button that shows only (the mouse passes through it).
constexpr uint32_t UI_CTL_DROP_MENU_BUTTON_STYLE_PASSIVE = 0x1000;

// Paint kinds the button asks its own frame for (the value: the button's).
enum UiCtlDropMenuPaint : uint32_t {
    UI_CTL_DROP_MENU_PAINT_FACE_OPEN = 1,     // layer 0, value 0
    UI_CTL_DROP_MENU_PAINT_FACE_CLOSED = 2,   // layer 0, value 0
    UI_CTL_DROP_MENU_PAINT_HIGHLIGHT = 3,     // layer 2, while closed and highlighted or hovered
    UI_CTL_DROP_MENU_PAINT_GLYPH_OPEN = 4,    // layer 1
    UI_CTL_DROP_MENU_PAINT_GLYPH_CLOSED = 5,  // layer 1
};

int32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDropMenuButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The default entry: icon and text in a row, the hover highlight, chosen
// by a left-button release over it.
int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);

void UiCtlDropMenuAddEntry(FrameId menu, uint32_t value, const UiCtlDropMenuEntryCreate& entry, bool enabled = true);
void UiCtlDropMenuAddSeparator(FrameId menu, FrameProc separatorProc = nullptr);
FrameId UiCtlDropMenuGetButton(FrameId menu);
void UiCtlDropMenuRefill(FrameId menu);
void UiCtlDropMenuSetButtonValue(FrameId menu, uint32_t value);
