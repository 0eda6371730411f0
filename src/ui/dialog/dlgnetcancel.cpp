#include "ui/dialog/dlgnetcancel.h"

#include "core/error/error.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlskin.h"

namespace {

// Hidden, the first button only, and the dialog stays open after it. A
// pop-up: the window that waits disables itself for the wait, and a
// disabled parent would keep the mouse and the keys from an ordinary child,
// so its cancel button could never be pressed.
constexpr uint32_t NET_CANCEL_STYLES =
    FRAME_STYLE_HIDDEN | FRAME_STYLE_POPUP | DLG_MSG_STYLE_BTN_A | DLG_MSG_STYLE_KEEP_OPEN;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_WAITING = 342;
constexpr uint32_t TIMER_SHOW = 0;

}  // namespace

int32_t UiDlgNetCancelProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        UiSkinNameBase(msg, UiDlgMsgProc);
        FrameClassInitMsg* init = static_cast<FrameClassInitMsg*>(msg);
        *init->styles |= NET_CANCEL_STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE:
        // The message dialog, the base, has made its children already.
        FrameSendMsg(frame, DLG_MSG_MSG_SET_BTN2_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_CANCEL)), nullptr);
        FrameSendMsg(frame, DLG_MSG_MSG_SET_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_WAITING)), nullptr);
        FrameSetTimer(frame, TIMER_SHOW, UI_DLG_NET_CANCEL_DELAY);
        FrameAddClass(frame, UiCtlDlgProc, 0);
        break;
    case FRAME_MSG_TIMER:
        ASSERT_MSG(static_cast<const FrameMsgTimer*>(msg)->code == TIMER_SHOW,
                   "((FrameMsgTimer const *)msg)->code == 0");
        FrameShow(frame, 1);
        FrameSetFocus(frame);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
