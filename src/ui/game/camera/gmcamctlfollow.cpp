// The controllers that follow the player's character: default, behind
// facing, behind movement, slow facing, and the pair camera.
#include "ui/game/camera/gmcamctl_internal.h"
#include "ui/game/camera/gmcamworld.h"

#include <cmath>

namespace {

// Five controllers keep a shared GmCamState trained on one agent. Each Update gives up with false
// when the agent is no longer valid; otherwise it works out a look-at point and a facing, may move
// the target yaw, sets the zoom limits and passes the result to GmCamStateUpdate as its last step.
// Input between updates changes the same state, so most of the yaw following waits until the input
// timers have run on. Every constructor begins with GmCamPresetFollow, and the GmCamNew functions
// at the end are how other code gets at these classes.
constexpr float CAMERA_INPUT_SETTLE = 0.25f;
constexpr uint32_t MOVED_RECENTLY_MS = 2500;
// About -11.5 degrees, in radians.
constexpr float PAIR_ANGLE = -0.20071286f;
constexpr uint32_t PAIR_TEAM = 0x6E6F6E63;   // 'nonc'
constexpr float PAIR_EYE_LEVEL = 0.92f;

// Both timers must be strictly past 0.25, so an automatic turn does not pull against input the
// player has just given or start straight after a reset.
bool Settled(const GmCamState& state) {
    return state.sinceCameraInput > CAMERA_INPUT_SETTLE && state.sinceReset > CAMERA_INPUT_SETTLE;
}

// The two maintained effects that move the look-at point.
class CBuffs {
public:
    // Other skills fall through untouched, so a controller can pass on whatever effect it is told
    // about. These are flags and not counts: two adds followed by one remove leave the view off.
    void Added(uint32_t skill) {
        if (skill == GMCAM_SKILL_HIGH_VIEW)
            m_highView = true;
        else if (skill == GMCAM_SKILL_LOW_VIEW)
            m_lowView = true;
    }
    void Removed(uint32_t skill) {
        if (skill == GMCAM_SKILL_HIGH_VIEW)
            m_highView = false;
        else if (skill == GMCAM_SKILL_LOW_VIEW)
            m_lowView = false;
    }
    // The two flags are independent and can both be set. Both shape the look-at point, but only
    // this one is also passed to the zoom limits.
    bool m_highView = false;
    bool m_lowView = false;
};

class CGmCamDefault final : public CGmCamController {
public:
    CGmCamDefault(GmCamState* state, const GmCamControllerArgs& args) : m_focusAgent(args.focusAgent) {
        GmCamPresetFollow(state);
        // Runs after the preset so that the yaw taken from the move direction is the one that
        // stands. With fresh input the preset's result is left alone.
        if (Settled(*state)) {
            const CVector2 move = GmCamWorld()->MoveDirection();
            state->targetYaw = std::atan2(move.y, move.x);
            GmCamStateRemember(state);
            GmCamStateNormalizeYaw(state);
        }
    }
    bool Update(GmCamState* state, float elapsed, uint32_t agent) override {
        CGmCamWorld* world = GmCamWorld();
        if (!world->AgentValid(agent))
            return false;
        GmCamLatchStep(this, state, elapsed, m_buffs.m_highView);
        const CVector3 lookAt = GmCamAgentLookAt(agent, m_buffs.m_highView, m_buffs.m_lowView);
        const CVector2 facing = world->AgentFacing(agent);
        // The rate goes to GmCamStateFaceAgent by pointer, so that call can replace this starting
        // value before GmCamStateUpdate uses it.
        float rate = GMCAM_DEFAULT_RATE;
        if (!GmCamStateFaceAgent(state, agent, m_focusAgent, &rate)) {
            const bool walking = GmCamWalking(*state);
            // While walking this is a latch: once aligned, it stays on even if the view drifts
            // off. Without walking it simply mirrors the present alignment. Starting to walk
            // unaligned therefore gives false until the first aligned step, then true until the
            // walk ends.
            m_following = walking ? (m_following || GmCamAligned(*state)) : GmCamAligned(*state);
            if (walking && m_following) {
                world->SetMoveDirection(facing);
                // The move direction is set on each followed walking step, but the yaw turns only
                // if the character has moved within the last 2500 ms.
                if (world->MovedRecently(MOVED_RECENTLY_MS))
                    GmCamStateFaceDir(state, facing);
            }
        }
        GmCamApplyZoomLimits(state, m_buffs.m_highView, true);
        GmCamStateUpdate(state, elapsed, rate, lookAt, facing, g_gmCamDefaultFov);
        return true;
    }
    void OnBuffAdded(uint32_t skill) override { m_buffs.Added(skill); }
    void OnBuffRemoved(uint32_t skill) override { m_buffs.Removed(skill); }
    // Update passes true as the last argument; here it is false, so the state is handed on with
    // the limits of the other variant.
    void OnDetach(GmCamState* state) override { GmCamApplyZoomLimits(state, m_buffs.m_highView, false); }
    void OnInput(GmCamState* state, uint32_t kind, const CVector2& delta) override {
        GmCamTurnCharacterInput(state, kind, delta);
    }
    void OnWheel(GmCamState* state, int32_t notches) override { GmCamFirstPersonWheel(this, state, notches, true); }

private:
    uint32_t m_focusAgent;
    CBuffs m_buffs;
    // Starts true, so a controller created in the middle of a walk follows at once without having
    // to be aligned first.
    bool m_following = true;
};

// Switches between two ways of turning. While the mouse steers, the yaw is left to OnInput and the
// rate is high; otherwise the yaw is pulled to the agent's facing in each step, without waiting
// for the input timers.
class CGmCamBehindFacing final : public CGmCamController {
public:
    // The steering flag is read from the state, so a controller created while the mouse already
    // steers does not take its first update for the start of steering and reset the yaw.
    CGmCamBehindFacing(GmCamState* state, const GmCamControllerArgs& args)
        : m_focusAgent(args.focusAgent), m_mouseSteering(GmCamMouseSteering(*state)) {
        GmCamPresetFollow(state);
    }
    bool Update(GmCamState* state, float elapsed, uint32_t agent) override {
        CGmCamWorld* world = GmCamWorld();
        if (!world->AgentValid(agent))
            return false;
        const CVector3 lookAt = GmCamAgentLookAt(agent, m_buffs.m_highView, m_buffs.m_lowView);
        const CVector2 facing = world->AgentFacing(agent);
        float rate = 0.7f;
        if (!GmCamStateFaceAgent(state, agent, m_focusAgent, &rate)) {
            const bool steering = GmCamMouseSteering(*state);
            if (steering) {
                // Only the first steering step does this. The view may still be on its way to the
                // target yaw, so both yaws are set to what is shown; otherwise the jump in rate
                // from 0.7 to 8 would swing the view to the old target.
                if (!m_mouseSteering) {
                    const float viewYaw = GmCamViewYaw(*state);
                    if (std::isfinite(viewYaw)) {
                        state->targetYaw = state->yaw = viewYaw;
                        GmCamStateRemember(state);
                    }
                }
                rate = 8.0f;
            } else {
                GmCamStateFaceDir(state, facing);
            }
            // Updated only when no focus agent took over. Steering that begins during a focus is
            // thus still seen as new once the focus ends.
            m_mouseSteering = steering;
        }
        GmCamApplyZoomLimits(state, m_buffs.m_highView, false);
        GmCamStateUpdate(state, elapsed, rate, lookAt, facing, g_gmCamDefaultFov);
        return true;
    }
    void OnBuffAdded(uint32_t skill) override { m_buffs.Added(skill); }
    void OnBuffRemoved(uint32_t skill) override { m_buffs.Removed(skill); }
    // Makes the yaw on view the target, so that the next controller starts from what the player
    // sees and not from a turn that was half done. A yaw that is not finite is dropped and the old
    // target stays.
    void OnDetach(GmCamState* state) override {
        const float viewYaw = GmCamViewYaw(*state);
        if (std::isfinite(viewYaw)) {
            state->targetYaw = viewYaw;
            GmCamStateRemember(state);
            GmCamStateNormalizeYaw(state);
        }
        GmCamApplyZoomLimits(state, m_buffs.m_highView, false);
    }
    void OnInput(GmCamState* state, uint32_t, const CVector2& delta) override {
        // With a focus agent set, input would work against the turn towards it, so it is ignored
        // altogether.
        if (m_focusAgent)
            return;
        // The sign is turned round: a positive x movement lowers the yaw. At sensitivity 1, a
        // delta of 10 turns by -10 times GMCAM_RADIANS_PER_PIXEL.
        GmCamStateTurn(state, -delta.x * GMCAM_RADIANS_PER_PIXEL * g_gmCamSensitivity, false);
        GmCamStateTilt(state, -delta.y * GMCAM_RADIANS_PER_PIXEL * g_gmCamSensitivity, false);
    }
    void OnWheel(GmCamState*, int32_t) override {}

private:
    uint32_t m_focusAgent;
    CBuffs m_buffs;
    bool m_mouseSteering;
};

// Turns the view to where the character moves, which can differ from where it faces; the facing is
// still what GmCamStateUpdate receives.
class CGmCamBehindMovement final : public CGmCamController {
public:
    explicit CGmCamBehindMovement(GmCamState* state) { GmCamPresetFollow(state); }
    bool Update(GmCamState* state, float elapsed, uint32_t agent) override {
        CGmCamWorld* world = GmCamWorld();
        if (!world->AgentValid(agent))
            return false;
        GmCamLatchStep(this, state, elapsed, m_buffs.m_highView);
        const CVector3 lookAt = GmCamAgentLookAt(agent, m_buffs.m_highView, m_buffs.m_lowView);
        // Recent input or free look holds back only the turn. The look-at point, zoom and state
        // step below go on regardless.
        if (Settled(*state) && !(state->flags & GMCAM_FLAG_FREE_LOOK)) {
            // Standing still gives no direction to follow.
            const CVector2 move = world->MoveDirection();
            if (move.x != 0 || move.y != 0)
                GmCamStateFaceDir(state, move);
        }
        GmCamIdleZoom(state, elapsed);
        GmCamApplyZoomLimits(state, m_buffs.m_highView, true);
        GmCamStateUpdate(state, elapsed, 8.0f, lookAt, world->AgentFacing(agent), g_gmCamDefaultFov);
        return true;
    }
    void OnBuffAdded(uint32_t skill) override { m_buffs.Added(skill); }
    void OnBuffRemoved(uint32_t skill) override { m_buffs.Removed(skill); }
    void OnDetach(GmCamState* state) override { GmCamApplyZoomLimits(state, m_buffs.m_highView, false); }
    void OnInput(GmCamState* state, uint32_t kind, const CVector2& delta) override {
        GmCamTurnCharacterInput(state, kind, delta);
    }
    void OnWheel(GmCamState* state, int32_t notches) override { GmCamFirstPersonWheel(this, state, notches, false); }

private:
    CBuffs m_buffs;
};

// Follows the facing at a rate of 0.8, a tenth of the movement controller's 8. Mouse and wheel do
// nothing here, but input timed in the state still delays the turn through Settled.
class CGmCamSlowFacing final : public CGmCamController {
public:
    explicit CGmCamSlowFacing(GmCamState* state) { GmCamPresetFollow(state); }
    bool Update(GmCamState* state, float elapsed, uint32_t agent) override {
        CGmCamWorld* world = GmCamWorld();
        if (!world->AgentValid(agent))
            return false;
        const CVector3 lookAt = GmCamAgentLookAt(agent, m_buffs.m_highView, m_buffs.m_lowView);
        const CVector2 facing = world->AgentFacing(agent);
        if (Settled(*state))
            GmCamStateFaceDir(state, facing);
        GmCamIdleZoom(state, elapsed);
        GmCamApplyZoomLimits(state, m_buffs.m_highView, false);
        GmCamStateUpdate(state, elapsed, 0.8f, lookAt, facing, g_gmCamDefaultFov);
        return true;
    }
    void OnBuffAdded(uint32_t skill) override { m_buffs.Added(skill); }
    void OnBuffRemoved(uint32_t skill) override { m_buffs.Removed(skill); }
    // Hands over the visible yaw as the target, since at this low rate the view can be far behind
    // the facing when the controller is replaced.
    void OnDetach(GmCamState* state) override {
        const float viewYaw = GmCamViewYaw(*state);
        if (std::isfinite(viewYaw)) {
            state->targetYaw = viewYaw;
            GmCamStateRemember(state);
            GmCamStateNormalizeYaw(state);
        }
        GmCamApplyZoomLimits(state, m_buffs.m_highView, false);
    }
    void OnInput(GmCamState*, uint32_t, const CVector2&) override {}
    void OnWheel(GmCamState*, int32_t) override {}

private:
    CBuffs m_buffs;
};

// Frames the agent and a partner by looking at the point midway between them. Without a partner it
// falls back to the agent alone with wider zoom limits.
class CGmCamPair final : public CGmCamController {
public:
    explicit CGmCamPair(GmCamState* state) { GmCamPresetFollow(state); }
    bool Update(GmCamState* state, float elapsed, uint32_t agent) override {
        CGmCamWorld* world = GmCamWorld();
        if (!world->AgentValid(agent))
            return false;
        // Looked up again in each step, so a partner that leaves is replaced or dropped at the
        // next update. Zero means there is none.
        const uint32_t partner = FindPartner(agent);
        // Smaller z is higher, so the raise is subtracted. A height of 100 lifts the point by 92,
        // and the agent's own height is used for the partner as well.
        const float raise = PAIR_EYE_LEVEL * world->AgentHeight(agent);
        CVector3 player = world->AgentPosition(agent);
        player.z -= raise;
        const CVector2 ownFacing = world->AgentFacing(agent);
        const bool walking = GmCamWalking(*state);
        m_following = walking ? (m_following || GmCamAligned(*state)) : GmCamAligned(*state);
        CVector3 lookAt = player;
        CVector2 facing = ownFacing;
        if (!partner) {
            // The move direction is set only when alone; with a partner, walking turns the camera
            // and leaves the move direction as it is.
            if (walking && m_following)
                world->SetMoveDirection(ownFacing);
            GmCamSetLimits(state, 25, 900);
        } else {
            GmCamSetLimits(state, 600, 800);
            CVector3 other = world->AgentPosition(partner);
            other.z -= raise;
            const CVector3 v = {other.x - player.x, other.y - player.y, other.z - player.z};
            // With the agent at x 0 and the partner at x 400, the view centres on x 200.
            lookAt = {player.x + v.x / 2, player.y + v.y / 2, player.z + v.z / 2};
            const float c = std::cos(PAIR_ANGLE), s = std::sin(PAIR_ANGLE);
            // Turns the line to the partner by PAIR_ANGLE, so the camera looks a little past the
            // agent and not straight along the line. A partner at (100, 0) gives about (98, -20).
            facing = {v.x * c - v.y * s, v.x * s + v.y * c};
            // Two agents on the same spot give a zero vector, whose atan2 would be a yaw of 0
            // unrelated to either of them, so the old yaw is kept.
            if (walking && m_following && Settled(*state) && (facing.x != 0 || facing.y != 0)) {
                state->targetYaw = std::atan2(facing.y, facing.x);
                GmCamStateRemember(state);
                GmCamStateNormalizeYaw(state);
            }
        }
        GmCamStateUpdate(state, elapsed, GMCAM_DEFAULT_RATE, lookAt, facing, g_gmCamDefaultFov);
        return true;
    }
    void OnInput(GmCamState* state, uint32_t kind, const CVector2& delta) override {
        // The style is set to free before the default handling runs, and nothing in this class
        // sets it back, so one input is enough to leave the preset style.
        state->style = GMCAM_STYLE_FREE;
        GmCamDefaultInput(state, kind, delta);
    }
    void OnWheel(GmCamState* state, int32_t notches) override {
        state->style = GMCAM_STYLE_FREE;
        GmCamDefaultWheel(state, notches);
    }

private:
    // Two passes: first an agent of the partner set with the PAIR_TEAM token, then any other agent
    // of the fallback set. The first match in list order wins, whatever its distance, and the
    // agent itself is skipped in both.
    uint32_t FindPartner(uint32_t self) {
        CGmCamWorld* world = GmCamWorld();
        m_agents.SetCount(0);
        world->CollectAgents(GMCAM_AGENTS_PARTNER, &m_agents);
        for (uint32_t i = 0; i < m_agents.Count(); ++i)
            if (m_agents[i] != self && world->AgentTeamToken(m_agents[i]) == PAIR_TEAM)
                return m_agents[i];
        m_agents.SetCount(0);
        world->CollectAgents(GMCAM_AGENTS_FALLBACK, &m_agents);
        for (uint32_t i = 0; i < m_agents.Count(); ++i)
            if (m_agents[i] != self)
                return m_agents[i];
        return 0;
    }

    bool m_following = true;
    // Working list for FindPartner, emptied before each collection; nothing in it is relied on
    // from one update to the next.
    TArray<uint32_t> m_agents;
};

}  // namespace

std::unique_ptr<CGmCamController> GmCamNewDefault(GmCamState* state, const GmCamControllerArgs& args) {
    return std::make_unique<CGmCamDefault>(state, args);
}
std::unique_ptr<CGmCamController> GmCamNewBehindFacing(GmCamState* state, const GmCamControllerArgs& args) {
    return std::make_unique<CGmCamBehindFacing>(state, args);
}
// The arguments go unused because this controller has no focus agent to turn to.
std::unique_ptr<CGmCamController> GmCamNewBehindMovement(GmCamState* state, const GmCamControllerArgs&) {
    return std::make_unique<CGmCamBehindMovement>(state);
}
std::unique_ptr<CGmCamController> GmCamNewSlowFacing(GmCamState* state, const GmCamControllerArgs&) {
    return std::make_unique<CGmCamSlowFacing>(state);
}
std::unique_ptr<CGmCamController> GmCamNewPair(GmCamState* state, const GmCamControllerArgs&) {
    return std::make_unique<CGmCamPair>(state);
}
