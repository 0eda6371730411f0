// The edit boxes of the game and the candidate list of the completing edit.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditautocomplete.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictleditbox.h"
#include "ui/controls/uictlskin.h"

namespace {

constexpr uint32_t ART_CANDIDATES = 142998;
constexpr uint32_t ART_HIGHLIGHT = 134700;
constexpr uint32_t HIGHLIGHT_TEX_OP = 5;
// The same two colours as the drop menu entry's hovered and plain text.
constexpr uint32_t ROW_SELECTED_ARGB = 0xFFFFEAB8;
constexpr uint32_t ROW_ARGB = 0xFFF0F0F0;

// A candidate list below the middle of its parent opens upward.
bool OpensUpward(FrameId frameId) {
    // Without a parent there is nothing to compare with, and the list counts as opening downward.
    const FrameId parent = FrameGetParent(frameId);
    if (!parent)
        return false;
    FrameRect own{}, area{};
    FrameGetOuterRect(&own, frameId);
    FrameGetOuterRect(&area, parent);
    // Vertical positions grow upward, so the smaller middle is the lower one: a list from 0 to 40
    // has its middle at 20, below the 150 of a parent from 0 to 300, and opens upward.
    return (own.bottom + own.top) / 2 < (area.bottom + area.top) / 2;
}

}  // namespace

int32_t UiCtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlEditAutoCompleteProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // Kept before the base class runs, because the frame may no longer exist afterwards; the
        // box class is added only if it does.
        const FrameId frameId = hdr->frameId;
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        if (FrameIsValid(frameId))
            FrameAddClass(frameId, UiCtlEditBoxProc, 0);
        return result;
    }
    // These metrics tie the three classes together: they name UiCtlCandidateRowProc and
    // UiCtlCandidateListProc as the classes for the rows and the list.
    case CTL_EDIT_AUTO_COMPLETE_MSG_GET_METRICS:
        *static_cast<CtlEditAutoCompleteMetrics*>(out) = {UiCtlCandidateRowProc, UiCtlCandidateListProc, 1, -1, 0, 0,
                                                          100};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlCandidateListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlViewProc);
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Only paint kind 0 is answered here; other kinds go on to the base class.
        if (paint->first != 0)
            break;
        // A rectangle without area draws nothing, yet the request still counts as answered and
        // doesn't reach the base class. The top is the larger number.
        if (paint->rect.right > paint->rect.left && paint->rect.top > paint->rect.bottom)
            FrameSetContentArtNine(frameId, &paint->rect, UiArtName(ART_CANDIDATES), {32, 32}, 7, 0, paint->layer,
                                   paint->model);
        return 0;
    }
    case FRAME_MSG_GET_MARGINS:
        // Opening upward, the list's edge at the edit box is its top.
        *static_cast<FrameRect*>(out) = OpensUpward(frameId) ? FrameRect{4, 2, 4, 4} : FrameRect{4, 4, 4, 2};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Replaces only the margins and the drawing of a selectable text; selection itself stays with the
// base class, which is asked for it whenever a row is drawn.
int32_t UiCtlCandidateRowProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlTextSelectableProc);
        return 0;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {1, 0, 1, 2};
        return 0;
    case CTL_TEXT_SELECTABLE_MSG_DRAW_TEXT:
    case CTL_TEXT_SELECTABLE_MSG_DRAW_NUMBER: {
        const FrameTextMsg* text = static_cast<const FrameTextMsg*>(msg);
        // Starts at 0, so a row whose query isn't answered is drawn as not selected.
        uint32_t selected = 0;
        FrameSendMsg(frameId, CTL_TEXT_SELECTABLE_MSG_IS_SELECTED, nullptr, &selected);
        // Disabled wins over selected. Hovering changes only the background and not the text
        // colour.
        const uint32_t argb = !FrameIsEnabled(frameId) ? UI_TEXT_DISABLED_ARGB : selected ? ROW_SELECTED_ARGB : ROW_ARGB;
        // Text and numbers share this path and differ only in the amount added: a value2 of 0
        // gives 16 for text and 17 for a number.
        const uint32_t flags = text->value2 + (hdr->msgId == CTL_TEXT_SELECTABLE_MSG_DRAW_TEXT ? 16 : 17);
        FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1 | FRAME_TEXT_VCENTER, flags,
                            argb, nullptr, nullptr, FRAME_LAYER_TEXT);
        return 0;
    }
    case CTL_TEXT_SELECTABLE_MSG_DRAW_BACKGROUND: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        uint32_t selected = 0;
        FrameSendMsg(frameId, CTL_TEXT_SELECTABLE_MSG_IS_SELECTED, nullptr, &selected);
        // Selected and hovered rows get the same highlight, and only when bit 0 of the layers is
        // asked for. In all other cases nothing is drawn, and the base class isn't called to draw
        // a background of its own.
        if ((paint->layers & 1u) && (selected || FrameIsUnderMouse(frameId)) &&
            paint->outer.right > paint->outer.left && paint->outer.top > paint->outer.bottom)
            FrameSetContentArt(frameId, &paint->outer, UiArtName(ART_HIGHLIGHT), {32, 32}, {0, 0}, {32, 32},
                               HIGHLIGHT_TEX_OP, 0, 0, nullptr);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
