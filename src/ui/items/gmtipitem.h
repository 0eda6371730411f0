// The item tooltips: the hover windows that describe an item with a title
// line and a body of markup text from the item client. The windows that
// show items name one of these as the tooltip class of their item images.
// Each refreshes while shown when the item changes (UI_MSG_ITEM_UPDATED),
// and an item that no longer exists gives an empty tooltip.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Create parameters.
struct GmTipItemCreate {
    uint32_t itemId;   // an item of the item client, a PvP row or an unlock, by class
    uint32_t flags;    // passed to the description
};
struct GmTipItemPairCreate {
    uint32_t itemId;
    uint32_t flags;
    uint32_t secondItemId;
};
struct GmTipItemQuantityCreate {
    uint32_t itemId;
    uint32_t quantity;
    uint32_t flags;
};
struct GmTipItemStackCreate {
    uint32_t itemId;
    uint32_t stackSize;   // not 0
    uint32_t flags;
};

// Children: the title and body of the item, of the second item, and the
// stack line.
constexpr int32_t GM_TIP_ITEM_CHILD_TITLE = 0;
constexpr int32_t GM_TIP_ITEM_CHILD_BODY = 1;
constexpr int32_t GM_TIP_ITEM_CHILD_TITLE2 = 2;
constexpr int32_t GM_TIP_ITEM_CHILD_BODY2 = 3;
constexpr int32_t GM_TIP_ITEM_CHILD_STACK = 2;

// With this frame style the description takes the holder's scale value.
constexpr uint32_t GM_TIP_ITEM_STYLE_HOLDER = 4096;
constexpr float GM_TIP_ITEM_WIDTH_MAX = 400.0f;
constexpr float GM_TIP_ITEM_GAP = 5.0f;

// Variant 0: an item of the item client; 1: a PvP item row; 2: an unlock.
int32_t GmTipItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmTipItemPvpProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmTipItemUnlockProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmTipItemPairProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmTipItemQuantityProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmTipItemStackProc(const FrameMsgHdr* hdr, void* msg, void* out);
