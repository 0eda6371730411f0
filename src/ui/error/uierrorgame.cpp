// The Game frame's error boxes: its create record names a plain text or an
// error record with its event id; the box it makes tells the Game frame
// the player's choice through this frame, which then ends.
#include "ui/error/uierror.h"

#include "engine/text/text.h"
#include "ui/controls/uictlinstance.h"
#include "ui/shell/uigame.h"

namespace {

constexpr int32_t CHILD_BOX = 0;

class CUiErrorGameBox : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        const UiGameErrorStart* start = reinterpret_cast<const UiGameErrorStart*>(createParam);
        if (!start)
            return;
        if (start->textId)
            UiErrorBoxCreate(m_frameId, CHILD_BOX, TextEncodeId(start->textId), 0, 0);
        else
            UiErrorShowRecord(m_frameId, CHILD_BOX, start->helpId, start->record, sizeof start->record);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify->childCode != CHILD_BOX ||
            (notify->notifyId != UI_ERROR_NOTIFY_CLOSED && notify->notifyId != UI_ERROR_NOTIFY_ACCEPTED))
            return;
        const FrameId self = m_frameId;
        FrameNotifyParent(self, notify->notifyId, 0, nullptr);
        if (FrameIsValid(self))
            FrameDestroy(self);
    }
};

}  // namespace

int32_t UiErrorGameBoxProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        *static_cast<FrameClassInitMsg*>(msg)->styles |= FRAME_STYLE_FILL_PARENT;
        return 0;
    }
    return UiCtlInstance<CUiErrorGameBox>::Proc(hdr, msg, out);
}
