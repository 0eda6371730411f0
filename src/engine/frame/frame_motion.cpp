// Walking and turning from held keys: the frame system samples the bound
// keys once per tick and hands the sums to whoever subscribed, so that a
// held key moves the same amount however often the OS repeats it.
#include "core/error/error.h"
#include "engine/frame/frame_motion.h"

#include "engine/frame/frame.h"
#include "engine/frame/frame_motion_internal.h"
#include "engine/frame/frame_record.h"

#include <cmath>

namespace {

FrameMotionKey s_keys[FRAME_MOTION_KEYS_MAX];
uint32_t s_keyCount = 0;
bool s_moving = false;

// A key moves once its press came through the key dispatch, unless the
// press went to the focus frame: that frame's to use, as the letters typed
// into an edit, which must not walk the character as well.
bool IsHeld(uint32_t key) {
    uint32_t index = 0;
    uint32_t osKey = 0;
    while (FrameEnumKeys(key, &index, &osKey))
        if (FrameIsKeyDown(osKey) && FrameKeyGetPress(osKey) == FRAME_KEY_PRESS_DELIVERED)
            return true;
    return false;
}

}  // namespace

void FrameSetMotionKeys(uint32_t count, const FrameMotionKey* keys) {
    ASSERT_MSG(count <= FRAME_MOTION_KEYS_MAX, "count <= FRAME_MOTION_KEYS_MAX");
    ASSERT_MSG(!count || keys, "!count || keys");
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_MSG(keys[i].axis < FRAME_MOTION_AXES, "axis < FRAME_MOTION_AXES");
        ASSERT_MSG(std::isfinite(keys[i].rate), "isfinite(rate)");
        s_keys[i] = keys[i];
    }
    s_keyCount = count;
}

void FrameMotionTick() {
    FrameMsgMotion motion{};
    float axes[FRAME_MOTION_AXES] = {};
    if (FrameIsInputEnabled())
        for (uint32_t i = 0; i < s_keyCount; ++i)
            if (IsHeld(s_keys[i].key)) {
                motion.held |= 1u << i;
                axes[s_keys[i].axis] += s_keys[i].rate;
            }
    motion.walk[0] = axes[FRAME_MOTION_WALK_X];
    motion.walk[1] = axes[FRAME_MOTION_WALK_Y];
    motion.turn[0] = axes[FRAME_MOTION_TURN_X];
    motion.turn[1] = axes[FRAME_MOTION_TURN_Y];
    const bool moving = motion.held != 0;
    if (!moving && !s_moving)
        return;
    s_moving = moving;
    FrameBusDispatch(FRAME_MSG_MOTION, &motion, nullptr);
}

void FrameMotionReset() {
    s_keyCount = 0;
    s_moving = false;
}
