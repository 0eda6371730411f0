// The list control: rows of items, one item per column, each with an
// optional coded text, a row of small images from the list's image list,
// a blob of caller data, a 32-bit value and a colour. It keeps a selection,
// scrolls by whole rows through a scroll-bar child (child code 0), may show
// a header row, may stack its rows from the bottom edge, and may leave the
// drawing and measuring of its items to its parent. Only the rows on show
// are laid out and carry models; rows are measured once and again only when
// something about them changed.
//
// Skins (subclasses) answer CTL_LIST_MSG_GET_METRICS and the three
// DRAW_TEXT messages, and paint the selection highlight (FRAME_MSG_PAINT
// kind 1 on layer 4).
#pragma once

#include "engine/controls/ctldef.h"

#include <cstdint>

template <class T>
class TArray;

constexpr uint32_t CTL_LIST_STYLE_HEADER = 0x2000;
constexpr uint32_t CTL_LIST_STYLE_SCROLL_ON_LEFT = 0x4000;
constexpr uint32_t CTL_LIST_STYLE_NO_SELECTION = 0x8000;
// Rows stack from the bottom edge up; not allowed with the header.
constexpr uint32_t CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000;
// The parent draws and measures every item (notifications 9 and 11).
constexpr uint32_t CTL_LIST_STYLE_OWNER_DRAW = 0x20000;
// The scroll bar shows even when every row fits.
constexpr uint32_t CTL_LIST_STYLE_SHOW_SCROLL = 0x40000;

constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;
constexpr uint32_t CTL_LIST_NONE = uint32_t(-1);

// Item flags.
constexpr uint32_t CTL_LIST_ITEM_DIMMED = 0x1;        // dimmed; its row cannot be selected by it
constexpr uint32_t CTL_LIST_ITEM_SINGLE_LINE = 0x2;   // the text is laid out on one line

// Fields of CtlListItem::fieldMask.
constexpr uint32_t CTL_LIST_FIELD_FLAGS = 0x2;
constexpr uint32_t CTL_LIST_FIELD_INDEX = 0x8;
constexpr uint32_t CTL_LIST_FIELD_PARAM = 0x10;
constexpr uint32_t CTL_LIST_FIELD_TEXT = 0x20;
constexpr uint32_t CTL_LIST_FIELD_COLOR = 0x40;

// The record of the item messages (insert, find, get, set).
struct CtlListItem {
    static constexpr uint32_t FIELD_DATA = 0x1;
    static constexpr uint32_t FIELD_IMAGES = 0x4;

    uint32_t fieldMask;
    uint32_t dataBytes;
    void* data;               // in, or out on get
    uint32_t flags;
    uint32_t imageCount;
    uint32_t* images;         // in, or out on get
    uint32_t index;           // the row; find: the result; get and set: -1 the selection
    uint32_t column;          // taken as 0 in a list of one column
    uint32_t param;
    uint32_t textChars;       // get: the capacity of text in characters
    char16_t* text;           // coded text (insert, set, find) or the buffer (get)
    uint32_t color;           // ARGB
    uint32_t textFlags;       // used with the own colour
};

// The create parameter points to one; null makes one column.
struct CtlListCreate {
    uint32_t columns;               // at least 1
    const float* widths;            // columns - 1 shares of the width; the last column takes the rest
    const CtlListItem* headerItems; // columns records, required with CTL_LIST_STYLE_HEADER
};

// What a skin answers to CTL_LIST_MSG_GET_METRICS; an unskinned list has
// all zeros.
struct CtlListMetrics {
    FrameProc scrollClass;   // added as a class of the scroll bar; null for none
    float leftBorder;
    float bottomBorder;
    float rightBorder;
    float topBorder;
    float rowGap;
    float columnGap;
};

enum CtlListMsgId : uint32_t {
    CTL_LIST_MSG_INSERT_ROW = 70,          // msg: CtlListItem[columns]
    CTL_LIST_MSG_CLEAR = 71,
    CTL_LIST_MSG_DELETE_ROW = 72,          // msg: row, -1 the selection
    CTL_LIST_MSG_REFRESH = 73,             // msg: CtlListCell, -1 all
    CTL_LIST_MSG_FIND_ROW = 74,            // msg: CtlListItem
    CTL_LIST_MSG_HIT_TEST = 75,            // msg: CtlListHitTest
    CTL_LIST_MSG_GET_ITEM = 76,            // msg: CtlListItem
    CTL_LIST_MSG_GET_ROW_COUNT = 77,       // out: uint32_t, the header included
    CTL_LIST_MSG_GET_METRICS = 78,         // out: CtlListMetrics, answered by skins
    CTL_LIST_MSG_GET_TOP_ROW = 79,         // out: uint32_t
    CTL_LIST_MSG_GET_SELECTION = 80,       // out: uint32_t
    CTL_LIST_MSG_CLICK_ROW = 81,           // msg: CtlListClick
    CTL_LIST_MSG_MOVE_ROW = 82,            // msg: CtlListMove
    CTL_LIST_MSG_RIGHT_CLICK_ROW = 83,     // msg: CtlListClick
    CTL_LIST_MSG_SET_IMAGE_LIST = 84,      // msg: HFrameImageList or null
    CTL_LIST_MSG_SET_ITEM = 85,            // msg: CtlListItem
    CTL_LIST_MSG_SET_TOP_ROW = 86,         // msg: row
    CTL_LIST_MSG_ADD_SCROLL_CLASS = 87,    // msg: FrameProc
    CTL_LIST_MSG_SET_SELECTION = 88,       // msg: row or -1
    // Sent by the list to itself to draw an item's text (FrameTextMsg:
    // value1 the layout flags, value2 the text flags, data the
    // FrameTextParams with the first-line indent, list the item's
    // TArray<HGrModel> that takes the text models). Normal, dimmed and
    // selected items; skins answer them to colour the text.
    CTL_LIST_MSG_DRAW_TEXT = 89,
    CTL_LIST_MSG_DRAW_TEXT_DIMMED = 90,
    CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91,
};

enum CtlListNotifyId : uint32_t {
    CTL_LIST_NOTIFY_DOUBLE_CLICK = 6,      // CtlListNotifyMouse
    CTL_LIST_NOTIFY_ROW_DELETED = 7,       // value: the row
    CTL_LIST_NOTIFY_PRESS = 8,             // CtlListNotifyPress
    CTL_LIST_NOTIFY_DRAW_ITEM = 9,         // CtlListNotifyDraw
    CTL_LIST_NOTIFY_CLICK = 10,            // CtlListNotifyClick
    CTL_LIST_NOTIFY_MEASURE_ITEM = 11,     // CtlListNotifyMeasure
    CTL_LIST_NOTIFY_DRAG_END = 12,         // CtlListNotifyDrag
    CTL_LIST_NOTIFY_DRAG_MOVE = 13,
    CTL_LIST_NOTIFY_DROP = 14,
    CTL_LIST_NOTIFY_DRAG_OVER = 15,
    CTL_LIST_NOTIFY_RIGHT_CLICK = 16,      // CtlListNotifyClick
    CTL_LIST_NOTIFY_SELECTION = 17,        // value: the selection or -1
    CTL_LIST_NOTIFY_ITEM_ENTER = 18,       // CtlListNotifyHover
    CTL_LIST_NOTIFY_ITEM_LEAVE = 19,
};

struct CtlListCell {
    uint32_t row;
    uint32_t column;
};

struct CtlListHitTest {
    float x, y;
    uint32_t row;      // out, -1 none
    uint32_t column;   // out, -1 none
};

struct CtlListClick {
    uint32_t row;      // -1: the selection
    uint32_t unused;
    float x, y;
};

struct CtlListMove {
    uint32_t srcIndex;
    uint32_t dstIndex;
};

// Notification records (the value of FrameNotifyParent points to one).
// Points "in the parent" are in the parent's client coordinates.
struct CtlListNotifyMouse {
    uint32_t row, column;
    float x, y;
};
struct CtlListNotifyPress {
    uint32_t row, column;
    uint32_t param;
    float x, y;
    float itemX, itemY;
    float itemWidth, itemHeight;
    uint32_t buttons;
    uint32_t modifiers;
};
struct CtlListNotifyDraw {
    uint32_t row, column;
    FrameRect cell;               // origin 0, 0
    FramePoint position;          // where the list puts the models
    TArray<HGrModel>* models;     // the parent adds the item's models here
};
struct CtlListNotifyClick {
    uint32_t row;
    uint32_t unused;
    float x, y;
};
struct CtlListNotifyMeasure {
    uint32_t row, column;
    float width, height;          // available
    FrameSize* size;              // preset to 0, 0
};
struct CtlListNotifyDrag {
    uint32_t row;                 // -1 none
    uint32_t param;               // of the row's first item, 0 none
    float x, y;
    float itemX, itemY;           // relative to the row's first item
    const FrameMsgDrag* drag;
};
struct CtlListNotifyHover {
    uint32_t row, column;
    uint32_t param;
    float x, y;
    float itemX, itemY;
};

int32_t CtlListProc(const FrameMsgHdr* hdr, void* msg, void* out);

void CtlListInsertRow(FrameId frameId, CtlListItem* items);
void CtlListClear(FrameId frameId);
void CtlListDeleteRow(FrameId frameId, uint32_t row);
void CtlListRefresh(FrameId frameId, uint32_t row, uint32_t column);
uint32_t CtlListFindRow(FrameId frameId, CtlListItem* item);
void CtlListHitTestPoint(FrameId frameId, FramePoint point, uint32_t* row, uint32_t* column);
void CtlListGetItem(FrameId frameId, CtlListItem* item);
uint32_t CtlListGetRowCount(FrameId frameId);
uint32_t CtlListGetTopRow(FrameId frameId);
uint32_t CtlListGetSelection(FrameId frameId);
void CtlListClickRow(FrameId frameId, uint32_t row, FramePoint point);
void CtlListMoveRow(FrameId frameId, uint32_t srcIndex, uint32_t dstIndex);
void CtlListRightClickRow(FrameId frameId, uint32_t row, FramePoint point);
// The list keeps a handle of its own.
void CtlListSetImageList(FrameId frameId, HFrameImageList imageList);
void CtlListSetItem(FrameId frameId, CtlListItem* item);
void CtlListSetTopRow(FrameId frameId, uint32_t row);
void CtlListAddScrollClass(FrameId frameId, FrameProc proc);
void CtlListSetSelection(FrameId frameId, uint32_t row);
