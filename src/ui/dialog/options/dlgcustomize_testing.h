// The Customize page's tests stand in for the game view: a frame that
// answers the page's question for the windows it lets the player place
// with the table the test names (TestingView(), kept alive by the
// test), and windows with no behaviour of their own.
#pragma once

#include "engine/frame/frame.h"
#include "ui/controls/uictlplace.h"

#include <cstdint>

namespace optionstest {

struct CustomizeView {
    uint32_t count;
    const uint32_t* childCodes;
    const uint32_t* flags;
    const uint32_t* windowPrefs;
    uint32_t firstPlacementCode;
};

inline const CustomizeView*& TestingView() {
    static const CustomizeView* s_view = nullptr;
    return s_view;
}

inline int32_t CustomizeViewProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr->frameId, UI_MSG_CUSTOMIZE_QUERY);
    if (hdr->msgId == UI_MSG_CUSTOMIZE_QUERY && out && TestingView()) {
        const CustomizeView& view = *TestingView();
        *static_cast<UiMsgCustomizeQuery*>(out) = {hdr->frameId, view.count, view.childCodes, view.flags,
                                                   view.windowPrefs, view.firstPlacementCode};
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

inline int32_t HudWindowProc(const FrameMsgHdr* hdr, void* msg, void* out) { return FrameCallBaseProc(hdr, msg, out); }

}  // namespace optionstest
