// The drop list: a closed field that shows the selected item's text and
// opens a popup list (a list control, child code CTL_LIST) to choose
// another. Items carry coded text, a 32-bit data word and a choosable flag
// (an item that is not choosable shows dimmed and cannot be chosen in the
// popup), may be kept sorted by a caller's function, and are chosen with
// the mouse, the arrow keys or, on a tab stop, by typing the start of their
// text. The list is open exactly while the CTL_LIST child exists.
#pragma once

#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplistitem.h"

#include <cstdint>

// The popup list's child code.
constexpr int32_t CTL_LIST = 0;

// The popup's rows are laid out on one line each.
constexpr uint32_t CTL_DROP_LIST_STYLE_SINGLE_LINE = 0x2000;

enum CtlDropListMsgId : uint32_t {
    CTL_DROP_LIST_MSG_ADD_CODED_ITEM = 70,    // msg: CtlDropListItemMsg
    CTL_DROP_LIST_MSG_ADD_DIMMED_ITEM = 71,   // msg: CtlDropListItemMsg
    CTL_DROP_LIST_MSG_REMOVE_ALL = 72,
    CTL_DROP_LIST_MSG_CLOSE = 73,
    CTL_DROP_LIST_MSG_GET_COUNT = 74,         // out: uint32_t
    // Sent by the drop list to itself: out CtlDropListPopupMetrics, zero
    // unless a subclass answers.
    CTL_DROP_LIST_MSG_GET_POPUP_METRICS = 75,
    CTL_DROP_LIST_MSG_GET_SELECTION = 76,     // out: uint32_t
    CTL_DROP_LIST_MSG_GET_ITEM_TEXT = 77,     // msg: CtlDropListTextMsg
    CTL_DROP_LIST_MSG_GET_ITEM_DATA = 78,     // msg: CtlDropListDataMsg, data out
    CTL_DROP_LIST_MSG_OPEN = 79,
    CTL_DROP_LIST_MSG_SET_LIST_HEIGHT = 80,   // msg: const float*
    CTL_DROP_LIST_MSG_SET_SELECTION = 81,     // msg: index, -1 the last item
    CTL_DROP_LIST_MSG_SET_SORT_FUNC = 82,     // msg: CtlDropListSortFunc or null
    CTL_DROP_LIST_MSG_SET_ITEM_DATA = 83,     // msg: CtlDropListDataMsg, index -1 the last item
    // Sent by the drop list to itself to draw the selected item's text
    // (FrameTextMsg); skins answer it to colour the text.
    CTL_DROP_LIST_MSG_DRAW_TEXT = 84,
};

enum CtlDropListNotifyId : uint32_t {
    CTL_DROP_LIST_NOTIFY_SELECTION = 6,   // value: the new selection
    CTL_DROP_LIST_NOTIFY_CLOSED = 7,      // the popup is being destroyed
    CTL_DROP_LIST_NOTIFY_OPENED = 8,      // the mouse or a key opened it
};

struct CtlDropListItemMsg {
    const char16_t* text;
    uint32_t data;
};
struct CtlDropListTextMsg {
    uint32_t index;
    uint32_t maxUnits;
    char16_t* buffer;
};
struct CtlDropListDataMsg {
    uint32_t index;
    uint32_t data;
};
struct CtlDropListPopupMetrics {
    FrameProc popupProc;   // null: the default popup
    float xOffset;
    float widthAdjust;
    float y0Offset;        // below the drop list
    float y1Offset;        // above it
};
// The create parameter points to one: null, or coded texts one after
// another, each terminated, ended by an empty text. Each becomes a
// choosable item with data word 0.
struct CtlDropListCreate {
    const char16_t* texts;
};

int32_t CtlDropListProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t CtlDropListIsOpen(FrameId frameId);
void CtlDropListAddCodedItem(FrameId frameId, const char16_t* text, uint32_t data);
void CtlDropListAddDimmedItem(FrameId frameId, const char16_t* text, uint32_t data);
void CtlDropListRemoveAll(FrameId frameId);
void CtlDropListClose(FrameId frameId);
uint32_t CtlDropListGetCount(FrameId frameId);
uint32_t CtlDropListGetSelection(FrameId frameId);
// Empty while the item is not decoded.
void CtlDropListGetItemText(FrameId frameId, uint32_t index, uint32_t maxUnits, char16_t* buffer);
uint32_t CtlDropListGetItemData(FrameId frameId, uint32_t index);
void CtlDropListOpen(FrameId frameId);
void CtlDropListSetListHeight(FrameId frameId, float height);
void CtlDropListSetSelection(FrameId frameId, uint32_t index);
void CtlDropListSetSortFunc(FrameId frameId, CtlDropListSortFunc sortFunc);
void CtlDropListSetItemData(FrameId frameId, uint32_t index, uint32_t data);
