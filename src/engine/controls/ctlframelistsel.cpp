// The frame list's single selection. It keeps only the selected item's
// code, never its frame: an item destroyed behind the list's back leaves a
// code that names nothing, which a release then skips.
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"

namespace {

// Value messages carry the code in the pointer itself. Going through intptr_t keeps the sign of a
// negative code.
int32_t CodeOf(const void* msg) { return int32_t(reinterpret_cast<intptr_t>(msg)); }

class CFrameListSelect : public CtlInstance {
public:
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    // Selecting the selected item again sends nothing. Otherwise the old item is released first,
    // so both the items and the parent hear the deselect before the select. Handlers may destroy
    // the list on the way, hence the local copy of the id and the checks on it.
    void Select(int32_t code) {
        if (m_hasSelection && m_code == code)
            return;
        const FrameId frameId = m_frameId;
        Release();
        if (!FrameIsValid(frameId))
            return;
        FrameId item = FrameGetChild(frameId, code);
        ASSERT_MSG(item, "itemFrameId");
        ASSERT_MSG(FrameIsShown(item), "FrameIsShown(itemFrameId)");
        // The state is set before anything is sent, so a handler that asks for the selection gets
        // the new item, and one that selects the same item again returns at once.
        m_hasSelection = true;
        m_code = code;
        CtlSendCommand(item, CTL_FRAME_LIST_ITEM_MSG_SELECT);
        if (FrameIsValid(frameId))
            FrameNotifyParent(frameId, CTL_FRAME_LIST_NOTIFY_SELECTED, uintptr_t(intptr_t(code)), nullptr);
    }

    void Release() {
        if (!m_hasSelection)
            return;
        // Cleared before the messages go out, so a release asked for from within one of them does
        // nothing.
        m_hasSelection = false;
        const FrameId frameId = m_frameId;
        if (FrameId item = FrameGetChild(frameId, m_code))
            CtlSendCommand(item, CTL_FRAME_LIST_ITEM_MSG_DESELECT);
        if (FrameIsValid(frameId))
            FrameNotifyParent(frameId, CTL_FRAME_LIST_NOTIFY_DESELECTED, uintptr_t(intptr_t(m_code)), nullptr);
    }

    // The selected item goes away: a neighbour takes the selection when the
    // list keeps one, the next shown item first.
    void Lose() {
        // Must run while the item is still in the list, as its code is where the search for a
        // neighbour starts. With 2 hidden among 0 to 3, losing 1 selects 3, and losing 3 finds
        // nothing after it and selects 1.
        if (!FrameTestStyles(m_frameId, CTL_FRAME_LIST_STYLE_KEEP_SELECTION)) {
            Release();
            return;
        }
        FrameId next = 0;
        CtlFrameListGetShownItem(m_frameId, CTL_FRAME_LIST_REL_NEXT, m_code, &next, nullptr);
        if (!next)
            CtlFrameListGetShownItem(m_frameId, CTL_FRAME_LIST_REL_PREV, m_code, &next, nullptr);
        // Select releases the old item itself, so a Release here would only be needed when there
        // is no neighbour.
        if (next)
            Select(FrameGetCode(next));
        else
            Release();
    }

    bool IsSelected(int32_t code) const { return m_hasSelection && m_code == code; }

    // Code 0 is a valid item, so only this flag tells whether m_code means anything.
    bool m_hasSelection = false;
    int32_t m_code = 0;
};

int32_t CFrameListSelect::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    const FrameId frameId = m_frameId;
    switch (hdr->msgId) {
    case CTL_FRAME_LIST_MSG_CLEAR_SELECTION:
        Release();
        *passOn = false;
        break;
    case CTL_FRAME_LIST_MSG_GET_SELECTION:
        ASSERT_MSG(out, "selection");
        *static_cast<CtlFrameListSelection*>(out) = {m_hasSelection, m_code};
        *passOn = false;
        break;
    case CTL_FRAME_LIST_MSG_SELECT_ITEM:
        Select(CodeOf(msg));
        *passOn = false;
        break;
    case CTL_FRAME_LIST_MSG_CLEAR:
        // Released before the base clears the list, so the item still exists to get its deselect
        // message.
        Release();
        break;
    case CTL_FRAME_LIST_MSG_ADD_ITEM: {
        // The base adds first; the selection looks at the list it leaves.
        int32_t result = FrameCallBaseProc(hdr, msg, out);
        *passOn = false;
        if (!FrameIsValid(frameId) || !FrameTestStyles(frameId, CTL_FRAME_LIST_STYLE_SELECT_FIRST))
            return result;
        // A first child without a next sibling means the list was empty before this add. Adding 5
        // and then 6 therefore selects 5 and leaves it selected.
        FrameId first = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0);
        if (first && !FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, first))
            Select(FrameGetCode(first));
        return result;
    }
    case CTL_FRAME_LIST_MSG_REMOVE_ITEM:
        if (IsSelected(CodeOf(msg)))
            Lose();
        break;
    case CTL_FRAME_LIST_MSG_SHOW_ITEM: {
        const CtlFrameListShowItemMsg* show = static_cast<const CtlFrameListShowItemMsg*>(msg);
        ASSERT_MSG(show, "ptr");
        // Only hiding the selected item matters here; the message then goes on to the base, which
        // does the hiding.
        if (!show->shown && IsSelected(show->code))
            Lose();
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId == CTL_FRAME_LIST_ITEM_NOTIFY_SELECT) {
            Select(note->childCode);
            *passOn = false;
        } else if (note->notifyId == CTL_FRAME_LIST_ITEM_NOTIFY_UNSELECT) {
            // A give-up from an item that is not selected changes nothing but is still consumed,
            // so the parent does not see it as an item notification.
            if (IsSelected(note->childCode))
                Lose();
            *passOn = false;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlFrameListSelectProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CFrameListSelect, CtlFrameListProc>(hdr, msg, out);
}

uint32_t CtlFrameListGetSelection(FrameId frameId, int32_t* selectedCode) {
    ASSERT_MSG(selectedCode, "selectedCode");
    // Starts as no selection, which is what the caller gets if the frame does not answer the
    // message.
    CtlFrameListSelection selection{0, 0};
    FrameSendMsg(frameId, CTL_FRAME_LIST_MSG_GET_SELECTION, nullptr, &selection);
    *selectedCode = selection.code;
    return selection.hasSelection;
}
