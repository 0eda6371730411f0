// The camera of the pregame scene: it orbits the scene centre, and each of
// its five arguments (pitch, a lateral and vertical offset, distance, field
// of view and yaw) follows a target through a spring, so that a change of
// screen, a mouse drag or a new character glides instead of jumping. The
// mode says what the screens want shown and what the mouse may change.
//
// World axes: z points down, so "up" in every view is (0, 0, -1).
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/smooth.h"

#include <cstdint>

enum PgCameraMode : uint32_t {
    PG_CAMERA_MODE_IDLE = 0,   // login, creation prepare, creation start: a slow turn
    PG_CAMERA_MODE_BODY = 1,   // creation, the whole body
    PG_CAMERA_MODE_FACE = 2,   // creation, the face
    PG_CAMERA_MODE_FULL = 3,   // character select, creation's full view
    PG_CAMERA_MODES = 4,
};

// What the mouse may change in a mode.
constexpr uint32_t PG_CAMERA_ALLOW_YAW = 0x1;
constexpr uint32_t PG_CAMERA_ALLOW_PITCH = 0x2;
constexpr uint32_t PG_CAMERA_ALLOW_ZOOM = 0x4;
uint32_t PgCameraModeFlags(uint32_t mode);

constexpr float PG_CAMERA_FOV_WIDE = 1.3089970f;      // 75 degrees
constexpr float PG_CAMERA_FOV_FACE = 0.8726646f;      // 50 degrees
constexpr float PG_CAMERA_PITCH_VIEW = 0.0190058f;
constexpr float PG_CAMERA_PITCH_MIN = -0.24504423f;
constexpr float PG_CAMERA_PITCH_MAX = 0.9424779f;
constexpr float PG_CAMERA_DISTANCE_MIN = 85.0f;
constexpr float PG_CAMERA_DISTANCE_MAX = 250.0f;
constexpr float PG_CAMERA_FAR_PLANE = 48000.0f;
// A character's height until its model can be measured.
constexpr float PG_CAMERA_DEFAULT_HEIGHT = 70.0f;

struct CPgCamera {
    uint32_t mode;
    CMathSmooth pitch;     // radians; positive looks down on the centre
    CMathSmooth2 offset;   // x lateral, y height above the centre
    CMathSmooth distance;
    CMathSmooth fov;       // radians
    CMathSmooth yaw;       // radians
    CVector3 centre;
    CVector3 facing;
    // The framed character: its current height and the heights of the
    // smallest and the tallest body of its kind.
    float height, heightMin, heightMax;
};

// Mode 0 at rest with the start values, centre and facing zero.
void PgCameraInit(CPgCamera* camera);

// Sets the targets of mode and makes it the mode; the caller frames again
// (PgCameraFrameBegin).
void PgCameraSetMode(CPgCamera* camera, uint32_t mode);
// Character select (and back to it): the wide view, and when the camera was
// idle the select view's pitch, distance and yaw; then mode 3.
void PgCameraEnterSelect(CPgCamera* camera);
// Back to the idle turn: pitch 0, distance 100, the wide view, mode 0.
void PgCameraEnterIdle(CPgCamera* camera);

// One frame: the idle turn, then every spring steps by dt.
void PgCameraAdvance(CPgCamera* camera, float dt);

// The eye and the point looked at, from the current values (drawing) or
// from the targets (framing).
void PgCameraCompute(const CPgCamera* camera, bool fromTargets, CVector3* eye, CVector3* lookAt);

// Mouse: a drag with the middle button turns (dx, dy in the frame system's
// captured-mouse units, up positive); a drag with the right button and the
// wheel (in steps of 120) zoom. Each takes effect at once.
void PgCameraDragTurn(CPgCamera* camera, float dx, float dy);
void PgCameraDragZoom(CPgCamera* camera, float dy);
void PgCameraWheel(CPgCamera* camera, int32_t wheel);
void PgCameraZoom(CPgCamera* camera, float change);

// Framing, in two halves around what only the graphics device can answer.
// Begin: in mode 0 the offset target is the idle one and it answers false
// (done); otherwise it sets the provisional offset target and answers true,
// and the caller sets the view from the targets, takes the world points of
// the screen's bottom and top centre (near depth) and measures the framed
// character into the camera's heights before calling End.
bool PgCameraFrameBegin(CPgCamera* camera);
// The height of the world seen at the centre's distance between the screen
// points bottom and top, looked at from eye.
float PgCameraVisibleHeight(const CVector3& eye, const CVector3& centre, const CVector3& bottom,
                            const CVector3& top);
void PgCameraFrameEnd(CPgCamera* camera, float visibleHeight);
