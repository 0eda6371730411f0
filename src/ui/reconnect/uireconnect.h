// The reconnect dialog: offers to rejoin the game a lost connection
// interrupted. A message, a warning icon, a yes and a no button and, when the
// loss has just happened, a three-second countdown during which the yes
// button cannot be pressed yet. The Game frame creates it with a
// UiReconnectStart record (ui/shell/uigame.h) and acts on its two
// notifications.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum UiReconnectChild : int32_t {
    UI_RECONNECT_CHILD_ICON = 0,
    UI_RECONNECT_CHILD_MESSAGE = 1,
    UI_RECONNECT_CHILD_TIMER = 2,
    UI_RECONNECT_CHILD_YES = 3,
    UI_RECONNECT_CHILD_NO = 4,
};

// To the parent: the player chose to reconnect, or to give up.
constexpr uint32_t UI_RECONNECT_NOTIFY_RECONNECT = 6;
constexpr uint32_t UI_RECONNECT_NOTIFY_GIVE_UP = 7;

// The countdown's start, in seconds (it counts up towards 0).
constexpr int32_t UI_RECONNECT_COUNTDOWN = -3;

int32_t UiReconnectProc(const FrameMsgHdr* hdr, void* msg, void* out);
