// The character selector of the character select screen: a strip of
// character cards along the bottom of the screen, one card per slot, on a
// card carousel (its child 0). Each card shows the background of the
// region the character stands in and, where the device renders to
// textures, the character's portrait, drawn into one of eight small render
// targets that the cards share in turn.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"
#include "net/cli/gcaccount.h"

#include <cstdint>

class CCharModel;

constexpr int32_t UI_CHAR_SELECTOR_CHILD_CARDS = 0;

enum : uint32_t {
    UI_CHAR_SELECTOR_MSG_ADD = 70,        // msg: UiCharSelectorAdd, {null, null} for an empty slot
    UI_CHAR_SELECTOR_MSG_CLEAR = 71,
    UI_CHAR_SELECTOR_MSG_SELECT = 72,     // msg: the name, null to select none
    UI_CHAR_SELECTOR_MSG_GET_SELECTION = 73,   // out: int32_t
    UI_CHAR_SELECTOR_MSG_REMOVE = 74,     // msg: the name
    UI_CHAR_SELECTOR_MSG_RENAME = 75,     // msg: UiCharSelectorRename
};
struct UiCharSelectorAdd {
    const GcCharacterInfo* info;   // copied
    CCharModel* model;             // the selector takes a reference
};
struct UiCharSelectorRename {
    const char16_t* oldName;
    const char16_t* newName;
};

// Notification to the parent: a card was chosen.
constexpr uint32_t UI_CHAR_SELECTOR_NOTIFY_CHOSEN = 7;
struct UiCharSelectorChosen {
    const char16_t* name;   // null for an empty slot
    uint32_t activate;      // a double click
    uint32_t index;
};

// Art and portrait targets.
constexpr uint32_t UI_CHAR_SELECTOR_ART_CARD = 164398;
constexpr uint32_t UI_CHAR_SELECTOR_ART_STRIP = 200570;
constexpr uint32_t UI_CHAR_SELECTOR_PORTRAITS = 8;
constexpr uint32_t UI_CHAR_SELECTOR_PORTRAIT_SIZE = 128;
constexpr uint32_t UI_CHAR_SELECTOR_PORTRAIT_KEY = 0x9A20;

// The card background of a character: by the region of the map its
// summary names; a summary that does not decode, an unknown map or region
// give region 7's.
uint32_t UiCharSelectorRegion(uint32_t summaryBytes, const uint8_t* summary);
uint32_t UiCharSelectorCardArt(uint32_t region);

int32_t UiCharSelectorProc(const FrameMsgHdr* hdr, void* msg, void* out);

// For tests: the selector's slot count, the name in a slot (null when
// empty), whether the portrait targets exist and how many portraits were
// drawn.
uint32_t UiCharSelectorSlotCount(FrameId frameId);
const char16_t* UiCharSelectorSlotName(FrameId frameId, uint32_t slot);
bool UiCharSelectorHasPortraits(FrameId frameId);
uint32_t UiCharSelectorPortraitsDrawn(FrameId frameId);
