// The count-down dialog of a display change: a message dialog that says how
// many seconds are left, reverts when they run out and keeps the change
// when the player says so. The seconds are read from the program's clock,
// so the dialog ends on time however the frames fall.
#include "ui/dialog/options/dlgoptgr.h"

#include "base/os/exe/exetime.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"

#include <string>

namespace {

constexpr uint32_t CLASS_STYLES = 0x14000;
constexpr uint32_t TEXT_SECONDS_LEFT = 1416;
constexpr uint32_t COUNTDOWN_MS = UI_DLG_TIMEOUT_SECONDS * 1000;

class CUiDlgTimeout : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        if (createParam)
            m_message = reinterpret_cast<const char16_t*>(createParam);
        m_startMs = ExeTimeGetMs();
        m_shown = ~0u;
        Refresh();
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    void OnTimeStep(const FrameMsgTick* /*tick*/) override { Refresh(); }
    void OnTimer(const FrameMsgTimer* /*timer*/) override { Refresh(); }
    void OnChildNotify(const FrameNotifyMsg* /*notify*/) override {}

private:
    // The whole seconds left, shown when they change; at none, the parent
    // hears that the time ran out and the dialog goes.
    void Refresh() {
        const uint32_t elapsed = ExeTimeGetMs() - m_startMs;
        if (elapsed >= COUNTDOWN_MS) {
            const FrameId frame = m_frameId;
            FrameUnsubscribeMsg(frame, FRAME_MSG_TICK);
            FrameNotifyParent(frame, UI_DLG_TIMEOUT_NOTIFY_REVERT, 0, nullptr);
            if (FrameIsValid(frame) && !FrameIsDestroying(frame))
                FrameDestroy(frame);
            return;
        }
        const uint32_t left = (COUNTDOWN_MS - elapsed + 999) / 1000;
        if (left == m_shown)
            return;
        m_shown = left;
        const char16_t* text = TextEncode(TEXT_SECONDS_LEFT, TEXT_PARAM_SEGMENT_FIRST, m_message.c_str(),
                                          TEXT_PARAM_NUMBER_FIRST, left, 0);
        FrameSendMsg(m_frameId, DLG_MSG_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
    }

    std::u16string m_message;
    uint32_t m_startMs = 0;
    uint32_t m_shown = 0;
};

}  // namespace

int32_t UiDlgTimeoutProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        FrameClassInitMsg* init = static_cast<FrameClassInitMsg*>(msg);
        *init->styles |= CLASS_STYLES;
        init->baseProc = UiDlgMsgProc;
        return 0;
    }
    default:
        break;
    }
    return UiCtlInstance<CUiDlgTimeout>::Proc(hdr, msg, out);
}
