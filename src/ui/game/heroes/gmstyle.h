// The windows that change how the player's character and items look: the
// stylist (face, hair, skin and size, optionally the sex, previewed on a
// doll and paid with an account feature), the mercenary roster (the
// character's look kept as one of the account's mercenary heroes) and the
// dye window (up to four dyes mixed onto an item, previewed on the
// character).
//
// The dolls are the game view's doll class, found by name; the windows
// read the character, the account, the items and send their requests
// through gmheroworld.h.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

template <class T>
class TArray;

// ---- Flow layout: a frame list's items left to right in array order.

void FrameFlowArrange(const TArray<FrameId>* items, const FrameMsgSize* size);
void FrameFlowMeasure(const TArray<FrameId>* items, const FrameMsgMeasure* measure);

// ---- The appearance picker: a scrolling row of small dolls, one per choice.

constexpr uint32_t GM_PICKER_MSG_SET_BASE = 84;      // value: the appearance word
constexpr uint32_t GM_PICKER_MSG_SELECT = 85;        // value: the index
constexpr uint32_t GM_PICKER_MSG_SET_COUNT = 86;     // value: the largest index (roster: the count)
constexpr uint32_t GM_PICKER_MSG_SET_KIND = 87;      // value: the property (roster: refresh)
constexpr uint32_t GM_PICKER_MSG_SCROLL = 88;        // refresh and bring the selection into view
constexpr uint32_t GM_PICKER_NOTIFY_CLICKED = 8;     // param: the index
constexpr uint32_t GM_PICKER_ITEM_MSG_SELECTED = 84; // value: the flag
constexpr int32_t GM_PICKER_CHILD_ICONS = 0;
constexpr uint32_t GM_PICKER_ITEM_SIZE = 84;
constexpr uint32_t GM_PICKER_ITEM_ARGB = 0xFF100060;
constexpr uint32_t GM_PICKER_ITEM_SELECTED_ARGB = 0xFFF0D050;
// Create parameter: nothing; message 87 gives the property (0, 1, 2 or 7).
int32_t GmAppearancePickerProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Create parameter: the index.
int32_t GmAppearancePickerItemProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---- The stylist ("HairStyle")

constexpr int32_t STYLIST_CHILD_APPLY = 0;
constexpr int32_t STYLIST_CHILD_CANCEL = 1;
constexpr int32_t STYLIST_CHILD_RANDOM = 3;
constexpr int32_t STYLIST_CHILD_PREVIEW = 4;
constexpr int32_t STYLIST_CHILD_COLOR_LABEL = 5;
constexpr int32_t STYLIST_CHILD_STYLE_LABEL = 6;
constexpr int32_t STYLIST_CHILD_SCALE_LABEL = 8;   // and the skin colour's label, as the form names them
constexpr int32_t STYLIST_CHILD_FACE_LABEL = 9;
constexpr int32_t STYLIST_CHILD_INFO = 10;
constexpr int32_t STYLIST_CHILD_COST = 11;
constexpr int32_t STYLIST_CHILD_SEX = 12;
constexpr int32_t STYLIST_CHILD_HELM = 13;
constexpr int32_t STYLIST_CHILD_HAIR_STYLE = 14;
constexpr int32_t STYLIST_CHILD_HAIR_COLOR = 15;
constexpr int32_t STYLIST_CHILD_FACE = 16;
constexpr int32_t STYLIST_CHILD_SKIN = 17;
constexpr int32_t STYLIST_CHILD_SIZE = 18;
constexpr int32_t STYLIST_CHILD_BOX = 19;          // the confirmation or the notice
constexpr uint32_t STYLIST_FEATURE_STYLE = 101;
constexpr uint32_t STYLIST_FEATURE_SEX = 102;
constexpr uint32_t STYLIST_APPLY_SOUND = 144759;
int32_t GmHairStyleProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmStylistPreviewProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Messages of the stylist preview.
constexpr uint32_t STYLIST_PREVIEW_MSG_FACE = 85;
constexpr uint32_t STYLIST_PREVIEW_MSG_SEX_CHANGE = 86;
constexpr uint32_t STYLIST_PREVIEW_MSG_HAIR_COLOR = 87;
constexpr uint32_t STYLIST_PREVIEW_MSG_HAIR_STYLE = 88;
constexpr uint32_t STYLIST_PREVIEW_MSG_SIZE = 89;
constexpr uint32_t STYLIST_PREVIEW_MSG_SKIN = 90;
constexpr uint32_t STYLIST_PREVIEW_MSG_HELM = 91;

// The values the stylist works with; -1 (or anything past a property's
// room) leaves the property as the character has it.
struct GmStyleValues {
    uint32_t hairStyle, hairColor, skin, face, size;
    bool sexChange;
};
// The appearance word the values make of the character's word.
uint32_t GmStylistWord(uint32_t current, const GmStyleValues& values);
// A stepped value brought back into 0..max: one past the end is 0, anything
// further (below 0 included) is max.
uint32_t GmStylistWrap(uint32_t value, uint32_t max);
// The hair style a hair-colour choice is shown on.
uint32_t GmStylistHairColorStyle(uint32_t profession, uint32_t sex, uint32_t style);
// A picker doll's word for choice index of property kind.
uint32_t GmStylistPickerWord(uint32_t kind, uint32_t base, uint32_t index);
// The largest choice of each picker for a profession and sex.
struct GmStyleRanges {
    uint32_t face, hairStyle, hairColor, skin;
};
GmStyleRanges GmStylistRanges(uint32_t profession, uint32_t sex);

// ---- The mercenary roster ("MercenaryRoster")

constexpr uint32_t ROSTER_SLOTS = 8;
constexpr uint32_t ROSTER_CHATTERS = 14;
constexpr int32_t ROSTER_CHILD_APPLY = 0;     // dismiss
constexpr int32_t ROSTER_CHILD_CANCEL = 1;
constexpr int32_t ROSTER_CHILD_RANDOM = 2;    // create
constexpr int32_t ROSTER_CHILD_PREVIEW = 3;
constexpr int32_t ROSTER_CHILD_CHATTER = 4;
constexpr int32_t ROSTER_CHILD_COST = 5;
constexpr int32_t ROSTER_CHILD_INFO = 6;
constexpr int32_t ROSTER_CHILD_PICKER = 7;
constexpr int32_t ROSTER_CHILD_CONFIRM = 8;
constexpr uint32_t ROSTER_FEATURES[] = {121, 120, 119};
int32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmRosterPickerProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmRosterPreviewProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The chatter after a step of d (+1 or -1), wrapping over the 14 styles.
uint32_t GmRosterChatterStep(uint32_t chatter, int32_t d);
uint32_t GmRosterChatterText(uint32_t chatter);

// The name confirmation: create parameter the name (const char16_t*); OK is
// enabled only while the typed name, normalised, is the name. Notifies 6
// with the name (confirmed) or 7 (cancelled) and then goes.
constexpr int32_t NAME_CONFIRM_CHILD_TEXT = 0;
constexpr int32_t NAME_CONFIRM_CHILD_EDIT = 1;
constexpr int32_t NAME_CONFIRM_CHILD_OK = 2;
constexpr int32_t NAME_CONFIRM_CHILD_CANCEL = 3;
constexpr uint32_t NAME_CONFIRM_NOTIFY_OK = 6;
constexpr uint32_t NAME_CONFIRM_NOTIFY_CANCEL = 7;
int32_t GmNameConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Whether typed text confirms the name.
bool GmNameConfirmMatches(const char16_t* typed, const char16_t* name);

// ---- The dye window ("Dye")

constexpr uint32_t DYE_SLOTS = 4;
constexpr int32_t DYE_CHILD_APPLY = 0;
constexpr int32_t DYE_CHILD_CANCEL = 1;
constexpr int32_t DYE_CHILD_SLOT1 = 2;        // to 5
constexpr int32_t DYE_CHILD_PREVIEW = 6;
constexpr int32_t DYE_CHILD_WARNING = 8;
constexpr uint32_t DYE_SLOT_NOTIFY_CHANGED = 6;    // param: the dye item (0: emptied)
constexpr uint32_t DYE_PREVIEW_NOTIFY_ITEM = 8;    // param: the item (0: none)
constexpr uint32_t DYE_SLOT_MSG_EMPTY = 77;
constexpr uint32_t DYE_SLOT_MSG_GET = 78;          // out: uint32_t, the dye item
constexpr uint32_t DYE_PREVIEW_MSG_MIX = 84;       // value: the mix code
constexpr uint32_t DYE_ITEM_TYPE = 10;
constexpr uint32_t DYE_APPLY_SOUND = 91632;
// Create parameter: null or uint32_t[2] {first dye, item to dye}.
int32_t GmDyeProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmDyeSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmDyePreviewProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The mix code of the dyes' colour codes in slot order (0: an empty slot).
uint32_t GmDyeMixCode(const uint32_t colours[DYE_SLOTS]);
uint32_t GmDyeCountColours(uint32_t code);
// The colour the preview shows for a mix code (ARGB).
uint32_t GmDyeMixedColor(uint32_t code);
// The warning string for a mix (0: none, Apply allowed).
struct GmDyeMix {
    uint32_t item;                    // 0: none
    uint32_t itemFlags, itemColour;   // the item's flags and colour code
    uint32_t colours[DYE_SLOTS];      // the slots' dye colour codes (0: empty)
};
uint32_t GmDyeWarning(const GmDyeMix& mix);
// The item may be dyed (used by the inventory windows too).
bool GmDyeCanDyeItem(uint32_t item);
// The doll's pose for an equipment slot (0 to 8).
uint32_t GmDyeViewOfSlot(uint32_t slot);
