// Continuous motion from held keys (FRAME_MSG_MOTION): walking and the
// camera's turn rates while keys bound to them are held.
//
// Each binding names a key (an OS key, or a logical key of the remap table,
// held while any OS key bound to it is), one of the four axes and the rate
// that key adds to it. Once per tick, after FRAME_MSG_TICK, the subscribers
// of FRAME_MSG_MOTION get the sums while any binding is held, and once more
// when none is; a held key thus moves by time, however often the OS repeats
// it. Nothing moves while input is disabled, and a key whose press went to
// the frame that had the keyboard focus (typed into an edit) does not move
// until it is let go.
#pragma once

#include <cstdint>

constexpr uint32_t FRAME_MSG_MOTION = 16;

constexpr uint32_t FRAME_MOTION_WALK_X = 0;
constexpr uint32_t FRAME_MOTION_WALK_Y = 1;
constexpr uint32_t FRAME_MOTION_TURN_X = 2;
constexpr uint32_t FRAME_MOTION_TURN_Y = 3;
constexpr uint32_t FRAME_MOTION_AXES = 4;
constexpr uint32_t FRAME_MOTION_KEYS_MAX = 32;

struct FrameMotionKey {
    uint32_t key;
    uint32_t axis;   // FRAME_MOTION_*
    float rate;      // finite
};
// FRAME_MSG_MOTION: bit i of held is binding i; walking, then turn rates.
struct FrameMsgMotion {
    uint32_t held;
    float walk[2];
    float turn[2];
};

// Replaces the bindings (at most FRAME_MOTION_KEYS_MAX; 0 removes them).
void FrameSetMotionKeys(uint32_t count, const FrameMotionKey* keys);
