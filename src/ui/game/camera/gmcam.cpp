// The game camera object: requests and modes, the controller's life, the
// buff table, shake and the own-character fade.
#include "ui/game/camera/gmcam.h"

#include "core/error/error.h"
#include "ui/game/camera/gmcamctl.h"
#include "ui/game/camera/gmcamworld.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A sliding window of three random offsets. ShakeOffset blends them by phase, which runs from 0 at
// cur to 1 at next; AdvanceShake then moves the window on by one.
struct SmoothShake {
    float amplitude = 0, period = 0, phase = 0;
    CVector3 prev = {0, 0, 0}, cur = {0, 0, 0}, next = {0, 0, 0};
};

struct GmCam {
    // The followed agent, or 0. It and markerId exclude each other: setting one through its setter
    // clears the other.
    uint32_t m_agent = 0;
    // Kept outside the controller, so the view carries over when Rebuild swaps controllers.
    GmCamState state;
    // Null when a mode lacks the subject it needs; callers must test it.
    std::unique_ptr<CGmCamController> m_controller;
    // Turn rates, not angles: they stay in force and are scaled by elapsed time on each update.
    CVector2 keyRotation = {0, 0};
    // The agent and alpha last handed to the world. Agent 0 with alpha 255 means nothing is faded.
    uint32_t fadedAgent = 0;
    uint8_t fadedAlpha = 255;
    uint32_t focusAgent = 0;
    // The fallback for a view with no horizontal direction. The start values differ in x and y, so
    // even the first fallback is usable.
    CVector3 lastEye = {1, 1, 1}, lastTarget = {0, 0, 0};
    uint32_t markerId = 0;
    uint32_t useReverseEye = 0;
    // A non-zero smoothShakePeriod selects the smooth shake; otherwise jitterAmplitude applies.
    // Neither shows once shakeTimeLeft is 0.
    float shakeTimeLeft = 0, jitterAmplitude = 0, smoothShakePeriod = 0;
    // The mode last applied from the requests, which GmCamSetMode compares against to see whether
    // a rebuild is due.
    uint32_t mode = 0;
    SmoothShake smoothShake;
    // Buffs now held, in order of arrival, so that a newly made controller can be told about them.
    std::vector<GmCamBuff> buffs;
    // Controllers replaced while one of theirs ran (a cinematic that ends
    // itself): destroyed once it has returned.
    std::vector<std::unique_ptr<CGmCamController>> retired;
    // True while GmCamUpdate is inside controller calls; tells DropController to keep the object
    // alive.
    bool updating = false;
};

GmCam* s_cam = nullptr;
// One on/off value per request. Several can be on at once, and ModeOfRequests picks the winner.
uint32_t s_mode[GMCAM_REQUESTS];

// Turn input per second at rate 1: half a second at full rate gives 0.5 * 1600 = 800.
constexpr float KEY_TURN_PIXELS = 1600.0f;
// The fade band runs from 55 to 65 units; squared, so the range tests need no square root.
constexpr float FADE_NEAR2 = 55.0f * 55.0f;
constexpr float FADE_FAR2 = 65.0f * 65.0f;
constexpr float DEFAULT_EYE_PITCH = 0.224f;
constexpr float DEFAULT_EYE_DISTANCE = 400.0f;
constexpr float DEFAULT_EYE_RAISE = 80.0f;
constexpr uint32_t PAIR_MISSIONS[] = {686, 687, 688};

GmCam& Cam() {
    ASSERT_MSG(s_cam, "GmCamStartup");
    return *s_cam;
}

// Priority order: {request, mode}.
constexpr uint32_t PRIORITY[][2] = {
    {GMCAM_REQUEST_FLY, 3},           {GMCAM_REQUEST_DIRECTOR, 8}, {GMCAM_REQUEST_SPECTATE, 7},
    {GMCAM_REQUEST_CINEMATIC, 1},     {GMCAM_REQUEST_ORBIT, 2},    {GMCAM_REQUEST_PAIR, 9},
    {GMCAM_REQUEST_SLOW_FACING, 6},   {GMCAM_REQUEST_BEHIND_FACING, 4}, {GMCAM_REQUEST_BEHIND_MOVEMENT, 5},
};

// The first row whose request is on wins: with cinematic and behind-facing both on, the result is
// 1. Switching the winner off falls back to the next one still on.
uint32_t ModeOfRequests() {
    for (const auto& row : PRIORITY)
        if (s_mode[row[0]])
            return row[1];
    return GMCAM_MODE_DEFAULT;
}

// True if the skill is in the list and the current mission is one of the pair missions. The answer
// depends on the mission at the time of the call.
bool IsPairSkill(uint32_t skill) {
    const bool skillFits = (skill >= 2310 && skill <= 2327) || (skill >= 2401 && skill <= 2408) || skill == 2410;
    if (!skillFits)
        return false;
    const uint32_t mission = GmCamWorld()->MissionId();
    return std::find(std::begin(PAIR_MISSIONS), std::end(PAIR_MISSIONS), mission) != std::end(PAIR_MISSIONS);
}

void DropController(GmCam& cam) {
    if (!cam.m_controller)
        return;
    // Detach comes first, while the controller is still whole and can write to the shared state.
    cam.m_controller->OnDetach(&cam.state);
    if (cam.updating)
        cam.retired.push_back(std::move(cam.m_controller));
    // After the move above the pointer is already null and this does nothing; outside an update it
    // destroys the controller.
    cam.m_controller.reset();
}

// Replaces the controller to match cam.mode, the agent, the marker and the focus agent, so callers
// must store those first.
void Rebuild() {
    GmCam& cam = Cam();
    DropController(cam);
    const GmCamControllerArgs args = {cam.m_agent, cam.markerId, cam.focusAgent};
    const uint32_t mode = cam.mode;
    // Flying follows nothing, so it is created without an agent or marker.
    if (mode == GMCAM_MODE_FLY) {
        cam.m_controller = GmCamCreateController(mode, &cam.state, args);
    } else if (mode == GMCAM_MODE_SPECTATE || mode == GMCAM_MODE_DIRECTOR) {
        // With neither subject the controller stays null, and GmCamUpdate then leaves the caller's
        // view untouched.
        if (cam.m_agent || cam.markerId)
            cam.m_controller = GmCamCreateController(mode, &cam.state, args);
    } else {
        // A missing or invalid agent gets the default controller, but cam.mode keeps the requested
        // mode, so a later rebuild with a valid agent can still reach it.
        const bool valid = cam.m_agent && GmCamWorld()->AgentValid(cam.m_agent);
        cam.m_controller = GmCamCreateController(valid ? mode : GMCAM_MODE_DEFAULT, &cam.state, args);
        const uint32_t made = valid ? mode : GMCAM_MODE_DEFAULT;
        // These four modes have the held buffs replayed, since a new controller has not seen them
        // arrive.
        if (made == GMCAM_MODE_DEFAULT || made == GMCAM_MODE_BEHIND_FACING || made == GMCAM_MODE_BEHIND_MOVEMENT ||
            made == GMCAM_MODE_SLOW_FACING) {
            ASSERT_MSG(cam.m_controller, "m_controller");
            for (const GmCamBuff& buff : cam.buffs)
                cam.m_controller->OnBuffAdded(buff.skill);
        }
    }
}

void AdvanceShake(SmoothShake* shake) {
    CGmCamWorld* world = GmCamWorld();
    // Oldest first: each point must be copied on before it is overwritten.
    shake->prev = shake->cur;
    shake->cur = shake->next;
    const float a = shake->amplitude;
    shake->next.x = (world->Random() - 0.5f) * a;
    shake->next.y = (world->Random() - 0.5f) * a;
    shake->next.z = (world->Random() - 0.5f) * a;
}

// Gives the offset for the current moment. Plain jitter draws new random numbers on every call, so
// two view queries in one frame differ; the smooth kind depends on phase alone.
CVector3 ShakeOffset(GmCam& cam) {
    if (cam.shakeTimeLeft == 0)
        return {0, 0, 0};
    if (cam.smoothShakePeriod == 0) {
        CGmCamWorld* world = GmCamWorld();
        const float a = cam.jitterAmplitude;
        const float x = (world->Random() - 0.5f) * a;
        const float y = (world->Random() - 0.5f) * a;
        const float z = (world->Random() - 0.5f) * a;
        return {x, y, z};
    }
    const SmoothShake& s = cam.smoothShake;
    const float u = s.phase;
    // The weights sum to 1. At u = 0 they are 0, 1, 0, which is cur; at u = 1 they are 0, 0, 1,
    // which is next. AdvanceShake turns next into cur as phase drops by 1, so the offset does not
    // jump. At u = 0.5 they are about -0.094, 0.688 and 0.406.
    const float a = -0.25f * u * u * u + 0.75f * u * u;
    const float w0 = a - 0.5f * u, w1 = 1 - 2 * a, w2 = a + 0.5f * u;
    return {s.prev.x * w0 + s.cur.x * w1 + s.next.x * w2, s.prev.y * w0 + s.cur.y * w1 + s.next.y * w2,
            s.prev.z * w0 + s.cur.z * w1 + s.next.z * w2};
}

void ClearShake(GmCam& cam) {
    cam.shakeTimeLeft = 0;
    cam.jitterAmplitude = 0;
    cam.smoothShakePeriod = 0;
    cam.smoothShake = SmoothShake{};
}

bool HighViewHeld(const GmCam& cam) {
    for (const GmCamBuff& buff : cam.buffs)
        if (buff.skill == 2504)
            return true;
    return false;
}

// Sets the controlled agent's alpha from the distance between eye and target, and restores the
// agent faded before if it is a different one.
void Fade(GmCam& cam, const CVector3& eye, const CVector3& target) {
    // Skill 2504 suspends fading: the alpha last set stays as it is.
    if (HighViewHeld(cam))
        return;
    CGmCamWorld* world = GmCamWorld();
    const float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
    float d2 = dx * dx + dy * dy + dz * dz;
    // NaN fails every range test and would reach the cast to uint8_t, where the conversion is
    // undefined.
    if (std::isnan(d2))
        d2 = GMCAM_UNSET;
    // From 65 units on, the agent is taken as 0, which makes the restore step below release the
    // one faded before.
    const uint32_t agent = d2 < FADE_FAR2 ? world->ControlledAgent() : 0;
    // Inside the band alpha rises linearly: at distance 60 it is (60 - 55) / 10 * 255 = 127.5,
    // rounded to 128.
    uint8_t alpha;
    if (d2 <= FADE_NEAR2)
        alpha = 0;
    else if (d2 >= FADE_FAR2)
        alpha = 255;
    else
        alpha = uint8_t(std::min(std::round((std::sqrt(d2) - 55.0f) / 10.0f * 255.0f), 255.0f));
    // Skips the world calls while neither the agent nor its alpha has changed.
    if (agent == cam.fadedAgent && alpha == cam.fadedAlpha)
        return;
    // The previous agent may have left the world since, so it is checked before its alpha is put
    // back to 255.
    if (cam.fadedAgent && cam.fadedAgent != agent && world->AgentValid(cam.fadedAgent)) {
        world->AgentSetAlpha(cam.fadedAgent, 255);
        world->SetHiddenByCamera(false);
    }
    if (agent && world->AgentValid(agent)) {
        world->AgentSetAlpha(agent, alpha);
        world->SetHiddenByCamera(alpha == 0);
    }
    cam.fadedAgent = agent;
    cam.fadedAlpha = alpha;
}

}  // namespace

void GmCamStartup() {
    ASSERT(!s_cam);
    s_cam = new GmCam;
    // The state is initialised before GmCamReset, which works on the existing object through
    // Cam().
    GmCamStateInit(&s_cam->state);
    ClearShake(*s_cam);
    s_cam->buffs.reserve(8);
    GmCamReset();
}

void GmCamShutdown() {
    // Shutting down twice, or without a startup, does nothing.
    if (!s_cam)
        return;
    // Runs while s_cam is still set, so the controller is detached properly before the object
    // goes.
    GmCamReset();
    delete s_cam;
    s_cam = nullptr;
}

void GmCamReset() {
    GmCam& cam = Cam();
    std::fill(std::begin(s_mode), std::end(s_mode), 0u);
    // Must come before the state reset, as OnDetach is given the state.
    DropController(cam);
    cam.m_agent = 0;
    cam.buffs.clear();
    GmCamStateReset(&cam.state);
    cam.keyRotation = {0, 0};
    cam.lastEye = {1, 1, 1};
    cam.lastTarget = {0, 0, 0};
    ClearShake(cam);
    cam.fadedAgent = 0;
    cam.fadedAlpha = 255;
    cam.focusAgent = 0;
    cam.markerId = 0;
    cam.useReverseEye = 0;
    cam.mode = 0;
    GmCamControllersReset();
}

// Advances the shake, feeds held keys to the controller, steps it and reads the view. The outputs
// are not written when there is no controller or its Update returns false.
void GmCamUpdate(float elapsed, CVector3* outEye, CVector3* outTarget, float* outFov) {
    GmCam& cam = Cam();
    // 1. Shake time.
    SmoothShake& smooth = cam.smoothShake;
    // The smooth shake is cleared on the update after its time ran out; until then ShakeOffset
    // already gives zero.
    if (cam.shakeTimeLeft == 0 && cam.smoothShakePeriod != 0) {
        cam.smoothShakePeriod = 0;
        smooth = SmoothShake{};
    } else {
        // Clamped to exactly 0, which the equality tests on the remaining time rely on.
        cam.shakeTimeLeft = std::max(cam.shakeTimeLeft - elapsed, 0.0f);
        if (cam.smoothShakePeriod != 0 && smooth.period > 0) {
            smooth.phase += elapsed / smooth.period;
            // A long frame can cross several points: from phase 0 with elapsed 0.25 and period
            // 0.1, phase becomes 2.5, two points are passed and 0.5 remains. The check that period
            // is positive prevents a division by zero.
            while (smooth.phase > 1) {
                AdvanceShake(&smooth);
                smooth.phase -= 1;
            }
        }
    }
    // 2. No controller.
    if (!cam.m_controller)
        return;
    // Set before the key input, since a controller may be replaced from inside OnInput as well as
    // Update.
    cam.updating = true;
    // 3. Keyboard turn.
    if (cam.keyRotation.x != 0 || cam.keyRotation.y != 0) {
        cam.m_controller->OnInput(&cam.state, GMCAM_INPUT_TURN,
                                  {cam.keyRotation.x * elapsed * KEY_TURN_PIXELS,
                                   cam.keyRotation.y * elapsed * KEY_TURN_PIXELS});
        cam.state.sinceCameraInput = 0;
    }
    // 4. The controller's step.
    const bool viewed = cam.m_controller && cam.m_controller->Update(&cam.state, elapsed, cam.m_agent);
    cam.updating = false;
    // The controller calls have returned by now, so replaced controllers can be destroyed.
    cam.retired.clear();
    if (!viewed)
        return;
    // 5. The view.
    GmCamGetView(true, outEye, outTarget, outFov);
    // 6, 7. The own character fades as the eye comes close.
    Fade(cam, *outEye, *outTarget);
}

// Builds the view from the state plus shake. It also records the result as the fallback, so even a
// mere query changes lastEye and lastTarget.
void GmCamGetView(bool useReverse, CVector3* outEye, CVector3* outTarget, float* outFov) {
    GmCam& cam = Cam();
    const GmCamState& state = cam.state;
    CVector3 eye = (useReverse && cam.useReverseEye) ? state.reverseEye.current : state.eye.current;
    CVector3 target = state.target.current;
    *outFov = state.fov;
    ASSERT_MSG(*outFov != 0.0f, "*fov != 0.0f");
    const CVector3 shake = ShakeOffset(cam);
    // Eye and target move by the same offset, so shaking shifts the view without turning it.
    eye = {eye.x + shake.x, eye.y + shake.y, eye.z + shake.z};
    target = {target.x + shake.x, target.y + shake.y, target.z + shake.z};
    // An eye straight above or below the target has no horizontal direction. The last usable pair
    // is returned instead, while the field of view is still the current one.
    if (eye.x == target.x && eye.y == target.y) {
        *outEye = cam.lastEye;
        *outTarget = cam.lastTarget;
        return;
    }
    cam.lastEye = *outEye = eye;
    cam.lastTarget = *outTarget = target;
}

// The result is not normalised: its length is the distance from eye to target.
void GmCamGetViewDir(CVector3* outDir) {
    CVector3 eye, target;
    float fov;
    GmCamGetView(true, &eye, &target, &fov);
    *outDir = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
}

void GmCamQueryView(CVector3* position, CVector3* target, float* fov) {
    ASSERT_MSG(position, "position");
    ASSERT_MSG(target, "target");
    ASSERT_MSG(fov, "fov");
    *position = *target = {0, 0, 0};
    *fov = 0;
    GmCamGetView(true, position, target, fov);
}

// Stores the request and rebuilds only if the winning mode changes. With cinematic on, switching
// behind-facing on has no effect until cinematic goes off.
void GmCamSetMode(uint32_t request, uint32_t on) {
    ASSERT_MSG(request < GMCAM_REQUESTS, "mode < arrsize(s_mode)");
    s_mode[request] = on;
    const uint32_t mode = ModeOfRequests();
    GmCam& cam = Cam();
    if (mode != cam.mode) {
        // Stored first because Rebuild reads the mode from cam.
        cam.mode = mode;
        Rebuild();
    }
}

// Returns the request's own value, even when a higher one overrides it; GmCamActiveMode gives the
// winner.
uint32_t GmCamGetMode(uint32_t request) {
    ASSERT_MSG(request < GMCAM_REQUESTS, "mode < arrsize(s_mode)");
    return s_mode[request];
}

uint32_t GmCamActiveMode() { return Cam().mode; }

// Rebuilds even when the agent is unchanged, which makes a fresh controller.
void GmCamSetAgent(uint32_t agent) {
    GmCam& cam = Cam();
    cam.m_agent = agent;
    cam.markerId = 0;
    Rebuild();
}

void GmCamSetMarker(uint32_t marker) {
    GmCam& cam = Cam();
    cam.m_agent = 0;
    cam.markerId = marker;
    Rebuild();
}

void GmCamOnAgentRemoved(uint32_t agent) {
    GmCam& cam = Cam();
    if (agent != cam.m_agent)
        return;
    cam.m_agent = 0;
    // A cinematic keeps its controller without the agent; from then on its Update is passed agent
    // 0.
    if (cam.mode != GMCAM_MODE_CINEMATIC)
        Rebuild();
}

// Works as a toggle: 0, the followed agent or the agent already focused clears the focus, and
// another agent replaces it.
void GmCamSetFocusAgent(uint32_t agent) {
    GmCam& cam = Cam();
    if (!agent || agent == cam.m_agent || agent == cam.focusAgent) {
        // With no focus to clear, the controller is left alone.
        if (!cam.focusAgent)
            return;
        cam.focusAgent = 0;
    } else {
        cam.focusAgent = agent;
    }
    Rebuild();
}

uint32_t GmCamGetFocusAgent() { return Cam().focusAgent; }

void GmCamSetReverseView(uint32_t on) {
    // The reverse view cannot be switched on while flying is requested; switching it off is always
    // accepted.
    if (on && s_mode[GMCAM_REQUEST_FLY])
        return;
    Cam().useReverseEye = on;
}

void GmCamMouseMove(uint32_t kind, const CVector2& delta) {
    GmCam& cam = Cam();
    CVector2 d = delta;
    // The inversion is applied to a copy before the controller is called, so controllers get y
    // already flipped.
    if (cam.state.flags & GMCAM_FLAG_INVERT_Y)
        d.y = -d.y;
    if (cam.m_controller)
        cam.m_controller->OnInput(&cam.state, kind, d);
    // Counts as camera input even when no controller is there to take it.
    cam.state.sinceCameraInput = 0;
}

void GmCamMouseWheel(int32_t notches) {
    GmCam& cam = Cam();
    if (cam.m_controller)
        cam.m_controller->OnWheel(&cam.state, notches);
    cam.state.sinceCameraInput = 0;
}

void GmCamSetKeyRotation(const CVector2& rates) {
    GmCam& cam = Cam();
    cam.keyRotation = rates;
    // Inversion is applied when the rates are set, not on each update, so the stored y is already
    // final.
    if (cam.state.flags & GMCAM_FLAG_INVERT_Y)
        cam.keyRotation.y = -cam.keyRotation.y;
}

void GmCamSetInvertY(bool on) {
    GmCamState& state = Cam().state;
    // Changes this one bit and leaves the other flags alone.
    state.flags = on ? (state.flags | GMCAM_FLAG_INVERT_Y) : (state.flags & ~GMCAM_FLAG_INVERT_Y);
}

void GmCamSetFreeLook(bool on) {
    GmCamState& state = Cam().state;
    state.flags = on ? (state.flags | GMCAM_FLAG_FREE_LOOK) : (state.flags & ~GMCAM_FLAG_FREE_LOOK);
}

bool GmCamIsFreeLook() { return (Cam().state.flags & GMCAM_FLAG_FREE_LOOK) != 0; }
void GmCamNoteWalk() { Cam().state.sinceWalk = 0; }
void GmCamNoteAction() { Cam().state.sinceAction = 0; }
void GmCamNoteTargetAction() { Cam().state.sinceTargetAction = 0; }
bool GmCamFlyKeyDownHandled(uint32_t key) { return GmCamFlyKeyDown(key); }
bool GmCamFlyKeyUpHandled(uint32_t key) { return GmCamFlyKeyUp(key); }

// The mode request comes before the push: if it causes a rebuild, the replay does not yet include
// this buff, and the call at the end reports it once.
void GmCamOnBuffAdded(const GmCamBuff& buff) {
    if (IsPairSkill(buff.skill))
        GmCamSetMode(GMCAM_REQUEST_PAIR, 1);
    GmCam& cam = Cam();
    cam.buffs.push_back(buff);
    if (cam.m_controller)
        cam.m_controller->OnBuffAdded(buff.skill);
}

void GmCamOnBuffRemoved(uint32_t buffId) {
    GmCam& cam = Cam();
    auto it = std::find_if(cam.buffs.begin(), cam.buffs.end(),
                           [buffId](const GmCamBuff& buff) { return buff.buffId == buffId; });
    // Removing an unknown id does nothing.
    if (it == cam.buffs.end())
        return;
    // Copied out because erase invalidates the iterator, and the skill is needed afterwards.
    const uint32_t skill = it->skill;
    if (cam.m_controller)
        cam.m_controller->OnBuffRemoved(skill);
    // Erased before the mode request, so that a rebuild does not replay the removed buff to the
    // new controller.
    cam.buffs.erase(it);
    if (IsPairSkill(skill))
        GmCamSetMode(GMCAM_REQUEST_PAIR, 0);
}

void GmCamShake(float amplitude, float seconds) {
    GmCam& cam = Cam();
    cam.jitterAmplitude = amplitude;
    // Replaces the time left of a running shake; the two are not added.
    cam.shakeTimeLeft = seconds;
}

void GmCamShakeSmooth(float amplitude, float period, float seconds) {
    GmCam& cam = Cam();
    SmoothShake& s = cam.smoothShake;
    s.amplitude = amplitude;
    s.period = period;
    s.phase = 0;
    s.prev = s.cur = s.next = {0, 0, 0};
    // Three advances push out the zeros and fill prev, cur and next with random points, so the
    // shake is at an offset from its first frame.
    for (int i = 0; i < 3; ++i)
        AdvanceShake(&s);
    cam.jitterAmplitude = 0;
    cam.shakeTimeLeft = seconds;
    cam.smoothShakePeriod = period;
}

// Converts to radians, so 180 degrees becomes GMCAM_PI. It sets the global default and does not
// touch the current state's field of view.
void GmCamSetFov(float degrees) { g_gmCamDefaultFov = degrees * GMCAM_PI / 180.0f; }
// The floor keeps the sensitivity above zero, whatever value is passed.
void GmCamSetSensitivity(float value) { g_gmCamSensitivity = std::max(value, 0.001f); }

// Places the target 80 below the map altitude value at the point and the eye 400 units away from
// it. At yaw 0 the eye's x is about 390 less than the target's and its z about 89 less. Nothing in
// the camera object is changed.
void GmCamGetDefaultEye(const CVector2& point, float yaw, CVector3* outEye, CVector3* outTarget) {
    *outTarget = {point.x, point.y, GmCamWorld()->MapAltitude(point.x, point.y) - DEFAULT_EYE_RAISE};
    const float c = std::cos(DEFAULT_EYE_PITCH);
    *outEye = {outTarget->x - DEFAULT_EYE_DISTANCE * std::cos(yaw) * c,
               outTarget->y - DEFAULT_EYE_DISTANCE * std::sin(yaw) * c,
               outTarget->z - DEFAULT_EYE_DISTANCE * std::sin(DEFAULT_EYE_PITCH)};
}

// Points into the camera object, so it must not be used after GmCamShutdown.
GmCamState* GmCamGetState() { return &Cam().state; }
bool GmCamHasController() { return Cam().m_controller != nullptr; }
uint32_t GmCamFadedAgent() { return Cam().fadedAgent; }
uint8_t GmCamFadedAlpha() { return Cam().fadedAlpha; }
