// The character object: the factory, the agent model's notifications, the
// controlled character's movement and its two timers.
#include "game/char/character.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/map/record/maprecord.h"
#include "game/char/charcli.h"
#include "game/char/charcontext.h"
#include "game/char/charmsgs.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
// One more than the stored legs, because the first point goes straight to AgentMoveTo and only the
// rest are kept in m_path.
constexpr uint32_t WALK_POINTS = CHAR_PATH_LEGS + 1;
constexpr float PATH_SEARCH_LIMIT = 10000.0f;
// Compared with a squared length, so it stands for a change of about 0.017 in a unit direction,
// roughly one degree.
constexpr float FACE_CHANGE_MIN = 0.0003f;

PathPoint ToPath(const AgentPoint& p) { return {p.position.x, p.position.y, p.plane, PATH_NO_TRAPEZOID}; }
AgentPoint ToAgent(const PathPoint& p) { return {{p.x, p.y}, p.map, 0}; }

CVector2 Sub(const CVector2& a, const CVector2& b) { return {a.x - b.x, a.y - b.y}; }
float Dot(const CVector2& a, const CVector2& b) { return a.x * b.x + a.y * b.y; }
bool IsZero(const CVector2& v) { return v.x == 0 && v.y == 0; }
// A zero vector stays zero instead of being divided by its length.
CVector2 Normalized(const CVector2& v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? CVector2{v.x / length, v.y / length} : CVector2{0, 0};
}

uint32_t Now() { return AgentGetTimeMs(); }
// The signed difference keeps the test right when the millisecond clock wraps: due 0xFFFFFFF0 and
// now 0x10 differ by 32, so it is due. The two times must lie less than 2^31 ms apart.
bool Due(uint32_t due, uint32_t now) { return int32_t(now - due) >= 0; }

// The walking distance; without a map the plain one.
float PathDistance(const AgentPoint& a, const AgentPoint& b, float limit) {
    if (MapIsCreated())
        return MapPathDistance(ToPath(a), ToPath(b), limit, 0);
    return std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
}

// A point brought into the agents' rectangle (without a map the walk is a
// straight line and must not leave it).
CVector2 IntoWorld(CVector2 p) {
    const CRect dims = AgentGetWorldDims();
    p.x = std::clamp(p.x, dims.x0, dims.x1);
    p.y = std::clamp(p.y, dims.y0, dims.y1);
    return p;
}

// The limit of 1 is also handed to the path search, since a longer distance is of no interest
// here.
bool NearOnPlane(const AgentPoint& from, const PathPoint& p) {
    return p.map == from.plane && PathDistance(from, ToAgent(p), 1.0f) <= 1.0f;
}

// A path point the agent model can aim at.
bool Usable(const PathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && AgentIsInWorld({p.x, p.y}); }

CharCliContext* Context() { return CharCliGetContext(); }

}  // namespace

// Modes 4 to 6 come from a negative first sign in CharMoveModeFromSigns, 7 and 8 from a zero one.
// Other values, unknown ones included, give full speed.
float CharMoveModeSpeed(uint32_t mode) {
    if (mode >= 4 && mode <= 6)
        return 0.66f;
    if (mode == 7 || mode == 8)
        return 0.75f;
    return 1.0f;
}

// Only the signs count: (1, -1) gives 2, (-1, 0) gives 4 and (0, 1) gives 8. Two zeros give 1, the
// same as a positive first value alone.
uint32_t CharMoveModeFromSigns(float a, float b) {
    if (a > 0)
        return b < 0 ? 2 : b > 0 ? 3 : 1;
    if (a < 0)
        return b < 0 ? 5 : b > 0 ? 6 : 4;
    return b < 0 ? 7 : b > 0 ? 8 : 1;
}

// ---- Construction

CCharacter::CCharacter(AgentId agent, uint32_t classId) : CAgentTimer(agent), m_agent(agent), m_classId(classId) {
    ResetPath();
    m_status = CharCliAgentGetStatus(agent);
    if (CharCliContext* context = Context())
        context->characters.push_back(this);
}

// The timer queue, the character list and playerControlledChar hold plain pointers to this object,
// so all three must let go of it before its memory does.
CCharacter::~CCharacter() {
    AgentTimerUnlink(this);
    if (CharCliContext* context = Context()) {
        auto& list = context->characters;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (context->playerControlledChar == this)
            context->playerControlledChar = nullptr;
    }
}

bool CCharacter::IsPlayer() const { return (m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
bool CCharacter::IsDead() const { return (m_status & CHAR_STATUS_DEAD) != 0; }

// With the path invalid an arrival finds no next leg to start, and the numbering begins again, so
// the next move is number 1.
void CCharacter::ResetPath() {
    for (AgentPoint& p : m_path)
        p = AGENT_INVALID_POSITION;
    m_moveSequence = 0;
}

void CCharacter::Halt() { AgentHalt(m_agent, 0); }

// ---- Movement

uint32_t CCharacter::DropNearPoints(const AgentPoint& from, PathPoint* points, uint32_t count) {
    // Only leading points are dropped. A later point close to the start stays, since a path may
    // lead back past it. The result can be 0, and callers must test for that before they use
    // points[0].
    uint32_t first = 0;
    while (first < count && NearOnPlane(from, points[first]))
        ++first;
    std::copy(points + first, points + count, points);
    return count - first;
}

void CCharacter::StorePath(const PathPoint* points, uint32_t count) {
    // A point the agents cannot reach ends the path there.
    bool usable = true;
    // points[0] is the move already ordered, so leg 0 takes points[1]. With three points, legs 0
    // and 1 are filled and the others become invalid. The loop covers the whole array so that
    // nothing of an earlier path remains, and once a point fails, the ones behind it are dropped
    // too.
    for (uint32_t index = 0; index < CHAR_PATH_LEGS; ++index) {
        const uint32_t source = index + 1;
        usable = usable && source < count && Usable(points[source]);
        m_path[index] = usable ? ToAgent(points[source]) : AGENT_INVALID_POSITION;
    }
}

void CCharacter::FinishMove() {
    CharCliContext* context = Context();
    // Both walking functions end here, so they may be called only for the controlled character.
    ASSERT_MSG(context && this == context->playerControlledChar, "this == context->playerControlledChar");
    context->positionReport = AGENT_INVALID_POSITION;
}

uint32_t CCharacter::MoveInDirection(const AgentPoint& from, const CVector2& direction, const CVector2& vector,
                                     uint32_t mode) {
    // A character that may not move gives up control of its agent, and the call still counts as
    // handled. The result 0 is kept for a walk that has no usable first point.
    if ((m_status & (CHAR_STATUS_HELD | CHAR_STATUS_DEAD)) || (m_flags & FLAG_MOVE_LOCKED)) {
        AgentReleaseControl(m_agent);
        FinishMove();
        return 1;
    }
    PathPoint points[WALK_POINTS];
    uint32_t count = 0;
    if (MapIsCreated()) {
        MapPathWalk(ToPath(from), vector, 0, WALK_POINTS, &count, points);
        count = std::min(count, WALK_POINTS);
    } else {
        // Without a map the walk is a single straight leg, cut off at the edge of the world.
        const CVector2 end = IntoWorld({from.position.x + vector.x, from.position.y + vector.y});
        points[0] = {end.x, end.y, from.plane, PATH_NO_TRAPEZOID};
        count = 1;
    }
    count = DropNearPoints(from, points, count);
    if (!count || !Usable(points[0]))
        return 0;
    const CVector2 change = Sub(direction, m_moveDir);
    // m_moveDir keeps the direction last ordered, not the last one asked for. Small changes
    // therefore add up against it until they pass the threshold, and a slow turn is not lost.
    if (Dot(change, change) >= FACE_CHANGE_MIN || mode != m_moveMode) {
        m_moveDir = direction;
        m_moveMode = mode;
        AgentSetFacing(m_agent, direction, mode);
    }
    m_moveSpeed = CharMoveModeSpeed(mode);
    const CVector2 leg = Normalized(Sub({points[0].x, points[0].y}, from.position));
    // Slows the walk when the path bends away from the wanted direction, as along a wall. A dot
    // product of 0.5 gives 0.51 and a right angle gives 0.33; the added 0.01 lets a nearly
    // straight leg keep full speed.
    const float factor = std::max(std::min(Dot(leg, m_moveDir) + 0.01f, 1.0f), 0.33f);
    // Raised before the order, so that the arrival reported for this move matches m_moveSequence.
    ++m_moveSequence;
    // The 0 also tells OnTimer not to take the velocity as the facing direction, because here the
    // caller sets the facing.
    m_legFacing = 0;
    AgentMoveTo(m_agent, ToAgent(points[0]), m_moveSpeed * factor, 0, m_moveSequence);
    StorePath(points, count);
    FinishMove();
    return 1;
}

uint32_t CCharacter::WalkToPoint(const AgentPoint& goal) {
    const AgentPoint position = AgentGetPosition(m_agent);
    // Done before the checks below, so a character that is held or already near still gets to face
    // the goal. For a goal at its own position there is no direction to take.
    if (!AgentSamePosition(goal.position, position.position)) {
        m_facingDir = Normalized(Sub(goal.position, position.position));
        ScheduleFacingUpdate();
    }
    RestartVelocitySample();
    if ((m_status & CHAR_STATUS_HELD) || (m_flags & FLAG_MOVE_LOCKED)) {
        // Held, locked or within one unit of the goal, no move is ordered, yet the result is 1.
        // Only a missing path or an unusable first point returns 0, and then FinishMove is skipped
        // and the position report stays.
        AgentReleaseControl(m_agent);
    } else if (PathDistance(goal, position, 2.0f) > 1.0f) {
        PathPoint points[WALK_POINTS];
        uint32_t count = 0;
        if (MapIsCreated()) {
            MapPathFind(ToPath(position), ToPath(goal), PATH_SEARCH_LIMIT, WALK_POINTS, &count, points);
            count = std::min(count, WALK_POINTS);
        } else {
            points[0] = ToPath(goal);
            count = 1;
        }
        if (!count)
            return 0;
        count = DropNearPoints(position, points, count);
        if (!count || !Usable(points[0]))
            return 0;
        ++m_moveSequence;
        // A zero direction switches off the slowdown by angle in NOTIFY_ARRIVED, so each leg of
        // this path runs at full speed. It also makes the next MoveInDirection with a unit
        // direction order the facing anew.
        m_moveDir = {0, 0};
        m_moveSpeed = 1.0f;
        m_moveMode = 1;
        m_legFacing = 1;
        AgentMoveTo(m_agent, ToAgent(points[0]), 1.0f, 1, m_moveSequence);
        StorePath(points, count);
    }
    FinishMove();
    return 1;
}

void CCharacter::StopMoving() {
    AgentReleaseControl(m_agent);
    // Without this an arrival still to come could start the next stored leg.
    ResetPath();
    RestartVelocitySample();
    if (IsControlled())
        FrameBroadcastMsg(UI_MSG_PLAYER_CHAR_STOPPED, nullptr, nullptr);
}

// The floats travel as their bit patterns in 32-bit fields. The values sent are remembered so that
// Turn can leave out a message that would repeat them.
void CCharacter::SendFace(float angle, float rate) {
    CharSendMoveFace msg;
    msg.angle = std::bit_cast<uint32_t>(angle);
    msg.rate = std::bit_cast<uint32_t>(rate);
    CharCliSend(sizeof msg, &msg);
    m_lastSentAngle = angle;
    m_lastSentRate = rate;
}

void CCharacter::Turn(float input) {
    if (IsDead() || (m_flags & FLAG_MOVE_LOCKED) || !IsControlled()) {
        // Cleared even when the turn is refused, because UpdateFacing keeps waiting as long as a
        // turn input is set.
        m_turnInput = 0;
        return;
    }
    if (m_flags & FLAG_NO_FACING)
        return;
    m_turnInput = input;
    float target, rate;
    // Releasing the turn fixes the angle reached so far and reports it with rate 1.
    if (input == 0) {
        const CVector2 facing = AgentGetFacingDir(m_agent);
        target = std::atan2(facing.y, facing.x);
        rate = 1.0f;
        AgentStopRotation(m_agent, 0);
    } else {
        // The target gives only the direction of an open-ended turn, and the size of the input
        // gives the speed: -0.5 turns the negative way at half of CHAR_TURN_RATE.
        target = input > 0 ? AGENT_INVALID_COORD : -AGENT_INVALID_COORD;
        rate = std::fabs(input);
        AgentRotate(m_agent, target, rate * CHAR_TURN_RATE, 0);
    }
    // Sent only while standing still, and only when the target or the rate differs from what was
    // sent last.
    if (IsZero(AgentGetVelocity(m_agent)) && (target != m_lastSentAngle || rate != m_lastSentRate))
        SendFace(target, rate);
}

void CCharacter::SetFacingDir(const CVector2& direction) {
    m_facingDir = direction;
    ScheduleFacingUpdate();
}

// Switching it off leaves a pending timer alone; when that runs, UpdateFacing sees the missing
// flag and does nothing.
void CCharacter::SetAutoFace(uint32_t on) {
    if (!on) {
        m_flags &= ~FLAG_AUTO_FACE;
        return;
    }
    m_flags |= FLAG_AUTO_FACE;
    ScheduleFacingUpdate();
}

void CCharacter::UpdateFacing() {
    if (!IsControlled())
        return;
    if ((m_flags & FLAG_NO_FACING) || IsZero(m_facingDir) || !(m_flags & FLAG_AUTO_FACE))
        return;
    // These states pass, so the update is tried again later instead of being dropped. For a dead
    // or locked character the scheduling call declines; SetStatus and event 8 schedule it when
    // that state ends.
    if (IsDead() || (m_flags & FLAG_MOVE_LOCKED) || m_turnInput != 0 || !IsZero(AgentGetVelocity(m_agent))) {
        ScheduleFacingUpdate();
        return;
    }
    const float target = std::atan2(m_facingDir.y, m_facingDir.x);
    const CVector2 facing = AgentGetFacingDir(m_agent);
    float d = target - std::atan2(facing.y, facing.x);
    // Takes the short way round: target 3.0 and facing -3.0 differ by 6.0, which becomes about
    // -0.28. Both angles lie within -PI to PI, so one correction is enough.
    if (d > PI)
        d -= 2 * PI;
    else if (d < -PI)
        d += 2 * PI;
    // f is the time the turn would take at full rate. From 0.5 up it runs at full rate; below that
    // the rate shrinks so that the turn still lasts 0.5, f 0.2 giving 0.4 of the rate. Under a
    // fraction of 0.1 the difference is too small to turn for.
    const float f = std::fabs(d) / CHAR_TURN_RATE;
    const float fraction = f >= 0.5f ? 1.0f : 2 * f;
    if (fraction < 0.1f)
        return;
    AgentRotate(m_agent, target, fraction * CHAR_TURN_RATE, 0);
    SendFace(target, fraction);
}

void CCharacter::SetStatus(uint32_t status) {
    const uint32_t old = m_status;
    if ((old ^ status) & CHAR_STATUS_DEAD) {
        if (status & CHAR_STATUS_DEAD) {
            // m_status still holds the old value here. Turn would return early for a dead
            // character, so the new status is stored only after the rotation has been stopped.
            AgentHalt(m_agent, 0);
            Turn(0);
        } else {
            // Alive again: the facing update must see it.
            m_status = status;
            ScheduleFacingUpdate();
        }
    }
    // Only the change to held halts the agent; a repeated status with the bit still set does not.
    if ((status & CHAR_STATUS_HELD) && !(old & CHAR_STATUS_HELD))
        AgentHalt(m_agent, 0);
    m_status = status;
}

void CCharacter::OnAgentEvent(uint32_t kind, AgentId source, uint32_t value) {
    switch (kind) {
    case 4:
    case 50:
        // An event without an active source leaves the recorded position and time as they were.
        // Time 0 is stored as 1, so a recorded event never carries time 0.
        if (source && source < AGENT_ID_LIMIT && AgentIsActive(source)) {
            m_eventSource = AgentGetPosition(source);
            const uint32_t now = Now();
            m_eventTime = now ? now : 1;
        }
        break;
    case 8:
        if (value) {
            m_flags |= FLAG_MOVE_LOCKED;
            Turn(0);
        } else {
            // The lock goes first, since ScheduleFacingUpdate declines while it is set.
            m_flags &= ~FLAG_MOVE_LOCKED;
            ScheduleFacingUpdate();
        }
        return;
    case 13:
        m_eventValue = value;
        return;
    case 37:
        // A hero's level: its pool entry follows.
        CharHeroSetLevel(m_agent, value);
        return;
    case 60:
        break;
    default:
        return;
    }
    // Reached by kinds 4, 50 and 60 only; SetEventFloat fills the value in for kinds 5, 51 and 61.
    m_eventFloat = 0;
}

void CCharacter::SetEventFloat(uint32_t kind, float value) {
    if (kind == 5 || kind == 51 || kind == 61)
        m_eventFloat = value;
}

void CCharacter::SetEquipSlot(uint32_t slot, uint32_t item, uint32_t heldType) {
    if (slot >= CHAR_VISIBLE_SLOTS)
        return;
    m_equip[slot] = item;
    // Slot 0 alone decides the held type, and emptying it (item 0) resets the type whatever
    // heldType says.
    if (slot == 0)
        m_heldType = item ? heldType : CHAR_HELD_NONE;
}

// ---- Timers

void CCharacter::Reschedule() {
    // A leap of the server's clock (a long stall, or a value no server
    // should send) leaves the facing and sampling far behind the present;
    // run once a period across it, they would hold the game for as long as
    // the leap. After a few runs they go on from the present: what they
    // look at, the predicted copy, does not move while the server's clock
    // runs alone.
    if (m_runsInAdvance >= CHAR_TIMER_CATCH_UP_RUNS && m_runPresent == AgentTimerGetPresentMs()) {
        for (uint32_t* due : {&m_facingDue, &m_sampleDue})
            if (int32_t(*due - m_runPresent) < 0)
                *due = m_runPresent;
    }
    // One queue entry serves both timers and is set to the earlier due time. The separate flag is
    // needed because 0 is a valid time.
    uint32_t best = 0;
    bool any = false;
    const auto consider = [&](uint32_t bit, uint32_t due) {
        if (!(m_timerBits & bit))
            return;
        if (!any || int32_t(due - best) < 0)
            best = due;
        any = true;
    };
    consider(TIMER_FACING, m_facingDue);
    consider(TIMER_SAMPLE, m_sampleDue);
    if (!any) {
        AgentTimerUnlink(this);
        return;
    }
    // The queue takes no time before its own.
    const uint32_t now = Now();
    AgentTimerSet(this, int32_t(best - now) < 0 ? now : best);
}

void CCharacter::ScheduleFacingUpdate() {
    // An update already pending keeps its due time, so repeated calls cannot push it back for
    // ever.
    if (IsDead() || (m_flags & FLAG_MOVE_LOCKED) || !IsControlled() || (m_timerBits & TIMER_FACING))
        return;
    m_timerBits |= TIMER_FACING;
    m_facingDue = Now() + CHAR_FACING_DELAY_MS;
    Reschedule();
}

void CCharacter::ScheduleVelocitySample() {
    if (IsDead() || !IsControlled() || (m_timerBits & TIMER_SAMPLE))
        return;
    m_timerBits |= TIMER_SAMPLE;
    m_sampleDue = Now() + CHAR_SAMPLE_DELAY_MS;
    Reschedule();
}

void CCharacter::RestartVelocitySample() {
    // Sampling goes on until CHAR_SAMPLE_IDLE_MS have passed since this time, which gives a newly
    // ordered walk a chance to gain speed.
    m_lastMoveTime = Now();
    ScheduleVelocitySample();
}

void CCharacter::OnTimer() {
    const uint32_t now = Now();
    const uint32_t present = AgentTimerGetPresentMs();
    // Counts runs that share one present time; Reschedule uses the count to notice a leap of the
    // clock. Before the first run the count is 0 and m_runPresent is not compared.
    if (m_runsInAdvance && present == m_runPresent) {
        ++m_runsInAdvance;
    } else {
        m_runPresent = present;
        m_runsInAdvance = 1;
    }
    if ((m_timerBits & TIMER_FACING) && Due(m_facingDue, now)) {
        // Cleared before the update, because UpdateFacing may schedule itself again and that call
        // does nothing while the bit is set.
        m_timerBits &= ~TIMER_FACING;
        UpdateFacing();
    }
    if ((m_timerBits & TIMER_SAMPLE) && Due(m_sampleDue, now)) {
        m_timerBits &= ~TIMER_SAMPLE;
        if (IsControlled()) {
            const CVector2 velocity = AgentGetVelocity(m_agent);
            // Only on a walk to a point (m_legFacing 1) does the facing follow the velocity, and
            // each moving sample extends the sampling.
            if (!IsDead() && m_legFacing == 1 && !IsZero(velocity)) {
                m_facingDir = velocity;
                ScheduleFacingUpdate();
                m_lastMoveTime = now;
            }
            if (now - m_lastMoveTime < CHAR_SAMPLE_IDLE_MS)
                ScheduleVelocitySample();
        }
    }
    // Needed even if nothing was scheduled above: it queues the timer that is still pending, or
    // takes the object off the queue.
    Reschedule();
    ASSERT_MSG(!IsLinked() || int32_t(GetTargetMs() - now) >= 0, "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

// ---- The agent model's side

void CCharacter::OnNotify(const AgentNotification& notification) {
    CharCliContext* context = Context();
    switch (notification.code) {
    case NOTIFY_CREATE: {
        m_facingDir = AgentGetFacingDir(m_agent);
        const uint32_t base = m_classId & CHAR_CLASS_BASE_MASK;
        const uint32_t index = m_classId & ~CHAR_CLASS_BASE_MASK;
        if (base == CHAR_CLASS_PLAYER_BASE) {
            const uint32_t playerId = CharCliCurrentPlayerId();
            // A current player id of 0 matches no character, so none becomes controlled before the
            // id is known.
            if (context && playerId && index == playerId) {
                m_flags |= FLAG_CONTROLLED;
                context->playerId = playerId;
                context->playerControlledChar = this;
                // The server sends the team token before the character; one
                // that differs is its fault, not ours.
                if (context->playerTeamToken != AgentGetTeamToken(m_agent))
                    LogMsg(LOG_SEVERITY_ERROR, "Character %u: team token %08x, the player's is %08x", m_agent,
                           AgentGetTeamToken(m_agent), context->playerTeamToken);
            }
            if (context && !context->players.Find(index))
                LogMsg(LOG_SEVERITY_WARNING, "Character %u: player %u not known yet", m_agent, index);
        } else if (base == CHAR_CLASS_MONSTER_BASE) {
            // The class flags are copied once at creation; class data that arrives later does not
            // change m_flags.
            const CharCliClassData data = CharCliClassGetData(m_classId);
            if (data.flags & 0x10)
                m_flags |= FLAG_CLASS_10;
            if (data.flags & 0x20)
                m_flags |= FLAG_CLASS_20;
            if (data.flags & 0x1000)
                m_flags |= FLAG_NO_FACING;
            if (context && !context->monsters.Find(index))
                LogMsg(LOG_SEVERITY_WARNING, "Character %u: monster class %u not known yet", m_agent, index);
        } else {
            // Such a character stays in the list but gets no view.
            LogMsg(LOG_SEVERITY_ERROR, "Character %u: class id %08x has no base", m_agent, m_classId);
            return;
        }
        if (const CharCliViews& views = CharCliGetViews(); views.create)
            views.create(m_agent, m_classId, base == CHAR_CLASS_PLAYER_BASE ? index : 0);
        return;
    }
    case NOTIFY_REMOVE: {
        const CharCliViews& views = CharCliGetViews();
        // Another team's player leaves nothing of its values for a later
        // view of the same agent.
        if (IsPlayer() && context && AgentGetTeamToken(m_agent) != context->playerTeamToken && views.resetData)
            views.resetData(m_agent);
        if (views.destroy)
            views.destroy(m_agent);
        if (context) {
            // The destructor clears the pointer as well, but not the position report, so both are
            // handled here.
            if (context->playerControlledChar == this) {
                context->playerControlledChar = nullptr;
                context->positionReport = AGENT_INVALID_POSITION;
            }
            // A player's record is kept, and so is that of a FLAG_CLASS_10 character outside a
            // game instance. Other records are reset to empty.
            if (!IsPlayer() && !((m_flags & FLAG_CLASS_10) && !CharCliInGameInstance())) {
                if (CharCliAgentRecord* record = context->agents.FindHeld(m_agent))
                    *record = CharCliAgentRecord{};
            }
        }
        // The object created by CharClassFactory ends here, so nothing may touch a member after
        // this line.
        delete this;
        return;
    }
    case NOTIFY_SERVER_EVENT: {
        // Bit 2 resets the position report and bit 1 hands over control. The state is changed
        // before the broadcasts, so listeners find the new context. Value 3 clears the report,
        // moves control, then sends the reset message followed by the controlled one.
        if (notification.value & 2) {
            if (context)
                context->positionReport = AGENT_INVALID_POSITION;
        }
        if (notification.value & 1) {
            if (!IsPlayer()) {
                LogMsg(LOG_SEVERITY_ERROR, "Character %u: control of a character that is no player", m_agent);
            } else if (context) {
                // The former character loses its flag first, so that two are not controlled at
                // once.
                if (context->playerControlledChar && context->playerControlledChar != this)
                    context->playerControlledChar->m_flags &= ~FLAG_CONTROLLED;
                m_flags |= FLAG_CONTROLLED;
                context->playerControlledChar = this;
                context->playerId = m_classId & ~CHAR_CLASS_BASE_MASK;
                if (context->playerTeamToken != AgentGetTeamToken(m_agent))
                    LogMsg(LOG_SEVERITY_ERROR, "Character %u: team token %08x, the player's is %08x", m_agent,
                           AgentGetTeamToken(m_agent), context->playerTeamToken);
            }
        }
        if (notification.value & 2)
            FrameBroadcastMsg(UI_MSG_PLAYER_CHAR_RESET, nullptr, nullptr);
        if ((notification.value & 1) && IsPlayer() && context) {
            FrameBroadcastMsg(UI_MSG_PLAYER_CHAR_CONTROLLED, reinterpret_cast<void*>(uintptr_t(context->playerId)),
                              nullptr);
            if (const CharCliViews& views = CharCliGetViews(); views.setControlled)
                views.setControlled(m_agent);
        }
        return;
    }
    case NOTIFY_TEAM:
        if (const CharCliViews& views = CharCliGetViews(); views.setAllegiance)
            views.setAllegiance(m_agent, CharCliAgentGetAllegiance(m_agent));
        return;
    case NOTIFY_ARRIVED:
        // The arrival must carry the number of the latest move and a leg must be left; after the
        // last leg the halt handling below clears the path.
        if (notification.value == m_moveSequence && AgentPointIsValid(m_path[0])) {
            float speed = m_moveSpeed;
            if (!IsZero(m_moveDir)) {
                // The slowdown is worked out anew for each leg: speed 0.66 with a dot product of
                // 0.5 gives 0.33.
                const CVector2 leg = Normalized(Sub(m_path[0].position, AgentGetPositionXY(m_agent)));
                speed *= std::clamp(Dot(leg, m_moveDir), 0.33f, 1.0f);
            }
            ++m_moveSequence;
            AgentMoveTo(m_agent, m_path[0], speed, m_legFacing, m_moveSequence);
            // Moves the remaining legs down one place and invalidates the last, so m_path[0] is
            // again the next one to walk.
            std::copy(m_path + 1, m_path + CHAR_PATH_LEGS, m_path);
            m_path[CHAR_PATH_LEGS - 1] = AGENT_INVALID_POSITION;
            return;
        }
        [[fallthrough]];
    case NOTIFY_HALTED:
        ResetPath();
        ScheduleFacingUpdate();
        return;
    default:
        return;
    }
}

// The agent model gets the raw pointer and hands it back as targetObject in each notification; the
// object lives until NOTIFY_REMOVE.
void CharClassFactory(AgentId agent, uint32_t classId, uint32_t, AgentNotifyFunc* func, void** object, float*,
                      uint32_t*) {
    *func = CharOnAgentNotify;
    *object = new CCharacter(agent, classId);
}

void CharOnAgentNotify(const AgentNotification& notification) {
    auto* character = static_cast<CCharacter*>(notification.targetObject);
    ASSERT_MSG(character, "targetChar");
    ASSERT_MSG(notification.code == NOTIFY_CREATE || notification.targetAgent == character->m_agent,
               "(notify.code == notify.NOTIFY_CREATE) || (notification.targetAgent == targetChar->m_agent)");
    // After a remove notification the pointer is dead, so this call has to stay last.
    character->OnNotify(notification);
}
