/*
 * Runs models that play in the world for a set time, standing still or following agents. A ghost
 * starts in the active list, where GhostsUpdate places and animates it each frame and adds its
 * models to the draw list. Triggers end it in two steps: the first stops the emitters, the second,
 * after the time they still need, calls GhostDestroy. The record then waits in the ending list
 * until the next GhostsUpdate moves it to the free list for reuse. The lists and the table of
 * water ghosts are shared by all functions here.
 */
#include "engine/agentview/avghost.h"

#include "core/error/error.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avview.h"
#include "engine/agentview/avworld.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t PLAY_LOOP = MODEL_SEQ_PLAY_CUT;   // 2
constexpr uint32_t PLAY_ONCE = 6;
constexpr uint32_t FILE_LAYER = 2;

// Ties an agent to its water ghost for GhostFindWater. Entries don't own the ghost, so they must
// go before its record is reused.
struct WaterEntry {
    AgentId agent;
    CGhost* ghost;
};

// The three lists use the same link in the record, so a ghost is in one of them at a time and is
// unlinked before it moves. With endTime null, ModelStopEmitters supplies the time a model needs
// to die out.
struct Ghosts {
    TList<CGhost> active{&CGhost::listLink};
    TList<CGhost> ending{&CGhost::listLink};
    TList<CGhost> free{&CGhost::listLink};
    TArray<WaterEntry> water;
    GhostEndTimeFunc endTime = nullptr;
};

Ghosts& G() {
    static Ghosts s_ghosts;
    return s_ghosts;
}

GrVector3 Gr(const CVector3& v) { return {v.x, v.y, v.z}; }

// Fills the gap with the last entry, so the order is not kept. One removal is enough because
// GhostAttach clears a ghost's old entry before it adds a new one.
void WaterRemove(CGhost* ghost) {
    TArray<WaterEntry>& water = G().water;
    for (uint32_t i = 0; i < water.Count(); ++i)
        if (water[i].ghost == ghost) {
            water[i] = water[water.Count() - 1];
            water.SetCount(water.Count() - 1);
            return;
        }
}

void GhostCallback(CTrigger* trigger);

// The trigger carries the ghost as a bare pointer. Linking it into the ghost's own list lets
// Release cancel it; otherwise it could fire on a record already reused.
void ScheduleDestroy(CGhost* ghost, uint32_t type, float delay) {
    CTrigger* trigger = TriggerCreateCallback(type, delay, reinterpret_cast<uintptr_t>(ghost), nullptr, GhostCallback);
    ghost->triggers.Link(trigger, LIST_LINK_BEFORE);
}

void GhostCallback(CTrigger* trigger) {
    const uint32_t type = trigger->GetType();
    ASSERT_MSG(type == TRIGGER_TYPE_GHOST_DESTROY_START || type == TRIGGER_TYPE_GHOST_DESTROY_FINAL ||
                   type == TRIGGER_TYPE_SEQUENCE_CHANGE,
               "trigger->GetType() == TRIGGER_TYPE_GHOST_DESTROY_START || trigger->GetType() == "
               "TRIGGER_TYPE_GHOST_DESTROY_FINAL || trigger->GetType() == TRIGGER_TYPE_SEQUENCE_CHANGE");
    auto* ghost = reinterpret_cast<CGhost*>(trigger->m_value);
    switch (type) {
    case TRIGGER_TYPE_GHOST_DESTROY_START: {
        // The owner is told at the start of the ending, while the model is still open. A direct
        // GhostDestroy does not call this.
        if (ghost->destroyCallback)
            ghost->destroyCallback(ghost);
        // The running trigger must leave the ghost's list first, or GhostDestroy would go on to
        // cancel it through Release.
        trigger->m_ownerLink.Unlink();
        const float t = G().endTime ? G().endTime(ghost->model) : ModelStopEmitters(ghost->model, 1);
        // With 1.5 seconds left, the ghost stays active and flagged as ending until the final
        // trigger comes 1.5 seconds later; with 0 it goes at once.
        if (t != 0) {
            ScheduleDestroy(ghost, TRIGGER_TYPE_GHOST_DESTROY_FINAL, t);
            ghost->flags |= GHOST_FLAG_ENDING;
        } else {
            GhostDestroy(ghost);
        }
        break;
    }
    case TRIGGER_TYPE_GHOST_DESTROY_FINAL:
        trigger->m_ownerLink.Unlink();
        GhostDestroy(ghost);
        break;
    default:
        while (ActionChar* action = trigger->m_actions.Head()) {
            ASSERT_MSG(action->code == ACTION_GHOST_CHANGE_SEQUENCE, "ptr->code == ACTION_GHOST_CHANGE_SEQUENCE");
            ModelSeqPlay(ghost->model, action->sequence, 0);
            ActionCharFree(action);
        }
        trigger->m_ownerLink.Unlink();
        break;
    }
}

// Takes over the caller's model handle, which Release later closes. The position is only recorded
// here: GhostsUpdate moves the model once GHOST_FLAG_DIRTY is set.
CGhost* Create(HModel model, uint32_t anim, float duration, const CVector3& pos, uint32_t flags) {
    ASSERT_MSG(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
               "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    Ghosts& g = G();
    // A reused record keeps its old values, so the fields below are all set again. Its trigger
    // list is already empty, because Release ran before it reached the free list.
    CGhost* ghost = g.free.Head();
    if (ghost)
        ghost->listLink.Unlink();
    else
        ghost = new CGhost;
    ghost->sourceAgent = 0;
    ghost->actionPointKey = 0;
    ghost->destroyCallback = nullptr;
    ghost->dir = {1, 0};
    ghost->flags = flags;
    ghost->model = model;
    ghost->targetAgent = 0;
    ghost->pos = pos;

    uint32_t count = 0, first = 0;
    ModelSeqFind(model, anim, &count, &first);
    // A model without the animation plays its sequence at index 0.
    if (!count)
        first = 0;
    uint32_t mode = PLAY_LOOP;
    // Duration 0 means once through: a sequence of 2.5 seconds starts to end after 2.5 seconds.
    // Other durations loop, and an infinite one gets no trigger, so the ghost stays until
    // something else ends it.
    if (duration == 0) {
        uint32_t data[3] = {};
        ModelSeqQuery(model, first, data);
        duration = std::bit_cast<float>(data[1]);
        mode = PLAY_ONCE;
    }
    ModelSeqPlayIndex(model, first, mode);
    if (duration != std::numeric_limits<float>::infinity())
        ScheduleDestroy(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, duration);
    g.active.Link(ghost, LIST_LINK_BEFORE);
    return ghost;
}

// Closes the model and cancels the triggers; the record stays where it is.
void Release(CGhost* ghost) {
    // The null check allows a second Release, which GhostsShutdown does on ghosts that were
    // already destroyed.
    if (ghost->model) {
        HandleClose(ghost->model);
        ghost->model = nullptr;
    }
    // The actions are freed before their trigger is cancelled. The loop relies on TriggerCancel
    // taking the trigger off this list.
    while (CTrigger* trigger = ghost->triggers.Head()) {
        while (ActionChar* action = trigger->m_actions.Head())
            ActionCharFree(action);
        TriggerCancel(trigger);
    }
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        WaterRemove(ghost);
}

CVector3 BodyCentre(const CAgentView* view) {
    CVector3 p = view->Position();
    // A view at z 0 with a height of 80 has its centre at z -40.
    p.z -= view->Height() * 0.5f;
    return p;
}

// Places the ghost by the best information at hand: between the action points of two agents, at
// one action point, or at the source's own position.
void Follow(CGhost* ghost) {
    ASSERT_MSG(ghost->flags & GHOST_FLAG_FOLLOW_AGENT, "m_flags & GHOST_FLAG_FOLLOW_AGENT");
    CAgentView* source = ManagerFindAgent(ghost->sourceAgent);
    // When the source has no view, the ghost stays where it was last placed.
    if (!source)
        return;
    ghost->flags |= GHOST_FLAG_DIRTY;
    bool placed = false;
    if (ghost->actionPointKey && (source->Flags() & AV_FLAG_ANIMATED)) {
        CAgentView* target = ghost->flags & GHOST_FLAG_TWO_POINT ? ManagerFindAgent(ghost->targetAgent) : nullptr;
        if (target && (target->Flags() & AV_FLAG_ANIMATED)) {
            CVector3 a, b;
            // Each end falls back to its own body's centre, so one missing action point does not
            // spoil the other end.
            if (!ActionPointGet(source->Model(), ghost->actionPointKey, &a))
                a = BodyCentre(source);
            if (!ActionPointGet(target->Model(), ghost->actionPointKey, &b))
                b = BodyCentre(target);
            const float from[4] = {a.x, a.y, a.z, 0}, to[4] = {b.x, b.y, b.z, 0};
            ModelSetParam(ghost->model, 1, from);
            ModelSetParam(ghost->model, 2, to);
            // The two ends reach the model as parameters 1 and 2; the ghost itself stands at the
            // source.
            ghost->pos = source->Position();
            placed = true;
        } else {
            CVector3 point;
            if (ActionPointGet(source->Model(), ghost->actionPointKey, &point)) {
                ghost->pos = point;
                placed = true;
            }
        }
    }
    if (!placed) {
        ghost->pos = source->Position();
        if (ghost->flags & GHOST_FLAG_CENTER_ON_BODY)
            ghost->pos.z -= source->Height() * 0.5f;
    }
    // The water's height replaces z however the ghost was placed, while x and y stay: a level of
    // 10 gives 9.5.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        ghost->pos.z = AvWaterLevel(ghost->pos.x, ghost->pos.y) - 0.5f;
}

}  // namespace

// The ghost gets a duplicate handle, so the caller still owns and closes its own.
CGhost* GhostCreate(HModel model, uint32_t anim, float duration, const float pos[3], uint32_t flags) {
    return Create(HandleDuplicate(model), anim, duration, {pos[0], pos[1], pos[2]}, flags);
}

CGhost* GhostCreateAtAgent(HModel model, uint32_t anim, float duration, AgentId agent, uint32_t flags) {
    CVector3 pos{0, 0, 0};
    // Without a manager or a view for the agent, the ghost starts at the origin.
    if (CAgentView* view = ManagerIsInitialized() ? ManagerFindAgent(agent) : nullptr)
        pos = flags & GHOST_FLAG_CENTER_ON_BODY ? BodyCentre(view) : view->Position();
    const GrVector3 at = Gr(pos);
    // Create only records the position, so the model is moved here.
    ModelSetPositionOnly(model, &at);
    return Create(HandleDuplicate(model), anim, duration, pos, flags);
}

CGhost* GhostCreateFromFile(const char16_t* path, uint32_t anim, float duration, const float pos[3],
                            uint32_t flags) {
    // Unless the caller asks to load now, a model that is not preloaded gives null, and the caller
    // must be ready for that.
    if (!(flags & GHOST_FLAG_LOAD_NOW) && !ModelPreload(path))
        return nullptr;
    const GrVector3 at{pos[0], pos[1], pos[2]};
    const uint32_t mode = flags & GHOST_FLAG_MODEL_MODE_10 ? 10u : 2u;
    HModel model = ModelCreate(path, &at, mode, nullptr);
    ModelSetLayer(model, FILE_LAYER);
    // The handle was made here, so it passes to the ghost without a duplicate.
    return Create(model, anim, duration, {pos[0], pos[1], pos[2]}, flags);
}

// The model's link key selects the action point to follow; with key 0, Follow uses the agent's
// position.
void GhostAttach(CGhost* ghost, AgentId agent) {
    ghost->sourceAgent = agent;
    ghost->actionPointKey = ModelGetLinkKey(ghost->model);
    ghost->flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_DIRTY;
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT) {
        WaterRemove(ghost);
        G().water.Add({agent, ghost});
    }
}

// Shares targetAgent with GhostFaceAgent, so the later of the two calls decides the agent for both
// uses.
void GhostSetTarget(CGhost* ghost, AgentId agent) {
    ghost->targetAgent = agent;
    ghost->flags |= GHOST_FLAG_TWO_POINT | GHOST_FLAG_DIRTY;
}

void GhostFaceAgent(CGhost* ghost, AgentId agent) {
    ghost->targetAgent = agent;
    ghost->flags |= GHOST_FLAG_FACE_AGENT | GHOST_FLAG_DIRTY;
}

// Facing is switched off, or the next update would overwrite the direction. A ghost that follows
// an agent still takes that agent's direction whenever its view is found.
void GhostSetDirection(CGhost* ghost, const float dir[2]) {
    ghost->dir = {dir[0], dir[1]};
    ghost->flags = (ghost->flags & ~GHOST_FLAG_FACE_AGENT) | GHOST_FLAG_DIRTY;
}

void GhostSetScale(CGhost* ghost, float scale) {
    // A scale of 0 leaves the model as it is.
    if (scale != 0)
        ModelSetScale(ghost->model, scale);
}

void GhostPlay(CGhost* ghost, uint32_t anim) { ModelSeqPlay(ghost->model, anim, 0); }

void GhostSetTeamColor(CGhost* ghost, const float adjust[5]) {
    HGrTexture texture = nullptr, second = nullptr;
    ModelGetTexture(ghost->model, 0, &texture, &second);
    if (texture)
        GrTextureAdjust(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
}

// A water ghost leaves the table at once although it plays on through the delay, so GhostFindWater
// no longer returns it.
void GhostEnd(CGhost* ghost, float delay) {
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        WaterRemove(ghost);
    ScheduleDestroy(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, delay);
}

// The sequence travels in an action on the trigger. GhostCallback frees that action when the
// trigger fires, and Release frees it if the ghost goes first.
CTrigger* GhostChangeSequenceAfter(CGhost* ghost, float delay, uint32_t anim) {
    CTrigger* trigger =
        TriggerCreateCallback(TRIGGER_TYPE_SEQUENCE_CHANGE, delay, reinterpret_cast<uintptr_t>(ghost), nullptr,
                              GhostCallback);
    ghost->triggers.Link(trigger, LIST_LINK_BEFORE);
    ActionChar* action = ActionCharAlloc();
    action->code = ACTION_GHOST_CHANGE_SEQUENCE;
    action->sequence = anim;
    action->created = TriggersClock();
    trigger->m_actions.Link(action, LIST_LINK_BEFORE);
    return trigger;
}

// The record goes to the ending list and not straight to the free list, so Create cannot hand it
// out again before the next GhostsUpdate. Its model is already closed by then.
void GhostDestroy(CGhost* ghost) {
    Release(ghost);
    ghost->listLink.Unlink();
    G().ending.Link(ghost, LIST_LINK_BEFORE);
}

CGhost* GhostFindWater(AgentId agent) {
    for (const WaterEntry& entry : G().water)
        if (entry.agent == agent)
            return entry.ghost;
    return nullptr;
}

void GhostSetDestroyCallback(CGhost* ghost, GhostDestroyCallback callback) { ghost->destroyCallback = callback; }

bool GhostsUpdate(float dt, TArray<HGrModel>* list) {
    Ghosts& g = G();
    while (CGhost* ghost = g.ending.Head()) {
        ghost->listLink.Unlink();
        g.free.Link(ghost, LIST_LINK_BEFORE);
    }
    const uint32_t before = list->Count();
    const bool views = ManagerIsInitialized();
    for (CGhost* ghost = g.active.Head(); ghost;) {
        // The model's step may end nothing here, but keep the next one first.
        CGhost* next = g.active.Next(ghost);
        // Following comes first because facing, below, measures from the ghost's new position.
        if (views && (ghost->flags & GHOST_FLAG_FOLLOW_AGENT))
            Follow(ghost);
        // Facing a target takes precedence over copying the source's direction.
        if (ghost->flags & GHOST_FLAG_FACE_AGENT) {
            if (CAgentView* target = views ? ManagerFindAgent(ghost->targetAgent) : nullptr) {
                float dx = target->Position().x - ghost->pos.x, dy = target->Position().y - ghost->pos.y;
                float sq = dx * dx + dy * dy;
                if (sq > 0) {
                    // Turns the squared distance into its reciprocal root: for an offset of (3,
                    // 4), 25 becomes about 0.2 and the direction about (0.6, 0.8).
                    MathFastRecipSqrt(&sq);
                    ghost->dir = {dx * sq, dy * sq};
                } else {
                    ghost->dir = {0, 0};
                }
                ghost->flags |= GHOST_FLAG_DIRTY;
            }
        } else if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT) {
            if (CAgentView* source = views ? ManagerFindAgent(ghost->sourceAgent) : nullptr) {
                ghost->dir = source->Dir();
                ghost->flags |= GHOST_FLAG_DIRTY;
            }
        }
        // A zero direction, such as from a target at the same spot, would give the model no
        // forward vector, so it falls back to +x.
        if (ghost->dir.x == 0 && ghost->dir.y == 0)
            ghost->dir = {1, 0};
        if (ghost->flags & GHOST_FLAG_DIRTY) {
            const GrVector3 at = Gr(ghost->pos), forward{ghost->dir.x, ghost->dir.y, 0};
            ModelSetPosition(ghost->model, &at, &forward);
        }
        const uint32_t drawn = list->Count();
        // An ending model's emitters have stopped; it plays on until they die out.
        ModelAnimate(ghost->model, dt, list, 0);
        // The list gets handles of its own, so a model may be closed while the list still names
        // it. Starting at drawn leaves earlier entries from other sources alone.
        for (uint32_t i = drawn; i < list->Count(); ++i)
            (*list)[i] = HandleDuplicate((*list)[i]);
        ghost->flags &= ~GHOST_FLAG_DIRTY;
        ghost = next;
    }
    return list->Count() != before;
}

void GhostsShutdown() {
    Ghosts& g = G();
    // Free records are included because they are kept for reuse, not deleted, while the views run.
    // Each loop relies on a deleted record leaving its list.
    for (TList<CGhost>* list : {&g.ending, &g.active, &g.free})
        while (CGhost* ghost = list->Head()) {
            Release(ghost);
            delete ghost;
        }
    g.water.Free();
}

// Includes ghosts whose emitters have stopped, since they stay in the active list until the final
// trigger.
uint32_t GhostsActiveCount() {
    uint32_t count = 0;
    for (CGhost* ghost = G().active.Head(); ghost; ghost = G().active.Next(ghost))
        ++count;
    return count;
}

// A null query restores the use of ModelStopEmitters.
void GhostSetEndTimeQuery(GhostEndTimeFunc query) { G().endTime = query; }
