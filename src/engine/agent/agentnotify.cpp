/*
 * Holds one callback entry per agent id and two record arrays that swap roles. Queue turns an
 * event into a record and appends it to the receiving array, while Run empties the other one, so a
 * callback may queue more without growing the array being walked. A record carries its own copy of
 * the callback and object, so it no longer depends on the entry. Deliver ends a removal by
 * deleting the agent's copies, whose destructors come back here to clear the entry.
 */
#include "engine/agent/agentnotify.h"

#include "core/error/error.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"

void CAgentNotifyQueue::Register(AgentId agent, AgentNotifyFunc func, void* object) {
    ASSERT(agent);
    ASSERT(func);
    if (agent >= m_entries.Count()) {
        const uint32_t old = m_entries.Count();
        // With 3 entries, registering agent 5 grows the array to 6 and nulls 3, 4 and 5, so ids
        // skipped on the way read as having no callback.
        m_entries.SetCountAlloc(agent + 1, agent + 1);
        for (uint32_t i = old; i <= agent; ++i)
            m_entries[i] = {nullptr, nullptr};
    }
    m_entries[agent] = {func, object};
}

void CAgentNotifyQueue::Clear(AgentId agent) {
    ASSERT(agent);
    if (agent < m_entries.Count())
        m_entries[agent] = {nullptr, nullptr};
}

const AgentNotifyEntry* CAgentNotifyQueue::Entry(AgentId agent) const {
    return agent < m_entries.Count() ? &m_entries[agent] : nullptr;
}

void CAgentNotifyQueue::Queue(uint32_t kind, const CAgent* target, const CAgent* other, uint32_t value) {
    ASSERT(target);
    // The server copy's flag decides even when target is the predicted copy. An agent without a
    // server copy passes.
    const CAgent* server = AgentFindCopyIn(m_context, WORLD_SYNC, target->Id());
    if (server && server->IsDestroying())
        return;
    if (other) {
        const CAgent* otherServer = AgentFindCopyIn(m_context, WORLD_SYNC, other->Id());
        if (otherServer && otherServer->IsDestroying())
            return;
    }
    const AgentNotifyEntry* entry = Entry(target->Id());
    ASSERT_MSG(entry && entry->func, "entry.func");
    AgentNotifyRecord record = {};
    record.func = entry->func;
    record.notification.code = kind;
    record.notification.targetAgent = target->Id();
    record.notification.targetDef = target->Def();
    record.notification.targetObject = entry->object;
    if (other) {
        // Unlike the target, the other agent needs no entry; its object is then null.
        const AgentNotifyEntry* otherEntry = Entry(other->Id());
        record.notification.otherAgent = other->Id();
        record.notification.otherDef = other->Def();
        record.notification.otherObject = otherEntry ? otherEntry->object : nullptr;
    }
    record.notification.value = value;
    m_queues[m_receiving].Add(record);
}

void CAgentNotifyQueue::Run() {
    // With m_receiving 0, array 1 goes first, then the roles swap and array 0 follows while
    // callbacks fill array 1. Swapping back makes array 1 the first one delivered next time.
    Deliver(m_receiving ^ 1);
    if (m_queues[m_receiving].Count()) {
        m_receiving ^= 1;
        Deliver(m_receiving ^ 1);
        // What the callbacks queued waits for the next run, which delivers
        // it first.
        if (m_queues[m_receiving].Count())
            m_receiving ^= 1;
    }
}

void CAgentNotifyQueue::Deliver(uint32_t index) {
    TArray<AgentNotifyRecord>& queue = m_queues[index];
    for (uint32_t i = 0; i < queue.Count(); ++i) {
        const AgentNotifyRecord record = queue[i];
        record.func(record.notification);
        if (record.notification.code != NOTIFY_REMOVE)
            continue;
        const AgentId agent = record.notification.targetAgent;
        for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
            CAgent* copy = AgentFindCopyIn(m_context, world, agent);
            ASSERT_MSG(copy, "agentPtr");
            // The destructor asserts the destroying flag, so both copies must have been through
            // Destroy before their removal is delivered.
            delete copy;
        }
    }
    queue.SetCount(0);
}
