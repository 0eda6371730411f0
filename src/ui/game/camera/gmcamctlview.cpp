// The controllers that do not follow the character from behind: the
// cinematic script, the orbit, the free-flying camera, and the spectators'
// cameras (spectate and director).
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamctl_internal.h"
#include "ui/game/camera/gmcamworld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// Drives the view by script, by a slow turn, by keys, or from a watched agent or marker. The
// cinematic controller writes eye, look-at point and field of view into the state itself, while
// the other three set yaw, distance and limits and let GmCamStateUpdate place the eye. Held fly
// keys and the speed factor live in file-level variables, written by the key functions and read by
// the fly controller in each update, so they outlast any one controller. The orbit, fly and
// spectate constructors change limits or flags that their OnDetach puts back, so a controller must
// be detached before another takes over the state.
float g_gmCamFlyFov = 1.3089970f;

namespace {

uint32_t s_flyKeys = 0;
// Scales both the acceleration and the speed bounds of the fly camera, for moving and turning
// alike.
float s_flySpeedFactor = 1.0f;

// The square of 500, compared with squared distances to save the root.
constexpr float SNAP_DIST2 = 250000.0f;
constexpr float RADIANS_TO_DEGREES = 57.2957763671875f;

bool Finite3(const CVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float Dist2(const CVector3& a, const CVector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
float Dist2Xy(const CVector3& a, const CVector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// ---- cinematic

class CGmCamCinematic final : public CGmCamController {
public:
    // The agent is ignored and the result is true on every path, so a missing agent does not end a
    // cinematic; the script's end flag does.
    bool Update(GmCamState* state, float elapsed, uint32_t) override {
        // The locals start from the present view, so whatever CinematicUpdate leaves unwritten
        // keeps its value.
        CVector3 eye = state->eye.current, target = state->target.current;
        float fov = state->targetFov;
        const uint32_t flags = GmCamWorld()->CinematicUpdate(elapsed, &eye, &target, &fov);
        // The script comes from the server: a field of view of zero or no
        // number keeps the one before.
        if (!(fov != 0.0f) || !std::isfinite(fov))
            fov = state->targetFov;
        // One bad component drops the whole step, field of view included, and the last view holds.
        if (Finite3(eye) && Finite3(target)) {
            // The eye mirrored through the target in x and y, at its own height. Eye (0, 0, -50)
            // and target (100, 0, 0) give (200, 0, -50).
            const CVector3 reverse = {2 * target.x - eye.x, 2 * target.y - eye.y, eye.z};
            if (!(flags & GMCAM_CINEMATIC_SMOOTH)) {
                // A hard cut: current and goal get the same value, so no leftover motion from the
                // previous shot is smoothed in.
                state->eye = {eye, eye};
                state->reverseEye = {reverse, reverse};
                state->target = {target, target};
                state->fov = state->targetFov = fov;
            } else {
                // The share of the remaining way covered in this step: 0.16 for an elapsed time of
                // 0.016, and the full way from 0.1 upwards. The clamp stops a long frame from
                // overshooting.
                const float t = std::clamp(10.0f * elapsed, 0.0f, 1.0f);
                // The look-at point must move first, because both eyes are then placed around its
                // new current position.
                GmCamTensionStep(&state->target, elapsed, GMCAM_UNSET, 10.0f, target, false);
                Orbit(&state->eye, eye, target, state->target.current, t);
                Orbit(&state->reverseEye, reverse, target, state->target.current, t);
                state->targetFov = fov;
                state->fov += t * (state->targetFov - state->fov);
            }
        }
        // Stands outside the check for finite numbers, so a script that ends on unusable values
        // still ends, and comes last so that its final frame is already in the state.
        if (flags & GMCAM_CINEMATIC_ENDED)
            GmCamSetMode(GMCAM_REQUEST_CINEMATIC, 0);
        return true;
    }
    void OnInput(GmCamState*, uint32_t, const CVector2&) override {}
    void OnWheel(GmCamState*, int32_t) override {}

private:
    // An eye moves around the look-at point the shorter way, in distance,
    // yaw and pitch; far jumps are taken at once.
    static void Orbit(GmCamTension* tension, const CVector3& goal, const CVector3& goalAt, const CVector3& at,
                      float t) {
        // Compares the new goal with the old one, so it has to run before the goal is stored. The
        // negated test also takes this branch when the distance is not a number.
        if (!Finite3(tension->current) || !(Dist2(goal, tension->goal) < SNAP_DIST2)) {
            tension->current = tension->goal = goal;
            return;
        }
        tension->goal = goal;
        // The present offset is taken from the smoothed look-at point and the wanted one from the
        // script's own target, so the eye keeps its place relative to a target that is still
        // catching up.
        const CVector3 from = {tension->current.x - at.x, tension->current.y - at.y, tension->current.z - at.z};
        const CVector3 to = {goal.x - goalAt.x, goal.y - goalAt.y, goal.z - goalAt.z};
        const float d0 = std::sqrt(Dist2(from, {0, 0, 0})), d1 = std::sqrt(Dist2(to, {0, 0, 0}));
        const float yaw0 = std::atan2(from.y, from.x), yaw1 = std::atan2(to.y, to.x);
        // At zero distance there is no pitch, so 0 avoids a division by zero. The clamp keeps
        // rounding errors inside the range asin accepts.
        const float pitch0 = d0 > 0 ? std::asin(std::clamp(from.z / d0, -1.0f, 1.0f)) : 0.0f;
        const float pitch1 = d1 > 0 ? std::asin(std::clamp(to.z / d1, -1.0f, 1.0f)) : 0.0f;
        const float d = d0 + t * (d1 - d0);
        // Wrapping the difference avoids the long way round: from 3.0 to -3.0 the plain difference
        // is -6, but the wrapped one is about 0.28, so half way is 3.14 and not 0.
        const float yaw = yaw0 + t * GmCamWrap(yaw1 - yaw0);
        const float pitch = pitch0 + t * (pitch1 - pitch0);
        tension->current = {at.x + d * std::cos(pitch) * std::cos(yaw), at.y + d * std::cos(pitch) * std::sin(yaw),
                             at.z + d * std::sin(pitch)};
    }
};

// ---- orbit

class CGmCamOrbit final : public CGmCamController {
public:
    CGmCamOrbit(GmCamState* state, uint32_t agent) {
        const CVector2 facing = GmCamWorld()->AgentFacing(agent);
        m_facingYaw = std::atan2(facing.y, facing.x);
        const float viewYaw = GmCamViewYaw(*state);
        // Picks the shorter way from the view to the facing. View 0.5 and facing 1.0 give +1; view
        // -3 and facing 3 lie more than half a turn apart, so the result is -1 and the turn
        // crosses the wrap point.
        m_direction = ((viewYaw < m_facingYaw) == (std::fabs(m_facingYaw - viewYaw) < GMCAM_PI)) ? 1.0f : -1.0f;
        state->minDistance = 150;
        state->flags &= ~GMCAM_FLAG_REMEMBER;
        // 15 degrees for the near end of the curve and 45 for the far end, which are set below to
        // distances 150 and 700.
        state->pitchNear = 0.2617994f;
        state->pitchFar = 0.7853982f;
        state->style = GMCAM_STYLE_CURVE;
        state->curveMinDist = 150;
        state->curveMaxDist = 700;
        state->targetLift = 0;
        // Starting from the yaw on view avoids a jump; only the distance and pitch move at the
        // start.
        state->targetYaw = viewYaw;
        state->targetDistance = 700;
        GmCamStateNormalizeYaw(state);
    }
    bool Update(GmCamState* state, float elapsed, uint32_t agent) override {
        CGmCamWorld* world = GmCamWorld();
        if (!world->AgentValid(agent))
            return false;
        const CVector3 position = world->AgentPosition(agent);
        const CVector2 facing = world->AgentFacing(agent);
        // The spin starts at 1, and nothing in this class turns it on again after Stop. At 0.04
        // radians per second a full circle takes about 157 seconds.
        if (m_spin != 0)
            GmCamStateTurn(state, elapsed * 0.04f * m_direction, false);
        // The look-at point sinks to the agent's own position when it is dead, and otherwise sits
        // at 0.92 of its height, negative because smaller z is higher.
        const float wanted = (world->AgentHealthFlags(agent) & GMCAM_HEALTH_DEAD) ? 0.0f
                                                                                  : -0.92f * world->AgentHeight(agent);
        const float step = 100.0f * elapsed;
        // The lift moves by at most 100 a second, so a death lowers the view gently. For a height
        // of 100, the 92 units take 0.92 seconds.
        m_lift += std::clamp(wanted - m_lift, -step, step);
        state->targetLift = m_lift;
        GmCamStateUpdate(state, elapsed, 0.2f, position, facing, g_gmCamDefaultFov);
        return true;
    }
    // Undoes the minimum of 150 set by the constructor.
    void OnDetach(GmCamState* state) override { state->minDistance = 25; }
    void OnInput(GmCamState* state, uint32_t kind, const CVector2& delta) override {
        Stop(state);
        GmCamDefaultInput(state, kind, delta);
    }
    void OnWheel(GmCamState* state, int32_t notches) override {
        Stop(state);
        GmCamDefaultWheel(state, notches);
    }

private:
    void Stop(GmCamState* state) {
        m_spin = 0;
        // Only the curve style is replaced; a style set by other code in the meantime is kept.
        if (state->style == GMCAM_STYLE_CURVE)
            state->style = GMCAM_STYLE_FREE;
    }
    float m_facingYaw = 0;
    float m_direction = 1;
    float m_spin = 1.0f;
    float m_lift = 0;
};

// ---- fly

constexpr float FLY_TURN = 0.0008726647f;   // 0.05 degrees a unit of turn speed

// Flies a free point through the map. m_position is the look-at point handed to GmCamStateUpdate,
// not the eye, though it starts from where the eye was.
class CGmCamFly final : public CGmCamController {
public:
    CGmCamFly(GmCamState* state, uint32_t agent) {
        m_position = state->eye.current;
        if (!Finite3(m_position)) {
            m_position = GmCamWorld()->AgentPosition(agent);
            // With no usable eye, flying starts 400 above the agent.
            m_position.z -= 400;
        }
        state->flags |= GMCAM_FLAG_REMEMBER;
        state->targetLift = 0;
        state->targetYaw = state->m_persistentAngle;
        state->targetDistance = state->persistentDistance;
        GmCamStateNormalizeYaw(state);
        // Lets the camera pass through what would otherwise hold it. OnDetach clears both flags
        // and sets the terrain budget back to 0.
        state->flags |= GMCAM_FLAG_NO_SIGHT | GMCAM_FLAG_NO_TERRAIN;
        GmCamWorld()->MapSetTerrainBudget(1);
    }
    bool Update(GmCamState* state, float elapsed, uint32_t agent) override {
        CGmCamWorld* world = GmCamWorld();
        // The agent's position is not used here, but flying still stops once the agent is no
        // longer valid.
        if (!world->AgentValid(agent))
            return false;
        const uint32_t keys = s_flyKeys;
        const float f = s_flySpeedFactor;
        // The resting speed of 50 turns 2.5 degrees a second, and the top speed of 5000 turns 250.
        const float turn = m_turnSpeed * FLY_TURN * elapsed;
        if (keys & GMCAM_FLY_TURN_LEFT)
            GmCamStateTurn(state, turn, false);
        if (keys & GMCAM_FLY_TURN_RIGHT)
            GmCamStateTurn(state, -turn, false);
        if (keys & GMCAM_FLY_TILT_UP)
            GmCamStateTilt(state, turn, false);
        if (keys & GMCAM_FLY_TILT_DOWN)
            GmCamStateTilt(state, -turn, false);
        // The direction comes from the eye and target of the previous step, as the state is
        // stepped only at the end; a turn made above affects the movement one update later.
        CVector3 v = {state->target.current.x - state->eye.current.x, state->target.current.y - state->eye.current.y,
                      state->target.current.z - state->eye.current.z};
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // Without a usable direction the vector is zero: forward, back and sideways then do
        // nothing, while up and down still work.
        v = (length > 0 && std::isfinite(length)) ? CVector3{v.x / length, v.y / length, v.z / length}
                                                  : CVector3{0, 0, 0};
        const float move = m_moveSpeed * elapsed;
        if (keys & GMCAM_FLY_FORWARD)
            m_position = {m_position.x + v.x * move, m_position.y + v.y * move, m_position.z + v.z * move};
        if (keys & GMCAM_FLY_BACK)
            m_position = {m_position.x - v.x * move, m_position.y - v.y * move, m_position.z - v.z * move};
        // The horizontal part of the view direction turned by 90 degrees, not scaled back to
        // length 1. Looking steeply up or down therefore slows sideways movement: a direction of
        // (0.6, 0, 0.8) gives 60 percent of the speed.
        if (keys & GMCAM_FLY_LEFT)
            m_position = {m_position.x - v.y * move, m_position.y + v.x * move, m_position.z};
        if (keys & GMCAM_FLY_RIGHT)
            m_position = {m_position.x + v.y * move, m_position.y - v.x * move, m_position.z};
        // Vertical movement runs at a fifth of the speed, and subtracting from z goes up.
        if (keys & GMCAM_FLY_UP)
            m_position.z -= move * 0.2f;
        if (keys & GMCAM_FLY_DOWN)
            m_position.z += move * 0.2f;
        const uint32_t moveKeys =
            GMCAM_FLY_FORWARD | GMCAM_FLY_BACK | GMCAM_FLY_LEFT | GMCAM_FLY_RIGHT | GMCAM_FLY_UP | GMCAM_FLY_DOWN;
        const uint32_t turnKeys = GMCAM_FLY_TURN_LEFT | GMCAM_FLY_TURN_RIGHT | GMCAM_FLY_TILT_UP | GMCAM_FLY_TILT_DOWN;
        // Speeds change after the movement, so each step travels at the speed the previous one
        // left. Moving and turning build up separately.
        m_moveSpeed = Accelerate(m_moveSpeed, (keys & moveKeys) != 0, f, elapsed);
        m_turnSpeed = Accelerate(m_turnSpeed, (keys & turnKeys) != 0, f, elapsed);
        GmCamSetLimits(state, 25, 900);
        if (keys & GMCAM_FLY_REPORT) {
            // The latch gives one report for each press; without it a held key would write a line
            // in every update.
            if (!m_reportLatch)
                Report(*state);
            m_reportLatch = true;
        } else {
            m_reportLatch = false;
        }
        // The facing is a fixed direction, as no character is being followed. The field of view
        // defaults to 75 degrees.
        GmCamStateUpdate(state, elapsed, GMCAM_DEFAULT_RATE, m_position, {0, 1}, g_gmCamFlyFov);
        return true;
    }
    void OnDetach(GmCamState* state) override {
        GmCamWorld()->MapSetTerrainBudget(0);
        state->flags &= ~(GMCAM_FLAG_NO_SIGHT | GMCAM_FLAG_NO_TERRAIN);
    }
    void OnInput(GmCamState* state, uint32_t kind, const CVector2& delta) override {
        GmCamTurnCharacterInput(state, kind, delta);
    }
    void OnWheel(GmCamState* state, int32_t notches) override {
        GmCamDefaultWheel(state, notches);
        GmCamTurnCharacter(*state);
    }
    const CVector3& Position() const { return m_position; }

private:
    // At factor 1 a held key takes about 2.8 seconds to go from 50 to 5000, and release takes half
    // as long. Lowering the factor while a key is held cuts the speed to the new maximum at once.
    static float Accelerate(float speed, bool held, float f, float elapsed) {
        return held ? std::min(speed + f * 1750.0f * elapsed, f * 5000.0f)
                    : std::max(speed - f * 3500.0f * elapsed, f * 50.0f);
    }
    static void Report(const GmCamState& state) {
        const CVector3 at = state.target.current, eye = state.eye.current;
        const CVector3 d = {at.x - eye.x, at.y - eye.y, at.z - eye.z};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Subtracting pi gives the direction from the target back to the eye, and the correction
        // below brings it to 0 to 360. A view along +x gives 0 - 180 = -180, reported as 180.
        float yaw = (std::atan2(d.y, d.x) - GMCAM_PI) * RADIANS_TO_DEGREES;
        if (yaw < 0)
            yaw += 360.0f;
        const float pitch = length > 0 ? std::asin(d.z / length) * RADIANS_TO_DEGREES : 0.0f;
        char line[256];
        std::snprintf(line, sizeof(line),
                      "TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, %.0f)    "
                      "ViewDistance: (%.0f)    Fov: (%.0f)",
                      double(at.x), double(at.y), double(at.z), double(eye.x), double(eye.y), double(eye.z),
                      double(yaw), double(pitch), double(length), double(state.fov * RADIANS_TO_DEGREES));
        // Widens the text one character at a time, which works because the format yields plain
        // ASCII only.
        const std::u16string text(line, line + std::char_traits<char>::length(line));
        GmCamWorld()->DisplayText(GMCAM_REPORT_CHANNEL, text.c_str());
    }

    CVector3 m_position;
    float m_moveSpeed = 50;
    float m_turnSpeed = 50;
    bool m_reportLatch = false;
};

// ---- spectate and director

constexpr float SUBJECT_RAISE = 100.0f;
constexpr float GROUP_RADIUS2 = 168.0f * 168.0f;
constexpr float DIRECTOR_NEAR = 500.0f;
constexpr float DIRECTOR_FAR = 2250.0f;
constexpr float DIRECTOR_LEAD = 600.0f;

// Serves two modes. Spectate glides the look-at point to its subject and leaves the angle alone;
// the director also steers yaw, pitch and distance through Direct.
class CGmCamSpectate final : public CGmCamController {
public:
    CGmCamSpectate(GmCamState* state, const GmCamControllerArgs& args, bool director)
        : m_agent(args.agent), m_director(director) {
        CGmCamWorld* world = GmCamWorld();
        CVector3 subject = {0, 0, 0};
        if (m_agent) {
            subject = world->AgentPosition(m_agent);
            m_haveSubject = world->AgentValid(m_agent);
        } else {
            CVector2 marker;
            // A marker the server has already removed leaves the camera on
            // its last point.
            if (world->MarkerGet(args.marker, &marker)) {
                // A marker carries only x and y, so its height is taken from the map.
                subject = {marker.x, marker.y, world->MapAltitude(marker.x, marker.y)};
                m_haveSubject = true;
            } else if (Finite3(state->target.current)) {
                subject = state->target.current;
                // Cancels the raise subtracted below for all cases, so the camera really stays on
                // its last point.
                subject.z += SUBJECT_RAISE;
                m_haveSubject = true;
            }
        }
        subject.z -= SUBJECT_RAISE;
        // For a marker this point is fixed for the controller's life. For an agent, Update
        // replaces it with the present position.
        m_markerPoint = subject;
        const float nearDist = director ? DIRECTOR_NEAR : 150.0f;
        const float farDist = director ? DIRECTOR_FAR : 1400.0f;
        GmCamSetLimits(state, nearDist, farDist);
        state->flags |= GMCAM_FLAG_NO_SIGHT | GMCAM_FLAG_KEEP_ABOVE;
        // Sets the opening view only when the flag is still on, then clears it. Going from one
        // subject to the next therefore keeps the viewer's angle and distance, as long as nothing
        // has set the flag again.
        if (state->flags & GMCAM_FLAG_REMEMBER) {
            // 22.5 to 45 degrees for the director, 15 to 36 for plain spectating.
            state->pitchNear = director ? 0.39269909f : 0.2617994f;
            state->pitchFar = director ? 0.7853982f : 0.62831855f;
            state->style = GMCAM_STYLE_CURVE;
            state->curveMinDist = nearDist;
            state->curveMaxDist = farDist;
            state->flags &= ~GMCAM_FLAG_REMEMBER;
            state->targetLift = 0;
            state->targetYaw = GmCamViewYaw(*state);
            state->targetDistance = director ? DIRECTOR_NEAR : 700.0f;
            GmCamStateNormalizeYaw(state);
        }
        // Starting from the present look-at point makes the camera glide to the subject; it starts
        // on the subject only when there is no usable point.
        const CVector3 start = Finite3(state->target.current) ? state->target.current : subject;
        m_lookAt = {start, start};
    }
    bool Update(GmCamState* state, float elapsed, uint32_t) override {
        CGmCamWorld* world = GmCamWorld();
        CVector3 subject = m_markerPoint;
        if (m_agent) {
            if (!world->AgentValid(m_agent))
                return false;
            subject = world->AgentPosition(m_agent);
            subject.z -= SUBJECT_RAISE;
        } else if (!m_haveSubject) {
            // With neither an agent, a marker nor an earlier look-at point there is nothing to
            // show, so the controller ends at its first update.
            return false;
        }
        if (m_director)
            Direct(state, elapsed, subject);
        else
            GmCamTensionStep(&m_lookAt, elapsed, GMCAM_UNSET, 2.5f, subject, false);
        GmCamStateUpdate(state, elapsed, GMCAM_DEFAULT_RATE, m_lookAt.current, {0, 1}, g_gmCamDefaultFov);
        return true;
    }
    void OnDetach(GmCamState* state) override {
        // Undoes the constructor's flags and widens the limits again to 25 and 900, the range the
        // fly camera also uses.
        state->flags &= ~(GMCAM_FLAG_NO_SIGHT | GMCAM_FLAG_KEEP_ABOVE);
        GmCamSetLimits(state, 25, 900);
    }

private:
    // Finds the centre of the group round the subject, looks for opponents at a distance, and
    // eases yaw, pitch, distance and look-at point towards a view of both. Steering fades out
    // after the viewer's own input, while the look-at point goes on following.
    void Direct(GmCamState* state, float elapsed, const CVector3& subject) {
        CGmCamWorld* world = GmCamWorld();
        // The base point is the subject's own position.
        CVector3 base = subject;
        // Takes back the raise added in Update, since the group's positions are compared and
        // averaged without it.
        if (m_agent)
            base.z += SUBJECT_RAISE;
        // 1. The group around the subject.
        m_reusableAgentArray.SetCount(0);
        world->CollectAgents(GMCAM_AGENTS_GROUP, &m_reusableAgentArray);
        CVector3 c1 = {0, 0, 0};
        uint32_t n = 0;
        for (uint32_t i = 0; i < m_reusableAgentArray.Count(); ++i) {
            const CVector3 p = world->AgentPosition(m_reusableAgentArray[i]);
            // Height does not count: agents within 168 in x and y belong to the group. Positions
            // that are not finite are skipped, as one would spoil the whole average.
            if (Finite3(p) && Dist2Xy(p, base) <= GROUP_RADIUS2) {
                c1 = {c1.x + p.x, c1.y + p.y, c1.z + p.z};
                ++n;
            }
        }
        if (n)
            c1 = {c1.x / float(n), c1.y / float(n), c1.z / float(n)};
        else
            c1 = base;
        if (c1.x != base.x || c1.y != base.y || c1.z != base.z)
            c1.z -= SUBJECT_RAISE;
        // 2. The other side's centre at a fighting distance.
        const uint32_t team = m_agent ? world->AgentTeamToken(m_agent) : 0;
        CVector3 c2 = {0, 0, 0};
        uint32_t m = 0;
        for (uint32_t i = 0; i < m_reusableAgentArray.Count(); ++i) {
            const uint32_t other = m_reusableAgentArray[i];
            const CVector3 p = world->AgentPosition(other);
            const float d2 = Dist2Xy(p, c1);
            // Measured from the group's centre, between 1000 and 2000. A position that is not a
            // number fails the range tests and drops out.
            if (world->AgentTeamToken(other) != team && d2 >= 1000.0f * 1000.0f && d2 <= 2000.0f * 2000.0f) {
                c2 = {c2.x + p.x, c2.y + p.y, c2.z + p.z};
                ++m;
            }
        }
        m_reusableAgentArray.SetCount(0);
        CVector2 dq = {0, 0};
        if (m) {
            c2 = {c2.x / float(m), c2.y / float(m), c2.z / float(m)};
            // The average can lie closer than each of its members: two opponents 1500 away on
            // opposite sides average to the centre itself. No direction makes sense then, so the
            // lead stays zero.
            if (Dist2Xy(c2, c1) > 1000.0f * 1000.0f) {
                const float step = GMCAM_PI / 4;
                // Rounds to steps of 45 degrees, so small shifts among the opponents do not move
                // the lead point. A yaw of 1.0, about 57 degrees, becomes 45.
                const float yaw = std::round(std::atan2(c2.y - c1.y, c2.x - c1.x) / step) * step;
                dq = {std::cos(yaw), std::sin(yaw)};
            }
        }
        // 3. Where to look from and how far.
        const CVector3 p = {c1.x + DIRECTOR_LEAD * dq.x, c1.y + DIRECTOR_LEAD * dq.y, c1.z};
        const CVector3 eye = state->eye.current;
        float wantedYaw = state->targetYaw;
        // An eye exactly above or below the point has no direction to it, so the present yaw is
        // kept.
        if (Finite3(eye) && (p.x != eye.x || p.y != eye.y))
            wantedYaw = std::atan2(p.y - eye.y, p.x - eye.x);
        // Pulls out to 2250 when the point is 2000 or more from the look-at point, and otherwise
        // stays at 500.
        const float wantedDistance = Dist2Xy(p, m_lookAt.current) >= 2000.0f * 2000.0f ? DIRECTOR_FAR : DIRECTOR_NEAR;
        const float wantedPitch = GmCamPitchCurve(*state, wantedDistance);
        // 4. Speeds.
        float yawError = std::isfinite(state->targetYaw) ? GmCamWrap(wantedYaw - state->targetYaw) : 0.0f;
        if (!std::isfinite(yawError))
            yawError = 0;
        // Within 11.25 degrees the turn slows down, beyond that it gathers speed, between 0 and 2,
        // so turns start and end softly.
        if (std::fabs(yawError) <= 0.19634955f)
            m_yawSpeed = std::max(m_yawSpeed - elapsed, 0.0f);
        else
            m_yawSpeed = std::min(m_yawSpeed + elapsed, 2.0f);
        // The director's share of control after the viewer's input: 0 for the first 2 seconds, 0.5
        // at 4.5 and the full 1 from 7 on. Both formulas meet at 7, so there is no jump.
        const float k = state->sinceCameraInput >= 7 ? 1.0f : std::max(state->sinceCameraInput - 2.0f, 0.0f) * 0.2f;
        // 5. Steering.
        if (std::isfinite(state->targetYaw)) {
            // The share of the error is held to 1, so a long frame lands on the wanted yaw and
            // does not swing past it.
            state->targetYaw = GmCamWrap(state->targetYaw + std::min(m_yawSpeed * k * elapsed, 1.0f) * yawError);
            GmCamStateRemember(state);
            GmCamStateNormalizeYaw(state);
        }
        // The pitch is blended here from the curve's value, so the style must be free and not the
        // curve that the constructor set.
        state->style = GMCAM_STYLE_FREE;
        const float blend = std::min(k * elapsed, 1.0f);
        state->targetPitch = std::clamp(state->targetPitch + blend * (wantedPitch - state->targetPitch),
                                        -GMCAM_PITCH_LIMIT, GMCAM_PITCH_LIMIT);
        state->targetDistance = std::clamp(state->targetDistance + blend * (wantedDistance - state->targetDistance),
                                           state->minDistance, state->maxDistance);
        // 6. The look-at point follows the group.
        if (Dist2(c1, m_lookAt.current) <= GROUP_RADIUS2)
            m_moveSpeed = std::max(m_moveSpeed - elapsed, 0.0f);
        else
            m_moveSpeed = std::min(m_moveSpeed + elapsed, 2.0f);
        // The reach grows with the square of the distance: 300 at distance 500, 1200 at 1000, and
        // 1800 at most, since 2250 would give a factor of 20.25 but is capped at 6.
        const float ratio = state->targetDistance / DIRECTOR_NEAR;
        GmCamTensionStep(&m_lookAt, elapsed, 300.0f * std::min(ratio * ratio, 6.0f), m_moveSpeed * 0.8f, c1, false);
    }

    uint32_t m_agent;
    bool m_director;
    bool m_haveSubject = false;
    // Both speeds stay between 0 and 2 and carry over from step to step, which is what makes the
    // director's movements build up and die away.
    float m_yawSpeed = 1.0f;
    float m_moveSpeed = 1.0f;
    TArray<uint32_t> m_reusableAgentArray;
    GmCamTension m_lookAt;
    CVector3 m_markerPoint;
};

}  // namespace

// Records a pressed fly key. Movement, turning and speed keys return true; the report key sets its
// bit but returns false, as an unknown key does.
bool GmCamFlyKeyDown(uint32_t key) {
    uint32_t bit = 0, opposite = 0;
    switch (key) {
    case 87: bit = GMCAM_FLY_FORWARD, opposite = GMCAM_FLY_BACK; break;
    case 83: bit = GMCAM_FLY_BACK, opposite = GMCAM_FLY_FORWARD; break;
    case 65: bit = GMCAM_FLY_LEFT, opposite = GMCAM_FLY_RIGHT; break;
    case 68: bit = GMCAM_FLY_RIGHT, opposite = GMCAM_FLY_LEFT; break;
    case 27: bit = GMCAM_FLY_UP, opposite = GMCAM_FLY_DOWN; break;
    case 26: bit = GMCAM_FLY_DOWN, opposite = GMCAM_FLY_UP; break;
    case 81: bit = GMCAM_FLY_TURN_LEFT, opposite = GMCAM_FLY_TURN_RIGHT; break;
    case 69: bit = GMCAM_FLY_TURN_RIGHT, opposite = GMCAM_FLY_TURN_LEFT; break;
    case 50: bit = GMCAM_FLY_TILT_UP, opposite = GMCAM_FLY_TILT_DOWN; break;
    case 90: bit = GMCAM_FLY_TILT_DOWN, opposite = GMCAM_FLY_TILT_UP; break;
    case GMCAM_FLY_KEY_REPORT:
        s_flyKeys |= GMCAM_FLY_REPORT;
        return false;
    case GMCAM_FLY_KEY_SLOWER:
        // Each press multiplies the factor, so two give 0.5625, and the faster key undoes them one
        // by one.
        s_flySpeedFactor *= 0.75f;
        return true;
    case GMCAM_FLY_KEY_FASTER:
        s_flySpeedFactor /= 0.75f;
        return true;
    default:
        return false;
    }
    // The newest key of a pair wins. Pressing back while forward is held leaves only back, and
    // releasing back does not bring forward back until its next key down.
    s_flyKeys = (s_flyKeys & ~opposite) | bit;
    return true;
}

bool GmCamFlyKeyUp(uint32_t key) {
    uint32_t bit = 0;
    switch (key) {
    case 87: bit = GMCAM_FLY_FORWARD; break;
    case 83: bit = GMCAM_FLY_BACK; break;
    case 65: bit = GMCAM_FLY_LEFT; break;
    case 68: bit = GMCAM_FLY_RIGHT; break;
    case 27: bit = GMCAM_FLY_UP; break;
    case 26: bit = GMCAM_FLY_DOWN; break;
    case 81: bit = GMCAM_FLY_TURN_LEFT; break;
    case 69: bit = GMCAM_FLY_TURN_RIGHT; break;
    case 50: bit = GMCAM_FLY_TILT_UP; break;
    case 90: bit = GMCAM_FLY_TILT_DOWN; break;
    case GMCAM_FLY_KEY_REPORT:
        s_flyKeys &= ~GMCAM_FLY_REPORT;
        return false;
    case GMCAM_FLY_KEY_SLOWER:
    case GMCAM_FLY_KEY_FASTER:
        // The factor changes on the press alone, so there is nothing to undo; the result matches
        // that of the key down.
        return true;
    default:
        return false;
    }
    // Clears only this key's own bit, so releasing a key that its opposite has displaced does not
    // stop the opposite.
    s_flyKeys &= ~bit;
    return true;
}

uint32_t GmCamFlyKeys() { return s_flyKeys; }
float GmCamFlySpeedFactor() { return s_flySpeedFactor; }

// A key bit otherwise stays set until its key up arrives, so a release that goes missing would
// leave the camera drifting until this is called.
void GmCamFlyReset() {
    s_flyKeys = 0;
    s_flySpeedFactor = 1.0f;
}

// Takes no starting values, as the view comes from the script in each update.
std::unique_ptr<CGmCamController> GmCamNewCinematic(GmCamState*, const GmCamControllerArgs&) {
    return std::make_unique<CGmCamCinematic>();
}
std::unique_ptr<CGmCamController> GmCamNewOrbit(GmCamState* state, const GmCamControllerArgs& args) {
    return std::make_unique<CGmCamOrbit>(state, args.agent);
}
std::unique_ptr<CGmCamController> GmCamNewFly(GmCamState* state, const GmCamControllerArgs& args) {
    return std::make_unique<CGmCamFly>(state, args.agent);
}
// The director flag picks the mode for the controller's whole life; changing mode means creating a
// new one.
std::unique_ptr<CGmCamController> GmCamNewSpectate(GmCamState* state, const GmCamControllerArgs& args,
                                                   bool director) {
    return std::make_unique<CGmCamSpectate>(state, args, director);
}
