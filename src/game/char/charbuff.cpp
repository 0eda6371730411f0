// Buffs: each lasting effect a skill put on an agent is told twice, once
// for the agent that maintains it and once for the agent that carries it.
// Records appear with an agent's first buff and stay until it is
// forgotten.
#include "game/char/charbuff.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "game/char/charcontext.h"

#include <algorithm>

namespace {

void Broadcast(uint32_t msgId, void* msg) { CharStateBroadcast(msgId, msg); }

// Null while the client has no context, which the lookups below treat as an agent without buffs.
CharCliState* State() {
    CharCliContext* context = CharCliGetContext();
    return context ? &context->state : nullptr;
}

// Looks up without creating, so null means the agent was never given a record, while a record
// whose lists have run empty is still returned.
CharBuffState* Find(uint32_t agentId) {
    CharCliState* state = State();
    if (!state)
        return nullptr;
    auto it = state->buffs.find(agentId);
    return it == state->buffs.end() ? nullptr : &it->second;
}

// The agent's record, made on first use; null for an agent id the client
// cannot hold.
CharBuffState* Make(uint32_t agentId) {
    CharCliState* state = State();
    if (!state)
        return nullptr;
    if (!agentId || agentId >= AGENT_ID_LIMIT) {
        CharCliRefuse("buff agent", agentId);
        return nullptr;
    }
    return &state->buffs[agentId];
}

// Finds the first entry whose id is not below buffId. Inserting there keeps a list ascending,
// which the binary search itself depends on: with ids 800 and 900, 850 goes before 900 and 950 at
// the end.
template <class TEntry>
typename std::vector<TEntry>::iterator Lower(std::vector<TEntry>& list, uint32_t buffId) {
    return std::lower_bound(list.begin(), list.end(), buffId,
                            [](const TEntry& e, uint32_t id) { return e.buffId < id; });
}

template <class TEntry>
TEntry* FindBuff(std::vector<TEntry>& list, uint32_t buffId) {
    // Lower answers with the next larger entry when the id is absent (850 lands on 900), hence the
    // equality test after the end test.
    auto it = Lower(list, buffId);
    return it != list.end() && it->buffId == buffId ? &*it : nullptr;
}

// Common path of the maintained and the timed add. A buffId has to be unique only within one
// agent's list; two agents may carry the same id.
bool AddTarget(uint32_t target, const CharCliBuffTarget& entry) {
    CharBuffState* state = Make(target);
    if (!state)
        return false;
    if (FindBuff(state->targets, entry.buffId)) {
        LogMsg(LOG_SEVERITY_ERROR, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already",
               int32_t(target), int32_t(entry.skill), int32_t(entry.buffId));
        return false;
    }
    if (state->targets.size() >= CHAR_BUFFS_PER_AGENT_MAX)
        return CharCliRefuse("buff on agent", target);
    // The insert may move the whole vector, so the message takes its pointer from the returned
    // iterator. That pointer holds only until the list next changes; a listener that needs the
    // entry later has to copy it.
    auto it = state->targets.insert(Lower(state->targets, entry.buffId), entry);
    CharCliBuffTargetMsg msg{target, &*it};
    Broadcast(UI_MSG_BUFF_ADDED, &msg);
    return true;
}

}  // namespace

// The cursor is an index into the id-ordered list; start it at 0. It moves only on success.
// Removing an earlier entry in mid-walk shifts the rest down: at cursor 1 of 800, 900, 901,
// removing 800 makes the next call give 901 and skip 900.
bool CharCliBuffSourceEnum(uint32_t agentId, uint32_t* cursor, CharCliBuffSource* out) {
    *out = CharCliBuffSource{};
    CharBuffState* state = Find(agentId);
    if (!state || *cursor >= state->sources.size())
        return false;
    *out = state->sources[(*cursor)++];
    return true;
}

bool CharBuffTargetEnum(uint32_t agentId, uint32_t* cursor, CharCliBuffTarget* out) {
    CharBuffState* state = Find(agentId);
    if (!state || *cursor >= state->targets.size())
        return false;
    *out = state->targets[(*cursor)++];
    return true;
}

// Stored under the caster, with the target inside the entry. The carrier's list is neither read
// nor changed, so the two sides can arrive in either order.
bool CharBuffSourceAdd(uint32_t target, uint32_t caster, uint32_t skill, uint32_t value, uint32_t buffId) {
    CharBuffState* state = Make(caster);
    if (!state)
        return false;
    if (FindBuff(state->sources, buffId)) {
        LogMsg(LOG_SEVERITY_ERROR, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already",
               int32_t(caster), int32_t(skill));
        return false;
    }
    if (state->sources.size() >= CHAR_BUFFS_PER_AGENT_MAX)
        return CharCliRefuse("buff of agent", caster);
    auto it = state->sources.insert(Lower(state->sources, buffId), CharCliBuffSource{skill, value, buffId, target});
    CharCliBuffSourceMsg msg{caster, &*it};
    Broadcast(UI_MSG_BUFF_SOURCE_ADDED, &msg);
    return true;
}

bool CharBuffSourceRemove(uint32_t caster, uint32_t buffId) {
    // Find rather than Make, so a stray removal does not leave an empty record behind.
    CharBuffState* state = Find(caster);
    if (!state) {
        LogMsg(LOG_SEVERITY_ERROR, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent",
               int32_t(caster), int32_t(buffId));
        return false;
    }
    auto it = Lower(state->sources, buffId);
    if (it == state->sources.end() || it->buffId != buffId) {
        LogMsg(LOG_SEVERITY_ERROR, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", int32_t(caster),
               int32_t(buffId));
        return false;
    }
    state->sources.erase(it);
    // The entry is gone by now, so the message carries plain ids instead of a pointer into the
    // list.
    CharCliAgentValueMsg msg{caster, buffId};
    Broadcast(UI_MSG_BUFF_SOURCE_REMOVED, &msg);
    return true;
}

// A nonzero source marks the buff as maintained; its duration and start time stay 0.
bool CharBuffTargetAdd(uint32_t target, uint32_t source, uint32_t skill, uint32_t value, uint32_t buffId) {
    return AddTarget(target, CharCliBuffTarget{skill, value, buffId, source, 0.0f, 0});
}

// Source 0 marks the buff as timed, which is what CharBuffTargetExtend checks. The start time is
// the client's clock at this call.
bool CharBuffTargetAddTimed(uint32_t target, uint32_t skill, uint32_t value, uint32_t buffId, float duration) {
    return AddTarget(target, CharCliBuffTarget{skill, value, buffId, 0, duration, TimeGetMs()});
}

bool CharBuffTargetExtend(uint32_t target, uint32_t value, uint32_t buffId, float duration) {
    CharBuffState* state = Find(target);
    if (!state) {
        LogMsg(LOG_SEVERITY_ERROR, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent",
               int32_t(target), int32_t(buffId));
        return false;
    }
    CharCliBuffTarget* buff = FindBuff(state->targets, buffId);
    if (!buff) {
        LogMsg(LOG_SEVERITY_ERROR, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent",
               int32_t(target), int32_t(buffId));
        return false;
    }
    // Only timed buffs run out; a maintained one lasts as its caster keeps it.
    if (buff->source)
        return CharCliRefuse("extension of maintained buff", buffId);
    // The new duration replaces the old one and counts from now: 12.5 extended by 3 becomes 3, not
    // 15.5. The value goes out with the broadcast only; the stored one stays.
    buff->duration = duration;
    buff->startTime = TimeGetMs();
    CharCliBuffExtendedMsg msg{buffId, value, duration};
    Broadcast(UI_MSG_BUFF_EXTENDED, &msg);
    return true;
}

bool CharBuffTargetRemove(uint32_t target, uint32_t buffId) {
    CharBuffState* state = Find(target);
    if (!state) {
        LogMsg(LOG_SEVERITY_ERROR, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent",
               int32_t(target), int32_t(buffId));
        return false;
    }
    auto it = Lower(state->targets, buffId);
    if (it == state->targets.end() || it->buffId != buffId) {
        LogMsg(LOG_SEVERITY_ERROR, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", int32_t(target),
               int32_t(buffId));
        return false;
    }
    state->targets.erase(it);
    // The id itself travels in the pointer argument, so a listener casts it back and must not
    // dereference it. The agent is not named.
    Broadcast(UI_MSG_BUFF_REMOVED, reinterpret_cast<void*>(uintptr_t(buffId)));
    return true;
}
