// The dye window: four dye slots, the item to dye on a preview of the
// character wearing it in the mixed colour, a warning that explains why a
// mix is refused, and the one dye request Apply sends.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/color.h"
#include "game/item/itemui.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmview.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/heroes/gmstyle.h"
#include "ui/game/heroes/gmstyle_internal.h"
#include "ui/items/gmctlitemimage.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cstring>

namespace {

// Three frame procedures share the work, with a heap record per frame. The slots and the preview
// check what is dropped on them, keep its item id and notify the window. The window holds its own
// copy of the four dye ids and the item, works out the mix and the warning again after a change of
// dye, and sends the mix back down to the preview. The rules in between are plain functions on a
// packed code with one colour in each four bits, so Apply and the warning text judge a mix by the
// same test.
constexpr uint32_t DRAG_KIND_DYE = 2;
constexpr uint32_t DRAG_KIND_ITEM = 5;
constexpr uint32_t DROP_EFFECT_TAKE = 3;
constexpr uint32_t SLOT_STATE_START = 1024;
constexpr uint32_t SLOT_STATE_TARGET = 0x800;
constexpr uint32_t ITEM_FLAG_NO_DYE = 0x200;
constexpr uint32_t WARNING_ARGB = 0xFFFC423B;
constexpr uint32_t NEUTRAL_ARGB = 0xFF808080;
// UpdateWarning puts this string in the warning text when GmDyeWarning returns 0, so the control
// is given a valid id in both cases.
constexpr TextStringId TEXT_NONE = 1;
// Asks a slot or the preview for its record (out: the pointer), so that a
// drop can be handed over by a caller that holds only the frame.
constexpr uint32_t DYE_MSG_RECORD = 0x7FFFFFF0;

// The outputs are set before the lookup, so a caller can read them after a false return. A slot of
// ITEM_EQUIP_SLOTS means the item is worn nowhere. Item 0 and a world without the itemInfo
// callback both give false.
bool ItemInfo(uint32_t item, uint32_t* flags, uint32_t* type, uint32_t* colour, uint32_t* slot) {
    *flags = *type = *colour = 0;
    *slot = ITEM_EQUIP_SLOTS;
    const GmHeroWorld& world = GmHeroGetWorld();
    return item && world.itemInfo && world.itemInfo(item, flags, type, colour, slot);
}

// A result of 0 means no colour, be it for an empty slot or a missing callback. A result of 16 or
// more holds several colours, four bits each.
uint32_t DyeColour(uint32_t dye) {
    const GmHeroWorld& world = GmHeroGetWorld();
    return dye && world.dyeColour ? world.dyeColour(dye) : 0;
}

// The item type alone is not enough: a dye without a colour would fill a slot and add nothing to
// the mix code.
bool IsDye(uint32_t item) {
    uint32_t flags, type, colour, slot;
    return ItemInfo(item, &flags, &type, &colour, &slot) && type == DYE_ITEM_TYPE && DyeColour(item) != 0;
}

// The payload starts with the item id. Without a drag or a payload the result is 0, which IsDye
// and GmDyeCanDyeItem both refuse through ItemInfo.
uint32_t DraggedItem(const FrameMsgDrag* drag) {
    uint32_t item = 0;
    if (drag && drag->data)
        std::memcpy(&item, drag->data, sizeof item);
    return item;
}

// ---- The slot

struct DyeSlot {
    FrameId frameId;
    // Flag word for the base image class; SLOT_STATE_TARGET is switched on and off in it during a
    // drag.
    uint32_t state;
    // Item id of the dye, or 0 for an empty slot.
    uint32_t dye;
};

// Both messages go to the slot's own frame. GmDyeSlotProc has no case for them, so they fall
// through to the item image class it is based on. Call this after any change to dye or state.
void SlotShow(DyeSlot* slot) {
    GmCtlItemImageItem item{0, slot->dye, 0};
    FrameSendMsg(slot->frameId, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
    FrameSendMsg(slot->frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UiMsgWord(slot->state), nullptr);
}

// Pass notify as true when the slot itself changed, so that the window updates its copy. It is
// false for DYE_SLOT_MSG_EMPTY, where the window has already cleared that copy.
void SlotSet(DyeSlot* slot, uint32_t dye, bool notify) {
    slot->dye = dye;
    SlotShow(slot);
    if (notify)
        FrameNotifyParent(slot->frameId, DYE_SLOT_NOTIFY_CHANGED, dye, nullptr);
}

// ---- The preview

struct DyePreview {
    FrameId frameId;
    // Mix code of up to four colours in the low 16 bits, kept here so that an item dropped later
    // is shown in the current mix.
    uint32_t mix;
    uint32_t item;
};

uint32_t ItemSlot(uint32_t item) {
    uint32_t flags, type, colour, slot;
    return ItemInfo(item, &flags, &type, &colour, &slot) ? slot : ITEM_EQUIP_SLOTS;
}

// Puts the character's worn items on the figure but leaves out the slot the dyed item will take.
// Without an item, shownSlot is ITEM_EQUIP_SLOTS, which the loop does not reach, so no slot is
// left out on its account. Slots 7 and 8 also depend on bits 0x20 and 0x80 of the visibility mask.
void PreviewDress(const DyePreview* preview) {
    const uint32_t shownSlot = preview->item ? ItemSlot(preview->item) : ITEM_EQUIP_SLOTS;
    const uint32_t mask = GmStyleStatsVisMask();
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        if (slot == shownSlot || (slot == 7 && !(mask & 0x20)) || (slot == 8 && !(mask & 0x80)))
            continue;
        GmDollItem item{GmStyleEquipped(slot), slot, 0};
        FrameSendMsg(preview->frameId, GM_DOLL_MSG_SET_ITEM, &item, nullptr);
    }
}

// Sends the item with the mix as its colour, then turns camera and pose to the view for its slot.
// It runs again on each new mix, so the item is recoloured in place.
void PreviewShowItem(const DyePreview* preview) {
    if (!preview->item)
        return;
    const uint32_t slot = ItemSlot(preview->item);
    if (slot >= ITEM_EQUIP_SLOTS) {
        // An item that is worn nowhere cannot be shown on the figure.
        LogMsg(LOG_SEVERITY_ERROR, "dye: item %u has no equipment slot", preview->item);
        return;
    }
    GmDollItem item{preview->item, slot, preview->mix};
    FrameSendMsg(preview->frameId, GM_DOLL_MSG_SET_ITEM, &item, nullptr);
    const uint32_t view = GmDyeViewOfSlot(slot);
    GmDollCamera camera{1, 1, view};
    FrameSendMsg(preview->frameId, GM_DOLL_MSG_CAMERA, &camera, nullptr);
    GmDollView pose{view, 0};
    FrameSendMsg(preview->frameId, GM_DOLL_MSG_VIEW, &pose, nullptr);
}

// The item must be stored first, because PreviewDress reads it to know which slot to leave free.
// The window is told last, when the figure already shows the change. Item 0 clears the preview.
void PreviewTake(DyePreview* preview, uint32_t item, bool notify) {
    preview->item = item;
    PreviewDress(preview);
    PreviewShowItem(preview);
    if (notify)
        FrameNotifyParent(preview->frameId, DYE_PREVIEW_NOTIFY_ITEM, item, nullptr);
}

// ---- The window

struct Dye {
    FrameId frameId;
    // The window's copy of the slots' dyes, 0 for empty, kept in step through
    // DYE_SLOT_NOTIFY_CHANGED. The mix, the warning and the request are built from it.
    uint32_t m_dyeId[DYE_SLOTS];
    uint32_t m_itemId;
    // Set once by Apply and not reset, as the window is destroyed right after.
    bool sent;
};

FrameId Child(const Dye* dye, int32_t code) { return FrameGetChild(dye->frameId, code); }

// Gathers the input for the pure rules. An item that can no longer be looked up is set to 0, so
// GmDyeWarning answers as if none had been chosen.
GmDyeMix Mix(const Dye* dye) {
    GmDyeMix mix{};
    mix.item = dye->m_itemId;
    uint32_t type = 0, slot = 0;
    if (mix.item && !ItemInfo(mix.item, &mix.itemFlags, &type, &mix.itemColour, &slot))
        mix.item = 0;
    for (uint32_t i = 0; i < DYE_SLOTS; ++i)
        mix.colours[i] = DyeColour(dye->m_dyeId[i]);
    return mix;
}

void UpdateMix(const Dye* dye) {
    const GmDyeMix mix = Mix(dye);
    if (FrameId preview = Child(dye, DYE_CHILD_PREVIEW))
        FrameSendMsg(preview, DYE_PREVIEW_MSG_MIX, UiMsgWord(GmDyeMixCode(mix.colours)), nullptr);
}

// Text and button follow from one result: Apply is disabled whenever a warning is shown, and also
// once the request has gone out.
void UpdateWarning(const Dye* dye) {
    const uint32_t warning = GmDyeWarning(Mix(dye));
    if (FrameId text = Child(dye, DYE_CHILD_WARNING))
        CtlTextSetCodedText(text, TextEncodeId(warning ? warning : TEXT_NONE));
    if (FrameId apply = Child(dye, DYE_CHILD_APPLY))
        FrameEnable(apply, warning == 0 && !dye->sent);
}

void SlotChanged(Dye* dye, uint32_t index, uint32_t item) {
    if (dye->m_dyeId[index] == item)
        return;
    if (item) {
        // The stack holds so many dyes: the slots that would use more than
        // it holds give theirs up, counting the new slot first.
        const GmHeroWorld& world = GmHeroGetWorld();
        // Without the callback a stack counts as one, so the same dye item can then fill a single
        // slot.
        const uint32_t quantity = world.itemQuantity ? world.itemQuantity(item) : 1;
        uint32_t uses = 1;
        for (uint32_t i = 0; i < DYE_SLOTS; ++i) {
            if (i == index || dye->m_dyeId[i] != item)
                continue;
            // With a stack of 2 already in slots 0 and 1, a drop on slot 2 starts uses at 1. Slot
            // 0 raises it to 2 and stays, slot 1 raises it to 3 and is emptied.
            if (++uses > quantity) {
                // Cleared here directly, because the slot is emptied without sending a
                // notification back.
                dye->m_dyeId[i] = 0;
                if (FrameId slot = Child(dye, DYE_CHILD_SLOT1 + int32_t(i)))
                    FrameSendMsg(slot, DYE_SLOT_MSG_EMPTY, nullptr, nullptr);
            }
        }
    }
    dye->m_dyeId[index] = item;
    UpdateMix(dye);
    UpdateWarning(dye);
}

// Tests the mix again instead of relying on the button being disabled.
void Apply(Dye* dye) {
    if (dye->sent || GmDyeWarning(Mix(dye)) != 0)
        return;
    uint32_t dyes[DYE_SLOTS];
    uint32_t count = 0;
    // Closes the gaps between filled slots: ids {5, 0, 9, 0} become {5, 9} with a count of 2.
    for (uint32_t id : dye->m_dyeId)
        if (id)
            dyes[count++] = id;
    if (!dye->m_itemId || !count)
        return;
    // Set before the callback runs, so a second Apply that arrives during it stops at the first
    // check.
    dye->sent = true;
    if (GmHeroGetWorld().dyeItem)
        GmHeroGetWorld().dyeItem(dye->m_itemId, count, dyes);
    GmStylePlaySound(DYE_APPLY_SOUND);
    // This has to be the last step, since the destroy message frees the record that dye points to.
    FrameDestroy(dye->frameId);
}

void DyeCreate(Dye* dye, uint32_t firstDye) {
    const FrameId frame = dye->frameId;
    CtlBtnCreateParam apply{TextEncodeId(56283)};
    FrameCreate(frame, 0x20000, DYE_CHILD_APPLY, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&apply), u"Apply");
    CtlBtnCreateParam cancel{TextEncodeId(24)};
    FrameCreate(frame, 0x20000, DYE_CHILD_CANCEL, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&cancel), u"Cancel");
    const char16_t* names[DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};
    // Only the first slot can start filled. The window's record already holds firstDye, and a slot
    // sends no notification while it is created.
    for (uint32_t i = 0; i < DYE_SLOTS; ++i)
        FrameCreate(frame, 0, DYE_CHILD_SLOT1 + int32_t(i), GmDyeSlotProc, i == 0 ? firstDye : 0, names[i]);
    FrameCreate(frame, 0x1040, DYE_CHILD_PREVIEW, GmDyePreviewProc, dye->m_itemId, u"Preview");
    CtlTextCreateParam warning{TextEncodeId(TEXT_NONE)};
    if (FrameId text =
            FrameCreate(frame, 0, DYE_CHILD_WARNING, CtlTextProc, reinterpret_cast<uintptr_t>(&warning), u"MixWarning"))
        CtlTextSetColor(text, WARNING_ARGB);
    FrameSetMaxSize(frame, {400, 600});
    // Both updates find the children by code and skip missing ones, so they have to follow the
    // creation of the children.
    UpdateMix(dye);
    UpdateWarning(dye);
}

}  // namespace

// ---- Pure rules

uint32_t GmDyeMixCode(const uint32_t colours[DYE_SLOTS]) {
    // Appends each colour's four-bit digits, lowest first, and stops at a zero digit. Colours {4,
    // 0, 0x65, 0} give 0x4, then 0x45, then 0x456. The final mask keeps the last four digits if
    // there are more.
    uint32_t code = 0;
    for (uint32_t i = 0; i < DYE_SLOTS; ++i)
        for (uint32_t c = colours[i]; c & 0xF; c >>= 4)
            code = code << 4 | (c & 0xF);
    return code & 0xFFFF;
}

// Tallies the digits in two bits per colour, which makes the result independent of their order.
// For 0x353, colour 3 counts 2 at bit 6 and colour 5 counts 1 at bit 10, giving 0x480, the same as
// for 0x335. The count is cut to two bits so that it cannot spill into the next colour.
uint32_t GmDyeCountColours(uint32_t code) {
    uint32_t counts = 0;
    for (; code; code >>= 4) {
        const uint32_t c = code & 0xF;
        const uint32_t shift = 2 * c;
        const uint32_t n = ((counts >> shift) + 1) & 3;
        counts = (counts & ~(3u << shift)) | n << shift;
    }
    return counts;
}

uint32_t GmDyeMixedColor(uint32_t code) {
    // An empty mix is shown as grey; returning here also keeps n from being 0 in the division
    // below.
    if (!code)
        return NEUTRAL_ARGB;
    uint32_t sum[3] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < 4 && code; ++i, code >>= 4) {
        const uint32_t colour = code & 0xF;
        // The table's colours come out blue first; the sums go red first,
        // as the word is written.
        uint8_t bgr[3] = {};
        ConstColorBytesToRgb(ConstItemGetColor(colour, 0), bgr);
        for (uint32_t ch = 0; ch < 3; ++ch)
            sum[ch] += 255u - bgr[2 - ch];
        ++n;
    }
    uint32_t argb = 0xFF000000;
    // Averaging the complements and turning the result back rounds the mean up: 200 and 101 give
    // 55 + 154 = 209, halved to 104, and 255 - 104 = 151. Red lands at bit 16, green at 8 and blue
    // at 0.
    for (uint32_t ch = 0; ch < 3; ++ch)
        argb |= (255u - sum[ch] / n) << (16 - 8 * ch);
    return argb;
}

// Returns the string id of the first rule the mix breaks, or 0 if it may be applied. The order
// matters: a missing item is reported before missing dyes, and the later rules can count on a code
// that is not 0.
uint32_t GmDyeWarning(const GmDyeMix& mix) {
    if (!mix.item)
        return 56451;
    const uint32_t code = GmDyeMixCode(mix.colours);
    if (!code)
        return 56450;
    // A colour below 16 is one digit, a higher one is already a blend of several. The two kinds
    // may not be combined.
    bool single = false, several = false;
    for (uint32_t colour : mix.colours) {
        if (!colour)
            continue;
        (colour < 16 ? single : several) = true;
    }
    if (single && several)
        return 56400;
    // A code of 16 or more has at least two digits. 0x44 is refused because its digits are equal,
    // 0x45 passes, and a lone dye such as 0x4 skips the test.
    if (code >= 16) {
        bool same = true;
        for (uint32_t c = code; c; c >>= 4)
            same = same && (c & 0xF) == (code & 0xF);
        if (same)
            return 56453;
    }
    // Refuses a mix the item already has, whatever the order: 0x45 on an item coloured 0x54 gives
    // equal tallies.
    if ((mix.itemFlags & ITEM_FLAG_DYED) && GmDyeCountColours(mix.itemColour) == GmDyeCountColours(code))
        return 56452;
    return 0;
}

// The dye item type is excluded, so a dye cannot be the thing dyed. If the world has no ownsItem
// callback, nothing can be dyed.
bool GmDyeCanDyeItem(uint32_t item) {
    uint32_t flags, type, colour, slot;
    if (!ItemInfo(item, &flags, &type, &colour, &slot) || (flags & ITEM_FLAG_NO_DYE) || type == DYE_ITEM_TYPE)
        return false;
    const GmHeroWorld& world = GmHeroGetWorld();
    return world.ownsItem && world.ownsItem(item);
}

// Slots may share a view: 2 and 7 both give 9, and 4 and 8 both give 11. A slot out of range gives
// GM_DOLL_POSE_NONE.
uint32_t GmDyeViewOfSlot(uint32_t slot) {
    constexpr uint32_t VIEWS[ITEM_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
    return slot < ITEM_EQUIP_SLOTS ? VIEWS[slot] : GM_DOLL_POSE_NONE;
}

// ---- Drops

namespace {

// T must be the record type of proc. Slot and preview answer the same message id through an
// untyped pointer, so the class check is what keeps one from being read as the other. The result
// is null for a frame of another class.
template <class T>
T* RecordOf(FrameId frame, FrameProc proc) {
    T* record = nullptr;
    if (frame && FrameIsValid(frame) && FrameHasClass(frame, proc))
        FrameSendMsg(frame, DYE_MSG_RECORD, nullptr, &record);
    return record;
}

}  // namespace

void GmDyeSlotDrop(FrameId slot, const FrameMsgDrag& drag) {
    DyeSlot* record = RecordOf<DyeSlot>(slot, GmDyeSlotProc);
    const uint32_t item = DraggedItem(&drag);
    if (record && IsDye(item))
        SlotSet(record, item, true);
}

void GmDyePreviewDrop(FrameId preview, const FrameMsgDrag& drag) {
    DyePreview* record = RecordOf<DyePreview>(preview, GmDyePreviewProc);
    const uint32_t item = DraggedItem(&drag);
    if (record && GmDyeCanDyeItem(item))
        PreviewTake(record, item, true);
}

// ---- Procedures

int32_t GmDyeSlotProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        // The item image class, by the name the start-up registers it under.
        init->baseProc = GmViewProcOrPlaceholder("GmCtlItemImageProc");
        init->baseCreateParam = 0;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The base class is created first, because SlotShow below sends messages that the base
        // class handles.
        FrameCallBaseProc(hdr, msg, out);
        const uint32_t dye = msg ? uint32_t(*static_cast<const uintptr_t*>(msg)) : 0;
        auto* slot = new DyeSlot{frame, SLOT_STATE_START, IsDye(dye) ? dye : 0};
        *hdr->param = reinterpret_cast<uintptr_t>(slot);
        SlotShow(slot);
        FrameSetMouseFlags(frame, 25, 0);
        FrameSubscribeMsg(frame, UI_MSG_ITEM_REMOVED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<DyeSlot>(hdr);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        DyeSlot* slot = GmHeroRecord<DyeSlot>(hdr);
        const auto* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (mouse && mouse->button == FRAME_MOUSE_BUTTON_LEFT && slot->dye) {
            // SlotSet clears the record, so the drag is given a copy taken beforehand. The slot
            // empties as soon as the drag starts, which makes a drop on another slot a move.
            const uint32_t dye = slot->dye;
            FrameDragBegin(frame, FRAME_MOUSE_BUTTON_LEFT, 0, DRAG_KIND_DYE, &dye, sizeof dye);
            SlotSet(slot, 0, true);
            return 0;
        }
        break;
    }
    case FRAME_MSG_DROP:
        if (msg)
            GmDyeSlotDrop(frame, *static_cast<const FrameMsgDrag*>(msg));
        return 1;
    case DYE_MSG_RECORD:
        if (out)
            *static_cast<DyeSlot**>(out) = GmHeroRecord<DyeSlot>(hdr);
        return 1;
    case FRAME_MSG_DRAG_HOVER: {
        DyeSlot* slot = GmHeroRecord<DyeSlot>(hdr);
        // Undoes the highlight that FRAME_MSG_DRAG_OVER sets.
        slot->state &= ~SLOT_STATE_TARGET;
        SlotShow(slot);
        return 0;
    }
    case FRAME_MSG_DRAG_OVER: {
        const auto* drag = static_cast<const FrameMsgDrag*>(msg);
        // Accepts the kind that slots themselves start as well, so a dye can be dragged from one
        // slot to another.
        if (drag && (drag->kind == DRAG_KIND_ITEM || drag->kind == DRAG_KIND_DYE) && IsDye(DraggedItem(drag))) {
            if (drag->dropResultOut)
                *drag->dropResultOut = int32_t(DROP_EFFECT_TAKE);
            DyeSlot* slot = GmHeroRecord<DyeSlot>(hdr);
            slot->state |= SLOT_STATE_TARGET;
            SlotShow(slot);
        }
        return 1;
    }
    case DYE_SLOT_MSG_EMPTY:
        SlotSet(GmHeroRecord<DyeSlot>(hdr), 0, false);
        return 0;
    case DYE_SLOT_MSG_GET:
        if (out)
            *static_cast<uint32_t*>(out) = GmHeroRecord<DyeSlot>(hdr)->dye;
        return 0;
    case UI_MSG_ITEM_REMOVED: {
        // {inventory, item, bag slot, slot}
        const auto* removed = static_cast<const uint32_t*>(msg);
        DyeSlot* slot = GmHeroRecord<DyeSlot>(hdr);
        // The parent is notified here, so the mix loses the dye together with the slot.
        if (removed && slot->dye && removed[1] == slot->dye)
            SlotSet(slot, 0, true);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmDyePreviewProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = GmViewProcOrPlaceholder("GmDollProc");
        init->baseCreateParam = 0;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        FrameCallBaseProc(hdr, msg, out);
        const uint32_t item = msg ? uint32_t(*static_cast<const uintptr_t*>(msg)) : 0;
        auto* preview = new DyePreview{frame, 0, GmDyeCanDyeItem(item) ? item : 0};
        *hdr->param = reinterpret_cast<uintptr_t>(preview);
        FrameAddClass(frame, UiCtlBackgroundProc, 1);
        // The figure is built in order: appearance, worn items, then the item to dye in the slot
        // left free for it.
        FrameSendMsg(frame, GM_DOLL_MSG_APPEARANCE, UiMsgWord(GmStyleAppearance()), nullptr);
        PreviewDress(preview);
        PreviewShowItem(preview);
        FrameSetMouseFlags(frame, 9, 0);
        FrameSubscribeMsg(frame, UI_MSG_ITEM_REMOVED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<DyePreview>(hdr);
        break;
    case FRAME_MSG_DROP:
        if (msg)
            GmDyePreviewDrop(frame, *static_cast<const FrameMsgDrag*>(msg));
        return 1;
    case DYE_MSG_RECORD:
        if (out)
            *static_cast<DyePreview**>(out) = GmHeroRecord<DyePreview>(hdr);
        return 1;
    case FRAME_MSG_DRAG_OVER: {
        const auto* drag = static_cast<const FrameMsgDrag*>(msg);
        // Drags started by a dye slot have another kind and are not accepted here.
        if (drag && drag->kind == DRAG_KIND_ITEM && GmDyeCanDyeItem(DraggedItem(drag)) && drag->dropResultOut)
            *drag->dropResultOut = int32_t(DROP_EFFECT_TAKE);
        return 1;
    }
    case DYE_PREVIEW_MSG_MIX: {
        DyePreview* preview = GmHeroRecord<DyePreview>(hdr);
        // The code travels in the message pointer itself, which is therefore not dereferenced.
        preview->mix = uint32_t(reinterpret_cast<uintptr_t>(msg)) & 0xFFFF;
        PreviewShowItem(preview);
        const uint32_t argb = GmDyeMixedColor(preview->mix);
        // Splits the ARGB word into red, green, blue and alpha bytes.
        GmDollBackdropColor colour{{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)}, 0};
        FrameSendMsg(frame, GM_DOLL_MSG_BACKDROP_COLOR, &colour, nullptr);
        return 0;
    }
    case UI_MSG_ITEM_REMOVED: {
        const auto* removed = static_cast<const uint32_t*>(msg);
        DyePreview* preview = GmHeroRecord<DyePreview>(hdr);
        if (removed && preview->item && removed[1] == preview->item)
            PreviewTake(preview, 0, true);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmDyeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The create parameter points to two ids, the first dye and then the item. One that fails
        // its check starts as 0, and the window opens without it.
        const auto* args = reinterpret_cast<const uint32_t*>(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        const uint32_t firstDye = args && IsDye(args[0]) ? args[0] : 0;
        const uint32_t item = args && GmDyeCanDyeItem(args[1]) ? args[1] : 0;
        auto* dye = new Dye{frame, {firstDye, 0, 0, 0}, item, false};
        *hdr->param = reinterpret_cast<uintptr_t>(dye);
        DyeCreate(dye, firstDye);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Dye>(hdr);
        break;
    case FRAME_MSG_SIZE:
        StyleLayoutDye(frame, *static_cast<const FrameMsgSize*>(msg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        Dye* dye = GmHeroRecord<Dye>(hdr);
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == DYE_CHILD_APPLY && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Apply(dye);
            return 0;
        }
        if (notify->childCode == DYE_CHILD_CANCEL && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameDestroy(frame);
            return 0;
        }
        if (notify->childCode >= DYE_CHILD_SLOT1 && notify->childCode < DYE_CHILD_SLOT1 + int32_t(DYE_SLOTS) &&
            notify->notifyId == DYE_SLOT_NOTIFY_CHANGED) {
            // The child code minus that of the first slot is the index into m_dyeId.
            SlotChanged(dye, uint32_t(notify->childCode - DYE_CHILD_SLOT1), uint32_t(notify->param));
            return 0;
        }
        if (notify->childCode == DYE_CHILD_PREVIEW && notify->notifyId == DYE_PREVIEW_NOTIFY_ITEM) {
            dye->m_itemId = uint32_t(notify->param);
            // The mix depends on the dyes alone and the preview already shows the item in it, so
            // only the warning needs to be worked out again.
            UpdateWarning(dye);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
