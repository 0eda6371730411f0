// What the pregame shows at character select until the select screen
// exists: the character selector along the bottom of the screen with the
// account's characters as the log-in delivered them, each also a slot of
// the pregame scene; choosing a card focuses its character in the scene.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr int32_t UI_CHAR_SELECT_HOST_CHILD_SELECTOR = 21;
constexpr float UI_CHAR_SELECT_HOST_STRIP = 256.0f;

int32_t UiCharSelectHostProc(const FrameMsgHdr* hdr, void* msg, void* out);
