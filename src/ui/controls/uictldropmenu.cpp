// The drop menu and its button.
#include "ui/controls/uictldropmenu.h"

#include "core/error/error.h"
#include "engine/controls/ctlframelist.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>

namespace {

// The button fills the menu, and the menu in turn measures itself by the button.
constexpr uint32_t BUTTON_STYLES = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t LIST_STYLES = CTL_FRAME_LIST_STYLE_FIT_WIDTH | FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
// The room the list is measured in: its width, and the most height it
// takes.
constexpr FrameSize LIST_OFFER{180, 600};
constexpr float BUTTON_SIDE_MAX = 24;
// Bits of the button's m_state. They are independent, so a button can be highlighted and open at
// once.
constexpr uint32_t BUTTON_HIGHLIGHTED = 0x01;
constexpr uint32_t BUTTON_OPEN = 0x02;

// Small values travel in the message pointer itself; null therefore reads as 0.
uint32_t Value(const void* msg) { return uint32_t(reinterpret_cast<uintptr_t>(msg)); }

FrameId Button(FrameId menu) { return FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_BUTTON); }
FrameId List(FrameId menu) { return FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST); }

void ShowClosed(FrameId button) {
    // The null message means "not open". The button just changes its look and sends no closed
    // notice back, so this can be called while the list is being destroyed.
    if (button)
        FrameSendMsg(button, UI_CTL_DROP_MENU_BUTTON_MSG_SET_OPEN, nullptr, nullptr);
}

// The owner fills the list; it then hangs below the menu, its left edges
// at the menu's, as wide as its widest entry.
void Fill(FrameId menu) {
    // The owner adds its entries during this notice, so the list must already exist and can be
    // measured only afterwards.
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_FILL, 0, nullptr);
    // Looked up after the notice because the owner's handler may have closed the list.
    const FrameId list = List(menu);
    if (!list)
        return;
    FrameSize size{};
    FrameMeasure(&size, list, LIST_OFFER);
    // With y growing upwards, a list 120 x 80 is placed at (0, -80), so its top edge meets the
    // menu's bottom edge.
    FrameSetRect(list, {0, -size.height}, size);
}

void Open(FrameId menu) {
    const FrameId button = Button(menu);
    // A press in the same frame in which the list closed (the click that
    // closed it by landing outside, say) does not open it again.
    if (button && FrameGetUserData(button)) {
        // The button turned itself open on the press, before this code ran, so it has to be set
        // back.
        ShowClosed(button);
        return;
    }
    ASSERT_MSG(!List(menu), "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
    // Must come before Fill, since adding an entry asserts that the list is there.
    const FrameId list = FrameCreate(menu, LIST_STYLES, UI_CTL_DROP_MENU_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    FrameAddClass(list, UiCtlTipProc, 0);
    Fill(menu);
}

void OnChildNotify(FrameId menu, const FrameNotifyMsg* note) {
    if (note->childCode == UI_CTL_DROP_MENU_CHILD_BUTTON) {
        if (note->notifyId == UI_CTL_DROP_MENU_BUTTON_NOTIFY_OPENED) {
            Open(menu);
        } else if (note->notifyId == UI_CTL_DROP_MENU_BUTTON_NOTIFY_CLOSED) {
            // Destroying the list brings the FRAME_NOTIFY_DESTROYING branch below into play, so
            // the button needs no further handling here.
            if (const FrameId list = List(menu))
                FrameDestroy(list);
        }
        return;
    }
    if (note->childCode != UI_CTL_DROP_MENU_CHILD_LIST)
        return;
    if (note->notifyId == FRAME_NOTIFY_DESTROYING) {
        // However the list went, the button shows closed and ignores a
        // press until the next frame.
        const FrameId button = Button(menu);
        if (!button)
            return;
        // The mark on the button makes Open refuse a press. The update subscription exists to
        // clear it: the FRAME_MSG_UPDATE handler resets it to 0 and unsubscribes.
        FrameSetUserData(button, 1);
        FrameSubscribeMsg(menu, FRAME_MSG_UPDATE);
        ShowClosed(button);
        return;
    }
    if (note->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM && note->param) {
        // The list wraps the item's own notice in its param; anything but FRAME_NOTIFY_EX from the
        // item is not a choice.
        const FrameNotifyMsg* item = reinterpret_cast<const FrameNotifyMsg*>(note->param);
        if (item->notifyId != FRAME_NOTIFY_EX)
            return;
        // Read before the list is destroyed, because the item goes with it.
        const uint32_t value = FrameGetUserData(item->childId);
        if (const FrameId list = List(menu))
            FrameDestroy(list);
        // Sent last, with the list already gone: the owner may react by destroying the menu, and
        // nothing here uses it afterwards.
        FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, value, nullptr);
    }
}

void AddEntry(FrameId menu, const UiCtlDropMenuEntryMsg* entry, bool enabled) {
    const FrameId list = List(menu);
    ASSERT_MSG(list, "listFrame");
    ASSERT_MSG(entry, "msg");
    const FrameProc proc = entry->entry.entryProc ? entry->entry.entryProc : UiCtlDropMenuEntryProc;
    // The item gets the address of the caller's entry, so that record has to stay alive until the
    // item has been created.
    const CtlFrameListItemDesc desc{0, UI_CTL_DROP_MENU_ITEM_ENTRY, proc, reinterpret_cast<uintptr_t>(&entry->entry)};
    const FrameId item = CtlFrameListAddItem(list, &desc);
    if (!item)
        return;
    if (!enabled)
        FrameEnable(item, 0);
    // This is the value OnChildNotify reads back when the entry is chosen.
    FrameSetUserData(item, entry->value);
}

// ---- The button ------------------------------------------------------------------------

class CDropMenuButton : public CUiFrame {
public:
    // The create parameter is the first value, handed to the glyph paint. A passive button has its
    // mouse flags set to 0.
    void OnCreate(uintptr_t createParam) override {
        m_value = uint32_t(createParam);
        if (FrameTestStyles(m_frameId, UI_CTL_DROP_MENU_BUTTON_STYLE_PASSIVE))
            FrameSetMouseFlags(m_frameId, 0, uint32_t(-1));
    }
    void OnMouseDown(const FrameMsgMouse* mouse) override {
        if (mouse->button != FRAME_MOUSE_BUTTON_LEFT || !mouse->buttonState)
            return;
        // Each accepted press flips the open bit: 0 becomes 0x02 and sends the opened notice, the
        // next press gives 0 and sends the closed one.
        m_state ^= BUTTON_OPEN;
        FrameInvalidate(m_frameId);
        // Comes last because the menu answers at once and may change this button's state again
        // through ShowClosed.
        FrameNotifyParent(m_frameId,
                          (m_state & BUTTON_OPEN) ? UI_CTL_DROP_MENU_BUTTON_NOTIFY_OPENED
                                                  : UI_CTL_DROP_MENU_BUTTON_NOTIFY_CLOSED,
                          0, nullptr);
    }
    void OnMouseHover(uint32_t entered) override { SetBit(BUTTON_HIGHLIGHTED, entered != 0); }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // A square that fits the offer, at most 24 a side: 40 x 18 gives 18, 100 x 60 gives 24.
        const float side = std::min(std::min(measure->width, measure->height), BUTTON_SIDE_MAX);
        *measure->size = {side, side};
    }
    // Paints face, glyph and highlight on layers 0, 1 and 2, matching the bits 1, 2 and 4. The
    // painting is done by whoever handles the paint messages, and such a handler may destroy the
    // button, so the frame is checked between the steps.
    void OnBuildContent(const FrameMsgPaintLayers* paint) override {
        const bool open = m_state & BUTTON_OPEN;
        const FrameRect& rect = paint->outer;
        if ((paint->layers & 1u) && !FrameTestStyles(m_frameId, UI_CTL_DROP_MENU_BUTTON_STYLE_PASSIVE))
            FrameSendPaint(m_frameId, open ? UI_CTL_DROP_MENU_PAINT_FACE_OPEN : UI_CTL_DROP_MENU_PAINT_FACE_CLOSED, 0,
                           &rect, 0, nullptr);
        if (!FrameIsValid(m_frameId))
            return;
        if (paint->layers & 2u)
            FrameSendPaint(m_frameId, open ? UI_CTL_DROP_MENU_PAINT_GLYPH_OPEN : UI_CTL_DROP_MENU_PAINT_GLYPH_CLOSED,
                           m_value, &rect, 1, nullptr);
        if (!FrameIsValid(m_frameId))
            return;
        // An open button shows no highlight even under the pointer.
        if ((paint->layers & 4u) && !open && ((m_state & BUTTON_HIGHLIGHTED) || FrameIsUnderMouse(m_frameId)))
            FrameSendPaint(m_frameId, UI_CTL_DROP_MENU_PAINT_HIGHLIGHT, 0, &rect, 2, nullptr);
    }

    void SetBit(uint32_t bit, bool on) {
        // Changes one bit and keeps the other: clearing 0x02 from 0x03 leaves 0x01. An unchanged
        // state causes no redraw.
        const uint32_t state = on ? (m_state | bit) : (m_state & ~bit);
        if (state == m_state)
            return;
        m_state = state;
        FrameInvalidate(m_frameId);
    }
    void SetValue(uint32_t value) {
        if (value == m_value)
            return;
        m_value = value;
        FrameInvalidate(m_frameId);
    }

private:
    uint32_t m_state = 0;
    uint32_t m_value = 0;
};

}  // namespace

int32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId menu = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The message points at the create parameter, which in turn is the address of a
        // UiCtlDropMenuCreate. A menu made without one stops at the assertion.
        const uintptr_t param = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        ASSERT_MSG(param, "msg.createParam");
        const UiCtlDropMenuCreate* create = reinterpret_cast<const UiCtlDropMenuCreate*>(param);
        FrameCreate(menu, BUTTON_STYLES, UI_CTL_DROP_MENU_CHILD_BUTTON, create->buttonProc, create->buttonParam,
                    nullptr);
        return 0;
    }
    case FRAME_MSG_ENABLE: {
        const uint32_t enable = Value(msg);
        // Disabling closes an open list; enabling again does not reopen it.
        if (!enable)
            if (const FrameId list = List(menu))
                FrameDestroy(list);
        if (const FrameId button = Button(menu))
            FrameEnable(button, enable);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        // The menu has no size of its own; without a button the size is left as the caller set it.
        if (const FrameId button = Button(menu))
            FrameMeasure(measure->size, button, {measure->width, measure->height});
        return 0;
    }
    case FRAME_MSG_UPDATE:
        if (const FrameId button = Button(menu))
            FrameSetUserData(button, 0);
        FrameUnsubscribeMsg(menu, FRAME_MSG_UPDATE);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(menu, static_cast<const FrameNotifyMsg*>(msg));
        return 0;
    case UI_CTL_DROP_MENU_MSG_ADD_ENTRY:
    case UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY:
        // Both messages carry the same record; the message id alone decides whether the entry is
        // enabled.
        AddEntry(menu, static_cast<const UiCtlDropMenuEntryMsg*>(msg),
                 hdr->msgId == UI_CTL_DROP_MENU_MSG_ADD_ENTRY);
        return 0;
    case UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR: {
        const FrameId list = List(menu);
        ASSERT_MSG(list, "listFrame");
        // Here out is not a place for an answer but carries the separator's procedure; null
        // selects the standard divider.
        const FrameProc proc = out ? reinterpret_cast<FrameProc>(out) : UiCtlDividerProc;
        const CtlFrameListItemDesc desc{0, UI_CTL_DROP_MENU_ITEM_SEPARATOR, proc, 0};
        CtlFrameListAddItem(list, &desc);
        return 0;
    }
    case UI_CTL_DROP_MENU_MSG_GET_BUTTON:
        ASSERT_MSG(out, "buttonFrameId");
        *static_cast<FrameId*>(out) = Button(menu);
        return 0;
    case UI_CTL_DROP_MENU_MSG_REFILL:
        // A closed menu needs no refill, because opening it asks the owner for the entries anyway.
        // An open one keeps its list frame and replaces the items, so the button stays open.
        if (const FrameId list = List(menu)) {
            FrameSendMsg(list, CTL_FRAME_LIST_MSG_CLEAR, nullptr, nullptr);
            Fill(menu);
        }
        return 0;
    case UI_CTL_DROP_MENU_MSG_SET_BUTTON_VALUE:
        if (const FrameId button = Button(menu))
            FrameSendMsg(button, UI_CTL_DROP_MENU_BUTTON_MSG_SET_VALUE, msg, nullptr);
        return 0;
    default:
        break;
    }
    return 0;
}

// Takes the three messages that set the button's state from outside and leaves the rest to the
// instance wrapper.
int32_t UiCtlDropMenuButtonProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CDropMenuButton>;
    switch (hdr->msgId) {
    case UI_CTL_DROP_MENU_BUTTON_MSG_SET_HIGHLIGHT:
        // Shares its bit with the mouse hover, so the next hover change replaces what was set
        // here.
        Inst::Ptr(hdr)->SetBit(BUTTON_HIGHLIGHTED, Value(msg) != 0);
        return 0;
    case UI_CTL_DROP_MENU_BUTTON_MSG_SET_VALUE:
        Inst::Ptr(hdr)->SetValue(Value(msg));
        return 0;
    case UI_CTL_DROP_MENU_BUTTON_MSG_SET_OPEN:
        Inst::Ptr(hdr)->SetBit(BUTTON_OPEN, Value(msg) != 0);
        return 0;
    default:
        break;
    }
    return Inst::Proc(hdr, msg, out);
}

void UiCtlDropMenuAddEntry(FrameId menu, uint32_t value, const UiCtlDropMenuEntryCreate& entry, bool enabled) {
    // The record lives on this stack frame, so the menu must finish with its address before
    // FrameSendMsg returns. The menu must also be open, as adding asserts a list.
    UiCtlDropMenuEntryMsg record{value, entry};
    FrameSendMsg(menu, enabled ? UI_CTL_DROP_MENU_MSG_ADD_ENTRY : UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY, &record,
                 nullptr);
}

void UiCtlDropMenuAddSeparator(FrameId menu, FrameProc separatorProc) {
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, nullptr, reinterpret_cast<void*>(separatorProc));
}

FrameId UiCtlDropMenuGetButton(FrameId menu) {
    // Stays 0 when nothing answers the message.
    FrameId button = 0;
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    return button;
}

void UiCtlDropMenuRefill(FrameId menu) { FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_REFILL, nullptr, nullptr); }

void UiCtlDropMenuSetButtonValue(FrameId menu, uint32_t value) {
    // The value is widened to pointer size for the trip; Value in the button's procedure turns it
    // back into 32 bits.
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_SET_BUTTON_VALUE, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}
