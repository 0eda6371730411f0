// The announcement: the floating dialog "Announcement" (GM_DLG_ANNOUNCEMENT)
// that shows one coded text, the server's, in a scrolling markup view. Made
// by the game view with the text as its create parameter.
#pragma once

#include "engine/frame/frame.h"

constexpr int32_t GM_ANNOUNCEMENT_CHILD_VIEW = 0;
constexpr uint32_t GM_ANNOUNCEMENT_VIEW_STYLES = 0x20080;

int32_t GmAnnouncementProc(const FrameMsgHdr* hdr, void* msg, void* out);
