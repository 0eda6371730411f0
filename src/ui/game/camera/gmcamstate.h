// The view solver: the steering values a camera controller sets (yaw,
// pitch, distance, look-at point) become a smoothed eye, a smoothed reverse
// eye (the eye mirrored to the front of the target), a smoothed look-at
// point and a field of view, with the eye kept out of the ground, above the
// water plane and clear of sight blockers.
//
// World units, z pointing down (a smaller z is higher), radians, seconds.
// Yaw 0 looks along +x, yaw pi/2 along +y; a positive pitch puts the eye
// above the look-at point. Single precision throughout.
//
// Plain functions over GmCamState; the world is asked through GmCamWorld()
// (gmcamworld.h). Game thread only.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

// Tunables of the camera (mutable: the options change the first two).
extern float g_gmCamDefaultFov;     // 75 degrees
extern float g_gmCamSensitivity;    // mouse sensitivity, never below 0.001

constexpr float GMCAM_PI = 3.14159265f;
constexpr float GMCAM_UNSET = __builtin_huge_valf();
constexpr float GMCAM_PITCH_LIMIT = 0.9424779f;   // 54 degrees
constexpr float GMCAM_RADIANS_PER_PIXEL = 0.0013962634f;
constexpr float GMCAM_WHEEL_STEP = 93.75f;
constexpr float GMCAM_DEFAULT_RATE = 6.0f;
constexpr float GMCAM_WATER_Z = -20.0f;
constexpr float GMCAM_SWEEP_RADIUS = 50.0f;
constexpr float GMCAM_SWEEP_HEIGHT = 10000.0f;

// Style: the target pitch follows the target distance through the pitch
// curve, or is free (set by any pitch input).
constexpr uint32_t GMCAM_STYLE_CURVE = 0;
constexpr uint32_t GMCAM_STYLE_FREE = 1;

// State flags.
constexpr uint32_t GMCAM_FLAG_FREE_LOOK = 0x1;       // turning the camera does not turn the character
constexpr uint32_t GMCAM_FLAG_INVERT_Y = 0x2;
constexpr uint32_t GMCAM_FLAG_NO_SIGHT = 0x4;        // no sight pull-in (and no sweep)
constexpr uint32_t GMCAM_FLAG_KEEP_ABOVE = 0x8;      // the eye stays 100 units above the ground
constexpr uint32_t GMCAM_FLAG_NO_TERRAIN = 0x10;     // no pitch correction, no ground clearance
constexpr uint32_t GMCAM_FLAG_REMEMBER = 0x20;       // target changes are remembered

// Mouse input kinds.
constexpr uint32_t GMCAM_INPUT_ZOOM = 0x2;
constexpr uint32_t GMCAM_INPUT_TURN = 0x4;

// A point that follows its goal: current and goal.
struct GmCamTension {
    CVector3 current;
    CVector3 goal;
};

struct GmCamState {
    uint32_t style;
    float pitchFar, pitchNear;
    float curveMaxDist, curveMinDist;
    float yaw, pitch, distance, lift;
    uint32_t flags;
    float m_persistentAngle;   // GMCAM_UNSET: not yet remembered
    float persistentPitch, persistentDistance;
    float rate;
    // Seconds since each event; infinity: never.
    float sinceWalk, sinceCameraInput, sinceAction, sinceTargetAction, sinceReset, sinceZoom;
    float targetYaw, targetPitch, targetDistance, maxDistance, minDistance, targetLift;
    GmCamTension eye, reverseEye, target;
    float fov, targetFov;
    TArray<CVector3> m_lineList;   // the terrain profile's scratch
};

// The values of a new camera, then GmCamStateReset.
void GmCamStateInit(GmCamState* state);
// Free look off, yaw and remembered yaw unset, rate 6, the smoothed points
// unset, the field of view the default one; the rest stays.
void GmCamStateReset(GmCamState* state);

// One solver step; facing only gives an unset target yaw its value.
void GmCamStateUpdate(GmCamState* state, float elapsed, float rate, const CVector3& lookAt, const CVector2& facing,
                      float fov);

// Steering; each honours GMCAM_FLAG_REMEMBER.
void GmCamStateTurn(GmCamState* state, float delta, bool immediate);
void GmCamStateTilt(GmCamState* state, float delta, bool immediate);
void GmCamStateZoom(GmCamState* state, float delta, bool immediate);
void GmCamStateFaceDir(GmCamState* state, const CVector2& direction);
// Turns toward other from agent (both non-zero): the rate becomes 3.
bool GmCamStateFaceAgent(GmCamState* state, uint32_t agent, uint32_t other, float* rateOut);
// Keeps a finite yaw within pi of the target yaw.
void GmCamStateNormalizeYaw(GmCamState* state);
// The remembered values take the targets (under GMCAM_FLAG_REMEMBER).
void GmCamStateRemember(GmCamState* state);

// The default handling of mouse movement (kind GMCAM_INPUT_*, delta in
// pixels) and of whole wheel notches (away from the user positive).
void GmCamDefaultInput(GmCamState* state, uint32_t kind, const CVector2& delta);
void GmCamDefaultWheel(GmCamState* state, int32_t notches);

// ---- the solver's pieces, for tests and the benchmark

// Angle and linear blends toward goal at rate over elapsed.
float GmCamBlendAngle(float cur, float goal, float rate, float elapsed);
float GmCamBlendLinear(float cur, float goal, float rate, float elapsed);
// The pitch of the pitch curve at distance.
float GmCamPitchCurve(const GmCamState& state, float distance);
// One tension step; a goal that is not finite is not taken.
void GmCamTensionStep(GmCamTension* tension, float elapsed, float maxSpeed, float stiffness, const CVector3& goal,
                      bool snapFar);
// The pitch that keeps the ray from lookAt (along -direction, distance
// away) over the terrain profile.
float GmCamTerrainPitch(GmCamState* state, const CVector2& direction, float pitch, float distance,
                        const CVector3& lookAt);

// A height grid the sphere sweep reads: the map rectangle, the sample
// rectangle, and the heights of a sample rect row by row.
struct GmCamHeightGrid {
    float x0, y1;              // the map rectangle's west and north edges
    uint32_t columns, rows;    // samples (columns x rows)
    void (*read)(void* context, uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1, float* out);
    void* context;
};
// The first contact of a sphere of radius r swept from height above the
// point straight down (+z) over at most height, against the two triangles
// of every cell under the point's square of side 2r; false when it touches
// nothing. distance: how far the sphere's centre moved.
bool GmCamSweepSphere(const GmCamHeightGrid& grid, const CVector3& point, float radius, float height,
                      float* distance);
// The eye raised clear of the world's terrain (unchanged outside the map).
void GmCamSweepEye(CVector3* eye, float radius);
