// The frame list. Items are the list frame's children and nothing else
// records them: every operation walks the child order, and sorting moves
// the frames themselves.
#include "engine/controls/ctlframelist.h"

#include "base/rtl/mem/array.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlinstance.h"

#include <algorithm>

namespace {

// Runs a list whose items are child frames, stacked or handed to the caller's own layout. The
// exported functions pack their arguments into messages, and OnMsg() unpacks them and calls the
// matching helper. Helpers that change the order do so in the frame system and then invalidate the
// layout; Layout() and Measure() later read that order afresh through Items(). With a sort handler
// set, new items are placed in order as they are added, but a later change to what the handler
// compares needs a sort or resort message.
constexpr uint32_t ITEM_STYLES = FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_SIZE_TO_PARENT;
// A starting capacity for the arrays in Layout() and Measure(), not a limit on the number of
// items.
constexpr uint32_t ITEM_ARRAY_FIRST = 50;

// The child code travels in the pointer value itself, so msg must not be dereferenced for these
// messages. Senders widen the code through intptr_t, which lets -1 come back as -1.
int32_t CodeOf(const void* msg) { return int32_t(reinterpret_cast<intptr_t>(msg)); }

// The three callbacks are the only state here; there is no item cache to keep in step when frames
// are created, moved or destroyed.
class CFrameList : public CtlInstance {
public:
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    // For operations that need an existing item: an unknown code trips the assertion. Lookups that
    // may properly find nothing go through Related() and yield 0.
    FrameId Item(int32_t code) const {
        FrameId item = FrameGetChild(m_frameId, code);
        ASSERT_MSG(item, "itemFrameId");
        return item;
    }
    FrameId Next(FrameId item) const { return FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, item); }
    FrameId Prev(FrameId item) const { return FrameGetRelative(m_frameId, FRAME_REL_CHILD_PREV, item); }
    FrameId First() const { return FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); }
    FrameId Last() const { return FrameGetRelative(m_frameId, FRAME_REL_CHILD_LAST, 0); }

    // The item in relation to the sibling (which only next and previous read).
    FrameId Related(uint32_t relation, int32_t siblingCode) const {
        switch (relation) {
        case CTL_FRAME_LIST_REL_NEXT:
        case CTL_FRAME_LIST_REL_PREV: {
            FrameId sibling = FrameGetChild(m_frameId, siblingCode);
            ASSERT_MSG(sibling, "siblingFrameId");
            return relation == CTL_FRAME_LIST_REL_NEXT ? Next(sibling) : Prev(sibling);
        }
        case CTL_FRAME_LIST_REL_FIRST:
            return First();
        case CTL_FRAME_LIST_REL_LAST:
            return Last();
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'msg.relation'");
            return 0;
        }
    }

    // The walk goes on in the relation's direction past hidden items.
    FrameId RelatedShown(uint32_t relation, int32_t siblingCode) const {
        FrameId item = Related(relation, siblingCode);
        // First searches forward and last searches backward, so both move inward from their end.
        // If the first item is hidden and the second shown, asking for the first gives the second;
        // running off the end gives 0.
        const bool forward = relation == CTL_FRAME_LIST_REL_NEXT || relation == CTL_FRAME_LIST_REL_FIRST;
        while (item && !FrameIsShown(item))
            item = forward ? Next(item) : Prev(item);
        return item;
    }

    // Either target may be null. Frame 0 is the sure sign of no item, since the code is then 0 as
    // well and an item may carry that code.
    static void Answer(const CtlFrameListGetItemMsg* get, FrameId item) {
        if (get->frame)
            *get->frame = item;
        if (get->code)
            *get->code = item ? FrameGetCode(item) : 0;
    }

    // Order 0 puts the item after the sibling and 1 puts it before. Sibling 0 stands for the end
    // of the list, so (0, 0) makes the item first and (1, 0) makes it last.
    void Move(FrameId item, uint32_t order, FrameId sibling) {
        FrameSetOrder(item, order, sibling);
        FrameInvalidateLayout(m_frameId);
    }

    // The sort handler is not asked, so in a sorted list a move can put an item out of order until
    // the next sort.
    void MoveItem(const CtlFrameListMoveItemMsg* move) {
        FrameId item = Item(move->code);
        switch (move->relation) {
        case CTL_FRAME_LIST_REL_NEXT:
        case CTL_FRAME_LIST_REL_PREV: {
            FrameId sibling = FrameGetChild(m_frameId, move->siblingCode);
            ASSERT_MSG(sibling, "siblingFrameId");
            Move(item, move->relation == CTL_FRAME_LIST_REL_NEXT ? 0 : 1, sibling);
            break;
        }
        case CTL_FRAME_LIST_REL_FIRST:
            Move(item, 0, 0);
            break;
        case CTL_FRAME_LIST_REL_LAST:
            Move(item, 1, 0);
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'msg.relation'");
        }
    }

    // The handler must return false for items that compare equal. Sort() relies on this to keep
    // their order, and Resort() to leave the item where it is.
    bool After(FrameId a, FrameId b) const {
        ASSERT_MSG(m_sortHandler, "m_sortHandler");
        return m_sortHandler(a, b);
    }

    // Insertion by a linear walk from where the item stands.
    void Resort(FrameId item) {
        // Assumes that the other items are in order already. With 1 5 2 3 7 and item 5, the walk
        // passes 2 and 3, stops at 7 and puts 5 behind 3. Only the final place is written, so the
        // walk itself moves nothing.
        if (FrameId next = Next(item); next && After(item, next)) {
            FrameId last = next;
            for (FrameId n = Next(last); n && After(item, n); n = Next(n))
                last = n;
            Move(item, 0, last);
            return;
        }
        // The mirror case, reached when the item need not go forward. The walk back stops at the
        // first item that does not belong after this one, so the item lands behind its equals.
        if (FrameId prev = Prev(item); prev && After(prev, item)) {
            FrameId last = prev;
            for (FrameId p = Prev(last); p && After(p, item); p = Prev(p))
                last = p;
            Move(item, 1, last);
        }
    }

    // A new item goes to its sorted place; checking both ends first makes
    // adding in order cheap.
    void PlaceNew(FrameId item) {
        FrameId first = First();
        FrameId last = Last();
        // With 10 20 30 and a new 25 at the end, 25 belongs after 10 and is itself the last, so
        // Resort() walks back past 30 and stops at 20. An item alone in the list is both first and
        // last, and Resort() then finds no neighbour.
        if (item == first || After(item, first)) {
            if (!last || item == last || After(last, item))
                Resort(item);
            else
                Move(item, 0, last);
        } else {
            // Reached when the item does not belong after the first one, which includes a tie: a
            // new item equal to the first goes in front of it.
            Move(item, 1, first);
        }
    }

    // Gives 0 when the list ends before count steps are done, and passes a 0 item straight
    // through, so calls can be chained.
    static FrameId Advance(FrameId list, FrameId item, uint32_t count) {
        for (; item && count; --count)
            item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item);
        return item;
    }

    // A stable bottom-up merge sort that moves the frames: each pass merges
    // neighbouring runs of width w in place.
    void Sort() {
        ASSERT_MSG(m_sortHandler, "m_sortHandler");
        bool moved = false;
        for (uint32_t width = 1;; width *= 2) {
            uint32_t pairs = 0;
            for (FrameId p = First(); p;) {
                // p heads the first run, q the second, and r whatever follows both. When no second
                // run is left, q and r are 0 and the merge loop is skipped.
                FrameId q = Advance(m_frameId, p, width);
                FrameId r = Advance(m_frameId, q, width);
                ++pairs;
                // Ends when the first run is used up (p meets q), or when the second is (q reaches
                // r, or 0 at the end of the list).
                while (p != q && q && q != r) {
                    if (After(p, q)) {
                        // The successor must be read before the move, because afterwards q's next
                        // sibling is p. Take 3 1 2: width 1 gives 1 3 2, then width 2 merges 1 3
                        // with 2 into 1 2 3.
                        FrameId next = Next(q);
                        // Calls FrameSetOrder() rather than Move(), so that the layout is
                        // invalidated once after sorting and not for each moved item.
                        FrameSetOrder(q, 1, p);
                        moved = true;
                        q = next;
                    } else {
                        p = Next(p);
                    }
                }
                p = r;
            }
            // A pass with a single pair has merged the whole list, so it is sorted; an empty list
            // counts no pairs and stops here too.
            if (pairs <= 1)
                break;
        }
        if (moved)
            FrameInvalidateLayout(m_frameId);
    }

    void Items(TArray<FrameId>* items) const {
        const bool all = FrameTestStyles(m_frameId, CTL_FRAME_LIST_STYLE_KEEP_HIDDEN);
        for (FrameId item = First(); item; item = Next(item))
            if (all || FrameIsShown(item))
                items->Add(item);
    }

    void Layout(const FrameMsgSize* size) {
        TArray<FrameId> items;
        items.SetCountAlloc(ITEM_ARRAY_FIRST, 0);
        ASSERT_MSG(items.Capacity() >= ITEM_ARRAY_FIRST, "itemFrameIdArray");
        Items(&items);
        // The callback replaces the stacking entirely and has to place the items itself. The array
        // is local to this call, so its pointer must not be kept.
        if (m_layoutProc) {
            m_layoutProc(&items, size);
            return;
        }
        // Heights grow upward, so stacking starts at the full height and subtracts. In a list 100
        // high, items of 20 and 30 get their lower edges at 80 and 50. Nothing clamps the result,
        // so items that do not fit end up below 0.
        float top = size->height;
        for (FrameId item : items) {
            FrameSize measured{};
            FrameMeasure(&measured, item, {size->width, 0});
            top -= measured.height;
            FrameSetRect(item, {0, top}, {size->width, measured.height});
        }
    }

    void Measure(const FrameMsgMeasure* measure) {
        TArray<FrameId> items;
        items.SetCountAlloc(ITEM_ARRAY_FIRST, 0);
        ASSERT_MSG(items.Capacity() >= ITEM_ARRAY_FIRST, "itemFrameIdArray");
        Items(&items);
        // Returns without touching measure->size, so the callback has to fill that in itself.
        if (m_measureProc) {
            m_measureProc(&items, measure);
            return;
        }
        FrameSize desired{0, 0};
        for (FrameId item : items) {
            FrameSize measured{};
            FrameMeasure(&measured, item, {measure->width, 0});
            desired.width = std::max(desired.width, measured.width);
            desired.height += measured.height;
        }
        // For items of 40 x 20 and 60 x 30 and an offered width of 200, the answer is 200 x 50, or
        // 60 x 50 with the fit-width style.
        if (!FrameTestStyles(m_frameId, CTL_FRAME_LIST_STYLE_FIT_WIDTH))
            desired.width = measure->width;
        *measure->size = desired;
    }

    void ShowItem(const CtlFrameListShowItemMsg* show) {
        FrameId item = Item(show->code);
        const bool was = FrameIsShown(item);
        FrameShow(item, show->shown);
        if (!FrameIsValid(m_frameId) || FrameTestStyles(m_frameId, CTL_FRAME_LIST_STYLE_KEEP_HIDDEN))
            return;
        // Only a real change counts. Since a hidden item leaves the stack, both the list's own
        // size and the places of the other items must be worked out again.
        if (was != bool(show->shown)) {
            FrameInvalidateSize(m_frameId);
            if (FrameIsValid(m_frameId))
                FrameInvalidateLayout(m_frameId);
        }
    }

    // Null selects the built-in behaviour. This and the measure callback are independent: a caller
    // that sets only the layout still gets the stacked size from Measure().
    CtlFrameListLayoutProc m_layoutProc = nullptr;
    CtlFrameListMeasureProc m_measureProc = nullptr;
    // Null turns sorting off: sort and resort messages then do nothing, and new items stay where
    // they were created.
    CtlFrameListSortHandler m_sortHandler = nullptr;
};

// Depending on the message, msg is a struct pointer, a child code or a function pointer, so each
// case must cast it to match its sender. Answers go through out or through pointers in the struct;
// the return value is 0 in every case.
int32_t CFrameList::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    *passOn = false;   // a class without a base
    const FrameId frameId = m_frameId;
    switch (hdr->msgId) {
    case CTL_FRAME_LIST_MSG_CLEAR:
        FrameDestroyChildren(frameId);
        break;
    case CTL_FRAME_LIST_MSG_ADD_ITEM: {
        const CtlFrameListItemDesc* desc = static_cast<const CtlFrameListItemDesc*>(msg);
        ASSERT_MSG(desc, "ptr");
        FrameId item = FrameCreate(frameId, desc->styles | ITEM_STYLES, desc->code, desc->proc, desc->createParam,
                                   nullptr);
        // The handler compares frames, so the item can be placed only once it exists. Whatever the
        // handler reads must be set during creation, or the item needs a resort message later.
        if (m_sortHandler && FrameIsValid(frameId) && FrameIsValid(item))
            PlaceNew(item);
        if (out)
            *static_cast<FrameId*>(out) = item;
        break;
    }
    case CTL_FRAME_LIST_MSG_REMOVE_ITEM:
        FrameDestroy(Item(CodeOf(msg)));
        break;
    case CTL_FRAME_LIST_MSG_GET_ITEM:
    case CTL_FRAME_LIST_MSG_GET_SHOWN_ITEM: {
        const CtlFrameListGetItemMsg* get = static_cast<const CtlFrameListGetItemMsg*>(msg);
        ASSERT_MSG(get, "ptr");
        Answer(get, hdr->msgId == CTL_FRAME_LIST_MSG_GET_ITEM ? Related(get->relation, get->siblingCode)
                                                              : RelatedShown(get->relation, get->siblingCode));
        break;
    }
    case CTL_FRAME_LIST_MSG_GET_ITEM_FRAME:
        ASSERT_MSG(out, "itemFrameId");
        *static_cast<FrameId*>(out) = Item(CodeOf(msg));
        break;
    case CTL_FRAME_LIST_MSG_GET_ITEM_RECT: {
        ASSERT_MSG(out, "itemRect");
        FrameId item = Item(CodeOf(msg));
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(item, &pos, &size, nullptr, nullptr);
        FramePoint root{};
        // Only the corner is mapped and the size is added afterwards: a corner mapped to (40, 60)
        // with size 100 x 20 gives 40, 60, 140, 80.
        FrameMapPoint(&root, frameId, pos, 0);
        *static_cast<FrameRect*>(out) = {root.x, root.y, root.x + size.width, root.y + size.height};
        break;
    }
    // Hidden items count, so a list with nothing to show may still not be empty.
    case CTL_FRAME_LIST_MSG_IS_EMPTY:
        ASSERT_MSG(out, "isEmpty");
        *static_cast<bool*>(out) = First() == 0;
        break;
    case CTL_FRAME_LIST_MSG_IS_ITEM_SHOWN:
        ASSERT_MSG(out, "isShown");
        *static_cast<bool*>(out) = FrameIsShown(Item(CodeOf(msg)));
        break;
    case CTL_FRAME_LIST_MSG_MOVE_ITEM:
        ASSERT_MSG(msg, "ptr");
        MoveItem(static_cast<const CtlFrameListMoveItemMsg*>(msg));
        break;
    case CTL_FRAME_LIST_MSG_SORT:
        if (m_sortHandler)
            Sort();
        break;
    case CTL_FRAME_LIST_MSG_RESORT_ITEM:
        // Puts one changed item right. If several have changed, the others are not in order as
        // Resort() assumes, and a full sort is needed.
        if (m_sortHandler)
            Resort(Item(CodeOf(msg)));
        break;
    case CTL_FRAME_LIST_MSG_SET_LAYOUT_PROC: {
        auto proc = reinterpret_cast<CtlFrameListLayoutProc>(msg);
        if (proc != m_layoutProc) {
            m_layoutProc = proc;
            FrameInvalidateLayout(frameId);
        }
        break;
    }
    case CTL_FRAME_LIST_MSG_SET_MEASURE_PROC: {
        auto proc = reinterpret_cast<CtlFrameListMeasureProc>(msg);
        if (proc != m_measureProc) {
            m_measureProc = proc;
            FrameInvalidateSize(frameId);
        }
        break;
    }
    case CTL_FRAME_LIST_MSG_SET_SORT_HANDLER: {
        auto handler = reinterpret_cast<CtlFrameListSortHandler>(msg);
        // A new handler sorts at once, while clearing it leaves the order as it stands. Setting
        // the same handler again does nothing, so a change in what it compares by needs an
        // explicit sort.
        if (handler != m_sortHandler) {
            m_sortHandler = handler;
            if (handler)
                Sort();
        }
        break;
    }
    case CTL_FRAME_LIST_MSG_SHOW_ITEM:
        ASSERT_MSG(msg, "ptr");
        ShowItem(static_cast<const CtlFrameListShowItemMsg*>(msg));
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        // Lower ids stop here and do not reach the parent. The parent gets a pointer to a local
        // copy, which it must read before it returns.
        if (note->notifyId >= FRAME_NOTIFY_EX) {
            FrameNotifyMsg copy = *note;
            FrameNotifyParent(frameId, CTL_FRAME_LIST_NOTIFY_ITEM, reinterpret_cast<uintptr_t>(&copy), nullptr);
        }
        break;
    }
    case FRAME_MSG_SIZE:
        Layout(static_cast<const FrameMsgSize*>(msg));
        break;
    case FRAME_MSG_MEASURE:
        Measure(static_cast<const FrameMsgMeasure*>(msg));
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlFrameListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT)
        return 0;   // no base
    return CtlInstanceProc<CFrameList, nullptr>(hdr, msg, out);
}

// The const_cast only satisfies the message's untyped pointer; the list reads the description as
// const. The result stays 0 if nothing writes it.
FrameId CtlFrameListAddItem(FrameId frameId, const CtlFrameListItemDesc* desc) {
    FrameId item = 0;
    FrameSendMsg(frameId, CTL_FRAME_LIST_MSG_ADD_ITEM, const_cast<CtlFrameListItemDesc*>(desc), &item);
    return item;
}

void CtlFrameListGetItem(FrameId frameId, uint32_t relation, int32_t siblingCode, FrameId* itemFrame,
                         int32_t* itemCode) {
    CtlFrameListGetItemMsg get{relation, siblingCode, itemFrame, itemCode};
    CtlSendPointer(frameId, CTL_FRAME_LIST_MSG_GET_ITEM, &get);
}

// To visit the shown items, ask for the first, then for the next with the returned code as
// sibling, until the frame is 0.
void CtlFrameListGetShownItem(FrameId frameId, uint32_t relation, int32_t siblingCode, FrameId* itemFrame,
                              int32_t* itemCode) {
    CtlFrameListGetItemMsg get{relation, siblingCode, itemFrame, itemCode};
    CtlSendPointer(frameId, CTL_FRAME_LIST_MSG_GET_SHOWN_ITEM, &get);
}

FrameId CtlFrameListGetItemFrameId(FrameId frameId, int32_t code) {
    FrameId item = 0;
    FrameSendMsg(frameId, CTL_FRAME_LIST_MSG_GET_ITEM_FRAME, CtlWord(uintptr_t(intptr_t(code))), &item);
    return item;
}

// The rectangle is cleared before sending, so the caller does not read old values if no answer is
// written.
void CtlFrameListGetItemRect(FrameId frameId, int32_t code, FrameRect* itemRect) {
    ASSERT_MSG(itemRect, "itemRect");
    *itemRect = {};
    FrameSendMsg(frameId, CTL_FRAME_LIST_MSG_GET_ITEM_RECT, CtlWord(uintptr_t(intptr_t(code))), itemRect);
}

// With items 1 2 3, moving 3 to the previous relation of sibling 1 gives 3 1 2.
void CtlFrameListMoveItem(FrameId frameId, int32_t code, uint32_t relation, int32_t siblingCode) {
    CtlFrameListMoveItemMsg move{code, relation, siblingCode};
    CtlSendPointer(frameId, CTL_FRAME_LIST_MSG_MOVE_ITEM, &move);
}

void CtlFrameListSort(FrameId frameId) { CtlSendCommand(frameId, CTL_FRAME_LIST_MSG_SORT); }
