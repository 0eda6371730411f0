// The page that asks, before character creation starts, whether the new
// character is a role-playing (PvE) character or a PvP-only one: two cards
// on a card carousel, a choice the account may not create greyed, with a
// note saying why when the player points at it. The pregame scene creates
// it and hears the choice.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr int32_t UI_PVP_PVE_CHILD_TITLE = 1;
constexpr int32_t UI_PVP_PVE_CHILD_CARDS = 2;
constexpr int32_t UI_PVP_PVE_CHILD_BACK = 3;
constexpr int32_t UI_PVP_PVE_CHILD_NEXT = 4;
constexpr int32_t UI_PVP_PVE_CHILD_PVE_NOTE = 5;
constexpr int32_t UI_PVP_PVE_CHILD_PVP_NOTE = 6;

constexpr uint32_t UI_PVP_PVE_CARD_PVE = 0;
constexpr uint32_t UI_PVP_PVE_CARD_PVP = 1;

// Notifications to the parent: back (no param), and the choice (param:
// the selected card, -1 for none).
constexpr uint32_t UI_PVP_PVE_NOTIFY_BACK = 6;
constexpr uint32_t UI_PVP_PVE_NOTIFY_CHOSEN = 7;

constexpr uint32_t UI_PVP_PVE_ART_PVE = 164471;
constexpr uint32_t UI_PVP_PVE_ART_PVP = 164473;
constexpr uint32_t UI_PVP_PVE_SOUND_CLICK = 175328;
constexpr float UI_PVP_PVE_NOTE_FADE = 0.5f;

int32_t PvpPveChoiceProc(const FrameMsgHdr* hdr, void* msg, void* out);
