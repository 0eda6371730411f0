// The expand button: an arrow that shows whether what it opens is open.
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"

namespace {

constexpr uint32_t CLASS_FLAGS = 0x18000;

UiClassArt s_imageList{"s_imageList", 17, 7, 26, {16, 16}, {32, 32}, 193142, 4};

}  // namespace

// Checked counts 2 and hovered counts 1, so the result stays within the list's 4 images: open and
// hovered gives 2 + 1 = 3.
uint32_t UiCtlBtnExpandImage(bool checked, bool underMouse) {
    if (checked)
        return underMouse ? 3 : 2;
    return underMouse ? 1 : 0;
}

int32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlBtnProc);
        // The frame's own flags are kept and the extra ones added, so the base button sees both.
        static_cast<FrameClassInitMsg*>(msg)->baseFlags = hdr->flags | CLASS_FLAGS;
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_imageList);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERT_MSG(s_imageList.list, "s_imageList");
        UiClassArtUnregister(&s_imageList);
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        if (paint->first != 0)
            break;
        // Without a list nothing is drawn, yet the layer still counts as painted, which keeps the
        // base button's face from showing in place of the arrow.
        if (s_imageList.list)
            FrameSetContentImage(frameId, &paint->rect, s_imageList.list,
                                 UiCtlBtnExpandImage(CtlBtnIsChecked(frameId), FrameIsUnderMouse(frameId)),
                                 paint->layer, paint->model);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // The image depends on the mouse, so layer 0 has to be redrawn when hover changes.
        FrameInvalidateLayers(frameId, 1u);
        break;
    // No margins, where the base button could answer with its own.
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 0, 0, 0};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
