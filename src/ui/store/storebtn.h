// The store's Next and Back buttons, which the multi-step screens outside
// the store (character creation, the account screens) share: the game's
// button with the Next text as the default button (Enter presses it) or the
// Back text as the cancel button (Escape presses it), both with the skin's
// face.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr uint32_t BTN_NEXT_TEXT = 28;
constexpr uint32_t BTN_PREV_TEXT = 27;

int32_t BtnNextProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BtnPrevProc(const FrameMsgHdr* hdr, void* msg, void* out);
