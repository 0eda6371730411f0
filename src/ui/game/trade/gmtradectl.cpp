// The small controls of the trade window: the cart (a row of item slots the
// player drops items into), the gold display and the gold edit.
#include "ui/game/trade/gmtrade.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemtype.h"
#include "game/item/itemui.h"
#include "ui/controls/uictlskin.h"
#include "ui/items/gmctlitemimage.h"
#include "ui/items/uiitemimage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drags of the inventory's items (the drag's data starts with the item id).
constexpr uint32_t DRAG_ITEM = 5;
constexpr uint32_t DRAG_BAG_ITEM = 6;
// A slot and its gap take 44 together, so slot 2 starts at 88. The cart's measured width leaves
// out the gap after the last slot.
constexpr float SLOT_SIDE = 40;
constexpr float SLOT_GAP = 4;

// ---------------------------------------------------------------------------
// Cart

struct Cart {
    // The two lists run in parallel: slots[i] shows entries[i], and a slot is 0 if its frame could
    // not be created. AddSlot and RemoveSlot change both together. The struct belongs to the cart
    // frame, which keeps it in its param from create to destroy.
    std::vector<GmTradeCartEntry> entries;
    std::vector<FrameId> slots;
    int32_t lastDropped = -1;   // index of the drop waiting for the trade client's answer
    // Stops drops and take-outs by the player, but not the removal of an item that has left the
    // inventory.
    bool readOnly = false;
    // Stops take-outs and also removals of items that are gone. Drops do not look at it; they are
    // held back by lastDropped.
    bool locked = false;
};

Cart* CartOf(const FrameMsgHdr* hdr) { return hdr->param ? reinterpret_cast<Cart*>(*hdr->param) : nullptr; }

// Code outside the frame procedure has no header to read, so it asks the cart with message
// 0x7FFFFFFF, and GmTradeCartProc must answer that same number. The result is null for a zero or
// dead frame.
Cart* CartOf(FrameId cart) {
    Cart* found = nullptr;
    if (cart && FrameIsValid(cart))
        FrameSendMsg(cart, 0x7FFFFFFF, nullptr, &found);
    return found;
}

// Adds without checks and without telling the parent. Callers test for room first, and
// GmTradeCartDrop also for duplicates.
void AddSlot(FrameId frameId, Cart* cart, const GmTradeCartEntry& entry) {
    const GmCtlItemImageCreate create{0, 0, entry.itemId, UI_ITEM_KIND_CLIENT};
    const FrameId slot = FrameCreate(frameId, 0x300, int32_t(cart->entries.size()), GmCtlItemImageProc,
                                     reinterpret_cast<uintptr_t>(&create), nullptr);
    if (slot)
        FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, CtlWord(entry.count), nullptr);
    cart->entries.push_back(entry);
    cart->slots.push_back(slot);
    FrameInvalidateLayout(frameId);
}

// Index must be valid. The entry is copied out before the lists shrink, and lastDropped is moved
// along so that it still names the same item: if it is 2 and slot 0 goes, it becomes 1; if slot 2
// itself goes, it becomes -1. The parent is not told, that is Leave's part.
GmTradeCartEntry RemoveSlot(FrameId frameId, Cart* cart, size_t index) {
    const GmTradeCartEntry entry = cart->entries[index];
    if (cart->slots[index] && FrameIsValid(cart->slots[index]))
        FrameDestroy(cart->slots[index]);
    cart->entries.erase(cart->entries.begin() + long(index));
    cart->slots.erase(cart->slots.begin() + long(index));
    if (cart->lastDropped == int32_t(index))
        cart->lastDropped = -1;
    else if (cart->lastDropped > int32_t(index))
        --cart->lastDropped;
    FrameInvalidateLayout(frameId);
    return entry;
}

void Leave(FrameId frameId, Cart* cart, size_t index) {
    const GmTradeCartEntry entry = RemoveSlot(frameId, cart, index);
    // The notification carries the address of a local, so the parent has to copy the entry during
    // the call. By then the item is already out of the cart.
    FrameNotifyParent(frameId, TRADE_CART_NOTIFY_LEFT, reinterpret_cast<uintptr_t>(&entry), nullptr);
}

bool Droppable(FrameId frameId, const Cart* cart, uint32_t itemId) {
    if (cart->readOnly || FrameTestStyles(frameId, TRADE_CART_STYLE_PARTNER) || !itemId)
        return false;
    if (cart->entries.size() >= TRADE_CART_SLOTS)
        return false;
    // An item can be dropped into the cart only once, whatever its count.
    return std::none_of(cart->entries.begin(), cart->entries.end(),
                        [itemId](const GmTradeCartEntry& e) { return e.itemId == itemId; });
}

uint32_t DraggedItem(const FrameMsgDrag* drag) {
    uint32_t itemId = 0;
    // The id is copied out of the untyped drag data. Any other kind of drag gives 0, which
    // Droppable refuses as no item.
    if (drag && (drag->kind == DRAG_ITEM || drag->kind == DRAG_BAG_ITEM) && drag->data)
        std::memcpy(&itemId, drag->data, sizeof itemId);
    return itemId;
}

// ---------------------------------------------------------------------------
// Gold edit

struct GoldEdit {
    // The last amount settled by SetAmount. The box's text is only its display and may differ from
    // it in form, for example with leading zeros.
    uint32_t amount = 0;
    bool follow = false;
    // True while ShowAmount writes the box, so that the box's own change notification is not taken
    // for typing and sent back into SetAmount.
    bool setting = false;
};

GoldEdit* GoldEditOf(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<GoldEdit*>(*hdr->param) : nullptr;
}

void ShowAmount(FrameId frameId, GoldEdit* edit) {
    const FrameId box = FrameGetChild(frameId, 0);
    if (!box)
        return;
    const std::string digits = std::to_string(edit->amount);
    const std::u16string text(digits.begin(), digits.end());
    edit->setting = true;
    FrameSendMsg(box, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(text.c_str()), nullptr);
    edit->setting = false;
}

// A new amount, capped by the carried gold while the edit follows it; the
// parent hears of every change.
void SetAmount(FrameId frameId, GoldEdit* edit, uint64_t wanted, bool show) {
    // Typing 9000 with 5000 carried gives 5000: the box is rewritten because the amount was
    // capped, and the parent hears 5000. Typing an amount within the limit leaves the text alone,
    // so the player's input is not disturbed while typing.
    uint64_t amount = wanted;
    if (edit->follow)
        amount = std::min<uint64_t>(amount, ItemCliGetGold());
    amount = std::min<uint64_t>(amount, UINT32_MAX);
    const bool capped = amount != wanted;
    // Compared before the new amount is stored. An unchanged amount sends no notification, so
    // repeated gold messages stay silent.
    const bool changed = uint32_t(amount) != edit->amount;
    edit->amount = uint32_t(amount);
    if (show || capped)
        ShowAmount(frameId, edit);
    if (changed)
        FrameNotifyParent(frameId, GOLD_EDIT_NOTIFY_CHANGED, edit->amount, nullptr);
}

uint64_t ReadDigits(FrameId box) {
    char16_t buffer[24] = {};
    FrameSendMsg(box, CTL_EDIT_MSG_GET_TEXT, CtlWord(std::size(buffer)), buffer);
    uint64_t value = 0;
    // Reading stops at the first character that is not a digit, and an empty box counts as 0. The
    // value is held at the 32-bit maximum after each digit, so 4294967296 gives 4294967295 and the
    // 64-bit product cannot overflow.
    for (const char16_t* p = buffer; *p; ++p) {
        if (*p < u'0' || *p > u'9')
            break;
        value = std::min<uint64_t>(value * 10 + uint64_t(*p - u'0'), UINT32_MAX);
    }
    return value;
}

}  // namespace

// The first switch handles creation and destruction, the second all that needs the Cart. Messages
// that come before the Cart exists or after it is deleted go straight to the base procedure.
int32_t GmTradeCartProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        *hdr->param = reinterpret_cast<uintptr_t>(new Cart);
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        // Items are dropped here: without the drop flag the mouse never
        // offers the cart a drag.
        FrameSetMouseFlags(frameId, FRAME_MOUSE_MASK_DROP, 0);
        return result;
    }
    case FRAME_MSG_DESTROY:
        // The param is cleared right after the delete, so messages arriving while the base tears
        // the frame down find no Cart instead of a dead one.
        delete CartOf(hdr);
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, out);
    default:
        break;
    }
    Cart* cart = CartOf(hdr);
    if (!cart)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
    case 0x7FFFFFFF:
        if (out)
            *static_cast<Cart**>(out) = cart;
        return 1;
    // Fills a cart from the program's side: it works on read-only and partner carts too, notifies
    // nobody and leaves lastDropped alone. Entries beyond the last slot are ignored.
    case TRADE_CART_MSG_ADD:
        if (const auto* entry = static_cast<const GmTradeCartEntry*>(msg);
            entry && cart->entries.size() < TRADE_CART_SLOTS)
            AddSlot(frameId, cart, *entry);
        return 1;
    // The drop was accepted, so it becomes an ordinary entry and the next drop is allowed.
    case TRADE_CART_MSG_KEEP_DROP:
        cart->lastDropped = -1;
        return 1;
    // Empties from the end, and the parent gets a notification for each item that leaves.
    case TRADE_CART_MSG_CLEAR:
        while (!cart->entries.empty())
            Leave(frameId, cart, cart->entries.size() - 1);
        return 1;
    // Takes the refused item out with RemoveSlot and not Leave. A notification would look to the
    // parent like the player withdrawing an item.
    case TRADE_CART_MSG_UNDO_DROP:
        if (cart->lastDropped >= 0 && size_t(cart->lastDropped) < cart->entries.size())
            RemoveSlot(frameId, cart, size_t(cart->lastDropped));
        cart->lastDropped = -1;
        return 1;
    case TRADE_CART_MSG_READ_ONLY:
        cart->readOnly = reinterpret_cast<uintptr_t>(msg) != 0;
        return 1;
    case TRADE_CART_MSG_LOCK:
        cart->locked = reinterpret_cast<uintptr_t>(msg) != 0;
        return 1;
    case TRADE_CART_MSG_GET_COUNT:
        if (out)
            *static_cast<uint32_t*>(out) = uint32_t(cart->entries.size());
        return 1;
    // An index past the end leaves out untouched although the message still returns 1, so the
    // caller has to initialise its entry.
    case TRADE_CART_MSG_GET_ENTRY: {
        const size_t index = reinterpret_cast<uintptr_t>(msg);
        if (out && index < cart->entries.size())
            *static_cast<GmTradeCartEntry*>(out) = cart->entries[index];
        return 1;
    }
    case FRAME_MSG_DRAG_OVER: {
        const auto* drag = static_cast<const FrameMsgDrag*>(msg);
        if (drag && drag->dropResultOut && Droppable(frameId, cart, DraggedItem(drag)))
            *drag->dropResultOut = 1;
        return 1;
    }
    case FRAME_MSG_DROP: {
        const uint32_t itemId = DraggedItem(static_cast<const FrameMsgDrag*>(msg));
        // A dropped stack goes in whole, for example all 20 arrows, and a quantity of 0 is raised
        // to 1.
        if (itemId)
            GmTradeCartDrop(frameId, itemId, std::max(1u, ItemCliGetQuantity(itemId)));
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        // A double click on a slot takes its item out again.
        const auto* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (!mouse || !(mouse->doubleClick & 1))
            break;
        const FrameId hover = FrameGetMouseFocus();
        // The mouse may be over a frame inside the slot, so the slot and what it contains both
        // count. The loop must end with the take-out, as that shrinks the list it walks.
        for (size_t i = 0; i < cart->slots.size(); ++i)
            if (cart->slots[i] && (cart->slots[i] == hover || FrameContains(cart->slots[i], hover))) {
                GmTradeCartTakeOut(frameId, uint32_t(i));
                return 1;
            }
        break;
    }
    case FRAME_MSG_SIZE:
        for (size_t i = 0; i < cart->slots.size(); ++i)
            if (cart->slots[i])
                FrameSetRect(cart->slots[i], {float(i) * (SLOT_SIDE + SLOT_GAP), 0}, {SLOT_SIDE, SLOT_SIDE});
        return 1;
    case FRAME_MSG_MEASURE:
        if (const auto* measure = static_cast<const FrameMsgMeasure*>(msg); measure && measure->size)
            *measure->size = {TRADE_CART_SLOTS * (SLOT_SIDE + SLOT_GAP) - SLOT_GAP, SLOT_SIDE};
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Fails while an earlier drop still waits for KEEP_DROP or UNDO_DROP, since lastDropped can
// remember only one.
bool GmTradeCartDrop(FrameId cartId, uint32_t itemId, uint32_t count) {
    Cart* cart = CartOf(cartId);
    if (!cart || !Droppable(cartId, cart, itemId) || cart->lastDropped >= 0)
        return false;
    const GmTradeCartEntry entry{itemId, count};
    AddSlot(cartId, cart, entry);
    // Has to be set before the parent is told. The parent may have the request refused at once and
    // send UNDO_DROP from within the notification, so true means the drop was tried, not that the
    // item is still there.
    cart->lastDropped = int32_t(cart->entries.size() - 1);
    FrameNotifyParent(cartId, TRADE_CART_NOTIFY_DROPPED, reinterpret_cast<uintptr_t>(&entry), nullptr);
    return true;
}

bool GmTradeCartTakeOut(FrameId cartId, uint32_t index) {
    Cart* cart = CartOf(cartId);
    if (!cart || cart->readOnly || cart->locked || index >= cart->entries.size() ||
        FrameTestStyles(cartId, TRADE_CART_STYLE_PARTNER))
        return false;
    Leave(cartId, cart, index);
    return true;
}

// Ignores the read-only state on purpose of its callers' rule: an item no longer in the inventory
// cannot stay in the offer. Nothing happens if the cart is locked or does not hold the item.
void GmTradeCartItemGone(FrameId cartId, uint32_t itemId) {
    Cart* cart = CartOf(cartId);
    if (!cart || cart->locked)
        return;
    for (size_t i = 0; i < cart->entries.size(); ++i)
        if (cart->entries[i].itemId == itemId) {
            Leave(cartId, cart, i);
            return;
        }
}

// A plain text control with one added message, which turns an amount carried in the message
// pointer into the coded gold text.
int32_t GmGoldProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlTextProc);
        return 0;
    case GOLD_MSG_SET:
        CtlTextSetCodedText(hdr->frameId, ItemGoldText(uint32_t(reinterpret_cast<uintptr_t>(msg)), false));
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Wraps a numeric edit box, child 0, and turns its text into a checked amount. Typing,
// GOLD_EDIT_MSG_SET and a change of the carried gold all end in SetAmount, which alone decides on
// the cap and on telling the parent.
int32_t GmGoldEditProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        GoldEdit* edit = new GoldEdit;
        // The style only sets the start value; GOLD_EDIT_MSG_FOLLOW can change it later.
        edit->follow = (hdr->styles & GOLD_EDIT_STYLE_FOLLOW) != 0;
        *hdr->param = reinterpret_cast<uintptr_t>(edit);
        FrameCreate(frameId, 0x300 | CTL_EDIT_STYLE_NUMERIC | CTL_STYLE_TAB_STOP, 0, UiCtlEditProc, 0, nullptr);
        FrameSubscribeMsg(frameId, UI_MSG_GOLD_CHARACTER_CHANGED);
        ShowAmount(frameId, edit);
        return FrameCallBaseProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        delete GoldEditOf(hdr);
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, out);
    default:
        break;
    }
    GoldEdit* edit = GoldEditOf(hdr);
    if (!edit)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
    case GOLD_EDIT_MSG_FOLLOW:
        // Switching it on applies the cap at once to the present amount. Switching it off leaves
        // the amount as it is.
        edit->follow = reinterpret_cast<uintptr_t>(msg) != 0;
        if (edit->follow)
            SetAmount(frameId, edit, edit->amount, false);
        return 1;
    case GOLD_EDIT_MSG_GET:
        if (out)
            *static_cast<uint32_t*>(out) = edit->amount;
        return 1;
    case GOLD_EDIT_MSG_SET:
        SetAmount(frameId, edit, uint32_t(reinterpret_cast<uintptr_t>(msg)), true);
        return 1;
    case UI_MSG_GOLD_CHARACTER_CHANGED:
        if (edit->follow)
            SetAmount(frameId, edit, edit->amount, false);
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        // The box's notification ends here, and the parent gets GOLD_EDIT_NOTIFY_CHANGED instead,
        // and only if the amount really differs.
        if (notify && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED && !edit->setting)
            SetAmount(frameId, edit, ReadDigits(notify->childId), false);
        return 1;
    }
    case FRAME_MSG_ENABLE:
        // The inner box takes over the outer frame's state, so a disabled gold edit cannot be
        // typed into.
        if (FrameId box = FrameGetChild(frameId, 0))
            FrameEnable(box, FrameIsEnabled(frameId));
        break;
    case FRAME_MSG_SIZE:
        if (const auto* size = static_cast<const FrameMsgSize*>(msg))
            if (FrameId box = FrameGetChild(frameId, 0))
                FrameSetRect(box, {0, 0}, {size->width, size->height});
        return 1;
    case FRAME_MSG_MEASURE:
        if (const auto* measure = static_cast<const FrameMsgMeasure*>(msg); measure && measure->size) {
            FrameSize box{0, 0};
            if (FrameId child = FrameGetChild(frameId, 0))
                FrameMeasure(&box, child, {measure->width, measure->height});
            *measure->size = {std::max(box.width, 100.0f), std::max(box.height, 14.0f)};
        }
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Lets one edit check its amount against the carried gold without a broadcast. It has no effect
// while the edit does not follow.
void GmGoldEditCarriedChanged(FrameId edit) {
    if (edit && FrameIsValid(edit))
        FrameSendMsg(edit, UI_MSG_GOLD_CHARACTER_CHANGED, nullptr, nullptr);
}
