// What the controllers share: the look-at point of the followed agent, the
// zoom limits, the walking tests, the first-person latch, the idle zoom,
// and the factory.
#include "ui/game/camera/gmcamctl.h"

#include "ui/game/camera/gmcamctl_internal.h"
#include "ui/game/camera/gmcamworld.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared by the controllers and kept when one replaces another; GmCamLatchStep and
// GmCamControllersReset clear it.
bool s_latched = false;
// Grows only while latched, in GmCamFirstPersonWheel, and is zeroed on release so that the next
// latch starts with no credit.
float s_zoomOutCredit = 0;

constexpr float HIGH_VIEW_RAISE = 180.0f;
constexpr float HIGH_VIEW_AHEAD = 150.0f;
constexpr float LOW_VIEW_RAISE = 80.0f;
constexpr float SHORT_EYE_LEVEL = 0.33f;
constexpr float EYE_LEVEL = 0.92f;
constexpr float ALIGNED = 0.017453292f;
constexpr float IDLE_SECONDS = 60.0f;
constexpr float IDLE_DISTANCE = 275.0f;
constexpr float IDLE_ZOOM_SPEED = 5.0f;
// Must equal the normal minimum of 25 in GmCamApplyZoomLimits, because the wheel compares the
// distance with it for exact equality.
constexpr float LATCH_DISTANCE = 25.0f;

}  // namespace

// The high view wins when both flags are set. Up is smaller z, so raising subtracts: an agent at z
// -100 with height 100 is looked at at -192, or at -133 when short.
CVector3 GmCamAgentLookAt(uint32_t agent, bool highView, bool lowView) {
    CGmCamWorld* world = GmCamWorld();
    CVector3 at = world->AgentPosition(agent);
    if (highView) {
        const CVector2 facing = world->AgentFacing(agent);
        at = {at.x + HIGH_VIEW_AHEAD * facing.x, at.y + HIGH_VIEW_AHEAD * facing.y, at.z - HIGH_VIEW_RAISE};
    } else if (lowView) {
        at.z -= LOW_VIEW_RAISE;
    } else {
        const float k = (world->AgentCharFlags(agent) & GMCAM_CHAR_FLAG_SHORT) ? SHORT_EYE_LEVEL : EYE_LEVEL;
        at.z -= k * world->AgentHeight(agent);
    }
    return at;
}

void GmCamSetLimits(GmCamState* state, float minDistance, float maxDistance) {
    state->minDistance = minDistance;
    state->maxDistance = maxDistance;
}

void GmCamApplyZoomLimits(GmCamState* state, bool highView, bool latch) {
    // The latch beats the high view, but just for callers that pass latch; for the others a set
    // latch has no effect on the limits.
    if (latch && s_latched)
        GmCamSetLimits(state, 1, 2);
    else if (highView)
        GmCamSetLimits(state, 400, 550);
    else
        GmCamSetLimits(state, 25, 900);
}

float GmCamWrap(float angle) {
    // remainder rounds to the nearest turn, so the result lies in [-pi, pi]: 3.5 becomes about
    // -2.78.
    angle = std::remainder(angle, 2.0f * GMCAM_PI);
    return angle;
}

bool GmCamAligned(const GmCamState& state) {
    const CVector2 move = GmCamWorld()->MoveDirection();
    // Without the wrap, a yaw of 3.14 and a walking direction of -3.14 would seem 6.28 apart,
    // though they differ by about 0.003.
    const float diff = GmCamWrap(state.targetYaw - std::atan2(move.y, move.x));
    return std::fabs(diff) <= ALIGNED;
}

void GmCamTurnCharacter(const GmCamState& state) {
    // An infinite or NaN yaw would give a NaN direction, so the character keeps the one it has.
    if (std::isfinite(state.targetYaw))
        GmCamWorld()->SetMoveDirection({std::cos(state.targetYaw), std::sin(state.targetYaw)});
}

void GmCamTurnCharacterInput(GmCamState* state, uint32_t kind, const CVector2& delta) {
    // The input has to change the yaw first, since the character is then turned to the new value.
    // In free look the camera turns alone.
    GmCamDefaultInput(state, kind, delta);
    if (!(state->flags & GMCAM_FLAG_FREE_LOOK))
        GmCamTurnCharacter(*state);
}

bool GmCamMouseSteering(const GmCamState& state) {
    return GmCamWorld()->PrefFlag(GMCAM_PREF_MOUSE_STEERING) || state.sinceCameraInput < 1 || state.sinceReset < 1;
}

bool GmCamWalking(const GmCamState& state) {
    // Walking must be the most recent of the three; a tie counts as not walking.
    return state.sinceWalk < state.sinceCameraInput && state.sinceWalk < state.sinceAction;
}

float GmCamViewYaw(const GmCamState& state) {
    float dx = state.target.current.x - state.eye.current.x, dy = state.target.current.y - state.eye.current.y;
    // atan2 passes NaN on but has defined results for infinities: with both parts replaced the yaw
    // is -3/4 pi.
    if (std::isnan(dx))
        dx = -GMCAM_UNSET;
    if (std::isnan(dy))
        dy = -GMCAM_UNSET;
    return std::atan2(dy, dx);
}

void GmCamFirstPersonWheel(CGmCamController* controller, GmCamState* state, int32_t notches, bool latch) {
    (void)controller;
    // While latched, the wheel neither zooms nor turns the character; zoom-in notches are dropped.
    if (s_latched) {
        if (notches < 0)
            s_zoomOutCredit += float(-notches);
        return;
    }
    GmCamDefaultWheel(state, notches);
    GmCamTurnCharacter(*state);
    if (latch && state->targetDistance == LATCH_DISTANCE)
        s_latched = true;
}

void GmCamLatchStep(CGmCamController* controller, GmCamState* state, float elapsed, bool highView) {
    if (s_latched && s_zoomOutCredit > 2) {
        // Must be cleared before OnWheel below, or GmCamFirstPersonWheel would save the notch as
        // credit instead of zooming.
        s_latched = false;
        s_zoomOutCredit = 0;
        // Out of first person the limits are the normal ones again before
        // the notch zooms out, or it would stay within [1, 2].
        GmCamApplyZoomLimits(state, highView, true);
        controller->OnWheel(state, -1);
    } else if (s_zoomOutCredit > 0) {
        s_zoomOutCredit = std::max(s_zoomOutCredit - elapsed / 2, 0.0f);
    }
}

void GmCamIdleZoom(GmCamState* state, float elapsed) {
    // One finite sinceZoom is enough to keep this off. Both arguments of max are negative, so the
    // smaller step wins and the distance cannot pass 275: from 275.1 with 0.05 seconds it moves by
    // -0.1, not -0.25.
    if (state->sinceTargetAction > IDLE_SECONDS && state->sinceAction >= IDLE_SECONDS && std::isinf(state->sinceZoom) &&
        state->targetDistance > IDLE_DISTANCE)
        GmCamStateZoom(state, std::max(-IDLE_ZOOM_SPEED * elapsed, IDLE_DISTANCE - state->targetDistance), false);
}

void GmCamPresetFollow(GmCamState* state) {
    state->flags |= GMCAM_FLAG_REMEMBER;
    state->targetYaw = state->m_persistentAngle;
    state->targetDistance = state->persistentDistance;
    GmCamStateNormalizeYaw(state);
}

bool GmCamFirstPersonLatched() { return s_latched; }
float GmCamZoomOutCredit() { return s_zoomOutCredit; }

void GmCamControllersReset() {
    s_latched = false;
    s_zoomOutCredit = 0;
    GmCamFlyReset();
}

std::unique_ptr<CGmCamController> GmCamCreateController(uint32_t mode, GmCamState* state,
                                                        const GmCamControllerArgs& args) {
    switch (mode) {
    case GMCAM_MODE_CINEMATIC:
        return GmCamNewCinematic(state, args);
    case GMCAM_MODE_ORBIT:
        return GmCamNewOrbit(state, args);
    case GMCAM_MODE_FLY:
        return GmCamNewFly(state, args);
    case GMCAM_MODE_BEHIND_FACING:
        return GmCamNewBehindFacing(state, args);
    case GMCAM_MODE_BEHIND_MOVEMENT:
        return GmCamNewBehindMovement(state, args);
    case GMCAM_MODE_SLOW_FACING:
        return GmCamNewSlowFacing(state, args);
    case GMCAM_MODE_SPECTATE:
        return GmCamNewSpectate(state, args, false);
    case GMCAM_MODE_DIRECTOR:
        // The director uses the spectating controller with its last argument set.
        return GmCamNewSpectate(state, args, true);
    case GMCAM_MODE_PAIR:
        return GmCamNewPair(state, args);
    // Takes GMCAM_MODE_DEFAULT and any value not listed, so the caller gets the default controller
    // for an unknown mode.
    default:
        return GmCamNewDefault(state, args);
    }
}
