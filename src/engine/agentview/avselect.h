// The selection's side that the views' start, frame and interface call:
// its start and end, the frame's automatic evaluation, and what a new view
// brings back. The windows' calls are in agentview.h. Game thread only.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/agent/agent.h"
#include "engine/gr/gr.h"

#include <cstdint>

// The masks of the automatic targeting's candidates.
constexpr uint32_t AV_SELECT_CONE_MASK = 0x1F808;
constexpr uint32_t AV_SELECT_NEAREST_MASK = 0x301FE80;
// Beyond this horizontal distance from the focus a candidate scores 0.
constexpr float AV_SELECT_CONE_RANGE = 1250.0f;
constexpr float AV_SELECT_NEAREST_RANGE = 200.0f;
// How long a new automatic target keeps its place against a slightly
// better rival, and by how much at most.
constexpr float AV_SELECT_STICK_SECONDS = 0.2f;
// The selection rings' textures and the target cursor's effect.
constexpr uint32_t AV_SELECT_RING_FILE = 9089;
constexpr uint32_t AV_SELECT_RING_DASHED_FILE = 9091;
constexpr uint32_t AV_SELECT_CURSOR_FILE = 9097;

// The selection rings' kinds: dashed and turning, solid, plain.
constexpr uint32_t AV_SELECT_ART = 3;

void SelectInit();
void SelectShutdown();
void SelectUpdate(float seconds);
void SelectOnViewCreated(AgentId agent);
void SelectOnViewDestroyed(AgentId agent, bool isCharacter);
void SelectHideSave();
void SelectShowRestore();
// Re-announces the agent's selection after its view changed.
void AvSelectRefresh(AgentId agent);

// The cone score of a candidate at a horizontal offset from the focus,
// with the camera's horizontal direction (unit): 0 beyond the range.
float SelectConeScore(CVector2 offset, CVector2 cameraDir);
// The automatic evaluation now (the frame runs it every second frame).
void SelectEvaluate();
AgentId SelectPendingTarget();

// The selection rings: made at the start (the selection's art hooks), drawn
// after the views, and gone once the views are.
void SelectRingsInit();
void SelectRingsShutdown();
void SelectRingsDraw(float seconds, TArray<HGrModel>* out);
uint32_t SelectRingCount();
// How a layer of a kind of ring lies this long after the ring was made:
// turned by angle (radians), its size times scale, its opacity times alpha.
struct AvRingLayerLook {
    float angle, scale, alpha;
};
AvRingLayerLook AvRingLayerAt(uint32_t kind, uint32_t layer, float seconds);
