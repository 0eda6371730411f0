// The selection: the manual target the player chose, the automatic target
// the client keeps choosing in front of or near the player, the agent under
// the mouse, their marks on the views and the message that announces every
// change; the target cycle's commands and the ground cursor.
#include "engine/agentview/avselect.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avghost.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avview.h"
#include "engine/agentview/avworld.h"

#include <algorithm>
#include <cmath>

namespace {

// SelectConeScore's two distance terms fall to 0 at these distances from the focus point.
constexpr float CONE_NEAR = 168.0f;
constexpr float CONE_FAR = 12499.997f;
constexpr float STICK_BONUS = 0.100000024f;
constexpr uint32_t CLASS_FLAG_NO_RESELECT = 0x10000;

// The whole state of the selection. An agent id of 0 means none, and a manual target takes
// precedence over the automatic one as the current target.
struct Select {
    AgentId autoTarget = 0;
    AgentId manualTarget = 0;
    // A manually targeted character whose view went away. SelectOnViewCreated may select it again;
    // setting any manual target drops it.
    AgentId pendingTarget = 0;
    AgentId hoverTarget = 0;
    bool autoCone = false;
    bool autoNearest = false;
    int32_t autoCountdown = 0;
    float autoStickTime = 0;
    CGhost* targetCursor = nullptr;
    AgentId savedManual = 0;
    AgentId savedHover = 0;
    uint32_t mapKind = MISSION_MAP_GAME;
};
Select s_select;

bool Hidden() { return ManagerHideCount() < 0; }

// An agent id the selection may take: 0, or one with a view. The ids come
// from windows, key commands and the server's observer messages; one
// without a view is logged and refused.
bool Selectable(const char* call, AgentId agent) {
    // 0 passes because it is how callers clear a target.
    if (!agent || ManagerFindAgent(agent))
        return true;
    LogMsg(LOG_SEVERITY_WARNING, "%s: agent %u has no view", call, agent);
    return false;
}

bool IsFoe(AgentId agent) { return AvCharGetAllegiance(agent) == AV_ALLEGIANCE_FOE; }

// A mark shows the automatic target beside a different manual one, unless
// the manual one is a foe.
AgentId MarkOf(AgentId manual, AgentId automatic) {
    // With manual 5 and automatic 9 the mark goes on 9, or nowhere if 5 is a foe. Without a manual
    // target 9 is itself the current target and needs no mark.
    if (!manual || manual == automatic || IsFoe(manual))
        return 0;
    return automatic;
}

// Whether the agent's character class asks not to be selected again.
bool NoReselect(AgentId agent) {
    const auto* view = dynamic_cast<const CCharView*>(AvCharFind(agent));
    const AvCharClient& client = AvGetCharClient();
    AvCharClass cls{};
    // An agent without a character view, or a client without class data, counts as free to be
    // selected again.
    return view && client.classData && client.classData(view->ClassId(), &cls) &&
           (cls.flags & CLASS_FLAG_NO_RESELECT);
}

// Returns the collected agent with the highest SelectConeScore, favouring the present automatic
// target for a while so that the choice does not flip between near equals.
AgentId BestCone() {
    TArray<AgentId> ids;
    ManagerCollect(AV_SELECT_CONE_MASK, &ids);
    const GrVector3 dir3 = AvGetCameraDir();
    CVector2 dir{dir3.x, dir3.y};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    // A camera looking straight up or down has no direction on the ground. The zero vector then
    // gives no aim bonus and leaves distance alone to decide.
    dir = length > 0 ? CVector2{dir.x / length, dir.y / length} : CVector2{0, 0};
    const CVector3 focus = ManagerGetFocusPoint();
    // Falls from 1.1 just after a change of target to 1 when the stick time has run out.
    const float factor = s_select.autoStickTime <= 0
                             ? 1.0f
                             : s_select.autoStickTime / AV_SELECT_STICK_SECONDS * STICK_BONUS + 1;
    AgentId best = 0;
    float bestScore = 0;
    for (AgentId id : ids) {
        const CAgentView* view = ManagerFindAgent(id);
        const float score =
            SelectConeScore({view->Position().x - focus.x, view->Position().y - focus.y}, dir);
        // The favour works whichever of the two comes first in the list. At factor 1.1 the present
        // target needs only about 0.491 to beat a best of 0.54; once it is best with 0.5, a rival
        // must exceed 0.55.
        float bar = bestScore;
        if (id == s_select.autoTarget)
            bar /= factor;
        if (best == s_select.autoTarget && best)
            bar *= factor;
        // The strict comparison keeps an agent scoring 0, such as one out of range, from being
        // chosen, which the assertion below relies on.
        if (score > bar) {
            best = id;
            bestScore = score;
        }
    }
    ASSERT_MSG((!best && !bestScore) || (best && bestScore), "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
    return best;
}

AgentId Nearest() {
    TArray<AgentId> ids;
    ManagerCollect(AV_SELECT_NEAREST_MASK, &ids);
    const CVector3 focus = ManagerGetFocusPoint();
    AgentId best = 0;
    float bestSq = AV_SELECT_NEAREST_RANGE * AV_SELECT_NEAREST_RANGE;
    bool found = false;
    for (AgentId id : ids) {
        const CVector3& p = ManagerFindAgent(id)->Position();
        const float dx = p.x - focus.x, dy = p.y - focus.y, dz = p.z - focus.z;
        const float sq = dx * dx + dy * dy + dz * dz;
        // The second condition admits a first agent standing exactly at the range limit. After
        // that a tie keeps the earlier one.
        if (sq < bestSq || (!found && sq <= bestSq)) {
            best = id;
            bestSq = sq;
            found = true;
        }
    }
    return best;
}

// Runs when the effect ends, so that the next AvSelectShowCursor does not end a ghost that is
// already gone.
void CursorDestroyed(CGhost* ghost) {
    ASSERT_MSG(ghost == s_select.targetCursor, "ghost == s_targetCursor");
    s_select.targetCursor = nullptr;
}

}  // namespace

// Scores from 0 to 1 by closeness and by how well the camera points at the agent. At distance 84
// straight ahead, nearness is 0.5 and far about 0.993, giving (0.15 + 0.5 + 0.493) / 1.2, about
// 0.95; the same agent off to the side gets 0.65 / 1.2, about 0.54.
float SelectConeScore(CVector2 offset, CVector2 cameraDir) {
    const float h2 = offset.x * offset.x + offset.y * offset.y;
    if (h2 > AV_SELECT_CONE_RANGE * AV_SELECT_CONE_RANGE)
        return 0;
    const float h = std::sqrt(h2);
    const float nearness = std::max((CONE_NEAR - h) / CONE_NEAR, 0.0f);
    const float far = std::max((CONE_FAR - h) / CONE_FAR, 0.0f);
    float aim = 0;
    // At distance 0 there is no direction to compare and the division would fail; nearness alone
    // already gives the full score of 1.
    if (h > 0) {
        const float c = (offset.x * cameraDir.x + offset.y * cameraDir.y) / h;
        // Only agents within 60 degrees of the camera direction gain from aim. The cube makes it
        // fall off quickly: a cosine of 0.75 gives k = 0.5 and an aim of 0.125.
        if (c > 0.5f) {
            const float k = (c - 0.5f) * 2;
            aim = k * k * k;
        }
    }
    const float n1 = 1 - nearness;
    return ((1 - n1 * n1) * 0.2f + nearness + (far - nearness) * aim) / 1.2f;
}

// ---- the windows' calls ----------------------------------------------------------

uint32_t AvSelectGetTarget() { return s_select.manualTarget ? s_select.manualTarget : s_select.autoTarget; }
uint32_t AvSelectGetAutoTarget() { return s_select.autoTarget; }
uint32_t AvSelectGetManualTarget() { return s_select.manualTarget; }
uint32_t AvSelectGetHover() { return s_select.hoverTarget; }
AgentId SelectPendingTarget() { return s_select.pendingTarget; }

// Changes to either target go through here. It compares the old pair with the new one, touches
// only the views whose state differs, and then announces the change.
void AvSelectSet(uint32_t manual, uint32_t automatic) {
    if (!Selectable("AvSelectSet", manual) || !Selectable("AvSelectSet", automatic))
        return;
    Select& s = s_select;
    // Done before the hidden check, so a manual choice made while hidden still drops the pending
    // agent although the targets stay as they are.
    if (manual)
        s.pendingTarget = 0;
    if (Hidden())
        return;
    if (manual == s.manualTarget && automatic == s.autoTarget)
        return;
    // Clearing manual 5 while automatic is 9 moves the selected state from 5 to 9. Changing the
    // automatic target under a manual one leaves it alone.
    const AgentId oldCurrent = s.manualTarget ? s.manualTarget : s.autoTarget;
    const AgentId newCurrent = manual ? manual : automatic;
    if (oldCurrent != newCurrent) {
        if (CAgentView* view = ManagerFindAgent(oldCurrent))
            view->SetSelected(false);
        if (CAgentView* view = ManagerFindAgent(newCurrent))
            view->SetSelected(true);
    }
    const AgentId oldMark = MarkOf(s.manualTarget, s.autoTarget);
    const AgentId newMark = MarkOf(manual, automatic);
    if (oldMark != newMark) {
        if (CAgentView* view = ManagerFindAgent(oldMark))
            view->SetAutoMark(false);
        if (CAgentView* view = ManagerFindAgent(newMark))
            view->SetAutoMark(true);
    }
    // Filled before the state is overwritten, since its changed flags compare with the old
    // targets. The broadcast comes last, so that a receiver asking for the targets gets the new
    // ones.
    UiMsgAgentSelection msg{newCurrent, newCurrent != oldCurrent, automatic, automatic != s.autoTarget,
                            manual,     manual != s.manualTarget};
    s.manualTarget = manual;
    s.autoTarget = automatic;
    AvBroadcast(UI_MSG_AGENT_SELECTION_CHANGED, &msg);
}

void AvSelectSetTarget(uint32_t agent) { AvSelectSet(agent, s_select.autoTarget); }

void AvSelectSetHover(uint32_t agent) {
    if (Hidden() || agent == s_select.hoverTarget || !Selectable("AvSelectSetHover", agent))
        return;
    if (CAgentView* view = ManagerFindAgent(s_select.hoverTarget))
        view->SetHover(false);
    if (CAgentView* view = ManagerFindAgent(agent))
        view->SetHover(true);
    s_select.hoverTarget = agent;
}

// Drops the manual target and the hover but leaves the automatic target standing.
void AvSelectClear() {
    CycleReset();
    AvSelectSetTarget(0);
    AvSelectSetHover(0);
}

void AvSelectRefresh(AgentId agent) {
    if (!agent)
        return;
    const Select& s = s_select;
    if (agent == s.autoTarget) {
        const AgentId manual = s.manualTarget;
        // An unchanged pair is ignored by AvSelectSet, so the agent is taken out and put back. The
        // other target is held in a local and passed along unchanged.
        AvSelectSet(manual, 0);
        AvSelectSet(manual, agent);
    }
    if (agent == s.manualTarget) {
        const AgentId automatic = s.autoTarget;
        AvSelectSet(0, automatic);
        AvSelectSet(agent, automatic);
    }
    if (agent == s.hoverTarget && !Hidden()) {
        if (CAgentView* view = ManagerFindAgent(agent))
            view->SetHover(false);
        // Reset by hand because AvSelectSetHover returns early when the agent is already the
        // hovered one.
        s_select.hoverTarget = 0;
        AvSelectSetHover(agent);
    }
}

static uint32_t SelectFound(CAgentView* view) {
    // When the cycle finds nothing, the manual target is cleared and 0 is returned.
    const AgentId agent = view ? view->AgentIdOf() : 0;
    AvSelectSetTarget(agent);
    return agent;
}

uint32_t AvSelectNearest(uint32_t mask) { return SelectFound(CycleNearest(mask)); }
uint32_t AvSelectNext(uint32_t mask) { return SelectFound(CycleNext(mask)); }
uint32_t AvSelectPrevious(uint32_t mask) { return SelectFound(CyclePrevious(mask)); }
uint32_t AvSelectRight(uint32_t mask) { return SelectFound(CycleScreenRight(mask)); }
uint32_t AvSelectLeft(uint32_t mask) { return SelectFound(CycleScreenLeft(mask)); }

void AvSetAutoTargetCone(bool on) {
    if (on == s_select.autoCone)
        return;
    s_select.autoCone = on;
    // Evaluates at once instead of waiting for SelectUpdate's countdown.
    SelectEvaluate();
}

void AvSetAutoTargetNearest(bool on) {
    if (on == s_select.autoNearest)
        return;
    s_select.autoNearest = on;
    SelectEvaluate();
}

void AvSelectShowCursor(float x, float y, uint32_t plane) {
    if (s_select.targetCursor) {
        GhostEnd(s_select.targetCursor, 0);
        s_select.targetCursor = nullptr;
    }
    if (Hidden())
        return;
    char16_t name[16];
    FormatArchiveFileId(AV_SELECT_CURSOR_FILE, name);
    const float at[3] = {x, y, AvGroundAltitude({x, y, plane, PATH_NO_TRAPEZOID}, 0)};
    // The effect comes when its file is there; until then there is none.
    s_select.targetCursor = GhostCreateFromFile(name, 0, 0, at, 2);
    if (s_select.targetCursor)
        GhostSetDestroyCallback(s_select.targetCursor, CursorDestroyed);
}

void AvCollectAgents(uint32_t mask, TArray<uint32_t>* out) {
    TArray<AgentId> ids;
    ManagerCollect(mask, &ids);
    for (AgentId id : ids)
        out->Add(id);
}

void AvCollectAgentsNear(float x, float y, float radius, uint32_t mask, TArray<uint32_t>* out) {
    TArray<AgentId> ids;
    // The area passed on is a square with sides of twice the radius, not a circle.
    ManagerCollectNear({x - radius, y - radius, x + radius, y + radius}, mask, &ids);
    for (AgentId id : ids)
        out->Add(id);
}

// ---- the views' side -------------------------------------------------------------

void SelectInit() {
    s_select = Select{};
    const AvCharClient& client = AvGetCharClient();
    s_select.mapKind = client.mapKind ? client.mapKind() : MISSION_MAP_GAME;
    g_avHooks.selectUpdate = SelectUpdate;
    g_avHooks.selectOnViewDestroyed = SelectOnViewDestroyed;
    g_avHooks.selectSaveAndClear = SelectHideSave;
    g_avHooks.selectRestore = SelectShowRestore;
    SelectRingsInit();
}

void SelectShutdown() {
    // The effect can outlive this state. Its callback would then fail the assertion in
    // CursorDestroyed, as the stored pointer is null after the reset.
    if (s_select.targetCursor)
        s_select.targetCursor->destroyCallback = nullptr;
    s_select = Select{};
}

void SelectUpdate(float seconds) {
    Select& s = s_select;
    s.autoStickTime = std::max(s.autoStickTime - seconds, 0.0f);
    // Targets are evaluated on every second update: the countdown set to 2 drops to 1 and returns,
    // then the next call sees 1 and evaluates. The stick time runs down on each update regardless.
    const int32_t before = s.autoCountdown;
    if (s.autoCountdown > 0)
        --s.autoCountdown;
    if (before > 1)
        return;
    SelectEvaluate();
    s.autoCountdown = 2;
}

void SelectEvaluate() {
    Select& s = s_select;
    AgentId candidate = 0;
    if (!Hidden()) {
        if (s.autoCone)
            candidate = BestCone();
        // Nearest is the fallback for when the cone is off or finds nobody.
        if (!candidate && s.autoNearest)
            candidate = Nearest();
    }
    if (candidate == s.autoTarget)
        return;
    s.autoStickTime = AV_SELECT_STICK_SECONDS;
    AvSelectSet(s.manualTarget, candidate);
}

void SelectOnViewCreated(AgentId agent) {
    if (!agent || agent != s_select.pendingTarget)
        return;
    // AvSelectSet clears the pending agent on success. If the map kind or the class rules it out,
    // it stays pending.
    if (s_select.mapKind != MISSION_MAP_OUTPOST && !NoReselect(agent))
        AvSelectSet(agent, s_select.autoTarget);
}

void SelectOnViewDestroyed(AgentId agent, bool isCharacter) {
    Select& s = s_select;
    if (!agent)
        return;
    if (agent == s.autoTarget || agent == s.manualTarget) {
        const bool wasManual = agent == s.manualTarget;
        AvSelectSet(wasManual ? 0 : s.manualTarget, agent == s.autoTarget ? 0 : s.autoTarget);
        // Remembered only for characters, and only if it was the manual target; an automatic one
        // is simply chosen anew by SelectEvaluate.
        if (wasManual && isCharacter)
            s.pendingTarget = agent;
    }
    if (agent == s.hoverTarget && !Hidden()) {
        if (CAgentView* view = ManagerFindAgent(agent))
            view->SetHover(false);
        s.hoverTarget = 0;
    }
}

void SelectHideSave() {
    Select& s = s_select;
    // Saved before the clearing below overwrites them. AvSelectSet does nothing once Hidden() is
    // true, so the targets are cleared only if this runs earlier.
    s.savedManual = s.manualTarget;
    s.savedHover = s.hoverTarget;
    AvSelectSet(0, 0);
    if (!Hidden())
        AvSelectSetHover(0);
}

void SelectShowRestore() {
    Select& s = s_select;
    const AgentId manual = s.savedManual, hover = s.savedHover;
    // Emptied before the map check, so the saved ids serve for one restore at most and are dropped
    // on an outpost map.
    s.savedManual = s.savedHover = 0;
    if (s.mapKind == MISSION_MAP_OUTPOST)
        return;
    // The saved agents may have gone while the views were hidden.
    if (manual && ManagerFindAgent(manual) && !NoReselect(manual))
        AvSelectSet(manual, 0);
    if (hover && ManagerFindAgent(hover) && !NoReselect(hover))
        AvSelectSetHover(hover);
}
