// The view solver's record, its blends and the steering the controllers use.
#include "ui/game/camera/gmcamstate.h"

#include "core/error/error.h"
#include "ui/game/camera/gmcamworld.h"

#include <algorithm>
#include <cmath>

// Steering calls write the target values, clamped or wrapped, remember them if the flag asks for
// it, and then either jump the live value to the target or leave the gap for a blend to close.
// Mouse movement goes through these calls, while the wheel sets the distance itself; neither is
// smoothed. The blends, the pitch curve and the tension step work only on what they are passed.
// GmCamStateInit must run first, because GmCamStateReset refreshes just part of the record.
float g_gmCamDefaultFov = 1.3089970f;
float g_gmCamSensitivity = 1.0f;

namespace {

constexpr float TWO_PI = 2.0f * GMCAM_PI;
// Zooming in by mouse slows down near the character: full speed from 400
// units, a fifth of it at 25 + 0.2 x 375.
constexpr float ZOOM_PIXEL_UNITS = 750.0f;
constexpr float ZOOM_SLOW_FROM = 25.0f;
constexpr float ZOOM_SLOW_SPAN = 375.0f;

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Into [-pi, pi]; values beyond 3 pi are first reduced modulo 2 pi.
float WrapAngle(float angle) {
    // Beyond 3 pi the single turn added or taken off below no longer suffices. 10 becomes 3.717
    // here and -2.566 after the subtraction.
    if (std::fabs(angle) > 3.0f * GMCAM_PI)
        angle = std::fmod(angle, TWO_PI);
    if (angle > GMCAM_PI)
        angle -= TWO_PI;
    else if (angle < -GMCAM_PI)
        angle += TWO_PI;
    return angle;
}

}  // namespace

void GmCamStateInit(GmCamState* state) {
    state->style = GMCAM_STYLE_FREE;
    state->pitchFar = 0.52359879f;
    state->pitchNear = -0.39269909f;
    state->curveMaxDist = 900;
    state->curveMinDist = 25;
    state->yaw = 0;
    state->pitch = 0;
    state->distance = 400;
    state->lift = 0;
    state->flags = 0;
    state->m_persistentAngle = GMCAM_UNSET;
    state->persistentPitch = 0.224f;
    state->persistentDistance = 400;
    state->rate = GMCAM_DEFAULT_RATE;
    state->sinceWalk = state->sinceCameraInput = state->sinceAction = state->sinceTargetAction = GMCAM_UNSET;
    state->sinceZoom = GMCAM_UNSET;
    state->sinceReset = 0;
    state->targetYaw = GMCAM_UNSET;
    state->targetPitch = 0.224f;
    state->targetDistance = 400;
    state->maxDistance = 900;
    state->minDistance = 25;
    state->targetLift = 0;
    state->m_lineList.SetChunk(21);
    // Has to come last: it replaces the yaw of 0 above with GMCAM_UNSET and fills the field of
    // view and the smoothed points, which nothing above sets.
    GmCamStateReset(state);
}

void GmCamStateReset(GmCamState* state) {
    state->flags &= ~GMCAM_FLAG_FREE_LOOK;
    state->yaw = GMCAM_UNSET;
    state->m_persistentAngle = GMCAM_UNSET;
    state->rate = GMCAM_DEFAULT_RATE;
    state->sinceReset = 0;
    state->targetLift = 0;
    state->fov = state->targetFov = g_gmCamDefaultFov;
    const CVector3 unset = {GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET};
    // Infinite goals make the first GmCamTensionStep with snapFar see an endless jump and land on
    // its goal; without snapFar that step would calculate with infinities.
    state->eye = state->reverseEye = state->target = {unset, unset};
}

float GmCamBlendAngle(float cur, float goal, float rate, float elapsed) {
    const float t = Clamp01(rate * elapsed);
    cur = WrapAngle(cur);
    goal = WrapAngle(goal);
    // Moves the smaller angle up a turn so that the blend takes the short way. From 3.0 to -3.0
    // the goal becomes 3.283 and half way is 3.142, so the result can lie above pi until the next
    // call wraps it.
    if (goal - cur > GMCAM_PI)
        cur += TWO_PI;
    else if (cur - goal > GMCAM_PI)
        goal += TWO_PI;
    return cur + t * (goal - cur);
}

float GmCamBlendLinear(float cur, float goal, float rate, float elapsed) {
    return cur + Clamp01(rate * elapsed) * (goal - cur);
}

float GmCamPitchCurve(const GmCamState& state, float distance) {
    // The + 1 makes this 1 at curveMinDist, where t is then 0; the power below 1 makes the pitch
    // change fastest close in. With the initial values, distance 400 gives 7.97 against 10.71 at
    // 900, so t is 0.72 and the pitch about 0.26.
    const auto u = [&](float x) { return std::pow(x - state.curveMinDist + 1.0f, 0.35f); };
    const float ud = u(distance), umax = u(state.curveMaxDist);
    float t;
    // Written as a negation so that NaN, which pow gives here for a negative base, also ends at
    // pitchNear.
    if (!(ud > 1.0f))
        t = 0;
    else if (ud >= umax)
        t = 1;
    else
        t = (ud - 1.0f) / (umax - 1.0f);
    return state.pitchNear + t * (state.pitchFar - state.pitchNear);
}

void GmCamTensionStep(GmCamTension* tension, float elapsed, float maxSpeed, float stiffness, const CVector3& goal,
                      bool snapFar) {
    // A point that is not a number never enters the smoothed view: the
    // previous one stays until a good one comes.
    if (!std::isfinite(goal.x) || !std::isfinite(goal.y) || !std::isfinite(goal.z))
        return;
    if (snapFar) {
        const float dx = goal.x - tension->goal.x, dy = goal.y - tension->goal.y, dz = goal.z - tension->goal.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Measures how far the goal itself jumped, not how far the view lags: from 500 units on,
        // or when the old goal is unset, the point moves there at once.
        if (!(d2 < 250000.0f)) {
            tension->current = tension->goal = goal;
            return;
        }
    }
    tension->goal = goal;
    const float t = Clamp01(stiffness * elapsed);
    const CVector3 step = {(goal.x - tension->current.x) * t, (goal.y - tension->current.y) * t,
                           (goal.z - tension->current.z) * t};
    const float length = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
    const float limit = maxSpeed * elapsed;
    // A gap of 100 at stiffness 6 over 0.1 seconds asks for a step of 60; a maxSpeed of 300 allows
    // 30, so k is 0.5.
    if (length > limit) {
        const float k = limit / length;
        tension->current = {tension->current.x + step.x * k, tension->current.y + step.y * k,
                            tension->current.z + step.z * k};
    } else {
        tension->current = {tension->current.x + step.x, tension->current.y + step.y, tension->current.z + step.z};
    }
}

void GmCamStateRemember(GmCamState* state) {
    if (!(state->flags & GMCAM_FLAG_REMEMBER))
        return;
    state->m_persistentAngle = state->targetYaw;
    state->persistentPitch = state->targetPitch;
    state->persistentDistance = state->targetDistance;
}

void GmCamStateNormalizeYaw(GmCamState* state) {
    if (!std::isfinite(state->yaw) || !std::isfinite(state->targetYaw))
        return;
    if (state->yaw - state->targetYaw > GMCAM_PI)
        state->yaw -= TWO_PI;
    else if (state->targetYaw - state->yaw > GMCAM_PI)
        state->yaw += TWO_PI;
}

void GmCamStateTurn(GmCamState* state, float delta, bool immediate) {
    // An unset yaw stays unset: the next update gives it the facing.
    if (!std::isfinite(state->targetYaw) || !std::isfinite(delta))
        return;
    state->targetYaw = WrapAngle(state->targetYaw + delta);
    GmCamStateRemember(state);
    if (immediate)
        state->yaw = state->targetYaw;
    else
        GmCamStateNormalizeYaw(state);
}

void GmCamStateTilt(GmCamState* state, float delta, bool immediate) {
    state->style = GMCAM_STYLE_FREE;
    state->targetPitch = std::clamp(state->targetPitch + delta, -GMCAM_PITCH_LIMIT, GMCAM_PITCH_LIMIT);
    GmCamStateRemember(state);
    if (immediate)
        state->pitch = state->targetPitch;
}

void GmCamStateZoom(GmCamState* state, float delta, bool immediate) {
    state->targetDistance = std::clamp(state->targetDistance + delta, state->minDistance, state->maxDistance);
    GmCamStateRemember(state);
    if (immediate)
        state->distance = state->targetDistance;
}

void GmCamStateFaceDir(GmCamState* state, const CVector2& direction) {
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y))
        return;
    // A zero vector gives yaw 0, since atan2(0, 0) is 0.
    state->targetYaw = std::atan2(direction.y, direction.x);
    GmCamStateRemember(state);
    GmCamStateNormalizeYaw(state);
}

// The rate is handed back through rateOut, which stays untouched on failure; state->rate is not
// changed here, so the caller has to apply it.
bool GmCamStateFaceAgent(GmCamState* state, uint32_t agent, uint32_t other, float* rateOut) {
    if (!agent || !other)
        return false;
    ASSERT_MSG(rateOut, "tension != NULL");
    CGmCamWorld* world = GmCamWorld();
    const CVector3 from = world->AgentPosition(agent), to = world->AgentPosition(other);
    GmCamStateFaceDir(state, {to.x - from.x, to.y - from.y});
    *rateOut = 3.0f;
    return true;
}

void GmCamDefaultInput(GmCamState* state, uint32_t kind, const CVector2& delta) {
    // Turning wins when both kinds are set. 100 pixels at sensitivity 1 make 0.14 radians, or 8
    // degrees.
    if (kind & GMCAM_INPUT_TURN) {
        if (delta.x != 0)
            GmCamStateTurn(state, -delta.x * GMCAM_RADIANS_PER_PIXEL * g_gmCamSensitivity, true);
        if (delta.y != 0)
            GmCamStateTilt(state, -delta.y * GMCAM_RADIANS_PER_PIXEL * g_gmCamSensitivity, true);
    } else if (kind & GMCAM_INPUT_ZOOM) {
        if (delta.y != 0) {
            // Only zooming in is slowed: at 175 units the factor is 150 / 375 = 0.4. The floor of
            // 0.2 keeps the zoom from stalling near 25 units, where the quotient falls to 0.
            float f = 1;
            if (delta.y > 0)
                f = std::clamp((state->targetDistance - ZOOM_SLOW_FROM) / ZOOM_SLOW_SPAN, 0.2f, 1.0f);
            GmCamStateZoom(state, -delta.y * ZOOM_PIXEL_UNITS * f, true);
            state->sinceZoom = 0;
        }
    }
}

void GmCamDefaultWheel(GmCamState* state, int32_t notches) {
    if (!notches)
        return;
    state->targetDistance = std::clamp(state->targetDistance - float(notches) * GMCAM_WHEEL_STEP,
                                       state->minDistance, state->maxDistance);
    // GmCamStateRemember would also overwrite the remembered yaw and pitch; a wheel step leaves
    // those alone.
    if (state->flags & GMCAM_FLAG_REMEMBER)
        state->persistentDistance = state->targetDistance;
    // The wheel is not smoothed.
    state->distance = state->targetDistance;
    state->sinceZoom = 0;
}
