// The views' start and end, the frame's fixed order, the camera and the
// hiding of all views.
#include "engine/agentview/agentview.h"

#include "core/error/error.h"
#include "engine/agent/agent.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avghost.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avmapflag.h"
#include "engine/agentview/avselect.h"
#include "engine/agentview/avshadow.h"
#include "engine/agentview/avtrigger.h"
#include "engine/agentview/avview.h"

#include <cmath>

namespace {

// dir is kept at unit length beside the two points, so readers need not normalise it. Before the
// first AvSetCamera it looks from the origin along +z.
struct Camera {
    GrVector3 eye{0, 0, 0};
    GrVector3 target{0, 0, 1};
    GrVector3 dir{0, 0, 1};
};
Camera s_camera;

}  // namespace

void AvInit() {
    TriggersReset();
    // AvFrameUpdate reaches these three steps through the hook table and skips a null entry, so
    // they must be set before the first frame.
    g_avHooks.triggersAdvance = TriggersAdvance;
    g_avHooks.shadowCompleteTransitions = ShadowCompleteTransitions;
    g_avHooks.advanceHealthBarPulse = AdvanceHealthBarPulse;
    ManagerInit();
    CharViewStaticsInit();
    SelectInit();
    ShadowInitialize();
    SeqFallbacksInit();
    AnimDataInit();
    if (g_avHooks.effectsStart)
        g_avHooks.effectsStart();
}

// Agents go first, while the manager, the selection and the effects are still there.
void AvShutdown() {
    AgentClearAll(1);
    if (g_avHooks.effectsShutdown)
        g_avHooks.effectsShutdown();
    AvActionPointsFree();
    SelectShutdown();
    SeqFallbacksShutdown();
    ManagerShutdown();
    CharViewStaticsShutdown();
    if (g_avHooks.objectsShutdown)
        g_avHooks.objectsShutdown();
    SelectRingsShutdown();
    // The views have let go of their animation data.
    AnimDataShutdown();
    // The views have let go of their effects, triggers and records.
    ShadowShutdown();
    // The flags' markers are effects: they go with the effects.
    AvFlagShutdown();
    // Releasing a ghost cancels its pending triggers, so this has to come before TriggersShutdown.
    GhostsShutdown();
    TriggersShutdown();
    CharPoolsShutdown();
}

// A step of zero skips the whole update, hooks included.
void AvFrameUpdate(float seconds) {
    if (seconds == 0)
        return;
    // Agents count whole milliseconds: 0.0166 s becomes 17, and a step under half a millisecond
    // becomes 0 while the later calls still get the exact seconds.
    AgentAdvance(uint32_t(std::lround(seconds * 1000.0f)));
    if (g_avHooks.pendingGhostsUpdate)
        g_avHooks.pendingGhostsUpdate();
    if (g_avHooks.musicUpdate)
        g_avHooks.musicUpdate(seconds);
    if (g_avHooks.triggersAdvance)
        g_avHooks.triggersAdvance(seconds);
    ManagerUpdate(seconds);
    if (g_avHooks.selectUpdate)
        g_avHooks.selectUpdate(seconds);
    if (g_avHooks.shadowCompleteTransitions)
        g_avHooks.shadowCompleteTransitions();
}

void AvRender(float seconds, TArray<HGrModel>* out) {
    if (g_avHooks.compositeUpdate)
        g_avHooks.compositeUpdate();
    // Shadows are assigned around the controlled agent, or around the origin when it has no view.
    CVector3 point{0, 0, 0};
    if (CAgentView* controlled = ManagerFindAgent(ManagerGetControlledAgent()))
        point = controlled->Position();
    ShadowAssignByProximity(point);
    if (g_avHooks.drawBeforeViews)
        g_avHooks.drawBeforeViews(seconds, out);
    ManagerRender(seconds, out);
    SelectRingsDraw(seconds, out);
    // Ghosts advance here and not in AvFrameUpdate, so they move only when a frame is drawn.
    GhostsUpdate(seconds, out);
    if (g_avHooks.drawAfterViews)
        g_avHooks.drawAfterViews(seconds, out);
}

void AvSetCamera(const GrVector3& eye, const GrVector3& target) {
    s_camera.eye = eye;
    s_camera.target = target;
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // When eye and target coincide there is no direction, and the last one is kept. From the
    // origin to (3, 0, 4) the length is 5 and dir becomes (0.6, 0, 0.8).
    if (length > 0)
        s_camera.dir = {dx / length, dy / length, dz / length};
}

GrVector3 AvGetCameraEye() { return s_camera.eye; }
GrVector3 AvGetCameraDir() { return s_camera.dir; }

float AvCameraDistance(const GrVector3& point) {
    const float dx = point.x - s_camera.eye.x, dy = point.y - s_camera.eye.y, dz = point.z - s_camera.eye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void AvHideAll() { ManagerHide(); }

void AvShowAll() {
    // The hide count is below zero while a hide is outstanding, so a show without an earlier hide
    // is the caller's fault.
    ASSERT_MSG(ManagerHideCount() < 0, "s_hideCount");
    ManagerShow();
}

bool AvAreAllHidden() { return !ManagerIsShown(); }
