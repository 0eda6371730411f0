/*
 * Fades a text control to a low opacity when the mouse enters a watched sibling and back to full
 * when it leaves. Each frame's TextShy lives in the frame's parameter from create to destroy and
 * holds just the sibling's child code, so the sibling is looked up anew for every test. A new
 * watch code and a mouse focus change both compare the state before and after, and start a fade
 * only when it flips.
 */
#include "ui/controls/uictltextshy.h"

#include "core/error/error.h"
#include "engine/controls/ctltext.h"
#include "ui/controls/uictlskin.h"

namespace {

struct TextShy {
    int32_t watched = -1;
};

// Null before create and after destroy, so the message cases test it before use.
TextShy* Object(const FrameMsgHdr* hdr) { return hdr->param ? reinterpret_cast<TextShy*>(*hdr->param) : nullptr; }

// Whether a frame is the watched sibling or lies inside it.
bool Inside(FrameId frameId, int32_t watched, FrameId hover) {
    if (watched < 0 || !hover)
        return false;
    const FrameId parent = FrameGetParent(frameId);
    if (!parent)
        return false;
    const FrameId sibling = FrameGetChild(parent, watched);
    return sibling && (sibling == hover || FrameContains(sibling, hover));
}

void Fade(FrameId frameId, bool entered) {
    if (entered)
        FrameFadeOpacity(frameId, 1.0f, UI_CTL_TEXT_SHY_OPACITY, UI_CTL_TEXT_SHY_FADE_OUT_SECONDS, 0);
    else
        FrameFadeOpacity(frameId, UI_CTL_TEXT_SHY_OPACITY, 1.0f, UI_CTL_TEXT_SHY_FADE_IN_SECONDS, 0);
}

}  // namespace

int32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE:
        *hdr->param = reinterpret_cast<uintptr_t>(new TextShy);
        FrameSubscribeMsg(frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        break;
    case FRAME_MSG_DESTROY:
        delete Object(hdr);
        *hdr->param = 0;
        break;
    case UI_CTL_TEXT_SHY_MSG_WATCH: {
        TextShy* shy = Object(hdr);
        if (!shy)
            return 0;
        ASSERT_MSG(FrameGetParent(frameId), "parentFrameId");
        const int32_t code = int32_t(reinterpret_cast<intptr_t>(msg));
        // A new code brings no focus change with it, so both codes are tested against the present
        // focus. Changing from a sibling under the mouse to -1 fades the text back in.
        if (code != shy->watched) {
            const FrameId hover = FrameGetMouseFocus();
            const bool was = Inside(frameId, shy->watched, hover);
            const bool is = Inside(frameId, code, hover);
            if (was != is)
                Fade(frameId, is);
            shy->watched = code;
        }
        return 1;
    }
    case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
        TextShy* shy = Object(hdr);
        const auto* change = static_cast<const FrameMsgMouseFocusChanged*>(msg);
        if (shy && change && shy->watched >= 0) {
            // Moving between two children of the watched sibling is inside both times and starts
            // no fade.
            const bool was = Inside(frameId, shy->watched, change->oldFocus);
            const bool is = Inside(frameId, shy->watched, change->focus);
            if (was != is)
                Fade(frameId, is);
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
