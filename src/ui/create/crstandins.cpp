// The pages whose own files are still to come: blank, mouse-transparent
// frames in their place, so that the frame's table stays whole. A page's
// file replaces its line here.
#include "ui/create/crpages.h"

namespace {

int32_t BlankPage(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}

}  // namespace

int32_t ItemColorPageProc(const FrameMsgHdr* hdr, void* msg, void* out) { return BlankPage(hdr, msg, out); }
