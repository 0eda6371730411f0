// What the game view's notice files share (gmviewnotice*.cpp).
#pragma once

#include "ui/game/gmview_internal.h"
#include "ui/game/gmviewnotice.h"

#include <cstdint>
#include <cstring>

// Children the notices make or feed.
constexpr int32_t GM_VIEW_CONTROL_ANIM_MONITOR = 0;
constexpr int32_t GM_VIEW_CONTROL_CREDITS = 2;
constexpr int32_t GM_VIEW_CONTROL_CREDITS_DIALOG = 3;
constexpr int32_t GM_VIEW_CONTROL_ERROR_POPUP = 4;
constexpr int32_t GM_VIEW_CONTROL_PARTY_ERROR = 6;
constexpr int32_t GM_VIEW_CONTROL_QUEST_COMPLETE = 8;
constexpr int32_t GM_VIEW_CONTROL_OVERLAY = 9;
constexpr int32_t GM_VIEW_CONTROL_BOOK = 10;
constexpr int32_t GM_VIEW_CONTROL_DISTRICTS = 76;
constexpr int32_t GM_VIEW_CONTROL_MISSION_STATUS = 85;
constexpr int32_t GM_VIEW_CONTROL_REDIRECT = 90;
constexpr int32_t GM_VIEW_CONTROL_HINTS = 95;
constexpr int32_t GM_VIEW_CONTROL_NOTIFY_TEXT = 96;
constexpr int32_t GM_VIEW_CONTROL_UNLOCKS = 97;
constexpr int32_t GM_VIEW_CONTROL_SCORE_SUMMARY = 100;
constexpr int32_t GM_VIEW_CONTROL_SPLIT = 107;
constexpr int32_t GM_VIEW_CONTROL_PROMOTION = 270;
// Tells the district selector where the player is: the map, the login
// service's territory, the district's language and its number.
void GmViewFeedDistrict(FrameId view, uint32_t district);

// The children bound to an agent or a bubble code: base + id.
constexpr int32_t GM_VIEW_FLOATER_BASE = 0x1000000;
constexpr int32_t GM_VIEW_MONOLOG_BASE = 0x2000000;
constexpr int32_t GM_VIEW_WATCHER_BASE = 0x3000000;
constexpr int32_t GM_VIEW_PARTY_MARKER_BASE = 0x4000000;
// Agent ids that fit below the bound children's next base.
constexpr uint32_t GM_VIEW_AGENT_CODES = 0x1000000;

// The messages the view sends its children (the windows' own numbering).
constexpr uint32_t GM_VIEW_MSG_FEED = 70;
constexpr uint32_t GM_VIEW_MSG_QUERY = 71;
constexpr uint32_t GM_VIEW_MSG_PARTNER = 72;
constexpr uint32_t GM_VIEW_MSG_QUEUE_REMOVE = 74;
constexpr uint32_t GM_VIEW_MSG_QUEUE_ADD = 75;
constexpr uint32_t GM_VIEW_MSG_QUEUE_HAS = 77;

// A frame queue's entry (message 75).
struct GmViewQueueEntry {
    uint32_t styles;   // of the queued window
    uint32_t key;
    FrameProc proc;
    const void* record;
};

template <class TRecord>
TRecord GmViewRead(const void* msg) {
    TRecord record{};
    if (msg)
        std::memcpy(&record, msg, sizeof record);
    return record;
}

const GmViewNoticeCalls& GmViewNotices();
// A coded text from a record: null when there is none or it is no coded text.
const char16_t* GmViewNoticeText(const char16_t* coded, const char* what);
void GmViewPrint(uint32_t channel, const char16_t* coded);
// The server value was refused: one line, severity 2.
void GmViewNoticeRefused(const char* what, uint32_t msgId, uint32_t value);

// The windows-and-dialogs half (gmviewnoticedlg.cpp): false when msgId is
// none of its notices.
bool GmViewNoticeDialogMsg(FrameId view, uint32_t msgId, void* msg, void* out);
const uint32_t* GmViewNoticeDialogIds(uint32_t* count);
// The camera-and-screen part (gmviewnoticecam.cpp): 1 handled, 0 handled
// and offered to the base, -1 none of its notices.
int32_t GmViewNoticeCameraMsg(FrameId view, uint32_t msgId, const void* msg);
const uint32_t* GmViewNoticeCameraIds(uint32_t* count);
uint32_t GmViewWordAt(const void* msg, uint32_t index);
// A sound file of the archive, played once.
void GmViewPlayFile(uint32_t fileId, uint32_t flags);
void GmViewNoticeForgetKept();
GmViewKeptWords& GmViewNoticeKept();
