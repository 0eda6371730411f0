// The notification queue: how the agent model tells the module that owns a
// definition what became of its agents. Notifications are queued while the
// model works and delivered in order when the queue runs (after each agent
// message and before every timer), so no callback runs in the middle of a
// movement. The queue also owns deletion: a removal notification deletes
// both copies of its agent once its callback has returned.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/agent/agent.h"

#include <cstdint>

class CAgent;
struct AgentContext;

struct AgentNotifyEntry {
    AgentNotifyFunc func;
    void* object;
};

struct AgentNotifyRecord {
    AgentNotifyFunc func;
    AgentNotification notification;
};

class CAgentNotifyQueue {
public:
    explicit CAgentNotifyQueue(AgentContext* context) : m_context(context) {}
    CAgentNotifyQueue(const CAgentNotifyQueue&) = delete;
    CAgentNotifyQueue& operator=(const CAgentNotifyQueue&) = delete;

    // The callback and client object a factory returned for an agent.
    void Register(AgentId agent, AgentNotifyFunc func, void* object);
    void Clear(AgentId agent);
    // Null for an agent past the entries.
    const AgentNotifyEntry* Entry(AgentId agent) const;

    // Queues a notification about target (and other, or null). Nothing is
    // queued while the server copy of either is being destroyed.
    void Queue(uint32_t kind, const CAgent* target, const CAgent* other, uint32_t value);
    // Delivers what is queued: first what the previous run left, then what
    // came since; what the callbacks queue meanwhile waits for the next run.
    void Run();
    bool IsEmpty() const { return !m_queues[0].Count() && !m_queues[1].Count(); }

private:
    void Deliver(uint32_t index);

    AgentContext* m_context;
    uint32_t m_receiving = 0;
    TArray<AgentNotifyEntry> m_entries{21};
    TArray<AgentNotifyRecord> m_queues[2]{TArray<AgentNotifyRecord>(7), TArray<AgentNotifyRecord>(7)};
};
