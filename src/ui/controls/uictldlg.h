// The standard game dialog: the class that gives a game window its dialog
// frame (window art, optional title bar with the title and hot-key label, a
// close button, resize grips, a background colour, Escape to close and a
// notice after the player moved or resized it). It has no base: a window
// adds it on top of its classes with FrameAddClass (frame, UiCtlDlgProc,
// class flags), and the flags choose its behaviour.
//
// UiDlgMsgProc is the game's message dialog: the engine's message dialog
// with the game's skinned buttons and text view.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Class flags of UiCtlDlgProc.
constexpr uint32_t UI_DLG_FLAG_CLOSE = 0x01;            // a close button; Escape closes unless 0x02
constexpr uint32_t UI_DLG_FLAG_NO_ESCAPE = 0x02;
constexpr uint32_t UI_DLG_FLAG_NO_MOVED_NOTICE = 0x04;
constexpr uint32_t UI_DLG_FLAG_RESIZE_WIDTH = 0x08;     // grip at the bottom-right; implies a title
constexpr uint32_t UI_DLG_FLAG_RESIZE_HEIGHT = 0x10;
constexpr uint32_t UI_DLG_FLAG_THIN = 0x20;             // smaller margins
constexpr uint32_t UI_DLG_FLAG_TITLE = 0x40;
constexpr uint32_t UI_DLG_FLAG_TRANSLUCENT = 0x80;      // untitled: the frame art at 0x50FFFFFF

// Sets the dialog's background colour (ARGB in the message word; alpha 0:
// none); redraws only on a change.
constexpr uint32_t UI_DLG_MSG_SET_BACKGROUND = 0x7FFFFFFF;

// Broadcast after the player moved or resized a dialog: {frame}.
constexpr uint32_t UI_MSG_DIALOG_MOVED = 0x10000083;
struct UiMsgDialogMoved {
    FrameId frameId;
};

// The preference flag that stops Escape from closing every dialog.
constexpr uint32_t UI_DLG_PREF_NO_ESCAPE_CLOSE = 69;

// Art of the dialog (archive file ids).
constexpr uint32_t UI_DLG_ART_CLOSE = 134733;          // 3 images 16 x 16 of 64 x 16
constexpr uint32_t UI_DLG_ART_FRAME = 134710;          // untitled
constexpr uint32_t UI_DLG_ART_TITLE = 134731;          // 128 x 32
constexpr uint32_t UI_DLG_ART_FIXED = 134712;
constexpr uint32_t UI_DLG_ART_RESIZE_WIDTH = 293020;
constexpr uint32_t UI_DLG_ART_RESIZE_HEIGHT = 293021;
constexpr uint32_t UI_DLG_ART_RESIZE_BOTH = 134711;
constexpr uint32_t UI_DLG_ART_COLORED = 158484;

int32_t UiCtlDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiDlgMsgProc(const FrameMsgHdr* hdr, void* msg, void* out);

void UiCtlDlgSetBackground(FrameId frameId, uint32_t argb);
// Places the dialog in the middle of its parent's area at the size it asks
// for (at most the area), for dialogs no form places.
void UiCtlDlgCentre(FrameId dialog, FrameSize area);

// What the dialog answers, for its neighbours and tests: the margins, the
// non-client element under a point of a frame of size (w, h) (0 when none),
// and the close button's square relative to the frame's top-right corner.
FrameRect UiCtlDlgMargins(uint32_t classFlags);
// How far the window art reaches past the dialog's outer rect on each side
// (left, bottom, right, top): what must also fit on the screen.
FrameRect UiCtlDlgArtOverhang();
uint32_t UiCtlDlgHitTest(uint32_t classFlags, float x, float y, float width, float height);
bool UiCtlDlgIsTitled(uint32_t classFlags);
