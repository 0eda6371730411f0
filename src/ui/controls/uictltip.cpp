// The game's tooltip chrome, added on top of a tip frame's classes: the
// tooltip art, an optional background colour and an optional close button.
#include "base/rtl/shared/handle.h"
#include "engine/frame/frame_rectcontent.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"

namespace {

// The layer numbers are also bit positions in the paint and invalidate masks: the close button's
// layer 2 is mask 4.
constexpr uint32_t LAYER_COLOR = 0;
constexpr uint32_t LAYER_FRAME = 1;
constexpr uint32_t LAYER_CLOSE = 2;

UiClassArt s_closeImgList{"s_closeImgList", 0, 7, 18, {16, 16}, {64, 16}, 134733, 3};

// Only the alpha byte counts: 0x00FF0000 is no colour, 0x01000000 is one.
bool HasColor(uint32_t argb) { return (argb >> 24) != 0; }

// The close button: 16 x 16, its top-right corner 4 in from the frame's.
FrameRect CloseSquare(float w, float h) { return {w - 4 - 16, h - 4 - 16, w - 4, h - 4}; }

}  // namespace

// The frame's parameter holds the background colour itself, not a pointer to an object, so there
// is nothing to free on destroy.
int32_t UiCtlTipProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_closeImgList);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_closeImgList);
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const uint32_t argb = uint32_t(*hdr->param);
        const FrameRect& f = paint->outer;
        if ((paint->layers & (1u << LAYER_COLOR)) && HasColor(argb)) {
            // The fill stays 2 inside the frame on each side. A frame 4 wide gives left 2 and
            // right 2, which is empty and adds nothing.
            const FrameRect fill{f.left + 2, f.bottom + 2, f.right - 2, f.top - 2};
            if (fill.right > fill.left && fill.top > fill.bottom)
                FrameAddRectContent(frameId, &fill, argb, LAYER_COLOR, nullptr);
        }
        if ((paint->layers & (1u << LAYER_FRAME)) && f.right > f.left && f.top > f.bottom)
            FrameSetContentArtNine(frameId, &f, UiArtName(HasColor(argb) ? 284000 : 143005), {32, 32}, 7, 0,
                                   LAYER_FRAME, nullptr);
        // The list is tested too, because the art may not be there when the frame paints.
        if ((hdr->flags & UI_TIP_FLAG_CLOSE) && (paint->layers & (1u << LAYER_CLOSE)) && s_closeImgList.list) {
            FrameRect square = CloseSquare(f.right - f.left, f.top - f.bottom);
            // CloseSquare counts from a corner at 0, so the square is moved to the outer
            // rectangle. With an outer of 100 x 50 at (10, 5), {80, 30, 96, 46} becomes {90, 35,
            // 106, 51}.
            square = {square.left + f.left, square.bottom + f.bottom, square.right + f.left, square.top + f.bottom};
            const bool hot = paint->trackElement == FRAME_NC_CLOSE;
            // Image 2 needs the button both clicked and still under the mouse. With the mouse
            // dragged off it, image 0 returns even while the click is held.
            const uint32_t image = hot && paint->clickElement == FRAME_NC_CLOSE ? 2 : hot ? 1 : 0;
            FrameSetContentImage(frameId, &square, s_closeImgList.list, image, LAYER_CLOSE, nullptr);
        }
        break;
    }
    case FRAME_MSG_NC_HIT_TEST:
        if (hdr->flags & UI_TIP_FLAG_CLOSE) {
            const FrameMsgHitTest* hit = static_cast<const FrameMsgHitTest*>(msg);
            // The same square as in painting keeps the hit area on the picture. Its right and top
            // edges are outside: in a frame 100 wide, x 95 hits and x 96 does not.
            const FrameRect square = CloseSquare(hit->width, hit->height);
            if (hit->x >= square.left && hit->x < square.right && hit->y >= square.bottom && hit->y < square.top) {
                *hit->result = FRAME_NC_CLOSE;
                return 0;
            }
        }
        break;
    // In the order left, bottom, right, top. With a close button the top grows from 9 to 20, the
    // button's 16 and the 4 above it, so the content starts below it.
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {7, 9, 7, (hdr->flags & UI_TIP_FLAG_CLOSE) ? 20.0f : 9.0f};
        return 0;
    case FRAME_MSG_NONCLIENT:
        // A change of the button's state repaints its layer alone, and the base still gets the
        // message.
        if (static_cast<const FrameMsgNonClient*>(msg)->changed & (1u << FRAME_NC_CLOSE))
            FrameInvalidateLayers(frameId, 1u << LAYER_CLOSE);
        break;
    case UI_TIP_MSG_SET_BACKGROUND: {
        const uint32_t argb = uint32_t(reinterpret_cast<uintptr_t>(msg));
        // The same colour again costs no repaint. A new one invalidates the whole frame, since the
        // frame art also depends on whether there is a colour.
        if (argb != *hdr->param) {
            *hdr->param = argb;
            FrameInvalidate(frameId);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// A button on the tooltip chrome: the chrome frames the game's small button.
int32_t UiCtlTipBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    constexpr int32_t CHILD_BUTTON = 0;
    constexpr uint32_t CHILD_STYLES = 0x280;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlTipProc);
        return 0;
    // Answered here so that they don't reach the base class, which would register or unregister
    // the close button's art again.
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case FRAME_MSG_CREATE: {
        // The creator's parameter is passed on to the inner button, or 0 when there is none. The
        // button takes this frame's styles with the low 12 bits replaced: 0x12345 becomes 0x12280.
        const uintptr_t createParam = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        const FrameId child =
            FrameCreate(frameId, (hdr->styles & ~0xFFFu) | CHILD_STYLES, CHILD_BUTTON, UiCtlBtnProc, createParam, nullptr);
        if (FrameIsValid(child))
            FrameSetClassFlags(child, UiCtlBtnProc, UI_BTN_FLAG_SMALL, 0);
        break;
    }
    case FRAME_MSG_ENABLE: {
        const uint32_t enabled = uint32_t(reinterpret_cast<uintptr_t>(msg));
        const FrameId child = FrameGetChild(frameId, CHILD_BUTTON);
        if (child) {
            FrameEnable(child, enabled);
            // The validity tests come after FrameEnable, so a frame that is gone by then is not
            // touched. Disabling leaves both the button and the chrome without mouse flags.
            if (FrameIsValid(child))
                FrameSetMouseFlags(child, enabled ? FRAME_MOUSE_MASK_DEFAULT : 0, ~0u);
        }
        if (FrameIsValid(frameId))
            FrameSetMouseFlags(frameId, enabled ? FRAME_MOUSE_MASK_DEFAULT : 0, ~0u);
        break;
    }
    case FRAME_MSG_GET_MARGINS: {
        // The base has to run first, because it fills in the margins that are then reduced by 2:
        // {7, 9, 7, 9} becomes {5, 7, 5, 7}.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        FrameRect* margins = static_cast<FrameRect*>(out);
        *margins = {margins->left - 2, margins->bottom - 2, margins->right - 2, margins->top - 2};
        return result;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        // The button's own notifications go up as if this frame had sent them, and the parent's
        // answer goes back to the button. The rest stay with the base.
        if (note->childCode == CHILD_BUTTON && note->notifyId >= FRAME_NOTIFY_EX)
            return FrameNotifyParent(frameId, note->notifyId, note->param, note->out);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The button alone decides the size, measured in the same space this frame was offered.
        // Without a button the size is 0 x 0.
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        FrameSize size{0, 0};
        if (const FrameId child = FrameGetChild(frameId, CHILD_BUTTON))
            FrameMeasure(&size, child, {measure->width, measure->height});
        *measure->size = size;
        return 0;
    }
    default:
        // The button's own messages go to it; the chrome keeps its colour.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId != UI_TIP_MSG_SET_BACKGROUND && hdr->frameId) {
            if (const FrameId child = FrameGetChild(frameId, CHILD_BUTTON))
                return FrameSendMsg(child, hdr->msgId, msg, out);
            return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
