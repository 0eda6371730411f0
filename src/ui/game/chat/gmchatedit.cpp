// The chat's class on both edits, and the tip beside the message edit that
// says why the typed line cannot be sent.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/text/text.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/chat/gmchat.h"

namespace {

constexpr uint32_t NOTIFY_EDIT_COLOR = 12;
constexpr uint32_t NOTIFY_EDIT_KEY = 13;
constexpr uint32_t TIP_STYLES = 288;
constexpr float TIP_MAX_WIDTH = 400;

// Beside the edit, towards the middle of the screen.
void PlaceTip(FrameId edit, float width, float height) {
    // Without a tip child there is nothing to place, so the size case can call this for every
    // resize.
    const FrameId tip = FrameGetChild(edit, GM_CHAT_CHILD_TIP);
    if (!tip)
        return;
    FrameSize size{};
    // The tip's own size is needed before a side is chosen, because placing it left of the edit or
    // at a negative y offsets it by its full width or height.
    FrameMeasure(&size, tip, {TIP_MAX_WIDTH, 1000});
    FramePoint centre{};
    FrameMapPoint(&centre, edit, {width / 2, height / 2}, 0);
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    // The offsets are relative to the edit. With an edit 200 wide centred at x 300 on a screen
    // 1000 wide, x becomes 200 and the tip starts at the edit's far edge. Centred at 700, x is
    // minus the tip's width, so the tip ends where the edit begins.
    const float x = centre.x < screen.width / 2 ? width : -size.width;
    const float y = centre.y < screen.height / 2 ? height : -size.height;
    FrameSetRect(tip, {x, y}, size);
}

}  // namespace

int32_t GmChatEditClassProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
    case FRAME_MSG_DESTROY:
        return 0;
    case FRAME_MSG_KEY_DOWN: {
        uint32_t handled = 0;
        // The parent gets each key before the edit does. The flag starts at zero, so a parent that
        // leaves it alone lets the key go on to the base procedure.
        FrameNotifyParent(frameId, NOTIFY_EDIT_KEY, reinterpret_cast<uintptr_t>(msg), &handled);
        if (handled) {
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            return 1;
        }
        // The parent's handler may have destroyed this edit, and the base procedure must not run
        // on a dead frame.
        if (!FrameIsValid(frameId))
            return 0;
        break;
    }
    case CTL_EDIT_MSG_DRAW_TEXT: {
        uint32_t color = 0;
        FrameNotifyParent(frameId, NOTIFY_EDIT_COLOR, 0, &color);
        // Zero means the parent has no colour to impose, and the base procedure then draws the
        // text itself.
        if (!color || !FrameIsValid(frameId))
            break;
        const FrameTextMsg* text = static_cast<const FrameTextMsg*>(msg);
        FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1, text->value2, color, nullptr,
                            nullptr, FRAME_LAYER_TEXT);
        return 1;
    }
    case GM_CHAT_EDIT_MSG_SET_TIP: {
        // The message pointer carries the string id itself and must not be dereferenced.
        const uint32_t stringId = uint32_t(reinterpret_cast<uintptr_t>(msg));
        FrameId tip = FrameGetChild(frameId, GM_CHAT_CHILD_TIP);
        if (stringId == TEXT_STRING_NONE) {
            if (tip)
                FrameDestroy(tip);
            return 1;
        }
        // A tip already up is kept and only its text is replaced, so there is at most one per
        // edit.
        if (!tip)
            tip = FrameCreate(frameId, TIP_STYLES, GM_CHAT_CHILD_TIP, GmChatEditTipProc, 0, nullptr);
        if (tip) {
            CtlTextMlSetCodedText(tip, TextEncodeId(stringId));
            // PlaceTip runs only from the size case, so new text relies on a fresh layout to be
            // measured and positioned.
            FrameInvalidateLayout(frameId);
        }
        return 1;
    }
    case GM_CHAT_EDIT_MSG_INVALIDATE:
        FrameInvalidate(frameId);
        return 1;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        // The base procedure handles the new size first; the frame is checked again afterwards
        // because that call could have ended it.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        if (FrameIsValid(frameId))
            PlaceTip(frameId, size->width, size->height);
        return result;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmChatEditTipProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = CtlTextMlProc;
        return 0;
    case FRAME_MSG_CREATED: {
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        // The tip skin is added once the base procedure has finished creation, and the class test
        // keeps it from being added twice.
        if (FrameIsValid(hdr->frameId) && !FrameHasClass(hdr->frameId, UiCtlTipProc))
            FrameAddClass(hdr->frameId, UiCtlTipProc, 0);
        return result;
    }
    case FRAME_MSG_MEASURE: {
        // The cap is applied to a copy, leaving the sender's message unchanged. An offered width
        // of 640 is measured as 400, while 250 passes through.
        FrameMsgMeasure capped = *static_cast<const FrameMsgMeasure*>(msg);
        if (capped.width > TIP_MAX_WIDTH)
            capped.width = TIP_MAX_WIDTH;
        return FrameCallBaseProc(hdr, &capped, out);
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
