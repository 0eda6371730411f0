// A static text that fades away while the mouse is over a sibling frame, so
// that it never hides what the player points at (the trade window's warning
// over the partner's cart). Its base is the engine's text control.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// msg: the child code of the watched sibling (-1: none).
constexpr uint32_t UI_CTL_TEXT_SHY_MSG_WATCH = 78;
// The opacity while the mouse is over the watched sibling, and the fades.
constexpr float UI_CTL_TEXT_SHY_OPACITY = 0.2f;
constexpr float UI_CTL_TEXT_SHY_FADE_OUT_SECONDS = 0.2f;
constexpr float UI_CTL_TEXT_SHY_FADE_IN_SECONDS = 0.6f;

int32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, void* msg, void* out);
