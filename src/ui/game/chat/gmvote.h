// The vote window: the player votes about another player for one of six
// reasons and the vote goes to the server once. Opened by the game view as
// its floating dialog "Vote" with a UiMsgVoteOpen record (ui/uimsg.h); the
// last reason chosen is remembered in preference value 29.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children by code: the reason buttons are 0 to 5.
constexpr int32_t GM_VOTE_CHILD_CANCEL = 6;
constexpr int32_t GM_VOTE_CHILD_VOTE = 7;
constexpr int32_t GM_VOTE_CHILD_PICTURE = 8;
constexpr int32_t GM_VOTE_CHILD_DESCRIPTION = 9;
constexpr int32_t GM_VOTE_CHILD_HEADER = 10;

// The reason's button and the reason of a button.
int32_t GmVoteReasonButton(uint32_t reason);
uint32_t GmVoteButtonReason(int32_t buttonCode);
// The reason the window shows (and sends) for a remembered one: a value
// past the last reason stands for the last, and the leech reason while
// leech cannot be chosen for reason 2.
uint32_t GmVoteShownReason(uint32_t remembered, bool leechAllowed);

int32_t GmVoteProc(const FrameMsgHdr* hdr, void* msg, void* out);
