// The strip of channel filters: one check box per channel, checked while
// the channel is shown; a click writes the channel's hiding preference.
#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/text/text.h"
#include "game/chat/chatlog.h"
#include "game/mission/missioncli.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/chat/gmchat.h"

namespace {

constexpr uint32_t FILTERS = 6;
// A row's index doubles as the child code of its check box, which is how creation, layout and
// clicks find the same channel. Reordering rows therefore moves the boxes but keeps each tied to
// its own type.
struct FilterRow {
    uint32_t commType;
    uint32_t label;
    uint32_t observerLabel;
};
// Left to right.
constexpr FilterRow s_filters[FILTERS] = {
    {3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716},
};
constexpr uint32_t CHECK_STYLES = 0x8000;

void CreateBoxes(FrameId frameId) {
    // Observer status is read once, when the boxes are made, so later changes do not relabel them.
    // Only the row for type 11 differs: 719 for an observer, 720 otherwise.
    const bool observer = MissionCliIsObserver();
    for (int32_t code = int32_t(FILTERS) - 1; code >= 0; --code) {
        const FilterRow& row = s_filters[code];
        const CtlBtnCreateParam param{TextEncodeId(observer ? row.observerLabel : row.label)};
        const FrameId box =
            FrameCreate(frameId, CHECK_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), nullptr);
        // The preference stores hiding while the box shows visibility, so the value is inverted
        // here and again when a click is written back.
        if (box)
            CtlBtnSetChecked(box, ChatCommTypeIsHidden(row.commType) ? 0 : 1);
    }
}

void Layout(FrameId frameId, float width, float height) {
    // The width is split evenly: at 600 each box gets 100, and code 2 starts at 200.
    const float each = width / float(FILTERS);
    for (uint32_t code = 0; code < FILTERS; ++code)
        if (FrameId box = FrameGetChild(frameId, int32_t(code)))
            FrameSetRect(box, {each * float(code), 0}, {each, height});
}

}  // namespace

int32_t GmChatFiltersProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateBoxes(frameId);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        // The code is range checked before it indexes s_filters, and other notifications go on to
        // the base procedure.
        if ((note->notifyId == CTL_BTN_NOTIFY_CHECKED || note->notifyId == CTL_BTN_NOTIFY_UNCHECKED) &&
            note->childCode >= 0 && note->childCode < int32_t(FILTERS)) {
            const uint32_t prefFilterFlag = ChatCommTypeGetHideFlag(s_filters[note->childCode].commType);
            // PREF_FLAGS stands for no flag, so every type listed in s_filters needs a hiding flag
            // of its own.
            ASSERT_MSG(PREF_FLAGS != prefFilterFlag, "PREF_FLAGS != prefFilterFlag");
            PrefSetFlag(prefFilterFlag, note->notifyId == CTL_BTN_NOTIFY_CHECKED ? 0 : 1);
            return 1;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        Layout(frameId, size->width, size->height);
        // Breaking instead of returning lets the base procedure see the size too.
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
