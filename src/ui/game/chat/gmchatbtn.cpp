// The chat window's state button and its tab strip.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/chat/gmchat.h"

namespace {

// Collapsed (image 0) and open (image 1).
UiClassArt s_stateImages{"s_stateImages", 2, 7, 18, {40, 32}, {64, 64}, 143014, 2};
UiClassArt* const s_btnArts[] = {&s_stateImages};
constexpr uint32_t TAB_ART = 134756;
constexpr uint32_t LAYER_STATE_IMAGE = 5;
constexpr uint32_t PAINT_FLAG_FACE = 0x20;

}  // namespace

int32_t GmChatBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    if (UiClassArtHandle(hdr->msgId, s_btnArts, 1))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = UiCtlBtnProc;
        return 0;
    case FRAME_MSG_CREATE:
        *hdr->param = GM_CHAT_STATE_NONE;
        return 0;
    case FRAME_MSG_DESTROY:
        return 0;
    case GM_CHAT_BTN_MSG_SET_STATE:
        *hdr->param = reinterpret_cast<uintptr_t>(msg);
        FrameInvalidate(frameId);
        return 1;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        const uintptr_t state = *hdr->param;
        if (state != GM_CHAT_STATE_NONE && (paint->first & PAINT_FLAG_FACE) && s_stateImages.list) {
            FrameSetContentImage(frameId, &paint->rect, s_stateImages.list, state == GM_CHAT_STATE_COLLAPSED ? 0 : 1,
                                 LAYER_STATE_IMAGE, paint->model);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmChatPageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = UiCtlPageProc;
        return 0;
    case FRAME_MSG_CREATE:
        *hdr->param = GM_CHAT_STATE_NONE;
        return 0;
    case FRAME_MSG_DESTROY:
        return 0;
    case CTL_PAGE_MSG_GET_METRICS: {
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        if (out && static_cast<CtlPageMetrics*>(out)->tabClass) {
            // Small tabs side by side along the top of the log.
            CtlPageMetrics* metrics = static_cast<CtlPageMetrics*>(out);
            metrics->tabClass = GmChatTabBtnProc;
            metrics->tabGap = 2;
            metrics->minTabWidth = 56;
        }
        return result;
    }
    case GM_CHAT_PAGE_MSG_SET_STATE:
        *hdr->param = reinterpret_cast<uintptr_t>(msg);
        FrameInvalidate(hdr->frameId);
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmChatTabBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
    case FRAME_MSG_DESTROY:
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        if (paint->first != 0)
            break;
        if (paint->rect.right > paint->rect.left && paint->rect.top > paint->rect.bottom)
            FrameSetContentArtNine(frameId, &paint->rect, UiArtName(TAB_ART), {32, 32}, 7, 0, paint->layer,
                                   paint->model);
        return 0;
    }
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 0, 0, 0};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
