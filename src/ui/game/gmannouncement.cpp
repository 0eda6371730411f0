/*
 * Runs a dialog on top of CtlDefDlgProc whose own work happens at creation: it reads a coded text
 * from the create parameter and puts a view showing it inside itself. Handled or not, a message
 * ends in the base proc.
 */
#include "ui/game/gmannouncement.h"

#include "base/rtl/log/log.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "ui/controls/uictlskin.h"

#include <cstring>

int32_t GmAnnouncementProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        if (msg)
            static_cast<FrameClassInitMsg*>(msg)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE: {
        uintptr_t param = 0;
        // msg points to the parameter value, not to the text, so the value is copied out; without
        // msg it stays 0 and ends in the error branch.
        if (msg)
            std::memcpy(&param, msg, sizeof param);
        const auto* text = reinterpret_cast<const char16_t*>(param);
        // The game view checks the server's text before it opens the
        // window; a window made without one shows nothing.
        if (!text || !TextValidateCoded(text)) {
            LogMsg(LOG_SEVERITY_ERROR, "Announcement without a coded text: nothing shown");
            break;
        }
        // page and desc are locals passed by address, so the pointers hold only until this block
        // ends.
        const CtlTextMlCreateParam page{text};
        const CtlViewPageDesc desc{0, CtlTextMlProc, reinterpret_cast<uintptr_t>(&page)};
        FrameCreate(hdr->frameId, GM_ANNOUNCEMENT_VIEW_STYLES, GM_ANNOUNCEMENT_CHILD_VIEW, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&desc), nullptr);
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
