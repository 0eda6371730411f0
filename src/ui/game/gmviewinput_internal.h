// What the game view's input files share: the view flags they keep and the
// handlers the view's procedure hands input to.
#pragma once

#include "ui/game/gmview_internal.h"
#include "ui/game/gmviewinput.h"

#include <cstdint>

// View flags of the input.
constexpr uint32_t GM_VIEW_FLAG_SKILL_ECHO = 0x4;
constexpr uint32_t GM_VIEW_FLAG_EXAMINE = 0x8;
constexpr uint32_t GM_VIEW_FLAG_SUPPRESS_ACTIONS = 0x10000;
constexpr uint32_t GM_VIEW_FLAG_QUICK_TOGGLE = 0x20000;

// Children the keys talk to.
constexpr int32_t GM_VIEW_CONTROL_CHAT = 12;
constexpr int32_t GM_VIEW_CONTROL_COMPASS = 13;
constexpr int32_t GM_VIEW_CONTROL_START_MENU_BAR = 110;
constexpr int32_t GM_VIEW_CONTROL_STOP_OBSERVING = 87;
// The prompts' confirming button (the message dialog's sixth).
constexpr uint32_t GM_VIEW_PROMPT_CONFIRM = 11;

// Where the view is now: observing, the map kind, game-master rights.
bool GmViewInputObserving();
bool GmViewInputGameMap();
bool GmViewInputGameMaster();

// The game-master keys (gmviewgm.cpp).
void GmViewRegisterGmKeys(FrameId view);
// Whether a key press was a game-master command (then it goes no further).
bool GmViewGmKeyDown(FrameId view, uint32_t key, uint32_t modifiers);
// Whether a release ended the held quick toggle (then it goes no further).
bool GmViewGmKeyUp(FrameId view, uint32_t key);
// The game-master notices (examine, skill echo); false when not one.
bool GmViewGmNotice(FrameId view, uint32_t msgId, const void* msg);
// Rights withdrawn: examine mode and the echo end.
void GmViewGmRightsLost(FrameId view);

// Key actions (gmviewkeys.cpp).
void GmViewKeyDown(FrameId view, uint32_t key, uint32_t modifiers);
void GmViewKeyUp(FrameId view, uint32_t key);

// Mouse, drops and selection requests (gmviewselect.cpp).
void GmViewMouseDown(FrameId view, const FrameMsgMouse& mouse);
void GmViewMouseUp(FrameId view, const FrameMsgMouse& mouse);
void GmViewMouseDelta(const FrameMsgMouse& mouse);
void GmViewMouseWheel(const FrameMsgMouse& mouse);
void GmViewDropQuery(FrameId view, const FrameMsgDrag& drag);
void GmViewDrop(FrameId view, const FrameMsgDrag& drag);
void GmViewOnSelectRequest(uint32_t msgId, uint32_t flags, uint32_t id);
