// The loading screen's bottom band: the standard band art across the
// bottom of the screen, transparent to the mouse.
#include "ui/loading/ldframe.h"

#include "ui/uiart.h"

int32_t LdFrameBandProc(const FrameMsgHdr* hdr, void* msg, void* /*out*/) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        break;
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if (paint->layers & 1u)
            UiArtBannerModelCreate(hdr->frameId, {paint->width, paint->height}, 0);
        break;
    }
    default:
        break;
    }
    return 0;
}
