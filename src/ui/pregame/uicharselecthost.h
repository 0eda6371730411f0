// What the pregame shows at character select until the select screen
// exists: the character selector along the bottom of the screen with the
// account's characters in name order and an empty card for each free slot
// the account has, each also a slot of the pregame scene; choosing a card
// focuses its character in the scene. Create (or a double click on an
// empty card) starts a character creation in the chosen free slot, or in
// the first one.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr int32_t UI_CHAR_SELECT_HOST_CHILD_CREATE = 10;
constexpr int32_t UI_CHAR_SELECT_HOST_CHILD_SELECTOR = 21;
constexpr float UI_CHAR_SELECT_HOST_STRIP = 256.0f;

int32_t UiCharSelectHostProc(const FrameMsgHdr* hdr, void* msg, void* out);
