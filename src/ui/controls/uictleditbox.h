// The game's edit box look, added as a class on top of the edit control by
// the game's edit boxes: a background that lights up with the focus, a
// light caret, a tinted selection, light text that dims when disabled, the
// input-method indicator, and the game's input-method windows.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Input-method languages as the event layer reports them.
constexpr uint32_t IME_LANGUAGE_NONE = 0;
constexpr uint32_t IME_LANGUAGE_CHT = 2;            // traditional Chinese
constexpr uint32_t IME_LANGUAGE_CHS = 3;            // simplified Chinese
constexpr uint32_t IME_LANGUAGE_NO_INDICATOR = 5;
constexpr uint32_t UI_CTL_EDIT_NO_INDICATOR = 0xFFFFFFFF;

int32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The input-method windows of the game's edit boxes.
int32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A small square button: pushed and hovered faces, a check mark.
int32_t UiCtlSquareBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The indicator image for the input method's language and status word
// (a Chinese mode in its high 16 bits), or UI_CTL_EDIT_NO_INDICATOR.
uint32_t UiCtlEditImeIndicatorImage(uint32_t language, uint32_t status);
