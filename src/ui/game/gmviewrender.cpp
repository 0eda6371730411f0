// The world through the game view: each frame the agent views' models are
// gathered and the map follows the camera (render message); when the view
// draws, it takes the camera's projection, picks the agent under the
// cursor every fourth frame, and the map's pass and the post-processing
// draw the world behind the heads-up windows.
#include "base/rtl/log/log.h"
#include "client/param/param.h"
#include "ui/controls/uiclassart.h"
#include "ui/game/gmview_internal.h"

namespace {

constexpr float FAR_PLANE = 48000.0f;
constexpr uint32_t PROJECTION_WIDE = 2;
constexpr uint32_t PROJECTION_PLAIN = 0;

GmViewWorldCalls s_calls{};
// The agent views' models of the frame (each holds a reference).
TArray<HGrModel> s_models;

constexpr float FRUSTUM_LIMIT = 1e6f;

}  // namespace

bool GmViewCheckFrustum() {
    const GmViewState& state = GmViewGetState();
    GrVector3 corners[8];
    bool valid = true;
    uint32_t n = 0;
    for (uint32_t farPlane = 0; farPlane < 2; ++farPlane)
        for (float y : {-1.0f, 1.0f})
            for (float x : {-1.0f, 1.0f}) {
                GrVector3& p = corners[n++];
                GrTransformScreenToWorld(&p, x, y, farPlane);
                for (float c : {p.x, p.y, p.z})
                    if (!(c >= -FRUSTUM_LIMIT && c <= FRUSTUM_LIMIT))
                        valid = false;
            }
    if (valid)
        return true;
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    if (!GmViewFrustumLogDue())
        return false;
    LogMsg(LOG_SEVERITY_ERROR, "Invalid frustum:");
    LogMsg(LOG_SEVERITY_ERROR, "Fov = %f", double(state.fov));
    LogMsg(LOG_SEVERITY_ERROR, "Position = %f, %f, %f", double(state.eye.x), double(state.eye.y), double(state.eye.z));
    LogMsg(LOG_SEVERITY_ERROR, "Target = %f, %f, %f", double(state.target.x), double(state.target.y),
           double(state.target.z));
    for (uint32_t i = 0; i < 8; ++i)
        LogMsg(LOG_SEVERITY_ERROR, "Point %u: %f, %f, %f", i, double(corners[i].x), double(corners[i].y),
               double(corners[i].z));
    return false;
}

namespace {

void Pick(FrameId view) {
    GmViewState& state = GmViewGetState();
    // A cinematic owns the cursor.
    if (state.flags & GM_VIEW_FLAG_HUD_CINEMATIC) {
        if (state.pickedType) {
            FrameClearCursor(view);
            state.pickedType = 0;
        }
        return;
    }
    if (state.frameCounter % GM_VIEW_PICK_PERIOD != 0)
        return;
    uint32_t picked = 0;
    if ((state.flags & GM_VIEW_FLAG_HOVER_PICK) && s_calls.pick) {
        uint32_t filter = (state.flags & GM_VIEW_FLAG_HOVER_REDUCED) ? GM_VIEW_PICK_FILTER_GADGETS : GM_VIEW_PICK_FILTER;
        if (!state.place.observer)
            filter |= GM_VIEW_PICK_FILTER_NOT_OBSERVING;
        picked = s_calls.pick(state.cursor.x, state.cursor.y, filter);
    }
    const bool buttonsUp = !FrameIsButtonDown(FRAME_MOUSE_BUTTON_LEFT) && !FrameIsButtonDown(FRAME_MOUSE_BUTTON_RIGHT) &&
                           !FrameIsButtonDown(FRAME_MOUSE_BUTTON_MIDDLE);
    if ((state.flags & (GM_VIEW_FLAG_CURSOR_KNOWN | GM_VIEW_FLAG_NAME_PINNED)) == GM_VIEW_FLAG_CURSOR_KNOWN && buttonsUp &&
        s_calls.setHover)
        s_calls.setHover(picked);
    const uint32_t type = picked && s_calls.viewType ? s_calls.viewType(picked) : 0;
    if (type == state.pickedType)
        return;
    state.pickedType = type;
    if (!picked) {
        FrameClearCursor(view);
        return;
    }
    const bool foe = s_calls.allegiance && s_calls.allegiance(picked) == 3;
    FrameSetCursorFile(view, UiArtName(foe ? GM_VIEW_CURSOR_FOE : GM_VIEW_CURSOR_AGENT), 0, 0);
}

}  // namespace

void GmViewSetWorldCalls(const GmViewWorldCalls* calls) { s_calls = calls ? *calls : GmViewWorldCalls{}; }
const GmViewWorldCalls& GmViewGetWorldCalls() { return s_calls; }

void GmViewDropWorldModels() {
    if (s_calls.releaseModels)
        s_calls.releaseModels(&s_models);
    s_models.SetCount(0);
}

void GmViewRenderWorld(float seconds) {
    GmViewState& state = GmViewGetState();
    ++state.frameCounter;
    state.renderSeconds = seconds;
    // Models a frame gathered but never drew (the view was not drawn).
    GmViewDropWorldModels();
    if (s_calls.agentsCollect)
        s_calls.agentsCollect(seconds, &s_models);
    state.worldReady = state.cameraKnown && s_calls.mapUpdate && s_calls.mapUpdate(seconds, state.eye, state.target);
}

void GmViewDrawWorld(FrameId view) {
    GmViewState& state = GmViewGetState();
    if (!state.worldReady || !state.cameraKnown || !(state.fov > 0.0f)) {
        GmViewDropWorldModels();
        return;
    }
    const bool plain = ParamGetFlag(PARAM_FLAG_OLDFOV) || (state.flags & GM_VIEW_FLAG_HUD_CINEMATIC);
    FrameSetViewProjection(view, state.fov, FAR_PLANE, plain ? PROJECTION_PLAIN : PROJECTION_WIDE);
    // The user interface drew with its own view since the last set-up.
    state.setupDone = false;
    GmViewCameraSetup(view);
    state.frustumValid = GmViewCheckFrustum();
    Pick(view);
    const uint32_t agentModels = s_models.Count();
    uint32_t clear = 0, clearColor = 0;
    bool extraInput = false;
    if (s_calls.mapPass)
        extraInput = s_calls.mapPass(state.renderSeconds, &s_models,
                                     (state.flags & GM_VIEW_FLAG_MODEL_LIST) != 0, &clear, &clearColor);
    if (extraInput)
        state.flags |= GM_VIEW_FLAG_POSTPROC_INPUT;
    else
        state.flags &= ~GM_VIEW_FLAG_POSTPROC_INPUT;
    // No effects under a full-screen world map or while a cinematic holds
    // the heads-up display back.
    const bool mapCovers = (state.flags & GM_VIEW_FLAG_WORLD_MAP_FULL) != 0;
    const bool effects = !mapCovers && !(state.flags & GM_VIEW_FLAG_HUD_CINEMATIC);
    if (s_calls.postProcess)
        s_calls.postProcess(&s_models, clear, clearColor, effects);
    // Only the agent views' models carry references of their own.
    s_models.SetCount(agentModels);
    GmViewDropWorldModels();
}
