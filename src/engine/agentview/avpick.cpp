// The pick ray: the agent under a point of the screen. A precise pick (the
// view's own ray test, its priority weighing in) beats a hit on the meshes
// the view drew; the views under the cursor keep their mark until the ray
// leaves a cylinder five times as wide per unit of distance as the one
// that gave it, so that the mark does not flicker at the edge.
#include "engine/agentview/agentview.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avview.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/map.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PICK_LIMIT = 5000.0f;
constexpr float PICK_MIN_DISTANCE = 500.0f;
constexpr float PICK_CONTROLLED_SHARE = 0.9f;
constexpr float PICK_PRIORITY_WEIGHT = 200.0f;
constexpr float PICK_MESH_MIN_SCORE = 20.0f;
constexpr float CURSOR_KEEP_GROWTH = 0.125f;
constexpr float CURSOR_ENTER_GROWTH = 0.025f;

float Distance(const CVector3& a, const CVector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool Matches(CAgentView* view, uint32_t mask, float* priority) {
    *priority = 0;
    return mask && view->MatchFlags(mask, priority);
}

}  // namespace

uint32_t AvPickRay(uint32_t mask, const CVector3& origin, const CVector3& dir) {
    if (!ManagerIsInitialized())
        return 0;
    float limit = PICK_LIMIT;
    if (MapIsCreated()) {
        float fraction = 1.0f;
        const CVector3 end{origin.x + dir.x * limit, origin.y + dir.y * limit, origin.z + dir.z * limit};
        if (MapLineOfSight(origin, end, MAP_SIGHT_TERRAIN, &fraction, 0))
            limit *= std::clamp(fraction, 0.0f, 1.0f);
    }
    float minimum = PICK_MIN_DISTANCE;
    if (const CAgentView* controlled = ManagerFindAgent(ManagerGetControlledAgent()))
        minimum = PICK_CONTROLLED_SHARE * Distance(origin, controlled->Position());
    const bool shown = ManagerIsShown();
    const bool marking = shown && !ManagerTestFlags(AV_MANAGER_NO_CURSOR_MARK);

    // The views under the cursor last time keep the mark only while the ray
    // stays within the wider cylinder.
    std::vector<CAgentView*>& under = ManagerUnderCursor();
    for (CAgentView* view : under) {
        float p = 0;
        if (!shown || !ManagerWasSeen(view) || !Matches(view, mask, &p) ||
            !view->CylinderHit(origin, dir, limit, CURSOR_KEEP_GROWTH))
            view->SetFlag(AV_FLAG_UNDER_CURSOR, false);
    }
    under.clear();

    AgentId precise = 0, mesh = 0;
    float bestPrecise = limit, bestMesh = limit;
    const AgentId count = ManagerViewLimit();
    for (AgentId id = 0; id < count; ++id) {
        CAgentView* view = ManagerFindAgent(id);
        float p = 0;
        if (!view || !ManagerWasSeen(view) || !Matches(view, mask, &p))
            continue;
        if (marking) {
            if (view->Flags() & AV_FLAG_UNDER_CURSOR) {
                under.push_back(view);
            } else if (view->CylinderHit(origin, dir, limit, CURSOR_ENTER_GROWTH)) {
                under.push_back(view);
                view->SetFlag(AV_FLAG_UNDER_CURSOR, true);
            }
        }
        float d = bestPrecise;
        if (view->RayIntersect(origin, dir, &d)) {
            const float score = std::min(p * PICK_PRIORITY_WEIGHT + d, limit);
            if (minimum < score && score <= bestPrecise) {
                precise = id;
                bestPrecise = score;
            }
        }
        if (precise)
            continue;
        float dm = bestMesh;
        bool hit = false;
        for (uint32_t k = 0; k < view->m_pickMeshCount; ++k)
            if (HGrModel model = ManagerPickMesh(uint32_t(view->m_pickMeshFirst) + k))
                hit |= view->PickMeshHit(model, origin, dir, &dm);
        if (hit) {
            const float score = std::min(p * PICK_PRIORITY_WEIGHT + dm, limit);
            if (score > PICK_MESH_MIN_SCORE && score <= bestMesh) {
                mesh = id;
                bestMesh = score;
            }
        }
    }
    return precise ? precise : mesh;
}

uint32_t AvPickAgent(uint32_t mask, float screenX, float screenY) {
    // The eye through the current view, and the direction through the
    // point on the current projection.
    GrVector3 eye{0, 0, 0};
    GrTransformPoints(GR_TRANSFORM_VIEW, 1, 1, &eye);
    GrVector3 dir{0, 0, 1};
    GrTransformScreenToWorldDir(&dir, screenX, screenY);
    if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z))
        return 0;
    return AvPickRay(mask, {eye.x, eye.y, eye.z}, {dir.x, dir.y, dir.z});
}

uint32_t AvPickAtScreen(uint32_t mask, float x, float y, float width, float height) {
    if (!(width > 0) || !(height > 0))
        return 0;
    return AvPickAgent(mask, x / width * 2 - 1, 1 - y / height * 2);
}
