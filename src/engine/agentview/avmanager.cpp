/*
 * Owns the agent views: a table by agent id finds them, two lists give the drawing order and a map
 * partition finds them by place. ManagerAddView enters a view in all three and ManagerDestroyView
 * takes it out and deletes it. ManagerUpdate steps the views and places them again, while
 * ManagerRender marks those near the camera and draws the lists. The target cycle in the second
 * half scores views as seen from the controlled agent and remembers those already offered. All of
 * this shares one Manager, which ManagerInit must set up before views are added.
 */
#include "engine/agentview/avmanager.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avview.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/map.h"
#include "engine/services/partition.h"

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

AvHooks g_avHooks{};

namespace {

constexpr float TWO_PI = 6.28318530718f;
// CycleScore lets through angles up to half a turn, which costs 3.14159 * 3.1830988 = 10 points,
// as much as 10 units of distance.
constexpr float CYCLE_ANGLE_WEIGHT = 3.1830988f;
// One step of priority weighs as much as 750 units of distance, so it mostly decides before the
// angle does.
constexpr float CYCLE_PRIORITY_WEIGHT = 750.0f;

// The state of the target cycle. When current is set it is a member of visited, which keeps the
// views in the order the player steps through them: CycleNext adds at the tail, CyclePrevious at
// the head.
struct Cycle {
    CAgentView* current = nullptr;
    uint32_t filter = 0;
    TList<CAgentView> visited{&CAgentView::m_selectLink};
};

struct Manager {
    bool initialized = false;
    std::vector<CAgentView*> views;   // by agent id; its size is one past the highest view
    TList<CAgentView> chars{&CAgentView::m_managerLink};
    TList<CAgentView> others{&CAgentView::m_managerLink};
    IPartition partition;
    // Goes up with each draw pass and each ManagerCollectNear. A view is marked by writing the
    // number into its partition item, so older marks go stale without being cleared.
    uint32_t passStamp = 0;
    // In no lasting order: UnderCursorRemove fills a gap with the last entry.
    std::vector<CAgentView*> underCursor;
    // Models handed over by ManagerDeferClose; they stay open until the next ManagerUpdate starts,
    // or until the shutdown.
    TArray<HModel> deferredClose;
    // The models drawn in the last pass, each with a reference held here until the next pass or
    // the shutdown. Views refer to their share by first index and count.
    TArray<HGrModel> pickMeshes;
    // Scratch list of ManagerCollectNear, which must find it empty and leaves it so.
    TArray<CAgentView*> reusable;
    // May name an agent that has no view at the moment. Following a marker sets it to 0, and
    // setting an agent clears the marker.
    AgentId controlled = 0;
    CVector3 focus{0, 0, 0};
    uint32_t focusMarker = 0;
    uint32_t filterA = 0, filterB = 0;
    uint32_t flags = 0;
    // 0 or more while the views are shown and negative while they are hidden; two nested hides
    // make it -2.
    int32_t hideCount = 0;
    uint32_t alerts = 0;
    uint32_t floatNumberFlag = 0;
    Cycle cycle;
};

// Allocated once and never freed, so no destructor runs at program exit and late callers still
// find it.
Manager& M() {
    static Manager* s_manager = new Manager;
    return *s_manager;
}

// A mask of 0 matches no view, which is how an unset filter is kept from marking names.
bool Matches(CAgentView* view, uint32_t mask) { return mask && view->MatchFlags(mask, nullptr); }

// Enters the view's circle in the partition, or moves it there after a step. Without a created
// partition this does nothing, and queries by place then find no views.
void PartitionPlace(CAgentView* view) {
    Manager& m = M();
    if (!m.partition.created)
        return;
    const CVector3& p = view->Position();
    // A view without a model yet still lies in its chunk.
    const float radius = view->Radius() > 1.0f ? view->Radius() : 1.0f;
    PartitionInsertCircle(&m.partition, &view->m_partition, p.x, p.y, radius);
}

template <class F>
void ForEachView(F f) {
    // Walks by index and reads the size again at each step, because the function called may
    // destroy views and so shorten the table. Views come in rising id order, which the tie rules
    // of the target cycle rest on.
    Manager& m = M();
    for (size_t id = 0; id < m.views.size(); ++id)
        if (CAgentView* view = m.views[id])
            f(view);
}

void UnderCursorRemove(CAgentView* view) {
    auto& list = M().underCursor;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == view) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
}

}  // namespace

// Starts from a clean state. The Manager outlives a shutdown, so values such as the filters and
// the hide count would otherwise carry over from the last run. The partition is created only when
// a map exists at this moment.
void ManagerInit() {
    Manager& m = M();
    ASSERT_MSG(!m.initialized, "!initialized");
    PartitionInit(&m.partition);
    m.partition.linkOffset = 0;
    if (MapIsCreated()) {
        CRect rect;
        MapGetRect(&rect);
        PartitionCreate(&m.partition, {rect.x0, rect.y0, rect.x1, rect.y1}, AV_PARTITION_CHUNK_TILES);
    }
    m.controlled = 0;
    m.focus = {0, 0, 0};
    m.focusMarker = 0;
    m.filterA = m.filterB = 0;
    m.alerts = 0;
    m.flags = 0;
    m.hideCount = 0;
    m.floatNumberFlag = 0;
    m.passStamp = 0;
    m.initialized = true;
}

bool ManagerIsInitialized() { return M().initialized; }

void ManagerShutdown() {
    Manager& m = M();
    if (!m.initialized)
        return;
    // Goes from the highest id down. Destroying a view trims empty slots off the end of the table,
    // so the index is checked against the current size before each read.
    for (size_t id = m.views.size(); id-- > 0;)
        if (id < m.views.size() && m.views[id])
            ManagerDestroyView(m.views[id]);
    m.views.clear();
    m.views.shrink_to_fit();
    for (HModel model : m.deferredClose)
        HandleClose(model);
    m.deferredClose.Free();
    for (HGrModel model : m.pickMeshes)
        HandleClose(model);
    m.pickMeshes.Free();
    m.reusable.Free();
    m.underCursor.clear();
    // Called after the views have gone, when the visited list is already empty; it clears the
    // current view and the filter.
    CycleReset();
    PartitionDestroy(&m.partition);
    m.initialized = false;
}

// Takes ownership of the view in either case: a refused view is deleted here, so the caller must
// not touch it after a false answer. Id 0 skips the question to the agent model but still needs a
// free slot.
bool ManagerAddView(CAgentView* view) {
    Manager& m = M();
    ASSERT_MSG(m.initialized, "ManagerIsInitialized()");
    const AgentId id = view->AgentIdOf();
    const char* why = nullptr;
    if (id >= AGENT_ID_LIMIT)
        why = "its id is past the agent ids";
    else if (id && !AgentIsActive(id))
        why = "the agent is unknown";
    else if (id < m.views.size() && m.views[id])
        why = "the agent has a view already";
    if (why) {
        LogMsg(LOG_SEVERITY_ERROR, "Agent view: a view of agent %u refused: %s", id, why);
        delete view;
        return false;
    }
    // Grows the table to just reach the id: a view of agent 7 in an empty table makes 8 slots, the
    // others null.
    if (id >= m.views.size())
        m.views.resize(size_t(id) + 1, nullptr);
    m.views[id] = view;
    (view->Type() == AV_TYPE_CHARACTER ? m.chars : m.others).Link(view, LIST_LINK_BEFORE);
    PartitionPlace(view);
    if (Matches(view, m.filterA))
        view->SetFlag(AV_FLAG_NAME_FILTER_A, true);
    if (Matches(view, m.filterB))
        view->SetFlag(AV_FLAG_NAME_FILTER_B, true);
    return true;
}

// Takes the view out of whatever still points at it and deletes it last. The cycle goes first,
// while the table is complete, since choosing a new current view looks up the controlled agent
// there.
void ManagerDestroyView(CAgentView* view) {
    Manager& m = M();
    if (view->m_selectLink.IsLinked())
        CycleRemove(view);
    if (view->Flags() & AV_FLAG_UNDER_CURSOR)
        UnderCursorRemove(view);
    if (g_avHooks.selectOnViewDestroyed)
        g_avHooks.selectOnViewDestroyed(view->AgentIdOf(), view->Type() == AV_TYPE_CHARACTER);
    view->FlushActions();
    view->m_managerLink.Unlink();
    const AgentId id = view->AgentIdOf();
    // The slot is cleared only if it holds this very view. Empty slots at the end are then
    // dropped: with views 3 and 7, destroying 7 shortens the table from 8 slots to 4.
    if (id < m.views.size() && m.views[id] == view) {
        m.views[id] = nullptr;
        while (!m.views.empty() && !m.views.back())
            m.views.pop_back();
    }
    if (m.partition.created)
        PartitionRemove(&m.partition, &view->m_partition);
    delete view;
}

// Accepts any id; one past the end of the table answers null like an empty slot.
CAgentView* ManagerFindAgent(AgentId agent) {
    const Manager& m = M();
    return agent < m.views.size() ? m.views[agent] : nullptr;
}

static CAgentView* FindOfType(AgentId agent, uint32_t type) {
    CAgentView* view = ManagerFindAgent(agent);
    return view && view->Type() == type ? view : nullptr;
}
CAgentView* AvCharFind(AgentId agent) { return FindOfType(agent, AV_TYPE_CHARACTER); }
CAgentView* ManagerFindGadget(AgentId agent) { return FindOfType(agent, AV_TYPE_GADGET); }
CAgentView* ManagerFindItem(AgentId agent) { return FindOfType(agent, AV_TYPE_ITEM); }

uint32_t ManagerViewCount() {
    uint32_t count = 0;
    ForEachView([&](CAgentView*) { ++count; });
    return count;
}

// Appends the matching ids in rising order; what the list already holds is kept.
void ManagerCollect(uint32_t filter, TArray<AgentId>* out) {
    ForEachView([&](CAgentView* view) {
        if (view->MatchFlags(filter, nullptr))
            out->Add(view->AgentIdOf());
    });
}

// Collects by chunk, not by exact distance: a matching view in a chunk the rectangle touches is
// added even if it stands outside the rectangle. Callers that need the exact area must test the
// positions themselves.
void ManagerCollectNear(const CRect& rect, uint32_t filter, TArray<AgentId>* out) {
    Manager& m = M();
    ASSERT_MSG(!m.reusable.Count(), "!s_reusableAgentArray.Count()");
    if (!m.partition.created)
        return;
    const int32_t stamp = int32_t(++m.passStamp);
    PartitionQueryRange(&m.partition,
                        PartitionGetChunkRange(&m.partition, {rect.x0, rect.y0, rect.x1, rect.y1}));
    for (IPartition::Cell* cell : m.partition.result)
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            auto* item = static_cast<AvPartitionItem*>(static_cast<PartitionItem*>(tag->item));
            // A view's circle can reach into several chunks and then turns up once in each. The
            // stamp in word 0 lets it through the first time only.
            if (item->words[0] == stamp)
                continue;
            item->words[0] = stamp;
            m.reusable.Add(item->view);
        }
    // The filter runs after the walk over the cells, so MatchFlags is not called while the query's
    // result is being read. It must not call this function again, as the scratch list is in use.
    for (CAgentView* view : m.reusable)
        if (view->MatchFlags(filter, nullptr))
            out->Add(view->AgentIdOf());
    m.reusable.SetCount(0);
}

void ManagerDeferClose(HModel model) { M().deferredClose.Add(model); }

void ManagerUpdate(float seconds) {
    Manager& m = M();
    // Closed at the start of the step, so a model deferred during the previous frame could still
    // be used until that frame was over.
    for (HModel model : m.deferredClose)
        HandleClose(model);
    m.deferredClose.SetCount(0);
    if (g_avHooks.advanceCharData)
        g_avHooks.advanceCharData(seconds);
    if (g_avHooks.actionsStalled && g_avHooks.actionsStalled()) {
        LogMsg(LOG_SEVERITY_ERROR, "Sequence queue congestion");
        if (g_avHooks.flushDefaultView)
            g_avHooks.flushDefaultView();
        // Drops the queued actions of the character views alone; gadgets and items keep theirs.
        ForEachView([](CAgentView* view) {
            if (view->Type() == AV_TYPE_CHARACTER)
                view->FlushActions();
        });
    }
    // A view's update may destroy other views (through the agent model's
    // notifications): walk by id, re-reading the table.
    for (size_t id = 0; id < m.views.size(); ++id) {
        CAgentView* view = m.views[id];
        if (!view)
            continue;
        view->Update(seconds);
        PartitionPlace(view);
    }
}

namespace {

// Marks the views in the chunks around the camera eye that the fade can
// still show with the pass stamp; the others are culled this frame.
void MarkVisible(int32_t stamp) {
    Manager& m = M();
    if (!m.partition.created)
        return;
    const GrVector3 eye = AvGetCameraEye();
    const PartitionRect rect{eye.x - AV_FADE_END, eye.y - AV_FADE_END, eye.x + AV_FADE_END, eye.y + AV_FADE_END};
    PartitionQueryRange(&m.partition, PartitionGetChunkRange(&m.partition, rect));
    // Writes word 1, leaving word 0 to ManagerCollectNear. Being reached through several chunks
    // does no harm, as the same number is written again.
    for (IPartition::Cell* cell : m.partition.result)
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
            static_cast<PartitionItem*>(tag->item)->words[1] = stamp;
}

// Draws one list and notes which pick meshes each view added. If the list held 4 and the view adds
// 2, it gets first 4 and count 2, and ManagerPickMesh finds them at 4 and 5. A view that adds none
// gets 0 and 0.
void RenderList(TList<CAgentView>& list, float seconds, int32_t stamp) {
    Manager& m = M();
    for (CAgentView* view = list.Head(); view; view = list.Next(view)) {
        const bool culled = view->m_partition.words[0] != stamp && view->m_partition.words[1] != stamp;
        const uint32_t before = m.pickMeshes.Count();
        const bool added = view->Render(culled, seconds, &m.pickMeshes);
        view->m_pickMeshFirst = added ? uint16_t(before) : 0;
        view->m_pickMeshCount = added ? uint16_t(m.pickMeshes.Count() - before) : 0;
    }
}

}  // namespace

// Compares with the latest stamp, which ManagerCollectNear advances too, so the answer is about
// the last pass of either kind.
bool ManagerWasSeen(const CAgentView* view) {
    const auto stamp = int32_t(M().passStamp);
    return view->m_partition.words[0] == stamp || view->m_partition.words[1] == stamp;
}

HGrModel ManagerPickMesh(uint32_t index) {
    const Manager& m = M();
    return index < m.pickMeshes.Count() ? m.pickMeshes[index] : nullptr;
}

std::vector<CAgentView*>& ManagerUnderCursor() { return M().underCursor; }
AgentId ManagerViewLimit() { return AgentId(M().views.size()); }

// Releases the previous pass's meshes, marks the views near the eye and draws the characters
// before the others. The indices handed out in the last pass are void from here on.
void ManagerRender(float seconds, TArray<HGrModel>* out) {
    Manager& m = M();
    if (g_avHooks.advanceHealthBarPulse)
        g_avHooks.advanceHealthBarPulse(seconds);
    for (HGrModel model : m.pickMeshes)
        HandleClose(model);
    m.pickMeshes.SetCount(0);
    const int32_t stamp = int32_t(++m.passStamp);
    MarkVisible(stamp);
    if (m.chars.Head()) {
        // Saves the view and projection around the characters, so whatever their drawing does to
        // either is undone before the other views are drawn. They are popped in the reverse order.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        const uint32_t first = m.pickMeshes.Count();
        RenderList(m.chars, seconds, stamp);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        // Covers just the meshes the characters added, from their first index on, and runs once
        // the outer transforms are back.
        if (m.pickMeshes.Count() > first)
            GrModelListSetView(m.pickMeshes.Count() - first, m.pickMeshes.Ptr() + first);
    }
    RenderList(m.others, seconds, stamp);
    if (g_avHooks.mannequinsRender)
        g_avHooks.mannequinsRender(&m.pickMeshes);
    // The caller's list gets references of its own. The ones kept here stay open for picking until
    // the next pass closes them.
    for (HGrModel model : m.pickMeshes)
        out->Add(HandleDuplicate(model));
}

// Takes the camera focus from the old character before giving it to the new one, so setting the
// same agent again ends with the focus on. An agent other than the local player counts as
// following another; without the player hook the agent counts as the player.
void ManagerSetControlledAgent(AgentId agent) {
    Manager& m = M();
    CAgentView* old = ManagerFindAgent(m.controlled);
    if (m.controlled && g_avHooks.charSetCameraFocus)
        if (CAgentView* view = AvCharFind(m.controlled))
            g_avHooks.charSetCameraFocus(view, false);
    if (g_avHooks.charSetCameraFocus)
        if (CAgentView* view = AvCharFind(agent))
            g_avHooks.charSetCameraFocus(view, true);
    m.controlled = agent;
    m.focusMarker = 0;
    const AgentId player = g_avHooks.localPlayerAgent ? g_avHooks.localPlayerAgent() : agent;
    if (agent == player)
        m.flags &= ~AV_MANAGER_FOLLOWING_OTHER;
    else
        m.flags |= AV_MANAGER_FOLLOWING_OTHER;
    if (g_avHooks.itemViewsUpdateNameTags)
        g_avHooks.itemViewsUpdateNameTags();
    // The name filters are worked out again after the new agent is stored, for the view that lost
    // control and for the one that gained it.
    if (old)
        ManagerApplyFilters(old);
    if (CAgentView* view = ManagerFindAgent(agent))
        ManagerApplyFilters(view);
}

// Answers 0 while the controlled agent has no view. The id is kept, so the answer comes back when
// a view is made.
AgentId ManagerGetControlledAgent() {
    const AgentId agent = M().controlled;
    return ManagerFindAgent(agent) ? agent : 0;
}

// Follows a point on the map in place of an agent. The marker must exist, which callers have to
// make sure of, since the assertion comes after the controlled agent has been given up.
void ManagerSetFocusMarker(uint32_t markerId) {
    Manager& m = M();
    CAgentView* old = ManagerFindAgent(m.controlled);
    if (g_avHooks.charSetCameraFocus)
        if (CAgentView* view = AvCharFind(m.controlled))
            g_avHooks.charSetCameraFocus(view, false);
    m.flags |= AV_MANAGER_FOLLOWING_OTHER;
    m.controlled = 0;
    m.focusMarker = markerId;
    uint32_t words[4] = {};
    const bool found = g_avHooks.markerGet && g_avHooks.markerGet(markerId, words);
    ASSERT_MSG(found, "result");
    // The coordinates arrive as the bits of a float and not as a number: the word 0x42C80000 is
    // 100.0. The height comes from the map's ground, or is 0 without a map.
    const float x = std::bit_cast<float>(words[0]), y = std::bit_cast<float>(words[1]);
    const float z = MapIsCreated() ? MapGetAltitude({x, y, 0, PATH_NO_TRAPEZOID}, 0) : 0;
    m.focus = {x, y, z};
    if (g_avHooks.itemViewsUpdateNameTags)
        g_avHooks.itemViewsUpdateNameTags();
    if (old)
        ManagerApplyFilters(old);
}

uint32_t ManagerGetFocusMarker() { return M().focusMarker; }
void ManagerSetFocusPoint(const CVector3& point) { M().focus = point; }
CVector3 ManagerGetFocusPoint() { return M().focus; }

void ManagerApplyFilters(CAgentView* view) {
    const Manager& m = M();
    view->SetFlag(AV_FLAG_NAME_FILTER_A, Matches(view, m.filterA));
    view->SetFlag(AV_FLAG_NAME_FILTER_B, Matches(view, m.filterB));
}

// Passes the new mask on to the views that exist; later ones are tested in ManagerAddView. Setting
// the same mask again is skipped, and mask 0 takes the flag from all views.
void ManagerSetFilterA(uint32_t mask) {
    Manager& m = M();
    if (mask == m.filterA)
        return;
    m.filterA = mask;
    ForEachView([&](CAgentView* view) { view->SetFlag(AV_FLAG_NAME_FILTER_A, Matches(view, mask)); });
}

void ManagerSetFilterB(uint32_t mask) {
    Manager& m = M();
    if (mask == m.filterB)
        return;
    m.filterB = mask;
    ForEachView([&](CAgentView* view) { view->SetFlag(AV_FLAG_NAME_FILTER_B, Matches(view, mask)); });
}

void ManagerSetFlags(uint32_t mask) { M().flags |= mask; }
void ManagerClearFlags(uint32_t mask) { M().flags &= ~mask; }
uint32_t ManagerTestFlags(uint32_t mask) { return M().flags & mask; }

// The first hide saves the selection before the flags change and sets the count to -1; further
// hides only count down.
void ManagerHide() {
    Manager& m = M();
    if (m.hideCount == 0) {
        if (g_avHooks.selectSaveAndClear)
            g_avHooks.selectSaveAndClear();
        ForEachView([](CAgentView* view) { view->SetFlag(AV_FLAG_HIDDEN, true); });
        m.hideCount = -1;
    } else {
        --m.hideCount;
    }
}

// Undoes one hide, and the views return when the count reaches 0: after two hides it goes from -2
// to -1 and then to 0. A show without a hide raises it to 1, and the next hide then merely takes
// that back.
void ManagerShow() {
    Manager& m = M();
    if (++m.hideCount == 0) {
        ForEachView([](CAgentView* view) { view->SetFlag(AV_FLAG_HIDDEN, false); });
        if (g_avHooks.selectRestore)
            g_avHooks.selectRestore();
    }
}

bool ManagerIsShown() { return M().hideCount >= 0; }
int32_t ManagerHideCount() { return M().hideCount; }

void ManagerAlertRaise() { ++M().alerts; }
void ManagerAlertLower() {
    ASSERT_MSG(M().alerts, "s_refCountAlert");
    --M().alerts;
}
bool ManagerAlertIsRaised() { return M().alerts != 0; }

bool ManagerIsObserving() {
    return (g_avHooks.missionIsObserver && g_avHooks.missionIsObserver()) ||
           (M().flags & AV_MANAGER_FOLLOWING_OTHER);
}

void ManagerSetFloatNumberFlag(uint32_t flag) { M().floatNumberFlag = flag; }
uint32_t ManagerGetFloatNumberFlag() { return M().floatNumberFlag; }

// ---------------------------------------------------------------------------
// The target cycle.

namespace {

// The point and facing from which scores are measured, the angle brought into 0 to two pi. Without
// a view of the controlled agent it fails, and then no view is a candidate.
bool CycleOrigin(CVector2* origin, float* facing) {
    CAgentView* view = ManagerFindAgent(M().controlled);
    if (!view)
        return false;
    *origin = {view->Position().x, view->Position().y};
    float angle = std::atan2(view->Dir().y, view->Dir().x);
    if (angle < 0)
        angle += TWO_PI;
    *facing = angle;
    return true;
}

// The filter is stored after the reset, which would set it back to 0.
void CycleStart(uint32_t filter) {
    CycleReset();
    M().cycle.filter = filter;
}

// The candidate with the lowest (or highest) score not in the visited list;
// ties go to the first in id order when firstOnTie, else the later.
CAgentView* BestUnvisited(bool lowest, bool firstOnTie, bool visitedCounts) {
    Cycle& c = M().cycle;
    CAgentView* best = nullptr;
    float bestScore = 0;
    ForEachView([&](CAgentView* view) {
        if (visitedCounts && view->m_selectLink.IsLinked())
            return;
        float score;
        if (!CycleScore(view, c.filter, &score))
            return;
        const bool better = !best || (lowest ? score < bestScore : score > bestScore) ||
                            (score == bestScore && !firstOnTie);
        if (better) {
            best = view;
            bestScore = score;
        }
    });
    return best;
}

bool IsCandidate(CAgentView* view) {
    float score;
    return CycleScore(view, M().cycle.filter, &score);
}

}  // namespace

// The lower the score, the sooner a view is offered: the turn needed, the flat distance and the
// priority are added up. Straight to the side (5 points), 300 units away and with priority 0 makes
// 305; priority 1 would make 1055. Height plays no part.
bool CycleScore(CAgentView* view, uint32_t filter, float* score) {
    CVector2 origin;
    float facing;
    if (!view || !CycleOrigin(&origin, &facing))
        return false;
    float priority = 0;
    if (!view->MatchFlags(filter, &priority))
        return false;
    const float dx = view->Position().x - origin.x, dy = view->Position().y - origin.y;
    float bearing = std::atan2(dy, dx);
    if (bearing < 0)
        bearing += TWO_PI;
    // Folds the difference into the smaller turn, 0 to pi. Facing 6.1 with bearing 0.2 gives 5.9,
    // which is more than pi and becomes 6.283 - 5.9 = 0.383.
    float d = std::fmod(facing - bearing, TWO_PI);
    if (d < 0)
        d += TWO_PI;
    if (d > TWO_PI / 2)
        d = TWO_PI - d;
    *score = d * CYCLE_ANGLE_WEIGHT + std::sqrt(dx * dx + dy * dy) + priority * CYCLE_PRIORITY_WEIGHT;
    return *score <= AV_CYCLE_MAX_SCORE;
}

void CycleReset() {
    Cycle& c = M().cycle;
    c.current = nullptr;
    c.filter = 0;
    // Unlinking the head brings up the next one, so the loop ends when the list is empty. The
    // views themselves are not destroyed.
    while (CAgentView* view = c.visited.Head())
        view->m_selectLink.Unlink();
}

CAgentView* CycleCurrent() { return M().cycle.current; }

// Always begins a new cycle, even with the same filter. On equal scores the lowest id wins, and a
// score exactly at the limit is not taken here.
CAgentView* CycleNearest(uint32_t filter) {
    CycleStart(filter);
    Cycle& c = M().cycle;
    CAgentView* best = nullptr;
    float bestScore = AV_CYCLE_MAX_SCORE;
    ForEachView([&](CAgentView* view) {
        float score;
        if (CycleScore(view, filter, &score) && score < bestScore) {
            best = view;
            bestScore = score;
        }
    });
    if (best)
        c.visited.Link(best, LIST_LINK_BEFORE);
    c.current = best;
    return best;
}

// Tries three sources in turn: views visited after the current one, then the unvisited view with
// the lowest score, then the oldest visited view. A different filter starts a new cycle. Visited
// views that are no longer candidates are unlinked on the way.
CAgentView* CycleNext(uint32_t filter) {
    Cycle& c = M().cycle;
    if (filter != c.filter)
        CycleStart(filter);
    if (c.current) {
        for (CAgentView* view = c.visited.Next(c.current); view;) {
            CAgentView* next = c.visited.Next(view);
            if (IsCandidate(view))
                return c.current = view;
            view->m_selectLink.Unlink();
            view = next;
        }
    }
    if (CAgentView* fresh = BestUnvisited(true, false, true)) {
        c.visited.Link(fresh, LIST_LINK_BEFORE);
        return c.current = fresh;
    }
    if (c.current) {
        // Everything has been offered, so the round starts over. The head moves to the tail to
        // keep the order going: with A, B, C visited and C current, the list becomes B, C, A with
        // A current, and the next call takes B.
        for (CAgentView* view = c.visited.Head(); view;) {
            CAgentView* next = c.visited.Next(view);
            if (IsCandidate(view)) {
                c.visited.Link(view, LIST_LINK_BEFORE);
                return c.current = view;
            }
            view->m_selectLink.Unlink();
            view = next;
        }
    }
    return c.current = nullptr;
}

// The mirror of CycleNext: it walks towards the head, takes the unvisited view with the highest
// score and links it at the head. After A, a step back to D leaves D, A, so CycleNext returns to
// A.
CAgentView* CyclePrevious(uint32_t filter) {
    Cycle& c = M().cycle;
    if (filter != c.filter)
        CycleStart(filter);
    if (c.current) {
        for (CAgentView* view = c.visited.Prev(c.current); view;) {
            CAgentView* prev = c.visited.Prev(view);
            if (IsCandidate(view))
                return c.current = view;
            view->m_selectLink.Unlink();
            view = prev;
        }
    }
    if (CAgentView* fresh = BestUnvisited(false, false, true)) {
        c.visited.Link(fresh, LIST_LINK_AFTER);
        return c.current = fresh;
    }
    if (c.current) {
        // Wraps the other way round, moving the tail to the head.
        for (CAgentView* view = c.visited.Tail(); view;) {
            CAgentView* prev = c.visited.Prev(view);
            if (IsCandidate(view)) {
                c.visited.Link(view, LIST_LINK_AFTER);
                return c.current = view;
            }
            view->m_selectLink.Unlink();
            view = prev;
        }
    }
    return c.current = nullptr;
}

namespace {

// The view's point on the screen through the current view and projection:
// x and y in -1..1 across the screen, depth > 0 in front of the camera.
void ScreenPoint(const CAgentView* view, float* x, float* y, float* depth) {
    // Works on a copy of the position. The division by depth is done only in front of the camera;
    // behind it x and y are 0, so callers must look at the depth before trusting them.
    GrVector3 p{view->Position().x, view->Position().y, view->Position().z};
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, &p);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 0, 1, &p);
    *depth = p.z;
    *x = p.z > 0 ? p.x / p.z : 0;
    *y = p.z > 0 ? p.y / p.z : 0;
}

CAgentView* CycleScreen(uint32_t filter, bool right) {
    Cycle& c = M().cycle;
    if (filter != c.filter)
        CycleStart(filter);
    // Without a current view, or with one behind the camera, the search starts from the middle of
    // the screen.
    float currentX = 0, y = 0, depth = 0;
    if (c.current) {
        ScreenPoint(c.current, &currentX, &y, &depth);
        if (depth <= 0)
            currentX = 0;
    }
    CAgentView* nearest = nullptr;   // on the requested side
    CAgentView* farthest = nullptr;  // on the other side, for the wrap-around
    float nearestGap = 0, farthestGap = 0;
    ForEachView([&](CAgentView* view) {
        if (view == c.current || !IsCandidate(view))
            return;
        float x;
        ScreenPoint(view, &x, &y, &depth);
        if (depth <= 0 || x < -1 || x > 1 || y < -1 || y > 1)
            return;
        const float gap = right ? x - currentX : currentX - x;
        if (gap > 0) {
            if (!nearest || gap < nearestGap) {
                nearest = view;
                nearestGap = gap;
            }
        } else if (!farthest || gap < farthestGap) {
            farthest = view;
            farthestGap = gap;
        }
    });
    CAgentView* chosen = nearest ? nearest : farthest;
    // No other candidate is on the screen, so the current view stays, or null if there was none.
    if (!chosen)
        return c.current;
    // Goes to the tail, as a view chosen by CycleNext does, so the steps by score carry on from
    // it.
    c.visited.Link(chosen, LIST_LINK_BEFORE);
    return c.current = chosen;
}

}  // namespace

CAgentView* CycleScreenRight(uint32_t filter) { return CycleScreen(filter, true); }
CAgentView* CycleScreenLeft(uint32_t filter) { return CycleScreen(filter, false); }

// Takes a linked view out of the cycle. If it was the current one, the nearest candidate after it
// in the list follows, else the nearest before it, else none; those that no longer qualify are
// unlinked during the search.
void CycleRemove(CAgentView* view) {
    Cycle& c = M().cycle;
    ASSERT_MSG(view->m_selectLink.IsLinked(), "agent->m_selectLink.IsLinked()");
    if (view == c.current) {
        CAgentView* found = nullptr;
        for (CAgentView* next = c.visited.Next(view); next && !found;) {
            CAgentView* after = c.visited.Next(next);
            if (IsCandidate(next))
                found = next;
            else
                next->m_selectLink.Unlink();
            next = after;
        }
        for (CAgentView* prev = c.visited.Prev(view); prev && !found;) {
            CAgentView* before = c.visited.Prev(prev);
            if (IsCandidate(prev))
                found = prev;
            else
                prev->m_selectLink.Unlink();
            prev = before;
        }
        c.current = found;
    }
    // Unlinked last, because both searches above start from its place in the list.
    view->m_selectLink.Unlink();
}
