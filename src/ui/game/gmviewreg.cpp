/*
 * Keeps a table from window name to frame procedure and hands out an empty-frame procedure for
 * names without one, so callers of GmViewProcOrPlaceholder never get null.
 */
#include "base/rtl/log/log.h"
#include "ui/game/gmview.h"

#include <map>
#include <set>
#include <string>

namespace {

std::map<std::string, FrameProc> s_procs;
std::set<std::string> s_missingLogged;

}  // namespace

// Registering a name again replaces its procedure.
void GmViewRegisterProc(const char* name, FrameProc proc) { s_procs[name] = proc; }

void GmViewClearProcs() {
    s_procs.clear();
    s_missingLogged.clear();
}

FrameProc GmViewFindProc(const char* name) {
    auto it = s_procs.find(name);
    return it == s_procs.end() ? nullptr : it->second;
}

FrameProc GmViewProcOrPlaceholder(const char* name) {
    if (FrameProc proc = GmViewFindProc(name))
        return proc;
    // insert reports true only for a new name, so each gap is logged once until GmViewClearProcs.
    if (s_missingLogged.insert(name).second)
        LogMsg(LOG_SEVERITY_INFO, "Game view: window %s is not built yet; an empty frame stands for it", name);
    return UiPlaceholderProc;
}

int32_t UiPlaceholderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // An empty stand-in must not take the mouse from the world under it.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
    return FrameCallBaseProc(hdr, msg, out);
}
