// The fly camera's keys on the game view's frame.
#include "engine/frame/frame.h"
#include "ui/game/camera/gmcam.h"

namespace {

constexpr uint32_t FLY_KEYS[] = {87, 65, 83, 68, 81, 69, 50, 90, 27, 26, 0, 7, 8};
constexpr uint32_t FLY_KEY_FLAGS = 4;

}  // namespace

void GmCamFlyRegisterKeys(uint32_t frame) {
    for (uint32_t key : FLY_KEYS)
        FrameRegisterKey(frame, key, FLY_KEY_FLAGS);
}
