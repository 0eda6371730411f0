/*
 * Fills the game view's table of world calls with functions that forward to the agent views, the
 * map and the post-processing passes. One frame's models travel in a list the caller owns:
 * AgentsCollect appends to it, MapPass hands it to the map, PostProcess draws it, and
 * ReleaseModels closes the handles and empties it. Where a call depends on the agent manager or
 * the map being up, it tests for that first and otherwise skips the work or gives a neutral
 * answer.
 */
#include "ui/game/gmviewlive.h"

#include "base/rtl/shared/handle.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avselect.h"
#include "engine/map/map.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// Where the map's pass asks for no clearing colour of its own.
constexpr uint32_t SKY_COLOR = 0xff587898;
constexpr uint32_t CLEAR_COLOR_AND_DEPTH = 3;
// Beyond the far plane nothing is picked.
constexpr float PICK_DISTANCE_MAX = 48000.0f;

GrVector3 Gr(const CVector3& v) { return {v.x, v.y, v.z}; }

void AgentsStep(float seconds) {
    if (ManagerIsInitialized())
        AvFrameUpdate(seconds);
}

void AgentsCamera(const CVector3& eye, const CVector3& target) { AvSetCamera(Gr(eye), Gr(target)); }

// Model time advances even without an agent manager; only the collecting is skipped then.
void AgentsCollect(float seconds, TArray<HGrModel>* models) {
    ModelAdvanceTime(seconds);
    if (!ManagerIsInitialized())
        return;
    // The list may already hold models, so this marks where the new ones begin: with 3 present and
    // 5 added, the light zone is set on 5 models from index 3.
    const uint32_t first = models->Count();
    AvRender(seconds, models);
    if (models->Count() > first)
        GrModelListSetDefaultLightZone(models->Count() - first, models->Ptr() + first);
}

// Closes one handle per entry, so each entry must own a reference. Emptying the list keeps a
// second call from closing them again.
void ReleaseModels(TArray<HGrModel>* models) {
    for (HGrModel model : *models)
        HandleClose(model);
    models->SetCount(0);
}

bool MapFollow(float seconds, const CVector3& eye, const CVector3& target) {
    if (!MapIsCreated())
        return false;
    const CVector3 up{0, 0, -1};
    CVector3 viewDir{};
    // The map fills viewDir, and the model view is set from it, so this must come first.
    MapUpdate(seconds, eye, target, up, &viewDir);
    const GrVector3 grEye = Gr(eye), grDir = Gr(viewDir);
    ModelViewSet(&grEye, &grDir);
    return true;
}

bool MapPass(float seconds, TArray<HGrModel>* models, bool withModelList, uint32_t* clear, uint32_t* clearColor) {
    if (!MapIsCreated())
        return false;
    if (withModelList)
        MapRenderReflection(seconds, models->Count(), models->Ptr());
    else
        MapRenderReflection(seconds, 0, nullptr);
    return MapRenderPass({seconds, models, nullptr, clear, clearColor}) != 0;
}

void PostProcess(TArray<HGrModel>* models, uint32_t clear, uint32_t clearColor, bool effects) {
    const uint32_t color = clear ? clearColor : SKY_COLOR;
    if (effects && PostProcIsInitialized()) {
        PostProcRender(models, nullptr, 1, color);
        return;
    }
    // Without effects the view clears colour and depth itself, so an empty list still leaves a
    // clean sky.
    GrDeviceClear(nullptr, CLEAR_COLOR_AND_DEPTH, &color);
    if (models->Count())
        GrDeviceRenderModels(nullptr, models->Count(), models->Ptr(), 0);
}

// The nearest view the ray through the screen point meets, among those the
// filter takes.
uint32_t Pick(float x, float y, uint32_t filter) {
    if (!ManagerIsInitialized())
        return 0;
    GrVector3 nearPoint{}, farPoint{};
    GrTransformScreenToWorld(&nearPoint, x, y, 0);
    GrTransformScreenToWorld(&farPoint, x, y, 1);
    CVector3 dir{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // Written as a negated test so that NaN fails too; a zero or infinite length would give no
    // usable direction.
    if (!(length > 0) || !std::isfinite(length))
        return 0;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    const CVector3 origin{nearPoint.x, nearPoint.y, nearPoint.z};
    TArray<AgentId> candidates;
    ManagerCollect(filter, &candidates);
    uint32_t best = 0;
    float bestDistance = PICK_DISTANCE_MAX;
    for (AgentId agent : candidates) {
        CAgentView* view = ManagerFindAgent(agent);
        // The distance goes in as the farthest hit wanted and comes out as
        // the hit's.
        float distance = bestDistance;
        // The limit shrinks with each nearer hit: after one at 700, only a hit below 700 replaces
        // it. On a tie the earlier candidate stays.
        if (view && view->RayIntersect(origin, dir, &distance) && distance < bestDistance) {
            best = agent;
            bestDistance = distance;
        }
    }
    return best;
}

uint32_t ViewType(uint32_t agent) {
    const CAgentView* view = ManagerIsInitialized() ? ManagerFindAgent(agent) : nullptr;
    return view ? view->Type() : 0;
}

// Looks the agent up with AvCharFind because the cast needs a character view.
uint32_t Allegiance(uint32_t agent) {
    const CAgentView* view = ManagerIsInitialized() ? AvCharFind(agent) : nullptr;
    return view ? static_cast<const CCharView*>(view)->Allegiance() : AV_ALLEGIANCE_NONE;
}

// The agent under the pointer is the hovered one (lit, with its ring); 0
// clears it.
void SetHover(uint32_t agent) {
    if (ManagerIsInitialized())
        AvSelectSetHover(agent);
}

// The order must match the struct's members; ViewType and Allegiance share a signature, so
// swapping them would still compile.
const GmViewWorldCalls s_live = {
    AgentsStep, AgentsCamera, AgentsCollect, ReleaseModels, MapFollow,  MapPass,
    PostProcess, Pick,        SetHover,      ViewType,      Allegiance, GmViewLiveControlledMakesPvpItems,
};

}  // namespace

const GmViewWorldCalls* GmViewLiveWorldCalls() { return &s_live; }

