// The network wait dialog: a window creates it under its own frame while it
// waits for a server's answer (FrameCreate with styles 0, no create
// parameter, at a child code of its choosing). It stays invisible for the
// first UI_DLG_NET_CANCEL_DELAY seconds, so that a quick answer shows
// nothing, and is then shown once, with the focus and one cancel button.
// The creator destroys it when the answer arrives; pressing the button
// notifies the creator with DLG_MSG_NOTIFY_BTN2 (7), upon which the creator
// cancels its request.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr float UI_DLG_NET_CANCEL_DELAY = 3.0f;

// Its base is the game's message dialog (UiDlgMsgProc).
int32_t UiDlgNetCancelProc(const FrameMsgHdr* hdr, void* msg, void* out);
