// The hide-UI button: a check button that, while checked, hides the whole
// interface and the cursor after ten seconds without input, counting the
// last seconds down in its caption. Any key or mouse input shows the
// interface again and starts the wait anew. One exists at a time: a new
// one destroys the old one's frame.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr uint32_t UI_CTL_HIDE_UI_MSG_SET_ARMED = 71;   // msg: 1 arm, 0 disarm (as checking does)
constexpr uint32_t UI_CTL_HIDE_UI_CAPTION = 50513;       // string id of the caption
constexpr uint32_t UI_CTL_HIDE_UI_COUNTDOWN_TEXT = 1130; // "%str1%:%str2%": minutes and seconds

// Base: the game's button (UiCtlBtnProc); create it with the check style.
int32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* msg, void* out);
