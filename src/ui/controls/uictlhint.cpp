// The hint box, added on top of a frame's classes: standard, warning and a
// third look, with an optional close button.
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"

namespace {

// Layer numbers; paint requests and invalidation use them as bit positions, as in 1u <<
// LAYER_CLOSE.
constexpr uint32_t LAYER_FRAME = 1;
constexpr uint32_t LAYER_CLOSE = 2;

UiClassArt s_closeStandardImgList{"s_closeStandardImgList", 0, 7, 18, {16, 16}, {32, 16}, 151818, 2};
UiClassArt s_closeWarningImgList{"s_closeWarningImgList", 0, 7, 18, {16, 16}, {32, 16}, 151820, 2};
UiClassArt s_closeThirdImgList{"s_closeThirdImgList", 0, 7, 18, {16, 16}, {32, 16}, 151820, 2};
// The lists handed to UiClassArtHandle; the count of 3 passed there has to follow this array.
UiClassArt* const s_lists[] = {&s_closeStandardImgList, &s_closeWarningImgList, &s_closeThirdImgList};

// 16 x 16, its top-right corner 2 in from the right and 10 down from the top.
FrameRect CloseSquare(float w, float h) { return {w - 2 - 16, h - 10 - 16, w - 2, h - 10}; }

// Warning wins if both look flags are set, the same order in which the frame art is chosen. The
// result may be null, which the painter checks.
HFrameImageList CloseList(uint32_t flags) {
    if (flags & UI_HINT_FLAG_WARNING)
        return s_closeWarningImgList.list;
    if (flags & UI_HINT_FLAG_THIRD)
        return s_closeThirdImgList.list;
    return s_closeStandardImgList.list;
}

}  // namespace

int32_t UiCtlHintProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    // The class art gets first look at the message; one that it handles ends here and does not
    // reach the base.
    if (UiClassArtHandle(hdr->msgId, s_lists, 3))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const FrameRect& f = paint->outer;
        // Skips a layer that was not asked for and an empty rectangle. Top is greater than bottom
        // because y grows upward.
        if ((paint->layers & (1u << LAYER_FRAME)) && f.right > f.left && f.top > f.bottom) {
            const uint32_t art = (hdr->flags & UI_HINT_FLAG_WARNING) ? 151819
                                 : (hdr->flags & UI_HINT_FLAG_THIRD) ? 344369
                                                                     : 151817;
            FrameSetContentArtNine(frameId, &f, UiArtName(art), {32, 32}, 7, 0, LAYER_FRAME, nullptr);
        }
        const HFrameImageList list = CloseList(hdr->flags);
        if ((hdr->flags & UI_HINT_FLAG_CLOSE) && (paint->layers & (1u << LAYER_CLOSE)) && list) {
            // CloseSquare works from the box's own corner, so the result is shifted by the outer
            // rectangle. An outer of 100..300 by 50..110 gives a local 182..198 by 34..50 and a
            // final 282..298 by 84..100.
            const FrameRect local = CloseSquare(f.right - f.left, f.top - f.bottom);
            const FrameRect square{local.left + f.left, local.bottom + f.bottom, local.right + f.left,
                                   local.top + f.bottom};
            // Image 1 while the close element is tracked or clicked, otherwise image 0.
            const bool active = paint->trackElement == FRAME_NC_CLOSE || paint->clickElement == FRAME_NC_CLOSE;
            FrameSetContentImage(frameId, &square, list, active ? 1 : 0, LAYER_CLOSE, nullptr);
        }
        break;
    }
    // Tests the same square that is painted. Right and top edges are outside: at width 200, x from
    // 182 up to but not including 198 hits. A miss goes on to the base.
    case FRAME_MSG_NC_HIT_TEST:
        if (hdr->flags & UI_HINT_FLAG_CLOSE) {
            const FrameMsgHitTest* hit = static_cast<const FrameMsgHitTest*>(msg);
            const FrameRect square = CloseSquare(hit->width, hit->height);
            if (hit->x >= square.left && hit->x < square.right && hit->y >= square.bottom && hit->y < square.top) {
                *hit->result = FRAME_NC_CLOSE;
                return 0;
            }
        }
        break;
    // With a close button the top margin is 26, the 10 above the square plus its 16, so the
    // content starts below it.
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {10, 12, 10, (hdr->flags & UI_HINT_FLAG_CLOSE) ? 26.0f : 12.0f};
        return 0;
    // Repaints the close layer alone when the close element's state changed; the frame art does
    // not depend on it.
    case FRAME_MSG_NONCLIENT:
        if (static_cast<const FrameMsgNonClient*>(msg)->changed & (1u << FRAME_NC_CLOSE))
            FrameInvalidateLayers(frameId, 1u << LAYER_CLOSE);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
