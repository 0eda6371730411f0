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
#include <bit>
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

// Whether the path from a to b is at most limit long. Two points on one
// plane within a unit of each other are measured straight, as the map
// measures them, so that followers keeping to the server's path (nearly
// all of them, every frame) cost no path search.
bool WithinPathDistance(const AgentPoint& a, const AgentPoint& b, float limit) {
    if (a.plane == b.plane && DistSq(a.position, b.position) <= 1.0f && limit >= 1.0f)
        return true;
    return PathDistance(a, b, limit, 0) <= limit;
}

// std::lround for the history's projections: a library call per agent and
// frame otherwise. Rounds half away from zero as it does; the fraction
// x - trunc(x) is exact below 2^52.
long RoundHalfAway(double x) {
    if (!(std::fabs(x) < 4503599627370496.0))
        return std::lround(x);
    const auto whole = int64_t(x);
    const double fraction = x - double(whole);
    return long(whole + (fraction >= 0.5) - (fraction <= -0.5));
}

uint32_t ClockOf(uint32_t world) { return AgentGetContext()->world[world].timerQueue.Time(); }

bool Moved(const AgentHistoryNode& node) { return node.velocity.x != 0 || node.velocity.y != 0; }

// Where the node's agent was at time, given the next newer node's time and
// point (or the state's last end time and point).
inline AgentPoint NodePositionAt(const AgentHistoryNode& node, uint32_t time, uint32_t nextTime,
                                 const AgentPoint& next) {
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
    for (AgentId id = 0; id < tracker.states.Count(); ++id) {
        if (inside(tracker.states[id].history)) {
            tracker.states[id].history = nullptr;
            AgentTrackWake(tracker, id);
        }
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
    AgentTrackWake(tracker, source.Id());
    if (!AgentPointIsValid(source.Point()))
        return;
    const uint32_t now = source.Context()->world[source.World()].timerQueue.Time();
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
            int32_t offset = int32_t(RoundHalfAway(double(u) * span));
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

// Returns whether the predicted copy was moved.
bool FollowServer(AgentTrackState& state, CAgent* predicted, uint32_t now) {
    const AgentPoint current = predicted->PositionAt(now);
    const HistoryPointResult hp = HistoryPoint(state, now, current, predicted->IsMoving());
    const bool heading = AgentPointIsValid(hp.heading);
    if (WithinPathDistance(hp.at, current, FOLLOW_DISTANCE)) {
        if (heading && !SamePoint(hp.heading, current) && !SamePoint(hp.heading, predicted->TargetPoint())) {
            TakeMotion(predicted, *hp.node, hp.heading);
            return true;
        }
        return false;
    }
    predicted->Place(hp.at);
    if (heading && !SamePoint(hp.heading, hp.at))
        TakeMotion(predicted, *hp.node, hp.heading);
    return true;
}

// A follower walking the server's recorded segment toward the same point
// is left alone frame after frame: the history point lands within a unit
// of it, which is a path distance of at most a unit on any map. Until
// something changes, the frames in which that still holds need no walk.
// They are found from the motion in exact arithmetic (both points move in
// straight lines, the projection's time and the distance between them are
// affine in the clock) with room for the float rounding of the walk: the
// end of the segment, the last end time, the history's refresh, the world's
// rectangle and the tolerance window bound them. Returns the first clock
// that must be looked at again, or 0 when none is sure.
uint32_t QuietUntil(const AgentTrackState& state, const CAgent& predicted, const CRect& dims, uint32_t now) {
    const AgentHistoryNode* r = state.history;
    const uint32_t end = state.lastEndTime;
    const AgentPoint& q = state.lastPoint;
    if (!r)
        return 0;
    const uint32_t refresh = r->time + HISTORY_REFRESH_MS + 1;
    if (int32_t(now - end) > int32_t(TOLERANCE_TIME)) {
        // Both at rest: the server's last point and the copy's position
        // stay what they are, and so does their distance.
        if (predicted.IsMoving() || predicted.Velocity().x != 0 || predicted.Velocity().y != 0 ||
            int32_t(now - end) >= (1 << 30))
            return 0;
        const AgentPoint& at = AgentPointIsValid(q) ? q : r->position;
        const AgentPoint current = predicted.PositionAt(now);
        if (at.plane != current.plane || !(DistSq(at.position, current.position) <= 1.0f))
            return 0;
        const int32_t delta = std::min(int32_t(refresh - now), int32_t(AGENT_MAX_EVENT_DELAY));
        const uint32_t quiet = now + uint32_t(delta);
        return delta > 1 && quiet ? quiet : 0;
    }
    if (!r->next && !Moved(*r)) {
        // The server at rest, within the tolerance of its end time: the
        // walk finds the lone node's position with no heading, both when
        // the node lies further ahead of the clock than the tolerance and
        // when it does not (a copy within a unit of it is nearer than the
        // follow distance). A copy at rest there stays there until the
        // clock leaves the tolerance, when the case above takes over.
        if (predicted.IsMoving() || predicted.Velocity().x != 0 || predicted.Velocity().y != 0)
            return 0;
        const AgentPoint current = predicted.PositionAt(now);
        if (r->position.plane != current.plane || !(DistSq(r->position.position, current.position) <= 1.0f))
            return 0;
        const int32_t delta = std::min({int32_t(refresh - now), int32_t(end + TOLERANCE_TIME + 1 - now),
                                        int32_t(AGENT_MAX_EVENT_DELAY)});
        const uint32_t quiet = now + uint32_t(delta);
        return delta > 1 && quiet ? quiet : 0;
    }
    if (r->next || !Moved(*r) || !end || !AgentPointIsValid(q) || !predicted.IsMoving())
        return 0;
    if (!SamePoint(predicted.TargetPoint(), q) || predicted.Point().plane != r->position.plane)
        return 0;
    if (int32_t(r->time - now) > int32_t(TOLERANCE_TIME))
        return 0;
    const int32_t span = int32_t(end - r->time);
    // The copy's elapsed time and the node's span stay exact as floats, and
    // the copy moves in a straight line until its stop time.
    const int32_t toStop = int32_t(predicted.TimeStopMovement() - now);
    const int32_t sinceStart = int32_t(now - predicted.SegmentStartMs());
    constexpr int32_t EXACT_MS = 1 << 23;
    if (span <= 0 || span >= EXACT_MS || toStop <= 1 || sinceStart < 0 || sinceStart >= EXACT_MS)
        return 0;
    int32_t delta = std::min({int32_t(refresh - now), int32_t(end + TOLERANCE_TIME + 1 - now),
                              toStop, int32_t(AGENT_MAX_EVENT_DELAY), EXACT_MS - sinceStart});
    if (delta <= 1)
        return 0;

    const double px = predicted.Point().position.x, py = predicted.Point().position.y;
    const double vx = predicted.Velocity().x, vy = predicted.Velocity().y;
    const double ax = r->position.position.x, ay = r->position.position.y;
    const double sx = double(q.position.x) - ax, sy = double(q.position.y) - ay;
    const double lengthSq = sx * sx + sy * sy;
    if (!(lengthSq >= 4))
        return 0;
    const double length = std::sqrt(lengthSq);
    const double rvx = r->velocity.x, rvy = r->velocity.y;
    const double rspeed = std::sqrt(rvx * rvx + rvy * rvy);
    // How far the recorded velocity over the span misses the segment.
    // Plain square roots rather than std::hypot (a library call twice as
    // long): no term comes near overflow, and the slop below is far wider
    // than their last bit.
    const double mx = rvx * span / 1000.0 - sx, my = rvy * span / 1000.0 - sy;
    const double miss = std::sqrt(mx * mx + my * my);
    const double first = double(sinceStart);
    double last = double(sinceStart + delta - 1);
    // Pairs of std::max rather than its list form, which GCC leaves out of
    // line with a loop.
    double magnitude = std::max(std::max(std::max(std::fabs(px), std::fabs(py)), std::max(std::fabs(ax), std::fabs(ay))),
                                std::max(std::fabs(double(q.position.x)), std::fabs(double(q.position.y))));
    magnitude += std::sqrt(vx * vx + vy * vy) * last / 1000.0 + rspeed * span / 1000.0 + 1.0;
    // The float error of a position, of the projection's time (ms) and so
    // of the history point.
    const double slop = magnitude * 0x1p-20;
    const double timeSlop = span * (4 * slop / length + 0x1p-18) + 1.0;
    // The copy's point at a clock of the window (ms since its segment's
    // start) and the projection's time there (ms after the node). Each end
    // is worked out once: the window's cut and the checks read the same.
    struct Probe {
        double cx, cy, t;
    };
    const auto probe = [&](double e) __attribute__((always_inline)) {
        const double cx = px + vx * e / 1000.0, cy = py + vy * e / 1000.0;
        const double u = ((cx - ax) * sx + (cy - ay) * sy) / lengthSq;
        return Probe{cx, cy, u * span};
    };
    Probe ends[2] = {probe(first), probe(last)};
    // A segment that ends within the window would have its last frames
    // project too near its end: the window ends before them instead (the
    // slop above stays the longer window's), and those frames are walked.
    const double latest = span - timeSlop - 1;
    if (ends[1].t > latest) {
        const double rise = ends[1].t - ends[0].t;
        if (!(rise > 0))
            return 0;
        const double e = first + std::floor((latest - ends[0].t) / rise * (last - first)) - 1;
        if (!(e > first))
            return 0;
        last = e;
        delta = int32_t(last - first) + 1;
        ends[1] = probe(last);
    }
    // The walk holds its projection to the segment's start, which only
    // brings it nearer the exact one while that lies on the segment. A copy
    // sent along the segment from the node itself (the frame it is moved)
    // may project a rounding behind the start: the walk then takes the node,
    // and that lag adds to the time's error.
    if (!(ends[0].t >= -1 && ends[1].t >= -1))
        return 0;
    const double behind = std::max(0.0, std::max(-ends[0].t, -ends[1].t));
    double perpendicular = 0;
    for (uint32_t k = 0; k < 2; ++k) {
        const double cx = ends[k].cx, cy = ends[k].cy, t = ends[k].t;
        // Inside the rectangle: no clamp between the two ends.
        if (!(cx > dims.x0 + 1 && cx < dims.x1 - 1 && cy > dims.y0 + 1 && cy < dims.y1 - 1))
            return 0;
        const double clock = double(int32_t(now - r->time)) + ((k ? last : first) - first);
        if (!(t <= span - timeSlop - 1))
            return 0;
        if (!(std::fabs(t - clock) <= double(TOLERANCE_TIME) - timeSlop - behind - 1))
            return 0;
        perpendicular = std::max(perpendicular, std::fabs((cx - ax) * sy - (cy - ay) * sx) / length);
    }
    const double bound = perpendicular + miss + rspeed * (timeSlop + behind + 0.5) / 1000.0 + 4 * slop;
    if (!(bound <= 0.9))
        return 0;
    const uint32_t quiet = now + uint32_t(delta);
    return quiet ? quiet : 0;
}

// Nearly every follower is quiet in a frame: only those awake are looked
// at. A window is parked in the wheel when it is set and wakes its follower
// when the clock reaches its slot; a window further ahead than this stays
// awake (looked at and passed over each frame), so that no parked window is
// a lap of the wheel away.
constexpr uint32_t QUIET_REACH = AGENT_MAX_EVENT_DELAY;
static_assert(QUIET_REACH + AGENT_QUIET_SLOT_MS < AGENT_QUIET_SLOTS * AGENT_QUIET_SLOT_MS);

uint32_t SlotOf(uint32_t time) { return (time / AGENT_QUIET_SLOT_MS) % AGENT_QUIET_SLOTS; }

void SetAwake(AgentTracker& tracker, AgentId id) { tracker.awake.Ptr()[id / 64] |= uint64_t(1) << (id % 64); }

void Unlink(AgentTracker& tracker, AgentId id) {
    AgentTracker::QuietLink* links = tracker.quietLinks.Ptr();
    AgentTracker::QuietLink& link = links[id];
    if (link.prev == AGENT_QUIET_NONE)
        tracker.quietSlots.Ptr()[link.slot] = link.next;
    else
        links[link.prev].next = link.next;
    if (link.next != AGENT_QUIET_NONE)
        links[link.next].prev = link.prev;
    link = {AGENT_QUIET_NONE, AGENT_QUIET_NONE, AGENT_QUIET_NONE};
}

// A follower with a window ahead sleeps until the clock reaches it.
void Park(AgentTracker& tracker, AgentId id, uint32_t now) {
    const uint32_t quiet = tracker.quietUntil.Ptr()[id];
    if (!quiet || quiet - now - 1 >= QUIET_REACH)
        return;
    tracker.awake.Ptr()[id / 64] &= ~(uint64_t(1) << (id % 64));
    AgentTracker::QuietLink* links = tracker.quietLinks.Ptr();
    if (links[id].slot != AGENT_QUIET_NONE)
        Unlink(tracker, id);
    const uint32_t slot = SlotOf(quiet);
    AgentId& head = tracker.quietSlots.Ptr()[slot];
    links[id] = {head, AGENT_QUIET_NONE, slot};
    if (head != AGENT_QUIET_NONE)
        links[head].prev = id;
    head = id;
}

// Wakes the followers whose windows the clock has reached: the slots from
// the last frame's to this one's. After a leap of the clock, or when the
// windows were cleared, every follower is looked at and the quiet ones are
// parked again.
void WakeDue(AgentTracker& tracker, uint32_t now) {
    if (!tracker.quietSlots.Count()) {
        tracker.quietSlots.SetCountAlloc(AGENT_QUIET_SLOTS, AGENT_QUIET_SLOTS);
        tracker.walked = 0;
    }
    if (!tracker.walked || now - tracker.walkClock > QUIET_REACH) {
        for (uint64_t& word : tracker.awake)
            word = ~uint64_t(0);
        for (AgentId& head : tracker.quietSlots)
            head = AGENT_QUIET_NONE;
        for (AgentTracker::QuietLink& link : tracker.quietLinks)
            link = {AGENT_QUIET_NONE, AGENT_QUIET_NONE, AGENT_QUIET_NONE};
    } else {
        const uint32_t* quiet = tracker.quietUntil.Ptr();
        // Slots are counted along the whole clock, which wraps with them.
        constexpr uint32_t CLOCK_SLOTS_MASK = UINT32_MAX / AGENT_QUIET_SLOT_MS;
        static_assert(((CLOCK_SLOTS_MASK + 1) & CLOCK_SLOTS_MASK) == 0 &&
                      (CLOCK_SLOTS_MASK + 1) % AGENT_QUIET_SLOTS == 0);
        const uint32_t slots =
            (now / AGENT_QUIET_SLOT_MS - tracker.walkClock / AGENT_QUIET_SLOT_MS) & CLOCK_SLOTS_MASK;
        uint32_t slot = SlotOf(tracker.walkClock);
        for (uint32_t k = 0; k <= slots; ++k, slot = (slot + 1) % AGENT_QUIET_SLOTS) {
            for (AgentId id = tracker.quietSlots.Ptr()[slot]; id != AGENT_QUIET_NONE;) {
                const AgentId next = tracker.quietLinks.Ptr()[id].next;
                // A follower woken since it was parked is awake already.
                if (!quiet[id] || !Later(quiet[id], now)) {
                    Unlink(tracker, id);
                    SetAwake(tracker, id);
                }
                id = next;
            }
        }
    }
    tracker.walked = 1;
    tracker.walkClock = now;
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
    return WithinPathDistance(p, on, radius);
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
    AgentTrackWakeAll(tracker);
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
    // Every change of a copy's path passes here: the copy knows its context.
    AgentTracker& tracker = copy->Context()->tracker;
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
    WakeDue(tracker, now);
    // Followers known to stay on the server's path until later are passed
    // over: nothing below would change them before then. Moving a copy may
    // grow the states (so counts and bits are read afresh) or wake other
    // followers: those behind the walk are looked at next frame.
    for (uint32_t word = 0; word * 64 < tracker.states.Count(); ++word) {
        uint64_t from = ~uint64_t(0);
        for (;;) {
            const uint64_t bits = tracker.awake.Ptr()[word] & from;
            if (!bits)
                break;
            const AgentId id = word * 64 + uint32_t(std::countr_zero(bits));
            if (id >= tracker.states.Count())
                break;
            from = id % 64 == 63 ? 0 : ~uint64_t(0) << (id % 64 + 1);
            const uint32_t quiet = tracker.quietUntil[id];
            if (quiet && Later(quiet, now)) {
                Park(tracker, id, now);
                continue;
            }
            tracker.quietUntil[id] = 0;
            if (!tracker.states[id].history)
                continue;
            if (!tracker.states[id].clientControlled) {
                CAgent* predicted = AgentFindCopyIn(context, WORLD_PREDICTED, id);
                if (predicted && !predicted->IsDestroying()) {
                    // The window holds for the state the walk leaves, the
                    // copy sent along a new segment and the history cut to
                    // it included: a follower moved now sleeps from now on.
                    FollowServer(tracker.states[id], predicted, now);
                    tracker.quietUntil[id] = QuietUntil(tracker.states[id], *predicted, context->worldDims, now);
                }
            }
            // Moving a copy may grow the states or cut this history.
            AgentTrackState& state = tracker.states[id];
            if (state.history && int32_t(now - state.history->time) > int32_t(HISTORY_REFRESH_MS)) {
                CAgent* source = AgentFindCopyIn(context, state.clientControlled ? WORLD_PREDICTED : WORLD_SYNC, id);
                if (source)
                    RecordMotion(tracker, state, *source);
            }
            Park(tracker, id, now);
        }
    }
}
