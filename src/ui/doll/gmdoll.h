// The character doll: a frame that shows a character's figure, drawn live
// into a texture of its own and laid over the frame. The appearance pages
// of character creation show one per choice; the figure idles, and the view
// value frames the part that matters (3 the upper body, 4 the face, 5 the
// head with its hair).
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t {
    GM_DOLL_MSG_IDLE_PHASE = 70,   // msg: const float*, seconds into the idle animation
    GM_DOLL_MSG_APPEARANCE = 71,   // msg: the appearance word (by value)
    GM_DOLL_MSG_PART_MASK = 73,    // msg: the parts shown (by value, as int32_t)
    GM_DOLL_MSG_CAMERA = 77,       // msg: const GmDollCamera*
    GM_DOLL_MSG_OPACITY = 78,      // msg: const float*
    GM_DOLL_MSG_VIEW = 82,         // msg: const GmDollView*
};

struct GmDollCamera {
    uint32_t a, b;
    uint32_t view;
};
struct GmDollView {
    uint32_t view;
    uint32_t live;
};

constexpr uint32_t GM_DOLL_VIEW_BODY = 3;
constexpr uint32_t GM_DOLL_VIEW_FACE = 4;
constexpr uint32_t GM_DOLL_VIEW_HEAD = 5;
constexpr uint32_t GM_DOLL_PORTRAIT_SIZE = 128;

int32_t GmDollProc(const FrameMsgHdr* hdr, void* msg, void* out);

// For tests: what a doll frame holds (false when the frame is no doll).
struct GmDollState {
    uint32_t appearance;
    uint32_t view;
    int32_t partMask;
    float opacity;
    bool portrait;       // it draws into a texture of its own
    uint32_t drawn;      // portraits drawn so far
};
bool GmDollGetState(FrameId frameId, GmDollState* state);
