// The agent model's timers: one queue per world, whose time is the world's
// clock in milliseconds. Every agent event runs from them, and so do the
// timed objects of other modules (the character client's), which derive
// from CAgentTimer and arm themselves with AgentTimerSet on the server
// world's queue.
//
// Times are u32 ms compared by the sign of their difference; timers due at
// one time fire in order of their keys (the agent's id for an agent),
// smaller first.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

class CAgentTimerQueue;

class CAgentTimer {
public:
    explicit CAgentTimer(uint32_t key = 0) : m_key(key) {}
    // Unlinks the timer from its queue.
    virtual ~CAgentTimer();
    CAgentTimer(const CAgentTimer&) = delete;
    CAgentTimer& operator=(const CAgentTimer&) = delete;

    // Runs when the queue's time reaches the target. The timer is still
    // linked: it must move itself or unlink, or it runs again at once.
    virtual void OnTimer() = 0;

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t GetTargetMs() const { return m_targetMs; }
    uint32_t GetKey() const { return m_key; }

private:
    friend class CAgentTimerQueue;

    // The queue link: the queue and the index in its heap.
    CAgentTimerQueue* m_queue = nullptr;
    uint32_t m_index = 0;
    uint32_t m_targetMs = 0;
    uint32_t m_key;
    // Runs at one time without the clock moving: the queue's epoch in which
    // they were counted, and the count.
    uint32_t m_repsEpoch = 0;
    uint32_t m_repsAtTime = 0;
};

// Set by the notification queue that the timer queue runs before each timer.
using AgentTimerRunProc = void (*)(void* arg);

// A heap of (target time, key) kept by value beside each timer's pointer,
// four children to a node, so that the sifts compare neighbouring entries
// instead of reaching into the timers; each timer keeps its index. An
// entry's time may be earlier than its timer's: a timer moved later keeps
// its place until its entry reaches the top, where it sinks to its real
// time (agents re-arm later far more often than earlier).
class CAgentTimerQueue {
public:
    CAgentTimerQueue();
    ~CAgentTimerQueue();
    CAgentTimerQueue(const CAgentTimerQueue&) = delete;
    CAgentTimerQueue& operator=(const CAgentTimerQueue&) = delete;

    // What runs before every timer and at each step of an advance (the
    // notification queue); null runs nothing.
    void SetRunBetween(AgentTimerRunProc proc, void* arg) {
        m_runBetween = proc;
        m_runArg = arg;
    }

    // Moves the clock by elapsed ms, firing every timer due on the way in
    // time order. Returns the ms from the new time to the next timer, or -1
    // when none is queued. presentMs is where the whole advance ends when
    // this is one step of a longer one.
    int32_t Advance(uint32_t elapsedMs) { return Advance(elapsedMs, m_time + elapsedMs); }
    int32_t Advance(uint32_t elapsedMs, uint32_t presentMs);
    // Arms the timer for a target not before the current time, taking it
    // out of whatever queue held it first.
    void SetTimer(CAgentTimer* timer, uint32_t targetMs);
    void Unlink(CAgentTimer* timer);
    // Sets the clock; every queued timer keeps its remaining delay.
    void SetTime(uint32_t timeMs);

    uint32_t Time() const { return m_time; }
    // Where the advance under way ends; the clock outside an advance.
    uint32_t Present() const { return m_advancing ? m_present : m_time; }
    uint32_t Count() const { return m_heap.Count(); }
    // The next timer to fire, or null.
    CAgentTimer* First();

    // A timer fired this many times at one time without the clock moving
    // stops the program; from the lower count on, arming it again for the
    // current time does.
    static constexpr uint32_t REPS_WARN = 3072;
    static constexpr uint32_t REPS_LIMIT = 0x1000;

private:
    struct Node {
        uint32_t targetMs;
        uint32_t key;
        CAgentTimer* timer;
    };
    static constexpr uint32_t ARITY = 4;
    // Target times by the sign of their difference, then keys unsigned.
    // Every entry lies at or after the clock, so an entry's delay and key
    // as one 64-bit number order the same way, without a branch.
    uint64_t Rank(const Node& node) const { return uint64_t(node.targetMs - m_time) << 32 | node.key; }
    bool Before(const Node& a, const Node& b) const { return Rank(a) < Rank(b); }
    void Place(uint32_t index, const Node& node) {
        m_heap.Ptr()[index] = node;
        node.timer->m_index = index;
    }
    void SiftUp(uint32_t index, const Node& node);
    void SiftDown(uint32_t index, const Node& node);
    // Puts node at index (a hole) where the order wants it.
    void Resort(uint32_t index, const Node& node);
    void RemoveAt(uint32_t index);
    // Sinks top entries whose timers were moved later to their real times.
    void SettleTop();

    uint32_t m_advancing = 0;
    TArray<Node> m_heap{64};
    uint32_t m_time = 0;
    uint32_t m_present = 0;
    // Moves on whenever the clock moves or an advance begins: a timer's
    // count of runs at one time belongs to one epoch.
    uint32_t m_epoch = 1;
    AgentTimerRunProc m_runBetween = nullptr;
    void* m_runArg = nullptr;
};

// Arms a timer in the server world's queue of the calling thread's agent
// context (the timed objects of other modules use it).
void AgentTimerSet(CAgentTimer* timer, uint32_t targetMs);
// Takes an armed timer out of that queue; nothing for one not armed.
void AgentTimerUnlink(CAgentTimer* timer);
// That queue's present: the time the advance under way ends at (its clock
// outside an advance). A periodic timer far behind it has met a leap of the
// server's clock and goes on from the present rather than running once a
// period across the leap.
uint32_t AgentTimerGetPresentMs();
