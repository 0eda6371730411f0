// The offer of concise skill descriptions: the Game frame's child 7, shown
// once after a login while the offer preference is set. It shows one skill
// described both ways; either button sets the description preference,
// clears the offer, tells the Game frame (6: concise, 7: full) and closes.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum ActConciseOfferChild : int32_t {
    ACT_OFFER_CHILD_USE = 0,
    ACT_OFFER_CHILD_KEEP = 1,
    ACT_OFFER_CHILD_INTRO = 2,
    ACT_OFFER_CHILD_CONCISE = 3,
    ACT_OFFER_CHILD_FULL = 4,
};
// The skill the offer shows.
constexpr uint32_t ACT_OFFER_SKILL = 345;

int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The skill's description, concise or full, as coded text: the game view's
// skill texts, which the program installs (they lie above the account
// screens). Without one the texts carry the skill's name alone.
using ActOfferDescribeProc = const char16_t* (*)(uint32_t skill, bool concise);
void ActOfferSetDescriber(ActOfferDescribeProc proc);
