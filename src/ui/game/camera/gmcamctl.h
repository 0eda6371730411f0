// The camera controllers: one per camera mode, made by the camera when the
// mode or the followed subject changes and destroyed before the next. A
// controller decides once per frame the look-at point, the target yaw,
// pitch and distance, the zoom limits and the smoothing rate, then runs the
// view solver; it also reads mouse and wheel input and two maintained
// effects on the player's character.
#pragma once

#include "ui/game/camera/gmcamstate.h"

#include <cstdint>
#include <memory>

// Skills the controllers react to while maintained on the player.
constexpr uint32_t GMCAM_SKILL_HIGH_VIEW = 2504;
constexpr uint32_t GMCAM_SKILL_LOW_VIEW = 3401;

// The fly camera's key codes and the bits of its key word.
constexpr uint32_t GMCAM_FLY_KEY_REPORT = 0;
constexpr uint32_t GMCAM_FLY_KEY_SLOWER = 7;
constexpr uint32_t GMCAM_FLY_KEY_FASTER = 8;
constexpr uint32_t GMCAM_FLY_FORWARD = 0x1, GMCAM_FLY_BACK = 0x2, GMCAM_FLY_LEFT = 0x4, GMCAM_FLY_RIGHT = 0x8;
constexpr uint32_t GMCAM_FLY_UP = 0x10, GMCAM_FLY_DOWN = 0x20, GMCAM_FLY_REPORT = 0x40;
constexpr uint32_t GMCAM_FLY_TURN_LEFT = 0x80, GMCAM_FLY_TURN_RIGHT = 0x100;
constexpr uint32_t GMCAM_FLY_TILT_UP = 0x200, GMCAM_FLY_TILT_DOWN = 0x400;
// The chat channel of the fly camera's report line.
constexpr uint32_t GMCAM_REPORT_CHANNEL = 10;

class CGmCamController {
public:
    virtual ~CGmCamController() = default;
    // True when it produced a view this frame.
    virtual bool Update(GmCamState* state, float elapsed, uint32_t agent) = 0;
    virtual void OnBuffAdded(uint32_t skill) { (void)skill; }
    virtual void OnDetach(GmCamState* state) { (void)state; }
    virtual void OnInput(GmCamState* state, uint32_t kind, const CVector2& delta) {
        GmCamDefaultInput(state, kind, delta);
    }
    virtual void OnWheel(GmCamState* state, int32_t notches) { GmCamDefaultWheel(state, notches); }
    virtual void OnBuffRemoved(uint32_t skill) { (void)skill; }
};

// What a controller is made for: the subject and the camera's settings.
struct GmCamControllerArgs {
    uint32_t agent;
    uint32_t marker;
    uint32_t focusAgent;
};

// The camera modes.
constexpr uint32_t GMCAM_MODE_DEFAULT = 0;
constexpr uint32_t GMCAM_MODE_CINEMATIC = 1;
constexpr uint32_t GMCAM_MODE_ORBIT = 2;
constexpr uint32_t GMCAM_MODE_FLY = 3;
constexpr uint32_t GMCAM_MODE_BEHIND_FACING = 4;
constexpr uint32_t GMCAM_MODE_BEHIND_MOVEMENT = 5;
constexpr uint32_t GMCAM_MODE_SLOW_FACING = 6;
constexpr uint32_t GMCAM_MODE_SPECTATE = 7;
constexpr uint32_t GMCAM_MODE_DIRECTOR = 8;
constexpr uint32_t GMCAM_MODE_PAIR = 9;

// A new controller of the mode, with its presets applied to the state.
std::unique_ptr<CGmCamController> GmCamCreateController(uint32_t mode, GmCamState* state,
                                                        const GmCamControllerArgs& args);

// The fly camera's key word and speed factor (module state, kept across
// controllers); the key handlers answer whether the key was theirs.
bool GmCamFlyKeyDown(uint32_t key);
bool GmCamFlyKeyUp(uint32_t key);
uint32_t GmCamFlyKeys();
float GmCamFlySpeedFactor();
extern float g_gmCamFlyFov;
// The first-person latch of the wheel (module state).
bool GmCamFirstPersonLatched();
float GmCamZoomOutCredit();
// Every module value of the controllers back to its start.
void GmCamControllersReset();
