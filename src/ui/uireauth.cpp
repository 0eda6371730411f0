/*
 * Shows a message with a button that opens a dialog through a creator function registered from
 * outside. A click disables the button and calls the creator; the dialog's end notice, arriving as
 * a child notification, enables the button again. One static record holds the frame and the
 * creator, so a single such frame may exist at a time.
 */
#include "ui/uireauth.h"

#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "ui/controls/uictlskin.h"

namespace {

constexpr uint32_t BUTTON_STYLES = 0x324000;
constexpr uint32_t TEXT_STYLES = 0x24000;
constexpr uint32_t TEXT_BUTTON = 485;
constexpr uint32_t TEXT_MESSAGE = 484;
constexpr uint32_t NOTIFY_CLICKED = 6;   // the button's click, the dialog's end

// obj is non-zero while the frame lives; creator is set separately and outlasts the frame.
struct ReauthState {
    FrameId obj = 0;
    UiReauthDialogCreator creator = nullptr;
};

ReauthState s_reauth;

void OnCreate(FrameId frame) {
    ASSERT_MSG(!s_reauth.obj, "!obj");
    s_reauth.obj = frame;
    // The record is on the stack, so its address is good only until OnCreate returns.
    CtlBtnCreateParam button{TextEncodeId(TEXT_BUTTON)};
    FrameCreate(frame, BUTTON_STYLES, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&button),
                nullptr);
    CtlTextCreateParam text{TextEncodeId(TEXT_MESSAGE)};
    FrameCreate(frame, TEXT_STYLES, UI_REAUTH_CHILD_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(&text), nullptr);
}

void OnChildNotify(FrameId frame, const FrameNotifyMsg* notify) {
    if (notify->notifyId != NOTIFY_CLICKED)
        return;
    const FrameId button = FrameGetChild(frame, UI_REAUTH_CHILD_BUTTON);
    if (notify->childCode == UI_REAUTH_CHILD_BUTTON) {
        // Disabled before the creator runs, so that an end notice sent from within that call still
        // leaves the button enabled.
        FrameEnable(button, 0);
        if (s_reauth.creator)
            s_reauth.creator(frame, UI_REAUTH_CHILD_DIALOG);
    } else if (notify->childCode == UI_REAUTH_CHILD_DIALOG) {
        FrameEnable(button, 1);
    }
}

void OnLayout(FrameId frame, const FrameMsgSize* size) {
    const float w = size->width, h = size->height;
    // Places measured down from the top, as the frame system's y runs up.
    if (FrameId text = FrameGetChild(frame, UI_REAUTH_CHILD_TEXT)) {
        const FrameSize s{0.75f * w, 0.5f * h};
        // In an 800 by 400 frame the text is 600 by 200 at x = 100, y = 400 - 180 - 200 = 20.
        FrameSetRect(text, {0.125f * w, h - 0.45f * h - s.height}, s);
    }
    if (FrameId button = FrameGetChild(frame, UI_REAUTH_CHILD_BUTTON)) {
        FrameSize s{};
        FrameMeasure(&s, button, {w, h});
        // Centred, with its top a quarter of the height down: a 30-high button in a 400-high frame
        // gets y = 270, above the text.
        FrameSetRect(button, {(w - s.width) / 2, h - 0.25f * h - s.height}, s);
    }
}

}  // namespace

int32_t UiReauthProc(const FrameMsgHdr* hdr, void* msg, void* /*out*/) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OnCreate(frame);
        break;
    case FRAME_MSG_DESTROY:
        ASSERT_MSG(s_reauth.obj, "obj");
        // Cleared so that the next create passes its assertion.
        s_reauth.obj = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(frame, static_cast<const FrameNotifyMsg*>(msg));
        break;
    case FRAME_MSG_SIZE:
        OnLayout(frame, static_cast<const FrameMsgSize*>(msg));
        break;
    default:
        break;
    }
    return 0;
}

// The creator is read at the click, so it may be set before or after the frame is created; null
// opens nothing.
void UiReauthSetDialogCreator(UiReauthDialogCreator creator) { s_reauth.creator = creator; }
