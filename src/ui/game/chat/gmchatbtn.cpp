// The chat window's state button and its tab strip.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/chat/gmchat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Collapsed (image 0) and open (image 1).
UiClassArt s_stateImages{"s_stateImages", 2, 7, 18, {40, 32}, {64, 64}, 143014, 2};
UiClassArt* const s_btnArts[] = {&s_stateImages};
constexpr uint32_t TAB_ART = 134756;
constexpr uint32_t LAYER_STATE_IMAGE = 5;
constexpr uint32_t PAINT_FLAG_FACE = 0x20;
constexpr float TAB_GAP = 2;
constexpr float WIDE_TAB = 56;

// Tabs are drawn evenly wide where the strip has room, but the strip is
// narrower than six wide tabs in the default layout: a minimum the page
// control keeps above its own width cap would push the last tabs past the
// strip's edge. The minimum is therefore the widest one (up to a wide tab)
// with which the shown tabs, at their measured widths, still fit.
float FittingMinTabWidth(FrameId strip, const CtlPageMetrics& metrics) {
    FrameSize size{};
    FrameGetRects(strip, nullptr, &size, nullptr, nullptr);
    std::vector<float> widths;
    for (FrameId id = FrameGetRelative(strip, FRAME_REL_CHILD_FIRST, 0); id;
         id = FrameGetRelative(strip, FRAME_REL_CHILD_NEXT, id)) {
        if (FrameGetCode(id) >= 0 || !FrameIsShown(id))
            continue;
        FrameSize measured{};
        FrameMeasure(&measured, id, {0, 0});
        widths.push_back(measured.width);
    }
    if (widths.empty())
        return WIDE_TAB;
    const float available = size.width - metrics.leftInset - TAB_GAP * float(widths.size() - 1);
    const auto rowWidth = [&](float minimum) {
        float total = 0;
        for (float width : widths)
            total += std::max(width, minimum);
        return total;
    };
    if (rowWidth(WIDE_TAB) <= available)
        return WIDE_TAB;
    // The row's width grows with the minimum: halve towards the widest
    // minimum that fits (none when even the measured widths do not).
    float low = 0, high = WIDE_TAB;
    for (int step = 0; step < 24; ++step) {
        const float mid = (low + high) / 2;
        (rowWidth(mid) <= available ? low : high) = mid;
    }
    return std::floor(low);
}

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
            metrics->tabGap = TAB_GAP;
            metrics->minTabWidth = FittingMinTabWidth(hdr->frameId, *metrics);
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
