// The frame list: a frame whose items are whole child frames, each made
// with a class of the caller's choice and addressed by its child code. The
// items stay in the frame system's child order, which a sort handler may
// keep sorted; they are stacked from the top edge down unless the caller
// lays them out itself. The items' notifications reach the list's parent.
//
// CtlFrameListProc is a class without a base: it answers only its own
// messages and passes nothing on. CtlFrameListSelectProc adds a single
// selection on top of it: one item at a time is told it is selected.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Hidden items keep their space, and showing or hiding one does not lay
// the list out again.
constexpr uint32_t CTL_FRAME_LIST_STYLE_KEEP_HIDDEN = 0x2000;
// The measured width is the widest item's instead of the whole offer.
constexpr uint32_t CTL_FRAME_LIST_STYLE_FIT_WIDTH = 0x4000;
// (Select) The selection moves to a neighbour when its item goes away.
constexpr uint32_t CTL_FRAME_LIST_STYLE_KEEP_SELECTION = 0x8000;
// (Select) The first item added to an empty list is selected.
constexpr uint32_t CTL_FRAME_LIST_STYLE_SELECT_FIRST = 0x10000;

// Where an item lies against a sibling.
enum CtlFrameListRelation : uint32_t {
    CTL_FRAME_LIST_REL_NEXT = 0,    // after the sibling
    CTL_FRAME_LIST_REL_PREV = 1,    // before the sibling
    CTL_FRAME_LIST_REL_FIRST = 2,   // the sibling is not read
    CTL_FRAME_LIST_REL_LAST = 3,
};

enum CtlFrameListMsgId : uint32_t {
    CTL_FRAME_LIST_MSG_CLEAR = 70,
    CTL_FRAME_LIST_MSG_ADD_ITEM = 71,            // msg: const CtlFrameListItemDesc*; out: FrameId* (may be null)
    CTL_FRAME_LIST_MSG_REMOVE_ITEM = 72,         // msg: child code
    CTL_FRAME_LIST_MSG_GET_ITEM = 73,            // msg: CtlFrameListGetItemMsg*
    CTL_FRAME_LIST_MSG_GET_SHOWN_ITEM = 74,      // msg: CtlFrameListGetItemMsg*
    CTL_FRAME_LIST_MSG_GET_ITEM_FRAME = 75,      // msg: child code; out: FrameId*
    CTL_FRAME_LIST_MSG_GET_ITEM_RECT = 76,       // msg: child code; out: FrameRect* (root coordinates)
    CTL_FRAME_LIST_MSG_IS_EMPTY = 77,            // out: bool*
    CTL_FRAME_LIST_MSG_IS_ITEM_SHOWN = 78,       // msg: child code; out: bool*
    CTL_FRAME_LIST_MSG_MOVE_ITEM = 79,           // msg: const CtlFrameListMoveItemMsg*
    CTL_FRAME_LIST_MSG_SORT = 80,
    CTL_FRAME_LIST_MSG_RESORT_ITEM = 81,         // msg: child code
    CTL_FRAME_LIST_MSG_SET_LAYOUT_PROC = 82,     // msg: CtlFrameListLayoutProc
    CTL_FRAME_LIST_MSG_SET_MEASURE_PROC = 83,    // msg: CtlFrameListMeasureProc
    CTL_FRAME_LIST_MSG_SET_SORT_HANDLER = 84,    // msg: CtlFrameListSortHandler
    CTL_FRAME_LIST_MSG_SHOW_ITEM = 85,           // msg: const CtlFrameListShowItemMsg*
    // The select subclass's.
    CTL_FRAME_LIST_MSG_CLEAR_SELECTION = 86,
    CTL_FRAME_LIST_MSG_GET_SELECTION = 87,       // out: CtlFrameListSelection*
    CTL_FRAME_LIST_MSG_SELECT_ITEM = 88,         // msg: child code
};

// What the select subclass sends to its items, without arguments.
enum CtlFrameListItemMsgId : uint32_t {
    CTL_FRAME_LIST_ITEM_MSG_DESELECT = 70,
    CTL_FRAME_LIST_ITEM_MSG_SELECT = 71,
};

enum CtlFrameListNotifyId : uint32_t {
    // Value: const FrameNotifyMsg*, a copy of the item's notification.
    CTL_FRAME_LIST_NOTIFY_ITEM = 6,
    // Value: the item's code.
    CTL_FRAME_LIST_NOTIFY_DESELECTED = 7,
    CTL_FRAME_LIST_NOTIFY_SELECTED = 8,
};

// Item notifications the select subclass takes for itself: 6 from the
// selected item gives the selection up, 7 from any item selects it.
constexpr uint32_t CTL_FRAME_LIST_ITEM_NOTIFY_UNSELECT = 6;
constexpr uint32_t CTL_FRAME_LIST_ITEM_NOTIFY_SELECT = 7;

struct CtlFrameListItemDesc {
    uint32_t styles;   // 0x300 is added
    int32_t code;
    FrameProc proc;
    uintptr_t createParam;
};

struct CtlFrameListGetItemMsg {
    uint32_t relation;   // CtlFrameListRelation
    int32_t siblingCode;
    FrameId* frame;      // may be null
    int32_t* code;       // may be null
};

struct CtlFrameListMoveItemMsg {
    int32_t code;
    uint32_t relation;   // CtlFrameListRelation
    int32_t siblingCode;
};

struct CtlFrameListShowItemMsg {
    int32_t code;
    uint32_t shown;
};

struct CtlFrameListSelection {
    uint32_t hasSelection;
    int32_t code;
};

template <class T>
class TArray;

// Replace the default layout and measuring; the array holds the item
// frames in child order (the shown ones, or all with KEEP_HIDDEN).
using CtlFrameListLayoutProc = void (*)(const TArray<FrameId>* items, const FrameMsgSize* msg);
using CtlFrameListMeasureProc = void (*)(const TArray<FrameId>* items, const FrameMsgMeasure* msg);
// True when item a belongs after item b.
using CtlFrameListSortHandler = bool (*)(FrameId a, FrameId b);

int32_t CtlFrameListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CtlFrameListSelectProc(const FrameMsgHdr* hdr, void* msg, void* out);

FrameId CtlFrameListAddItem(FrameId frameId, const CtlFrameListItemDesc* desc);
// Frame 0 and code 0 when there is no such item.
void CtlFrameListGetItem(FrameId frameId, uint32_t relation, int32_t siblingCode, FrameId* itemFrame,
                         int32_t* itemCode);
void CtlFrameListGetShownItem(FrameId frameId, uint32_t relation, int32_t siblingCode, FrameId* itemFrame,
                              int32_t* itemCode);
FrameId CtlFrameListGetItemFrameId(FrameId frameId, int32_t code);
void CtlFrameListGetItemRect(FrameId frameId, int32_t code, FrameRect* itemRect);
void CtlFrameListMoveItem(FrameId frameId, int32_t code, uint32_t relation, int32_t siblingCode);
void CtlFrameListSort(FrameId frameId);
// Whether there is a selection; its code goes to *selectedCode.
uint32_t CtlFrameListGetSelection(FrameId frameId, int32_t* selectedCode);
