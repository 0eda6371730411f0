// The view solver's step: blends, the eye and the reverse eye with the
// terrain pitch correction, ground, water plane and sight, then smoothing.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "ui/game/camera/gmcamstate.h"
#include "ui/game/camera/gmcamworld.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The eye never sinks more than this below the look-at point in free pitch.
constexpr float LOW_EYE_DROP = 60.0f;
// Clearance over the terrain profile, rising from 0 at the look-at point to
// this at the eye.
constexpr float PROFILE_MARGIN = 40.0f;
// Profile samples closer than this to the look-at point do not steepen the
// ray (the character's own feet).
constexpr float PROFILE_NEAR = 25.0f;
constexpr float GROUND_CLEARANCE = 100.0f;
constexpr float SIGHT_MIN_DISTANCE = 55.0f;
constexpr uint32_t SIGHT_FLAGS = 4;
constexpr float EYE_STIFFNESS = 10.0f;
constexpr float FOV_RATE = 10.0f;

bool Finite3(const CVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A profile from the map that is too short or that turns back is map data
// the solver cannot use: the pitch stays, and the map hears of it once.
void ReportBadProfile(const char* what) {
    static bool s_reported = false;
    static uint32_t s_mapId = 0;
    const uint32_t mapId = GmCamWorld()->MapId();
    if (s_reported && s_mapId == mapId)
        return;
    s_reported = true;
    s_mapId = mapId;
    LogMsg(LOG_SEVERITY_ERROR, "Camera: terrain profile of map %u %s; pitch kept", mapId, what);
}

}  // namespace

float GmCamTerrainPitch(GmCamState* state, const CVector2& c, float p, float d, const CVector3& lookAt) {
    if ((c.x == 0 && c.y == 0) || (state->flags & GMCAM_FLAG_NO_TERRAIN))
        return p;
    float s = -std::tan(p);
    if (d == 0)
        return p;
    TArray<CVector3>& line = state->m_lineList;
    line.SetCount(0);
    GmCamWorld()->MapTerrainLine({lookAt.x, lookAt.y}, {lookAt.x - c.x * d, lookAt.y - c.y * d}, &line);
    const uint32_t count = line.Count();
    if (count < 2) {
        ReportBadProfile("has fewer than two samples");
        return p;
    }
    // (h, 0, z): horizontal distance from the look-at point, and the height
    // relative to it less the clearance margin.
    for (uint32_t i = 0; i < count; ++i) {
        CVector3& v = line[i];
        const float h = std::hypot(v.x - lookAt.x, v.y - lookAt.y);
        v = {h, 0, v.z - PROFILE_MARGIN * h / d - lookAt.z};
    }
    const float d2 = d * d;
    bool changed = false;
    uint32_t i = 1;
    for (; i < count; ++i) {
        const float h = line[i].x, z = line[i].z;
        const float over = std::min(h * s, z);
        if (!(h * h + over * over < d2))
            break;
        if (h >= PROFILE_NEAR && z / h <= s) {
            s = z / h;
            changed = true;
        }
    }
    if (i < count) {
        const float h = line[i].x, z = line[i].z;
        uint32_t prev = i - 1;
        while (prev > 0 && line[prev].x == h)
            --prev;
        if (!(h > line[prev].x)) {
            ReportBadProfile("does not move outward");
            return p;
        }
        if (!(s * h <= z)) {
            const float hp = line[prev].x, zp = line[prev].z;
            const float m = (z - zp) / (h - hp);
            const float b = z - m * h;
            const float x = (m == s) ? h : b / (s - m);
            if (x * x + (x * s) * (x * s) < d2) {
                const float qa = 1.0f + m * m, qb = 2.0f * m * b, qc = b * b - d2;
                const float disc = qb * qb - 4.0f * qa * qc;
                if (disc >= 0) {
                    const float onCircle = (-qb + std::sqrt(disc)) / (2.0f * qa);
                    if (onCircle > 0) {
                        s = (m * onCircle + b) / onCircle;
                        changed = true;
                    }
                }
            }
        }
    }
    return changed ? -std::atan(s) : p;
}

void GmCamStateUpdate(GmCamState* state, float e, float rate, const CVector3& lookAt, const CVector2& facing,
                      float fov) {
    // 1. Unset values.
    if (!std::isfinite(state->targetYaw)) {
        const bool good = std::isfinite(facing.x) && std::isfinite(facing.y);
        state->targetYaw = good ? std::atan2(facing.y, facing.x) : 0.0f;
    }
    if (!std::isfinite(state->yaw))
        state->yaw = state->targetYaw;
    if (!std::isfinite(state->m_persistentAngle))
        state->m_persistentAngle = state->targetYaw;
    ASSERT_MSG(state->m_persistentAngle != GMCAM_UNSET, "m_persistentAngle != (float)HUGE_VAL");

    // 2. Rate: the default one is approached, any other taken at once.
    if (rate == GMCAM_DEFAULT_RATE)
        state->rate += std::clamp(e, 0.0f, 1.0f) * (GMCAM_DEFAULT_RATE - state->rate);
    else
        state->rate = rate;
    const float r = state->rate;

    // 3. Blends.
    if (state->style == GMCAM_STYLE_CURVE) {
        state->targetDistance = std::clamp(state->targetDistance, state->minDistance, state->maxDistance);
        state->targetPitch = GmCamPitchCurve(*state, state->targetDistance);
    }
    state->yaw = GmCamBlendAngle(state->yaw, state->targetYaw, r, e);
    state->pitch = GmCamBlendAngle(state->pitch, state->targetPitch, r, e);
    state->distance = GmCamBlendLinear(state->distance, state->targetDistance, r, e);
    state->lift = GmCamBlendLinear(state->lift, state->targetLift, r, e);
    if (state->style != GMCAM_STYLE_CURVE && state->pitch < 0) {
        const float c = std::max(std::cos(state->pitch + GMCAM_PI / 2), 0.001f);
        state->distance = std::max(std::min(LOW_EYE_DROP / c, state->distance), state->minDistance);
    }

    // A look-at point that is not a number moves nothing: the smoothed
    // points stay where they were.
    CVector3 at = {lookAt.x, lookAt.y, lookAt.z + state->lift};
    if (Finite3(at)) {
        CGmCamWorld* world = GmCamWorld();
        // 4. The look-at point stays above the water plane.
        at.z = std::min(at.z, GMCAM_WATER_Z);

        // 5. The eye and the reverse eye.
        const CVector2 c = {std::cos(state->yaw), std::sin(state->yaw)};
        float p1 = state->pitch, p2 = state->pitch;
        if (!(state->flags & (GMCAM_FLAG_KEEP_ABOVE | GMCAM_FLAG_NO_TERRAIN))) {
            p1 = GmCamTerrainPitch(state, c, state->pitch, state->distance, at);
            p2 = GmCamTerrainPitch(state, {-c.x, -c.y}, state->pitch, state->distance, at);
        }
        const float dist = state->distance;
        CVector3 eye = {at.x - dist * c.x * std::cos(p1), at.y - dist * c.y * std::cos(p1),
                        at.z - dist * std::sin(p1)};
        CVector3 reverse = {at.x + dist * c.x * std::cos(p2), at.y + dist * c.y * std::cos(p2),
                            at.z - dist * std::sin(p2)};

        // 6. Ground.
        if ((state->flags & GMCAM_FLAG_KEEP_ABOVE) && !(state->flags & GMCAM_FLAG_NO_TERRAIN)) {
            eye.z = std::min(eye.z, world->MapAltitude(eye.x, eye.y) - GROUND_CLEARANCE);
            reverse.z = std::min(reverse.z, world->MapAltitude(reverse.x, reverse.y) - GROUND_CLEARANCE);
        }

        // 7. Water plane: what sank below it lifts everything.
        float k = 0;
        if (eye.z > GMCAM_WATER_Z)
            k = std::min(k, GMCAM_WATER_Z - eye.z);
        if (reverse.z > GMCAM_WATER_Z)
            k = std::min(k, GMCAM_WATER_Z - reverse.z);
        if (k != 0) {
            eye.z += k;
            reverse.z += k;
            at.z += k;
        }

        // 8. Sight.
        if (!(state->flags & GMCAM_FLAG_NO_SIGHT) && state->distance > SIGHT_MIN_DISTANCE) {
            float fraction = 1;
            if (world->MapLineOfSight(at, eye, SIGHT_FLAGS, &fraction) && std::isfinite(fraction))
                eye = {at.x + (eye.x - at.x) * fraction, at.y + (eye.y - at.y) * fraction,
                       at.z + (eye.z - at.z) * fraction};
            GmCamSweepEye(&eye, GMCAM_SWEEP_RADIUS);
        }

        // 9. Smoothing.
        GmCamTensionStep(&state->eye, e, GMCAM_UNSET, EYE_STIFFNESS, eye, true);
        GmCamTensionStep(&state->reverseEye, e, GMCAM_UNSET, EYE_STIFFNESS, reverse, true);
        GmCamTensionStep(&state->target, e, GMCAM_UNSET, EYE_STIFFNESS, at, true);
    }

    // 10. Field of view.
    state->targetFov = fov;
    state->fov += std::clamp(FOV_RATE * e, 0.0f, 1.0f) * (state->targetFov - state->fov);

    // 11. Timers.
    state->sinceWalk += e;
    state->sinceCameraInput += e;
    state->sinceAction += e;
    state->sinceTargetAction += e;
    state->sinceReset += e;
    state->sinceZoom += e;
}
