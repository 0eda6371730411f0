// What the action and effect files share among themselves.
#pragma once

#include "engine/agentview/action/avaction.h"
#include "engine/agentview/avmanager.h"

#include <cstdint>

// The agent's character view, null when it has none.
inline CCharView* CharViewOf(AgentId agent) {
    return agent && ManagerIsInitialized() ? static_cast<CCharView*>(AvCharFind(agent)) : nullptr;
}

void PerformAction(CCharView* view, ActionChar* action);
// A waiting code's own wait (it comes up while the queue is not blocked).
void PerformWait(CCharView* view, ActionChar* action);
void LaunchProjectile(CCharView* view, ActionChar* action);
bool TriggerFiresInFlush(uint32_t kind);
void ActionsForgetView(CCharView* view);
void ActionSetLastMark(uint32_t code, AgentId agent);
void ActionClearLastMark();
void ActionSetForcedActivation(float seconds);
uint32_t SoundClassOfDamage(uint32_t damageType);
// The deferred calls still waiting go uncalled (the views end).
void ActionsDropDeferred();
void CharDataForgetAllMissing();
