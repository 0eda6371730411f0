// The game camera: the one camera through which the player sees the world
// in the game. It follows an agent (or a map marker when spectating),
// chooses its mode from eleven requests that windows raise and clear,
// lets that mode's controller steer the view solver, adds camera shake, and
// fades the player's own character out when the eye comes too close.
//
// One module-level camera, made by GmCamStartup from the program's start-up
// (and by tests), destroyed by GmCamShutdown. Game thread only.
#pragma once

#include "base/rtl/math/math.h"
#include "ui/game/camera/gmcamstate.h"

#include <cstdint>

// Mode requests.
constexpr uint32_t GMCAM_REQUEST_CINEMATIC = 0;
constexpr uint32_t GMCAM_REQUEST_ORBIT = 1;
constexpr uint32_t GMCAM_REQUEST_FLY = 2;
constexpr uint32_t GMCAM_REQUEST_BEHIND_FACING = 3;
constexpr uint32_t GMCAM_REQUEST_BEHIND_MOVEMENT = 4;
constexpr uint32_t GMCAM_REQUEST_TARGET_ORDER = 5;   // stored only
constexpr uint32_t GMCAM_REQUEST_SLOW_FACING = 6;
constexpr uint32_t GMCAM_REQUEST_SPECTATE = 7;
constexpr uint32_t GMCAM_REQUEST_DIRECTOR = 8;
constexpr uint32_t GMCAM_REQUEST_INSTANCE = 9;       // stored only
constexpr uint32_t GMCAM_REQUEST_PAIR = 10;
constexpr uint32_t GMCAM_REQUESTS = 11;

// A maintained effect on the player's character.
struct GmCamBuff {
    uint32_t skill;
    uint32_t word;
    uint32_t buffId;
};

void GmCamStartup();
void GmCamShutdown();

// ---- the frame road
void GmCamUpdate(float elapsed, CVector3* outEye, CVector3* outTarget, float* outFov);
void GmCamGetView(bool useReverse, CVector3* outEye, CVector3* outTarget, float* outFov);
void GmCamGetViewDir(CVector3* outDir);
void GmCamQueryView(CVector3* position, CVector3* target, float* fov);

// ---- mode requests
void GmCamSetMode(uint32_t request, uint32_t on);
uint32_t GmCamGetMode(uint32_t request);
// The active mode (GMCAM_MODE_*).
uint32_t GmCamActiveMode();

// ---- the followed subject
void GmCamSetAgent(uint32_t agent);
void GmCamSetMarker(uint32_t marker);
void GmCamOnAgentRemoved(uint32_t agent);
void GmCamSetFocusAgent(uint32_t agent);
uint32_t GmCamGetFocusAgent();
void GmCamReset();
void GmCamSetReverseView(uint32_t on);

// ---- input
void GmCamMouseMove(uint32_t kind, const CVector2& delta);
void GmCamMouseWheel(int32_t notches);
void GmCamSetKeyRotation(const CVector2& rates);
void GmCamSetInvertY(bool on);
void GmCamSetFreeLook(bool on);
bool GmCamIsFreeLook();
void GmCamNoteWalk();
void GmCamNoteAction();
void GmCamNoteTargetAction();
bool GmCamFlyKeyDownHandled(uint32_t key);
bool GmCamFlyKeyUpHandled(uint32_t key);
// Registers the fly camera's keys on the game view's frame, while the fly
// camera is requested (ui_game_camera_live).
void GmCamFlyRegisterKeys(uint32_t frame);

// ---- effects and settings
void GmCamOnBuffAdded(const GmCamBuff& buff);
void GmCamOnBuffRemoved(uint32_t buffId);
void GmCamShake(float amplitude, float seconds);
void GmCamShakeSmooth(float amplitude, float period, float seconds);
void GmCamSetFov(float degrees);
void GmCamSetSensitivity(float value);
void GmCamGetDefaultEye(const CVector2& point, float yaw, CVector3* outEye, CVector3* outTarget);

// ---- for tests and tools
GmCamState* GmCamGetState();
bool GmCamHasController();
// The agent and alpha the fade last set.
uint32_t GmCamFadedAgent();
uint8_t GmCamFadedAlpha();
