/*
 * Steers an orbiting camera by setting targets and letting springs close the gap. Mode changes and
 * framing write just the targets, so the view glides; drags and zooms move current value and
 * target together, so they act at once. PgCameraAdvance steps the springs once a frame and
 * PgCameraCompute turns either set of values into an eye and a look-at point. The state lives in
 * the caller's CPgCamera, which PgCameraInit must fill first. A mode change leaves the offset
 * alone, so framing has to follow it.
 */
#include "ui/pregame/pgcamera.h"

#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;
constexpr float SMOOTH_TIME = 1.0f;
constexpr float IDLE_TURN_SPEED = 0.01f;   // radians a second
// 0.08 degrees for each unit of drag: 100 units turn the camera by 8 degrees.
constexpr float DRAG_TURN = 0.0013962634f;
constexpr float DRAG_ZOOM = 750.0f;
constexpr float WHEEL_STEP = 120.0f;
constexpr float WHEEL_ZOOM = 13.75f;
constexpr float DISTANCE_NEAR = 100.0f;
constexpr float DISTANCE_BODY = 120.00001f;   // the float just above 120
constexpr float DISTANCE_FACE = 85.0f;
constexpr float IDLE_OFFSET_X = -50.0f;
constexpr float IDLE_OFFSET_Y = 75.0f;
constexpr float FRAME_OFFSET_Y = 35.0f;
constexpr float BODY_VIEW_SHARE = 0.8f;

// Leaves the spring no gap to close. Unlike SetRest it keeps the spring's time and velocity.
void SetNow(CMathSmooth* smooth, float value) {
    smooth->current = value;
    smooth->target = value;
}

void SetRest(CMathSmooth* smooth, float value) {
    *smooth = {SMOOTH_TIME, value, value, 0.0f};
}

}  // namespace

uint32_t PgCameraModeFlags(uint32_t mode) {
    switch (mode) {
    case PG_CAMERA_MODE_BODY:
        return PG_CAMERA_ALLOW_YAW;
    case PG_CAMERA_MODE_FACE:
    case PG_CAMERA_MODE_FULL:
        return PG_CAMERA_ALLOW_YAW | PG_CAMERA_ALLOW_PITCH | PG_CAMERA_ALLOW_ZOOM;
    default:
        return 0;
    }
}

void PgCameraInit(CPgCamera* camera) {
    camera->mode = PG_CAMERA_MODE_IDLE;
    SetRest(&camera->pitch, 0.0f);
    camera->offset = {SMOOTH_TIME, IDLE_OFFSET_X, IDLE_OFFSET_Y, IDLE_OFFSET_X, IDLE_OFFSET_Y, 0.0f, 0.0f};
    SetRest(&camera->distance, DISTANCE_NEAR);
    SetRest(&camera->fov, PG_CAMERA_FOV_WIDE);
    SetRest(&camera->yaw, 0.0f);
    camera->centre = {0, 0, 0};
    camera->facing = {0, 0, 0};
    camera->height = PG_CAMERA_DEFAULT_HEIGHT;
    camera->heightMin = PG_CAMERA_DEFAULT_HEIGHT;
    camera->heightMax = PG_CAMERA_DEFAULT_HEIGHT;
}

void PgCameraSetMode(CPgCamera* camera, uint32_t mode) {
    ASSERT(mode < PG_CAMERA_MODES);
    switch (mode) {
    // No yaw target here: while idle, PgCameraAdvance rewrites the yaw each frame.
    case PG_CAMERA_MODE_IDLE:
        camera->pitch.target = 0.0f;
        camera->distance.target = DISTANCE_NEAR;
        camera->fov.target = PG_CAMERA_FOV_WIDE;
        break;
    // The yaw target stays, so the body keeps the turn it already has.
    case PG_CAMERA_MODE_BODY:
        camera->pitch.target = PG_CAMERA_PITCH_VIEW;
        camera->distance.target = DISTANCE_BODY;
        camera->fov.target = PG_CAMERA_FOV_WIDE;
        break;
    case PG_CAMERA_MODE_FACE:
        camera->pitch.target = PG_CAMERA_PITCH_VIEW;
        camera->distance.target = DISTANCE_FACE;
        camera->fov.target = PG_CAMERA_FOV_FACE;
        camera->yaw.target = 0.0f;
        break;
    case PG_CAMERA_MODE_FULL:
        // Coming from the body or face view, pitch, distance and yaw stay where the player left
        // them, and just the field of view widens.
        if (camera->mode == PG_CAMERA_MODE_IDLE) {
            camera->pitch.target = PG_CAMERA_PITCH_VIEW;
            camera->distance.target = DISTANCE_NEAR;
            camera->yaw.target = 0.0f;
        }
        camera->fov.target = PG_CAMERA_FOV_WIDE;
        break;
    default:
        break;
    }
    // Must come last: the full view's case above reads the mode being left.
    camera->mode = mode;
}

void PgCameraEnterSelect(CPgCamera* camera) { PgCameraSetMode(camera, PG_CAMERA_MODE_FULL); }

void PgCameraEnterIdle(CPgCamera* camera) { PgCameraSetMode(camera, PG_CAMERA_MODE_IDLE); }

void PgCameraAdvance(CPgCamera* camera, float dt) {
    if (camera->mode == PG_CAMERA_MODE_IDLE) {
        // A full turn takes about 628 seconds. The yaw just grows here, so the upper limit is the
        // one to check.
        float yaw = camera->yaw.current + IDLE_TURN_SPEED * dt;
        if (yaw > PI)
            yaw -= TWO_PI;
        SetNow(&camera->yaw, yaw);
    }
    MathSmoothDamp(&camera->pitch, dt);
    MathSmoothDamp2(&camera->offset, dt);
    MathSmoothDamp(&camera->distance, dt);
    MathSmoothDamp(&camera->fov, dt);
    MathSmoothDamp(&camera->yaw, dt);
}

void PgCameraCompute(const CPgCamera* camera, bool fromTargets, CVector3* eye, CVector3* lookAt) {
    float yaw = fromTargets ? camera->yaw.target : camera->yaw.current;
    float pitch = fromTargets ? camera->pitch.target : camera->pitch.current;
    float distance = fromTargets ? camera->distance.target : camera->distance.current;
    float ox = fromTargets ? camera->offset.targetX : camera->offset.currentX;
    float oy = fromTargets ? camera->offset.targetY : camera->offset.currentY;
    // The offset ox runs along the same horizontal direction as the distance, and heights are
    // subtracted because z points down. With yaw 0, pitch 0, distance 100, centre 0, ox 0 and oy
    // 35, the look-at point is (0, 0, -35) and the eye (0, 100, -35).
    float sinYaw = std::sin(yaw), cosYaw = std::cos(yaw);
    float sinPitch = std::sin(pitch), cosPitch = std::cos(pitch);
    const CVector3& c = camera->centre;
    *lookAt = {c.x + ox * sinYaw, c.y + ox * cosYaw, c.z - oy};
    *eye = {lookAt->x + distance * (cosPitch * sinYaw), lookAt->y + distance * (cosPitch * cosYaw),
            lookAt->z + distance * -sinPitch};
}

void PgCameraDragTurn(CPgCamera* camera, float dx, float dy) {
    uint32_t allow = PgCameraModeFlags(camera->mode);
    // The test for 0 matters: SetNow on an unmoved axis would stop a glide still under way.
    if ((allow & PG_CAMERA_ALLOW_YAW) && dx != 0.0f) {
        float yaw = camera->yaw.current + dx * DRAG_TURN;
        if (yaw > PI)
            yaw -= TWO_PI;
        else if (yaw <= -PI)
            yaw += TWO_PI;
        SetNow(&camera->yaw, yaw);
    }
    if ((allow & PG_CAMERA_ALLOW_PITCH) && dy != 0.0f) {
        // Dragging up lowers the pitch. It is clamped, where the yaw wraps round.
        float pitch = camera->pitch.current - dy * DRAG_TURN;
        if (pitch < PG_CAMERA_PITCH_MIN)
            pitch = PG_CAMERA_PITCH_MIN;
        else if (pitch > PG_CAMERA_PITCH_MAX)
            pitch = PG_CAMERA_PITCH_MAX;
        SetNow(&camera->pitch, pitch);
    }
}

void PgCameraZoom(CPgCamera* camera, float change) {
    if (!(PgCameraModeFlags(camera->mode) & PG_CAMERA_ALLOW_ZOOM))
        return;
    // Starts from the current distance, so zooming during a glide drops the old target. One wheel
    // notch takes 100 to 86.25; the next would give 72.5 and stops at 85.
    float distance = camera->distance.current + change;
    if (distance < PG_CAMERA_DISTANCE_MIN)
        distance = PG_CAMERA_DISTANCE_MIN;
    else if (distance > PG_CAMERA_DISTANCE_MAX)
        distance = PG_CAMERA_DISTANCE_MAX;
    SetNow(&camera->distance, distance);
}

void PgCameraDragZoom(CPgCamera* camera, float dy) {
    if (dy != 0.0f)
        PgCameraZoom(camera, -dy * DRAG_ZOOM);
}

void PgCameraWheel(CPgCamera* camera, int32_t wheel) {
    // Converting to float first keeps part notches: a wheel value of 60 zooms by 6.875.
    if (camera->mode != PG_CAMERA_MODE_IDLE && wheel != 0)
        PgCameraZoom(camera, -float(wheel) / WHEEL_STEP * WHEEL_ZOOM);
}

bool PgCameraFrameBegin(CPgCamera* camera) {
    if (camera->mode == PG_CAMERA_MODE_IDLE) {
        camera->offset.targetX = IDLE_OFFSET_X;
        camera->offset.targetY = IDLE_OFFSET_Y;
        return false;
    }
    camera->offset.targetX = 0.0f;
    camera->offset.targetY = FRAME_OFFSET_Y;
    return true;
}

float PgCameraVisibleHeight(const CVector3& eye, const CVector3& centre, const CVector3& bottom,
                            const CVector3& top) {
    // Follows the rays through the two screen points for a further length r and takes their
    // difference in z. Bottom minus top is positive because z grows downwards.
    CVector3 db, dt;
    MathNormalizeFast3(&db, {bottom.x - eye.x, bottom.y - eye.y, bottom.z - eye.z});
    MathNormalizeFast3(&dt, {top.x - eye.x, top.y - eye.y, top.z - eye.z});
    float rx = bottom.x - centre.x, ry = bottom.y - centre.y;
    float r = std::sqrt(rx * rx + ry * ry);
    return (bottom.z + r * db.z) - (top.z + r * dt.z);
}

void PgCameraFrameEnd(CPgCamera* camera, float visibleHeight) {
    // Both limits at 0 mean nothing was measured.
    if (camera->heightMin == 0.0f && camera->heightMax == 0.0f) {
        camera->height = PG_CAMERA_DEFAULT_HEIGHT;
        camera->heightMin = PG_CAMERA_DEFAULT_HEIGHT;
        camera->heightMax = PG_CAMERA_DEFAULT_HEIGHT;
    }
    bool body = camera->mode == PG_CAMERA_MODE_BODY;
    float shown = body ? camera->heightMax : camera->height;
    float visible = body ? BODY_VIEW_SHARE * visibleHeight : visibleHeight;
    camera->offset.targetX = 0.0f;
    // A body that fits is centred: height 70 aims at 35. Otherwise the top of the view meets the
    // head and the feet are cut off: with 50 visible the aim is 70 - 25 = 45, showing 20 to 70.
    camera->offset.targetY = visible < shown ? shown - 0.5f * visible : 0.5f * shown;
}
