// The game's list skin: the selection highlight, the game's scroll bar and
// borders, and the row texts in the game's colours.
#include "engine/controls/ctllist.h"
#include "ui/controls/uiarthighlight.h"
#include "ui/controls/uictlskin.h"

namespace {

constexpr uint32_t PAINT_SELECTION = 1;
constexpr uint32_t ROW_ARGB = 0xFFF0F0F0;
constexpr uint32_t ROW_DIMMED_ARGB = 0xFFA0A0A0;
constexpr uint32_t ROW_SELECTED_ARGB = 0xFFFFEAB8;
constexpr uint32_t ROW_TEXT_FLAGS = 0x10;

// The plain draw message has no case of its own: it takes the default, so a message id not named
// here also gets the light colour.
uint32_t RowColor(uint32_t msgId) {
    switch (msgId) {
    case CTL_LIST_MSG_DRAW_TEXT_DIMMED:
        return ROW_DIMMED_ARGB;
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        return ROW_SELECTED_ARGB;
    default:
        return ROW_ARGB;
    }
}

}  // namespace

int32_t UiCtlListSkinProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // Names the engine's list as the base class; whatever this skin doesn't answer reaches it
        // through FrameCallBaseProc at the end.
        UiSkinNameBase(msg, CtlListProc);
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Paint parts other than the selection leave the switch and are left to the base list.
        if (paint->first != PAINT_SELECTION)
            break;
        const FrameRect& r = paint->rect;
        // With y upward, bottom - 1 and top + 1 both grow the rectangle. A row from 10 to 110
        // across and 20 to 40 up gets a highlight from 7 to 115 and 19 to 41.
        UiArtDrawHighlight(frameId, {r.left - 3, r.bottom - 1, r.right + 5, r.top + 1}, paint->layer, true, false,
                           paint->model);
        return 0;
    }
    case CTL_LIST_MSG_GET_METRICS:
        *static_cast<CtlListMetrics*>(out) = {UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
        return 0;
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DIMMED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
        const FrameTextMsg* text = static_cast<const FrameTextMsg*>(msg);
        auto* models = static_cast<TArray<HGrModel>*>(const_cast<void*>(text->list));
        auto* params = static_cast<FrameTextParams*>(const_cast<void*>(text->data));
        // The list's own flags are kept and the skin's bit is added to them.
        const uint32_t flags = text->value2 | ROW_TEXT_FLAGS;
        // The list keeps its rows' text models itself when it hands over
        // an array for them.
        if (models)
            FrameDrawText(frameId, text->text, text->count, &text->rect, text->value1, FRAME_TEXT_STYLE_DEFAULT, flags,
                          RowColor(hdr->msgId), params, models);
        else
            FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1, flags,
                                RowColor(hdr->msgId), params, nullptr, FRAME_LAYER_TEXT);
        // Returning here keeps the base list from handling the same text message again.
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
