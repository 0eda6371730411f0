// The placement control: the handle frame the layout page lays over each
// heads-up window it lets the player place (the control's "client", its
// sibling of a given child code). The player drags the control's middle to
// move the window, its eight grips to resize it, or nudges it with the
// arrow keys; every change is stored at once in the window's placement
// preference. The control follows its client: whenever the client has no
// position yet (just made, or re-placed from the preference) it polls the
// time step until the client has one.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// ---- The layout page's messages --------------------------------------------------

// The layout page asks the game view for the windows it may place; the out
// record starts zeroed and the arrays belong to the game view.
constexpr uint32_t UI_MSG_CUSTOMIZE_QUERY = 0x10000169;
constexpr uint32_t UI_CUSTOMIZE_NOT_LISTED = 0x1;   // flag: not in the visibility list
struct UiMsgCustomizeQuery {
    uint32_t parentFrameId;
    uint32_t count;
    const uint32_t* childCodes;
    const uint32_t* flags;
    const uint32_t* windowPrefs;
    uint32_t firstPlacementCode;
};
// The layout page is gone: the placement controls go with it.
constexpr uint32_t UI_MSG_CUSTOMIZE_END = 0x10000174;
// The value word: 1 while the layout page is the options dialog's shown
// page (the placement controls show their handles), 0 otherwise.
constexpr uint32_t UI_MSG_CUSTOMIZE_MODE = 0x10000175;

// ---- The placement control ---------------------------------------------------------

// The create parameter points to one.
struct UiCtlPlaceCreate {
    int32_t clientCode;    // the client is the parent's child of this code
    uint32_t windowPref;   // its window placement preference
};

// The frame system's non-client codes the control answers its hit test
// with: the eight grips (corners, then edge middles) and the move area.
constexpr uint32_t UI_PLACE_GRIP_SIZE = 8;
constexpr uint32_t UI_PLACE_HIT_MOVE = FRAME_NC_TITLE;

int32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The hit code of a point (x, y) in a control of size (w, h): a grip
// square, the move area, or 0 outside.
uint32_t UiCtlPlaceHitTest(float x, float y, float w, float h);

// The anchors (FRAME_ANCHOR_*) that keep a window of this rectangle nearest
// its parent's edges: the nearer of the left and right edges, of the top and
// bottom, or none (centred) where the centre is nearer still and centring is
// allowed.
uint32_t UiCtlPlaceAnchors(FramePoint pos, FrameSize size, FrameSize parentSize, bool neverCentre);
