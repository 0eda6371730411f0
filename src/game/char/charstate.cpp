// What the parts of the character client share: their share of leaving a
// game and of forgetting an agent, and the mission client's answers they
// read.
#include "game/char/charstate.h"

#include "engine/agent/agenttimer.h"
#include "engine/frame/frame.h"
#include "game/char/charattrib.h"
#include "game/char/charcontext.h"
#include "game/char/charhero.h"
#include "game/char/charprofession.h"
#include "game/char/charskill.h"
#include "game/const/table.h"

void CharStateResetGame(CharCliState* state) {
    state->attribs.clear();
    state->skillBars.clear();
    state->skillInventory = CharSkillInventory{};
    state->adrenalineUpdates.clear();
    state->buffs.clear();
    state->heroData.clear();
    state->heroes.clear();
    state->pets.clear();
    state->professions.clear();
    state->morale.clear();
    // The observer is a member that lives on after the reset, so its timer is taken off the list
    // here, and only when linked, before its teams are cleared.
    if (state->observer.IsLinked())
        AgentTimerUnlink(&state->observer);
    state->observer.teams.clear();
    state->observer.timerBit = 0;
    state->observer.followedAgent = state->observer.followedMarker = 0;
    state->scores = CharScoreHistory{};
}

// Erasing an absent key does nothing, so the agent need not have an entry in each store. Heroes,
// pets and skills go through their own parts' functions instead of a plain erase here.
void CharStateForgetAgent(CharCliState* state, uint32_t agentId) {
    state->attribs.erase(agentId);
    state->buffs.erase(agentId);
    CharHeroDeactivate(agentId, true);
    CharPetRemove(agentId, true);
    state->professions.erase(agentId);
    CharSkillForget(state, agentId);
}

uint32_t CharStateAccessMask(bool alt) {
    const CharCliServices& services = CharCliGetServices();
    // A service pointer may be null; the fallback is then a mask with every bit set.
    uint32_t (*get)() = alt ? services.getAccessMaskAlt : services.getAccessMask;
    return get ? get() : ~0u;
}

uint32_t CharStateMission() {
    const CharCliServices& services = CharCliGetServices();
    return services.getMission ? services.getMission() : MISSIONS;
}

namespace {
CharStateBroadcastHook s_broadcastHook = nullptr;
}  // namespace

void CharStateBroadcast(uint32_t msgId, void* msg) {
    // The hook sees the message before the frames do and does not replace their broadcast. There
    // is one hook at a time, and setting a new one drops the last.
    if (s_broadcastHook)
        s_broadcastHook(msgId, msg);
    FrameBroadcastMsg(msgId, msg, nullptr);
}

void CharStateSetBroadcastHook(CharStateBroadcastHook hook) { s_broadcastHook = hook; }
