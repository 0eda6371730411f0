// The view manager: owns every agent view, finds them by agent id, keeps
// them in a spatial partition for range queries and drawing, runs the
// frame's update in its fixed order, follows the controlled agent, applies
// the two label filters and the hide counter, and keeps the target cycle.
// Module state, made by ManagerInit and gone after ManagerShutdown. Game
// thread only.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/agent/agent.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <cstdint>
#include <vector>

class CAgentView;

// Manager flags.
constexpr uint32_t AV_MANAGER_FULL_OPACITY = 0x1;
constexpr uint32_t AV_MANAGER_NO_CURSOR_MARK = 0x2;
constexpr uint32_t AV_MANAGER_FOLLOWING_OTHER = 0x4;

// The partition's chunks are this many map tiles a side.
constexpr uint32_t AV_PARTITION_CHUNK_TILES = 8;
// A target cycle candidate scores at most this.
constexpr float AV_CYCLE_MAX_SCORE = 4500.0f;

void ManagerInit();
void ManagerShutdown();
bool ManagerIsInitialized();
void ManagerUpdate(float seconds);

// Takes the view (the manager destroys it). Refused, with a log line, and
// destroyed at once when its agent id is past the agent ids, the agent is
// unknown to the agent model or already has a view: false.
bool ManagerAddView(CAgentView* view);
void ManagerDestroyView(CAgentView* view);
CAgentView* ManagerFindAgent(AgentId agent);
CAgentView* AvCharFind(AgentId agent);
CAgentView* ManagerFindGadget(AgentId agent);
CAgentView* ManagerFindItem(AgentId agent);
uint32_t ManagerViewCount();
// The ids of the views MatchFlags accepts, in id order.
void ManagerCollect(uint32_t filter, TArray<AgentId>* out);
void ManagerCollectNear(const CRect& rect, uint32_t filter, TArray<AgentId>* out);

// What the picking reads: whether the last drawing's partition pass saw
// the view, the pick meshes it drew (null past them), and the views under
// the cursor.
bool ManagerWasSeen(const CAgentView* view);
HGrModel ManagerPickMesh(uint32_t index);
std::vector<CAgentView*>& ManagerUnderCursor();
// One past the highest agent id with a view.
AgentId ManagerViewLimit();

// Draws every view: the models to draw go into out, each with a reference
// of its own that the caller closes.
void ManagerRender(float seconds, TArray<HGrModel>* out);
// Closes the handle at the start of the next update.
void ManagerDeferClose(HModel model);

void ManagerSetControlledAgent(AgentId agent);
AgentId ManagerGetControlledAgent();
void ManagerSetFocusMarker(uint32_t markerId);
uint32_t ManagerGetFocusMarker();
void ManagerSetFocusPoint(const CVector3& point);
CVector3 ManagerGetFocusPoint();
void ManagerSetFilterA(uint32_t mask);
void ManagerSetFilterB(uint32_t mask);
void ManagerApplyFilters(CAgentView* view);
void ManagerSetFlags(uint32_t mask);
void ManagerClearFlags(uint32_t mask);
uint32_t ManagerTestFlags(uint32_t mask);
void ManagerHide();
void ManagerShow();
bool ManagerIsShown();
int32_t ManagerHideCount();
void ManagerAlertRaise();
void ManagerAlertLower();
bool ManagerAlertIsRaised();
bool ManagerIsObserving();
void ManagerSetFloatNumberFlag(uint32_t flag);
uint32_t ManagerGetFloatNumberFlag();

// The target cycle: each step gives the new current view or null.
CAgentView* CycleNearest(uint32_t filter);
CAgentView* CycleNext(uint32_t filter);
CAgentView* CyclePrevious(uint32_t filter);
// Along the screen through the current view and projection: the nearest
// candidate on that side of the current one, else the farthest on the other.
CAgentView* CycleScreenRight(uint32_t filter);
CAgentView* CycleScreenLeft(uint32_t filter);
void CycleReset();
CAgentView* CycleCurrent();
// A view's score from the cycle's origin; false when it is no candidate.
bool CycleScore(CAgentView* view, uint32_t filter, float* score);
// Takes the view out of the visited list (it must be in it).
void CycleRemove(CAgentView* view);
