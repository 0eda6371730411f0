// The chat window: the heads-up window in which the player types chat. A
// strip of six channel tabs, the line being typed (with the whisper
// partner's name on the whisper tab), six channel filters, the state button
// and the chat log. It composes the line the server reads (channel
// designator, whisper name), runs the command words the client handles
// itself, checks the typed text live against the chat-text rules, browses
// the sent history and keeps the unsent line across its re-creation.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Messages the game view sends.
enum GmChatMsgId : uint32_t {
    GM_CHAT_MSG_COLLAPSE = 70,
    GM_CHAT_MSG_FOCUS = 71,
    GM_CHAT_MSG_IS_COLLAPSED = 72,   // out: uint32_t
    GM_CHAT_MSG_OPEN = 73,           // when collapsed: open and interactive
    GM_CHAT_MSG_OPEN_TYPING = 74,    // when collapsed: open for typing
    GM_CHAT_MSG_WHISPER = 75,        // msg: the partner's name, or null
};

// States of the window.
constexpr uint32_t GM_CHAT_STATE_COLLAPSED = 0;
constexpr uint32_t GM_CHAT_STATE_ACTIVE = 1;
constexpr uint32_t GM_CHAT_STATE_TYPING = 2;
constexpr uint32_t GM_CHAT_STATE_NONE = 3;

// Children by code.
constexpr int32_t GM_CHAT_CHILD_STATE_BUTTON = 0;
constexpr int32_t GM_CHAT_CHILD_EDIT_MESSAGE = 1;
constexpr int32_t GM_CHAT_CHILD_EDIT_NAME = 2;
constexpr int32_t GM_CHAT_CHILD_FILTERS = 3;
constexpr int32_t GM_CHAT_CHILD_LOG = 4;
constexpr int32_t GM_CHAT_CHILD_TABS = 5;
constexpr int32_t GM_CHAT_CHILD_TIP = 0x1000000;

// Messages of the edits (the chat class on top of them).
constexpr uint32_t GM_CHAT_EDIT_MSG_INVALIDATE = 84;
constexpr uint32_t GM_CHAT_EDIT_MSG_SET_TIP = 85;   // msg: string id, TEXT_STRING_NONE: no tip
// The log and its neighbours.
constexpr uint32_t GM_CHAT_LOG_MSG_SET_ACTIVE = 70;   // msg: 0 or 1
constexpr uint32_t GM_CHAT_BTN_MSG_SET_STATE = 81;    // msg: state
constexpr uint32_t GM_CHAT_PAGE_MSG_SET_STATE = 79;   // msg: state

int32_t GmChatProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatFiltersProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatEditClassProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatEditTipProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The window's own class by state: passive lets the mouse through its empty
// area to the world.
int32_t GmChatPassiveClassProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatActiveClassProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The state button and the tab strip with its tab buttons.
int32_t GmChatBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatTabBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Stands for the chat log until it is built: it keeps the lines it hears
// (UI_MSG_CHAT_MESSAGE) and whether it was made active.
int32_t GmChatLogPlaceholderProc(const FrameMsgHdr* hdr, void* msg, void* out);
uint32_t GmChatLogPlaceholderLineCount(FrameId log);
// The coded text of line index (oldest first) and its channel; null past
// the end.
const char16_t* GmChatLogPlaceholderLine(FrameId log, uint32_t index, uint32_t* channel);
uint32_t GmChatLogPlaceholderIsActive(FrameId log);

// While a key bound to the call-target action is held; never while
// observing.
bool GmIsActionKeyHeld();

// Puts the chat, vote and help windows' procedures into the game view's
// registry, and the help guide's context among the game UI's.
void GmChatRegisterProcs();
