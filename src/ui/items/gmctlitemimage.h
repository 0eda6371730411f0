// The item image control: one item as an icon framed by the shared icon
// art, with its key glyph in the corner and its stack count in digits.
// Inventory, bags, merchants, trade, dye, rewards and the store use it as a
// child class. While the item's file is not in the archive yet, a
// thumbnail child covers the icon and fades in once the file is there.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

#include <cstdint>

enum : uint32_t {
    GM_CTL_ITEM_IMAGE_MSG_GET_ITEM = 70,      // answers the item id
    GM_CTL_ITEM_IMAGE_MSG_GET_COUNT = 71,     // answers the stack count
    GM_CTL_ITEM_IMAGE_MSG_SET_COUNT = 72,     // msg: the override (by value; UI_ITEM_STACK_NONE clears it)
    GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS = 73,     // msg: the display flags (by value)
    GM_CTL_ITEM_IMAGE_MSG_SET_KEY = 74,       // msg: the key code shown (by value)
    GM_CTL_ITEM_IMAGE_MSG_SET_ITEM = 75,      // msg: const GmCtlItemImageItem*
    GM_CTL_ITEM_IMAGE_MSG_SET_SCALE = 76,     // msg: const float[2]
};

struct GmCtlItemImageItem {
    uint32_t iconVariant;
    uint32_t itemId;
    uint32_t kind;   // UI_ITEM_KIND_*
};
// The optional create parameter.
struct GmCtlItemImageCreate {
    uint32_t displayFlags;
    uint32_t iconVariant;
    uint32_t itemId;
    uint32_t kind;
};
// The thumbnail's create parameter; the material is duplicated.
struct GmCtlItemThumbCreate {
    uint32_t itemId;
    HGrMaterial material;
    uint32_t kind;
};

constexpr int32_t GM_CTL_ITEM_IMAGE_CHILD_THUMB = 0;
constexpr uint32_t GM_CTL_ITEM_THUMB_STYLES = 128;
constexpr float GM_CTL_ITEM_THUMB_START_OPACITY = 0.1f;
constexpr float GM_CTL_ITEM_THUMB_FADE_SECONDS = 0.75f;

int32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlItemThumbProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Binds the image's tooltip: the item tooltip of its kind (the quantity
// tooltip while a stack count override is set on an item of the item
// client), none without an item. With UI_ITEM_FLAG_NO_TIP or
// UI_ITEM_FLAG_FADED the frame's tooltip is the window's: the image takes
// back only one it bound itself. The image binds again whenever its item,
// override or tooltip flags change.
void GmItemImageSetTooltip(FrameId itemImage);

// Whether the item's file is in the archive (translated for composite
// items); false for an item the kind's table does not hold.
bool GmCtlItemFileExists(uint32_t itemId, uint32_t kind);

// For tests: what the control drew at its last rebuild, model by model
// (UI_ITEM_MODEL_*): whether it was shown, its content layer, the atlas cell
// (-1 where the model shows no cell), its colour and alpha.
struct GmCtlItemImageModel {
    bool shown;
    uint32_t layer;
    int32_t cell;
    uint32_t argb;
    uint32_t alpha;
};
struct GmCtlItemImageState {
    uint32_t itemId, kind, displayFlags, keyCode, stackOverride;
    float scaleX, scaleY;
    uint32_t rebuilds;
    GmCtlItemImageModel models[10];
};
bool GmCtlItemImageGetState(FrameId frameId, GmCtlItemImageState* state);
