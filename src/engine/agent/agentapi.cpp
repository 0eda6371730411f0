// The agent model's free functions, which the game's modules call.
#include "core/error/error.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/agent/agenttrack.h"

#include <algorithm>
#include <cmath>

namespace {

// Points on an edge pass, as in AgentIsInWorld, while a NaN coordinate fails its comparisons. One
// assert per side lets the message name the side that was crossed.
void AssertInWorld(const CVector2& p) {
    const CRect& dims = AgentGetContext()->worldDims;
    ASSERT_MSG(p.x >= dims.x0, "pos.x >= worldDims.x0");
    ASSERT_MSG(p.y >= dims.y0, "pos.y >= worldDims.y0");
    ASSERT_MSG(p.x <= dims.x1, "pos.x <= worldDims.x1");
    ASSERT_MSG(p.y <= dims.y1, "pos.y <= worldDims.y1");
}

uint32_t PredictedNow() { return AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time(); }

}  // namespace

CVector2 AgentGetFacingDir(AgentId agent) { return AgentGetPredicted(agent)->FacingDirAt(PredictedNow()); }

// The position is worked out for the predicted clock's current time, so a moving agent's answer
// changes as AgentAdvance moves that clock, without a new command. The assert checks the computed
// result, not just the target a command was given.
AgentPoint AgentGetPosition(AgentId agent) {
    const AgentPoint p = AgentGetPredicted(agent)->PositionAt(PredictedNow());
    AssertInWorld(p.position);
    return p;
}

CVector2 AgentGetPositionXY(AgentId agent) { return AgentGetPosition(agent).position; }

uint32_t AgentGetTeamToken(AgentId agent) { return AgentGetPredicted(agent)->TeamToken(); }

CVector2 AgentGetVelocity(AgentId agent) { return AgentGetPredicted(agent)->Velocity(); }

uint32_t AgentGetDefObject(AgentId agent, uint32_t* agentDef, void** object) {
    AgentContext* context = AgentGetContext();
    const CAgent* server = AgentFindCopyIn(context, WORLD_SYNC, agent);
    if (!server) {
        *agentDef = 0;
        *object = nullptr;
        return 0;
    }
    // The object is kept in the notification queue's entry, not in the server copy. An agent
    // without an entry still returns 1 with its definition id, so a caller must be ready for a
    // null object.
    const AgentNotifyEntry* entry = context->notifyQueue.Entry(agent);
    *agentDef = server->Def();
    *object = entry ? entry->object : nullptr;
    return 1;
}

uint32_t AgentIsActive(AgentId agent) {
    const CAgent* copy = AgentFindCopyIn(AgentGetContext(), WORLD_PREDICTED, agent);
    return copy && !copy->IsDestroying() ? 1 : 0;
}

void AgentHalt(AgentId agent, uint32_t value) {
    CAgent* copy = AgentGetPredicted(agent);
    // The value goes in before Halt, so that a notification raised by the halt carries this
    // command's value and not an earlier one.
    copy->SetMovementValue(value);
    copy->Halt();
}

void AgentStopRotation(AgentId agent, uint32_t value) {
    CAgent* copy = AgentGetPredicted(agent);
    copy->SetRotationValue(value);
    copy->StopRotation();
}

CRect AgentGetWorldDims() { return AgentGetContext()->worldDims; }

bool AgentIsInWorld(const CVector2& p) {
    const CRect& dims = AgentGetContext()->worldDims;
    return p.x >= dims.x0 && p.y >= dims.y0 && p.x <= dims.x1 && p.y <= dims.y1;
}

void AgentSetFacing(AgentId agent, const CVector2& direction, uint32_t facing) {
    // Stray bits assert here, whereas AgentMoveTo masks them off.
    ASSERT_MSG(!(facing & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    CAgent* copy = AgentGetPredicted(agent);
    AgentTrackMarkControlled(agent);
    copy->SetFacing(direction, facing);
}

uint32_t AgentMoveTo(AgentId agent, const AgentPoint& targetPoint, float moveSpeed, uint32_t facing, uint32_t value) {
    ASSERT_MSG(AgentPointIsValid(targetPoint), "targetPoint.position != AGENT_INVALID_POSITION");
    ASSERT_MSG(moveSpeed >= AGENT_MIN_MOVE_SPEED, "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    ASSERT_MSG(moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed <= AGENT_MAX_MOVE_SPEED");
    AssertInWorld(targetPoint.position);
    CAgent* copy = AgentGetPredicted(agent);
    AgentTrackMarkControlled(agent);
    // Masked before the comparison below, so that only the mode itself is compared and stored:
    // 0x13 counts as 3.
    facing &= AGENT_FACING_MASK;
    if (copy->MoveSpeed() != moveSpeed || copy->Facing() != facing)
        copy->SetSpeedAndFacing(moveSpeed, facing);
    copy->SetMovementValue(value);
    return copy->MoveTo(targetPoint, 0, -1) ? 1 : 0;
}

void AgentRotate(AgentId agent, float targetAngle, float rotationRate, uint32_t value) {
    // Either infinity passes, while a NaN fails every part of the test.
    ASSERT_MSG(std::isinf(targetAngle) || (targetAngle >= -3.1415927f && targetAngle <= 3.1415927f),
               "targetAngle in [-pi, pi]");
    ASSERT_MSG(rotationRate > 0, "rotationRate > 0");
    CAgent* copy = AgentGetPredicted(agent);
    // Zero and negative rates assert above instead of being raised to the minimum. Positive ones
    // are limited: 0.001 becomes about 0.0314 and 100 about 62.83.
    rotationRate = std::clamp(rotationRate, AGENT_MIN_ROTATION_RATE, AGENT_MAX_ROTATION_RATE);
    copy->SetRotationValue(value);
    copy->Rotate(targetAngle, rotationRate);
}

void AgentResyncAll() {
    AgentContext* context = AgentGetContext();
    // Read once before the loop, so that every id is compared with the agent that was controlled
    // last before any control was released.
    const AgentId last = context->tracker.lastControlled;
    TArray<CAgent*>& predicted = context->world[WORLD_PREDICTED].agentArray;
    for (AgentId id = 0; id < predicted.Count(); ++id) {
        CAgent* copy = predicted[id];
        if (!copy || copy->IsDestroying())
            continue;
        // A predicted copy without a server copy has no state to take, so it is skipped before its
        // control is released.
        CAgent* server = AgentFindCopyIn(context, WORLD_SYNC, id);
        if (!server)
            continue;
        // Control is released before the state is taken over. The flag passed to CopyFromServer is
        // false for the last controlled agent and true for the others.
        AgentReleaseControl(id);
        copy->CopyFromServer(server, id != last);
    }
}

// The timer functions work on the server world's queue, so these timers follow the server's clock
// messages and not the frame's AgentAdvance.
void AgentTimerSet(CAgentTimer* timer, uint32_t targetMs) {
    AgentGetContext()->world[WORLD_SYNC].timerQueue.SetTimer(timer, targetMs);
}

void AgentTimerUnlink(CAgentTimer* timer) {
    if (timer->IsLinked())
        AgentGetContext()->world[WORLD_SYNC].timerQueue.Unlink(timer);
}

// This is the queue's Present, not its Time: AdvanceWorld walks a long advance in steps but hands
// the queue the end of the whole advance as the present.
uint32_t AgentTimerGetPresentMs() { return AgentGetContext()->world[WORLD_SYNC].timerQueue.Present(); }
