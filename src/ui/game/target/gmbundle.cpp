// The bundle window: its button is visible and enabled exactly while the
// controlled character carries a bundle.
#include "engine/controls/ctlbtn.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/target/gmtarget.h"
#include "ui/game/target/gmtargetworld.h"
#include "ui/uimsg.h"

#include <algorithm>

namespace {

constexpr uint32_t TEXT_DROP = 762;
constexpr float FADE_SECONDS = 0.15f;

// Hung on the frame from create to destroy. The item is 0 while nothing is carried, and SetBundle
// compares against it to see what changed.
struct Bundle {
    FrameId frameId;
    uint32_t item;
};

// The header's param points to the frame's slot, and the slot holds the record's address. Usable
// after create has filled the slot and until destroy empties it.
Bundle* Record(const FrameMsgHdr* hdr) {
    ASSERT_MSG(hdr->param, "ptr");
    auto* record = reinterpret_cast<Bundle*>(*hdr->param);
    ASSERT_MSG(record, "ptr");
    return record;
}

// Acts on the step between none and some: 0 to 500 enables the button and fades it in, 500 to 0
// disables it and fades it out. 500 to 77 just stores the new item, since the button already
// shows.
void SetBundle(Bundle* bundle, uint32_t item) {
    const FrameId button = FrameGetChild(bundle->frameId, BUNDLE_CHILD_BUTTON);
    if (bundle->item) {
        if (!item && button) {
            FrameFadeOpacity(button, 1, 0, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
            // Disabled at once, so it takes no click while it is still fading.
            FrameEnable(button, 0);
        }
    } else if (item && button) {
        FrameEnable(button, 1);
        FrameFadeOpacity(button, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    }
    bundle->item = item;
}

uint32_t Controlled() { return CharCliAgentGetControlled(); }

}  // namespace

int32_t GmBundleProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        auto* bundle = new Bundle{frame, 0};
        *hdr->param = reinterpret_cast<uintptr_t>(bundle);
        FrameSetMouseFlags(frame, 0, ~0u);
        CtlBtnCreateParam caption{TextEncodeId(TEXT_DROP)};
        if (FrameId button = FrameCreate(frame, 0x20380, BUNDLE_CHILD_BUTTON, UiCtlTipBtnProc,
                                         reinterpret_cast<uintptr_t>(&caption), nullptr)) {
            // Matches the record's item of 0, so the first SetBundle with an item finds the button
            // in the state it fades in from.
            FrameEnable(button, 0);
            FrameSetOpacity(button, 0);
        }
        // If creating the button brought the frame down, destroy has already deleted the record,
        // and bundle must not be touched.
        if (!FrameIsValid(frame))
            break;
        // A window made while a bundle is already carried gets no pick-up message for it, so the
        // state is read once here.
        if (const uint32_t agent = Controlled())
            SetBundle(bundle, GmTargetBundle(agent));
        FrameSubscribeMsg(frame, UI_MSG_BUNDLE_PICKED_UP);
        FrameSubscribeMsg(frame, UI_MSG_BUNDLE_DROPPED);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            delete Record(hdr);
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        // The window is at least as wide as offered and as high as its button: 800 offered with a
        // button of 120 by 30 gives 800 by 30.
        FrameSize button{0, 0};
        if (FrameId child = FrameGetChild(frame, BUNDLE_CHILD_BUTTON))
            FrameMeasure(&button, child, {measure->width, measure->height});
        *measure->size = {std::max(measure->width, button.width), button.height};
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        if (FrameId child = FrameGetChild(frame, BUNDLE_CHILD_BUTTON))
            FrameSetRect(child, {0, 0}, {size->width, size->height});
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        // The click just asks for the drop. The button changes when UI_MSG_BUNDLE_DROPPED comes
        // back.
        if (notify->childCode == BUNDLE_CHILD_BUTTON && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            GmTargetDropBundle();
            return 0;
        }
        break;
    }
    case UI_MSG_BUNDLE_PICKED_UP: {
        const auto* picked = static_cast<const UiMsgBundlePickedUp*>(msg);
        // The agent id must not be 0, because with no controlled character Controlled() may be 0
        // too and the two would match.
        if (picked && picked->agentId && picked->agentId == Controlled())
            SetBundle(Record(hdr), picked->itemId);
        return 0;
    }
    case UI_MSG_BUNDLE_DROPPED: {
        const auto* dropped = static_cast<const UiMsgBundleDropped*>(msg);
        const uint32_t agent = dropped ? dropped->agentId : 0;
        Bundle* bundle = Record(hdr);
        if (agent && agent == Controlled() && bundle->item)
            SetBundle(bundle, 0);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
