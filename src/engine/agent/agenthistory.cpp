// The motion history the predicted copies are steered and checked by: for
// an agent the server moves, the server copy's path, which the predicted
// copy follows at the predicted clock; for one the client commands, the
// predicted copy's own path, which the server's positions must keep to.
#include "core/error/error.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/agent/agenttrack.h"
#include "engine/map/map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A newest node older than this is recorded again, so that the walk back
// to the predicted clock stays short.
constexpr uint32_t HISTORY_REFRESH_MS = 3333;
// A recording within this of the newest node that changes nothing adds none.
constexpr uint32_t HISTORY_SAME_MS = 2500;
// A block whose newest node is this old may be reused.
constexpr uint32_t HISTORY_REUSE_MS = 5001;
// How far the predicted copy may stray from the server's path before it
// is put back on it.
constexpr float FOLLOW_DISTANCE = 25.0f;
// How far the server may stray from the client's recorded path.
constexpr float AGREE_RADIUS = 100.0f;
constexpr float AGREE_PATH_LIMIT = 300.0f;
constexpr uint32_t AGREE_PATH_POINTS = 4;
// Moving with this facing, the server copy is not checked.
constexpr uint32_t FACING_UNCHECKED = 9;

PathPoint ToPath(const AgentPoint& p) { return {p.position.x, p.position.y, p.plane, PATH_NO_TRAPEZOID}; }

bool SamePoint(const AgentPoint& a, const AgentPoint& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.plane == b.plane;
}

float DistSq(const CVector2& a, const CVector2& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float PathDistance(const AgentPoint& a, const AgentPoint& b, float limit, uint32_t straight) {
    if (!MapIsCreated())
        return std::sqrt(DistSq(a.position, b.position));
    return MapPathDistance(ToPath(a), ToPath(b), limit, straight);
}

uint32_t ClockOf(uint32_t world) { return AgentGetContext()->world[world].timerQueue.Time(); }

bool Moved(const AgentHistoryNode& node) { return node.velocity.x != 0 || node.velocity.y != 0; }

// Where the node's agent was at time, given the next newer node's time and
// point (or the state's last end time and point).
AgentPoint NodePositionAt(const AgentHistoryNode& node, uint32_t time, uint32_t nextTime, const AgentPoint& next) {
    ASSERT_MSG(int32_t(time - node.time) >= 0, "(int)(time - history.time) >= 0");
    ASSERT_MSG(!nextTime || int32_t(nextTime - time) >= 0, "!nextTime || ((int)(nextTime - time) >= 0)");
    if (nextTime && time == nextTime)
        return next;
    const float dt = float(time - node.time) / 1000.0f;
    AgentPoint p = node.position;
    p.position.x += node.velocity.x * dt;
    p.position.y += node.velocity.y * dt;
    return p;
}

void CutBlock(AgentTracker& tracker, AgentHistoryBlock* block) {
    const AgentHistoryNode* begin = block->history;
    const AgentHistoryNode* end = block->history + AGENT_HISTORY_BLOCK_NODES;
    const auto inside = [&](const AgentHistoryNode* n) { return n >= begin && n < end; };
    for (AgentHistoryBlock* other : tracker.blocks) {
        if (other == block)
            continue;
        for (uint32_t i = 0; i < other->alloc; ++i) {
            if (inside(other->history[i].next))
                other->history[i].next = nullptr;
        }
    }
    for (AgentTrackState& state : tracker.states) {
        if (inside(state.history))
            state.history = nullptr;
    }
    block->alloc = 0;
}

AgentHistoryNode* NewNode(AgentTracker& tracker, uint32_t time) {
    const uint32_t count = tracker.blocks.Count();
    if (!count || tracker.blocks[count - 1]->alloc == AGENT_HISTORY_BLOCK_NODES) {
        AgentHistoryBlock* oldest = count ? tracker.blocks[0] : nullptr;
        // A server that moves agents without moving its clock would add
        // blocks without end: past the bound the oldest is taken anyway,
        // which only shortens the histories that reach into it.
        if (oldest && (int32_t(time - oldest->history[oldest->alloc - 1].time) >= int32_t(HISTORY_REUSE_MS) ||
                       count >= AGENT_HISTORY_MAX_BLOCKS)) {
            CutBlock(tracker, oldest);
            for (uint32_t i = 1; i < count; ++i)
                tracker.blocks[i - 1] = tracker.blocks[i];
            tracker.blocks[count - 1] = oldest;
        } else {
            auto* block = new AgentHistoryBlock;
            block->alloc = 0;
            tracker.blocks.Add(block);
        }
    }
    AgentHistoryBlock* buffer = tracker.blocks[tracker.blocks.Count() - 1];
    ASSERT_MSG(buffer->alloc < AGENT_HISTORY_BLOCK_NODES, "buffer->alloc < arrsize(buffer->history)");
    return &buffer->history[buffer->alloc++];
}

void RecordMotion(AgentTracker& tracker, AgentTrackState& state, const CAgent& source) {
    if (!AgentPointIsValid(source.Point()))
        return;
    const uint32_t now = ClockOf(source.World());
    const bool moving = source.IsMoving();
    const AgentPoint end = moving ? source.SegmentPoint() : source.Point();
    const uint32_t endTime = moving ? source.TimeStopMovement() : now;
    const AgentHistoryNode* newest = state.history;
    if (newest && int32_t(now - newest->time) <= int32_t(HISTORY_SAME_MS) && SamePoint(state.lastPoint, end) &&
        newest->velocity.x == source.Velocity().x && newest->velocity.y == source.Velocity().y &&
        newest->maxSpeed == source.MaxSpeed() && newest->moveSpeed == source.MoveSpeed() &&
        newest->facing == source.Facing()) {
        if (moving)
            return;
        ASSERT_MSG(!newest->velocity.x, "!state->history->velocity.x");
        ASSERT_MSG(!newest->velocity.y, "!state->history->velocity.y");
        state.lastPoint = end;
        state.lastEndTime = endTime;
        return;
    }
    const AgentPoint position = source.PositionAt(now);
    state.lastPoint = end;
    state.lastEndTime = endTime;
    // A new node may reuse the oldest block and cut this agent's history.
    AgentHistoryNode* node = NewNode(tracker, now);
    *node = {now, state.history, position, source.Velocity(), source.MaxSpeed(), source.MoveSpeed(), source.Facing()};
    state.history = node;
}

struct HistoryPointResult {
    const AgentHistoryNode* node = nullptr;
    AgentPoint at = AGENT_INVALID_POSITION;
    AgentPoint heading = AGENT_INVALID_POSITION;
};

// Where the server copy was at the predicted clock, nearest the predicted
// copy's position among the motions recorded around that time.
HistoryPointResult HistoryPoint(AgentTrackState& state, uint32_t now, const AgentPoint& current,
                                bool currentMoving) {
    HistoryPointResult out;
    if (int32_t(now - state.lastEndTime) >= int32_t(TOLERANCE_TIME) + 1) {
        out.at = AgentPointIsValid(state.lastPoint) ? state.lastPoint : state.history->position;
        return out;
    }
    AgentHistoryNode* r = state.history;
    AgentPoint next = state.lastPoint;
    uint32_t nextTime = state.lastEndTime;
    while (int32_t(r->time - now) > int32_t(TOLERANCE_TIME)) {
        if (!r->next) {
            out.at = r->position;
            return out;
        }
        next = r->position;
        nextTime = r->time;
        r = r->next;
    }
    float best = FOLLOW_DISTANCE * FOLLOW_DISTANCE;
    bool close = false;
    AgentHistoryNode* chosen = nullptr;
    for (;;) {
        uint32_t compare = now;
        if (int32_t(compare - r->time) < 0)
            compare = r->time;
        if (nextTime && int32_t(compare - nextTime) > 0)
            compare = nextTime;
        ASSERT_MSG(std::abs(int32_t(now - compare)) <= int32_t(TOLERANCE_TIME),
                   "MathAbs((int)(nearestTime - compareTime)) <= TOLERANCE_TIME");
        if (!close && (!chosen || int32_t(compare - now) >= 0)) {
            chosen = r;
            out.at = NodePositionAt(*r, compare, nextTime, next);
            out.heading = Moved(*r) ? next : AGENT_INVALID_POSITION;
        }
        // A newer node recorded at clock 0 reads as no end time: such a
        // segment has no span to project onto and offers no candidate.
        if (Moved(*r) && nextTime) {
            const CVector2 seg = {next.position.x - r->position.position.x, next.position.y - r->position.position.y};
            const float lengthSq = seg.x * seg.x + seg.y * seg.y;
            float u = 0;
            if (lengthSq >= 1) {
                u = ((current.position.x - r->position.position.x) * seg.x + (current.position.y - r->position.position.y) * seg.y) /
                    lengthSq;
                u = std::clamp(u, 0.0f, 1.0f);
            }
            const int32_t span = int32_t(nextTime - r->time);
            int32_t offset = int32_t(std::lround(double(u) * span));
            uint32_t t = r->time + uint32_t(offset);
            if (int32_t(t - now) < -int32_t(TOLERANCE_TIME))
                t = now - TOLERANCE_TIME;
            if (int32_t(t - now) > int32_t(TOLERANCE_TIME))
                t = now + TOLERANCE_TIME;
            if (int32_t(t - r->time) >= 0 && int32_t(nextTime - t) >= 0) {
                const AgentPoint p = NodePositionAt(*r, t, nextTime, next);
                const float d = DistSq(p.position, current.position);
                if (d < best) {
                    chosen = r;
                    out.at = p;
                    out.heading = next;
                    best = d;
                    close = true;
                }
            }
        } else if (!Moved(*r)) {
            const float d = DistSq(r->position.position, current.position);
            if (d < best) {
                chosen = r;
                out.at = r->position;
                out.heading = AGENT_INVALID_POSITION;
                best = d;
                close = true;
            }
        }
        if ((!currentMoving && close) || int32_t(now - r->time) > int32_t(TOLERANCE_TIME) || !r->next)
            break;
        next = r->position;
        nextTime = r->time;
        r = r->next;
    }
    ASSERT_MSG(chosen, "returnedSegment");
    chosen->next = nullptr;
    out.node = chosen;
    return out;
}

void TakeMotion(CAgent* copy, const AgentHistoryNode& node, const AgentPoint& to) {
    if (copy->MoveSpeed() != node.moveSpeed || copy->Facing() != node.facing)
        copy->SetSpeedAndFacing(node.moveSpeed, node.facing);
    copy->MoveTo(to, 0, -1);
}

void FollowServer(AgentTrackState& state, CAgent* predicted, uint32_t now) {
    const AgentPoint current = predicted->PositionAt(now);
    const HistoryPointResult hp = HistoryPoint(state, now, current, predicted->IsMoving());
    const bool heading = AgentPointIsValid(hp.heading);
    if (PathDistance(hp.at, current, FOLLOW_DISTANCE, 0) <= FOLLOW_DISTANCE) {
        if (heading && !SamePoint(hp.heading, current) && !SamePoint(hp.heading, predicted->TargetPoint()))
            TakeMotion(predicted, *hp.node, hp.heading);
        return;
    }
    predicted->Place(hp.at);
    if (heading && !SamePoint(hp.heading, hp.at))
        TakeMotion(predicted, *hp.node, hp.heading);
}

bool NearSegment(const AgentPoint& p, const AgentPoint& a, const AgentPoint& b, float radius) {
    const float rSq = radius * radius;
    if (AgentSamePosition(a.position, b.position))
        return DistSq(p.position, a.position) < rSq;
    const CVector2 seg = {b.position.x - a.position.x, b.position.y - a.position.y};
    const float u = std::clamp(
        ((p.position.x - a.position.x) * seg.x + (p.position.y - a.position.y) * seg.y) / (seg.x * seg.x + seg.y * seg.y),
        0.0f, 1.0f);
    AgentPoint on = a;
    on.position = {a.position.x + seg.x * u, a.position.y + seg.y * u};
    if (DistSq(p.position, on.position) >= rSq)
        return false;
    if (u >= 0.99f)
        on = b;
    return PathDistance(p, on, radius, 0) <= radius;
}

bool Agrees(AgentTrackState& state, CAgent& server) {
    ASSERT_MSG(state.clientControlled, "state->clientControlled");
    ASSERT_MSG(server.World() == WORLD_SYNC, "source.GetWorld() == WORLD_SYNC");
    const AgentPoint point = server.Point();
    if ((server.IsMoving() && server.Facing() == FACING_UNCHECKED) || !AgentPointIsValid(point))
        return true;
    AgentHistoryNode* remembered = nullptr;
    AgentPoint next = state.lastPoint;
    for (AgentHistoryNode* n = state.history; n; n = n->next) {
        if (AgentPointIsValid(next) && NearSegment(point, n->position, next, AGREE_RADIUS))
            remembered = n;
        next = n->position;
    }
    if (remembered) {
        remembered->next = nullptr;
        return true;
    }
    CAgent* predicted = AgentFindCopy(WORLD_PREDICTED, server.Id());
    if (!predicted)
        return false;
    const AgentPoint x = server.PositionAt(ClockOf(WORLD_SYNC));
    const AgentPoint y = predicted->PositionAt(ClockOf(WORLD_PREDICTED));
    if (PathDistance(x, y, AGREE_PATH_LIMIT, 1) > AGREE_PATH_LIMIT)
        return false;
    AgentPoint first = y;
    if (MapIsCreated()) {
        PathPoint path[AGREE_PATH_POINTS];
        uint32_t count = 0;
        MapPathFind(ToPath(x), ToPath(y), AGREE_PATH_LIMIT, AGREE_PATH_POINTS, &count, path);
        if (!count)
            return false;
        first = {{path[0].x, path[0].y}, path[0].map, 0};
    }
    return !server.IsWayBlocked(x, first);
}

AgentTrackState* TrackStateOf(AgentTracker& tracker, AgentId agent) {
    return agent < tracker.states.Count() ? &tracker.states[agent] : nullptr;
}

}  // namespace

void AgentTrackFreeHistory(AgentTracker& tracker) {
    for (AgentHistoryBlock* block : tracker.blocks)
        delete block;
    tracker.blocks.Free();
}

void AgentTrackShiftTimes(uint32_t serverShift, uint32_t predictedShift) {
    AgentTracker& tracker = AgentGetContext()->tracker;
    // Every node first as a server copy's (the cut ones too, which the
    // blocks' reuse still reads), then a controlled agent's by the rest.
    for (AgentHistoryBlock* block : tracker.blocks) {
        for (uint32_t i = 0; i < block->alloc; ++i)
            block->history[i].time += serverShift;
    }
    for (AgentTrackState& state : tracker.states) {
        if (!state.clientControlled) {
            state.lastEndTime += serverShift;
            continue;
        }
        state.lastEndTime += predictedShift;
        for (AgentHistoryNode* n = state.history; n; n = n->next)
            n->time += predictedShift - serverShift;
    }
}

void AgentTrackOnPathChanged(CAgent* copy) {
    AgentTracker& tracker = AgentGetContext()->tracker;
    AgentTrackState* state = TrackStateOf(tracker, copy->Id());
    if (!state)
        return;
    const bool server = copy->World() == WORLD_SYNC;
    if (state->clientControlled && server) {
        if (Agrees(*state, *copy))
            return;
        AgentReleaseControl(copy->Id());
        RecordMotion(tracker, *state, *copy);
        AgentResyncAll();
        return;
    }
    if (state->clientControlled != 0 || server)
        RecordMotion(tracker, *state, *copy);
}

void AgentTrackAdvance() {
    AgentContext* context = AgentGetContext();
    AgentTracker& tracker = context->tracker;
    const uint32_t now = ClockOf(WORLD_PREDICTED);
    for (AgentId id = 0; id < tracker.states.Count(); ++id) {
        if (!tracker.states[id].history)
            continue;
        if (!tracker.states[id].clientControlled) {
            CAgent* predicted = AgentFindCopyIn(context, WORLD_PREDICTED, id);
            if (predicted && !predicted->IsDestroying())
                FollowServer(tracker.states[id], predicted, now);
        }
        // Moving a copy may grow the states or cut this history.
        AgentTrackState& state = tracker.states[id];
        if (!state.history || int32_t(now - state.history->time) <= int32_t(HISTORY_REFRESH_MS))
            continue;
        CAgent* source = AgentFindCopyIn(context, state.clientControlled ? WORLD_PREDICTED : WORLD_SYNC, id);
        if (source)
            RecordMotion(tracker, state, *source);
    }
}
