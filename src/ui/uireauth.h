// The re-authentication panel: a message and a button that opens the UI
// shell's re-login dialog as the panel's child 2. The button stays disabled
// while the dialog is open; the dialog's notification 6 (done) enables it
// again. One panel at a time.
//
// The re-login dialog belongs to the UI shell, which sits above the game
// windows: the shell registers its creator at start-up
// (UiReauthSetDialogCreator); until then the button opens nothing.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum UiReauthChild : int32_t {
    UI_REAUTH_CHILD_BUTTON = 0,
    UI_REAUTH_CHILD_TEXT = 1,
    UI_REAUTH_CHILD_DIALOG = 2,
};

int32_t UiReauthProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Creates the re-login dialog under parent at the child code; answers its
// frame (0 when none could be made).
using UiReauthDialogCreator = FrameId (*)(FrameId parent, int32_t childCode);
void UiReauthSetDialogCreator(UiReauthDialogCreator creator);
