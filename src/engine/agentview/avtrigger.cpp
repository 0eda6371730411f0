/*
 * Keeps timed triggers in a heap ordered by fire time and hands those that are due to an agent's
 * view or to a callback. Creating one takes a record from a pool, stamps it with the shared clock
 * plus its delay and queues it. TriggersAdvance moves that clock, pops the due records, delivers
 * them, then unlinks and frees them. One static object holds the clock, the sequence counter, the
 * heap and the pools. Actions and effects come from two further pools, which are shut down
 * separately.
 */
#include "engine/agentview/avtrigger.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/mem/pool.h"
#include "core/error/error.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avview.h"

#include <new>

namespace {

// A four-way heap whose entries hold their keys: sifting compares within
// the heap's own memory instead of reaching into every record. An entry is
// 16 bytes (a node's four children share one cache line): the fire time
// and, in one word, the creation sequence above the trigger's slot. The
// slot names the trigger and its place in the queue in two dense tables,
// so that moving an entry never writes into the trigger record itself.
constexpr uint32_t SLOT_BITS = 24;
constexpr uint64_t SLOT_MASK = (uint64_t(1) << SLOT_BITS) - 1;

struct HeapEntry {
    double fireTime;
    uint64_t order;   // sequence << SLOT_BITS | slot: the sequence decides equal times
};

// With equal times the whole order word is compared, and the sequence in its high bits decides
// before the slot. Sequence 5 in slot 3 gives 5 * 2^24 + 3, still below sequence 6 in slot 0, so a
// reused low slot cannot jump ahead.
inline bool Before(const HeapEntry& a, const HeapEntry& b) {
    if (a.fireTime != b.fireTime)
        return a.fireTime < b.fireTime;
    return a.order < b.order;
}

inline uint32_t SlotOf(const HeapEntry& entry) { return uint32_t(entry.order & SLOT_MASK); }

// While a trigger is queued, m_slotTrigger[m_slot] is the trigger and m_slotIndex[m_slot] is its
// place in m_entries, so Remove needs no search. A slot stays fixed while its entry moves and is
// reused after removal, so the tables grow only to the peak number queued.
class CTriggerHeap {
public:
    uint32_t Count() const { return m_entries.Count(); }
    CTrigger* Top() const { return m_entries.Count() ? m_slotTrigger[SlotOf(m_entries.Ptr()[0])] : nullptr; }
    // Reads the first entry unchecked: call it only after Top has returned non-null.
    double TopTime() const { return m_entries.Ptr()[0].fireTime; }

    // The sequence orders equal fire times by creation; 40 bits of it are
    // kept, which a session never uses up.
    void Add(CTrigger* trigger, double fireTime, uint64_t sequence) {
        uint32_t slot;
        if (m_freeSlots.Count()) {
            slot = m_freeSlots.Top();
            m_freeSlots.SetCount(m_freeSlots.Count() - 1);
        } else {
            slot = m_slotTrigger.Count();
            ASSERT_MSG(slot <= SLOT_MASK, "trigger slots");
            m_slotTrigger.Add(nullptr);
            m_slotIndex.Add(0);
        }
        m_slotTrigger[slot] = trigger;
        trigger->m_slot = slot;
        const HeapEntry entry{fireTime, sequence << SLOT_BITS | slot};
        const uint32_t index = m_entries.Add(entry);
        SiftUp(entry, index);
    }

    void Remove(CTrigger* trigger) {
        ASSERT(trigger->m_slot < m_slotIndex.Count() && m_slotTrigger[trigger->m_slot] == trigger);
        RemoveAt(m_slotIndex[trigger->m_slot]);
    }

    void RemoveTop() { RemoveAt(0); }

    void Free() {
        // Triggers still queued are marked first, while their slots can be looked up; afterwards
        // IsQueued is false and a cancel leaves the emptied heap alone.
        for (const HeapEntry& entry : m_entries)
            m_slotTrigger[SlotOf(entry)]->m_slot = CTrigger::NOT_QUEUED;
        m_entries.Free();
        m_slotTrigger.Free();
        m_slotIndex.Free();
        m_freeSlots.Free();
    }

private:
    void RemoveAt(uint32_t index) {
        ASSERT(index < m_entries.Count());
        HeapEntry* entries = m_entries.Ptr();
        const uint32_t slot = SlotOf(entries[index]);
        m_slotTrigger[slot]->m_slot = CTrigger::NOT_QUEUED;
        m_freeSlots.Add(slot);
        const uint32_t last = m_entries.Count() - 1;
        // The last entry is copied out before the array shrinks, then fills the hole. It may come
        // from another branch and be earlier than the hole's parent, so it can need to move either
        // way: for a hole at 5 the parent is (5 - 1) / 4 = 1.
        const HeapEntry moved = entries[last];
        m_entries.SetCount(last);
        if (index == last)
            return;
        if (index && Before(moved, entries[(index - 1) / 4]))
            SiftUp(moved, index);
        else
            SiftDown(moved, index);
    }
    void Place(const HeapEntry& entry, uint32_t index) {
        m_entries.Ptr()[index] = entry;
        m_slotIndex.Ptr()[SlotOf(entry)] = index;
    }
    void SiftUp(const HeapEntry& entry, uint32_t index) {
        const HeapEntry* entries = m_entries.Ptr();
        while (index) {
            const uint32_t parent = (index - 1) / 4;
            if (!Before(entry, entries[parent]))
                break;
            Place(entries[parent], index);
            index = parent;
        }
        Place(entry, index);
    }
    // Earlier children move up into the hole until the entry fits. The children of index are 4 *
    // index + 1 to 4 * index + 4, cut off at the count: with 7 entries, index 1 compares only 5
    // and 6.
    void SiftDown(const HeapEntry& entry, uint32_t index) {
        const HeapEntry* entries = m_entries.Ptr();
        const uint32_t count = m_entries.Count();
        for (;;) {
            const uint32_t first = 4 * index + 1;
            if (first >= count)
                break;
            uint32_t best = first;
            const uint32_t end = first + 4 < count ? first + 4 : count;
            for (uint32_t child = first + 1; child < end; ++child)
                if (Before(entries[child], entries[best]))
                    best = child;
            if (!Before(entries[best], entry))
                break;
            Place(entries[best], index);
            index = best;
        }
        Place(entry, index);
    }

    TArray<HeapEntry> m_entries{1024};
    TArray<CTrigger*> m_slotTrigger{1024};
    TArray<uint32_t> m_slotIndex{1024};
    TArray<uint32_t> m_freeSlots{1024};
};

struct Triggers {
    double clock = 0;
    uint64_t sequence = 0;
    CTriggerHeap queue;
    TPool triggerPool, actionPool, effectPool;
};

Triggers& T() {
    static Triggers s_triggers;
    return s_triggers;
}

CTrigger* Make(uint32_t type, float delay, uintptr_t value, void* object) {
    Triggers& t = T();
    auto* trigger = new (t.triggerPool.Alloc(sizeof(CTrigger), "IAgentView::CTrigger")) CTrigger;
    trigger->m_type = type;
    trigger->m_value = value;
    trigger->m_object = object;
    // The delay is widened before the sum, so the fire time keeps double precision however far the
    // clock has run.
    trigger->m_fireTime = t.clock + double(delay);
    t.queue.Add(trigger, trigger->m_fireTime, ++t.sequence);
    return trigger;
}

void Release(CTrigger* trigger) {
    trigger->~CTrigger();
    T().triggerPool.Free(trigger);
}

// m_fired is set before the handler runs, so a TriggerCancel from inside it does not free the
// record the caller still uses. A trigger with an agent never falls back to its callback: if no
// view is found, it is dropped silently.
void Deliver(CTrigger* trigger) {
    trigger->m_fired = 1;
    if (trigger->m_agent) {
        CAgentView* view = ManagerIsInitialized() ? ManagerFindAgent(trigger->m_agent) : nullptr;
        if (view)
            view->OnTrigger(trigger);
    } else if (trigger->m_callback) {
        trigger->m_callback(trigger);
    }
}

}  // namespace

// The effects list is threaded through effectLink, leaving queueLink free, so an effect can sit in
// a queue and in an action's list at once.
ActionChar::ActionChar() : effects(&EffectChar::effectLink), sequence(0), words{} {
    code = 0;
    agent = 0;
    created = 0;
}

CTrigger::CTrigger() = default;

CTrigger::~CTrigger() {
    // The actions ride on the trigger but belong to their queues.
    m_actions.UnlinkAll();
}

void TriggersReset() { T().clock = 0; }
double TriggersClock() { return T().clock; }
// Fire times are absolute, so queued triggers do not shift with the clock. One due at 5 fires on
// the next advance after a jump to 100.
void TriggersSetClock(double seconds) { T().clock = seconds; }
uint32_t TriggersPending() { return T().queue.Count(); }

CTrigger* TriggerCreate(uint32_t type, float delay, uintptr_t value, void* object, AgentId agent) {
    CTrigger* trigger = Make(type, delay, value, object);
    trigger->m_agent = agent;
    return trigger;
}

CTrigger* TriggerCreateCallback(uint32_t type, float delay, uintptr_t value, void* object,
                                TriggerCallback callback) {
    CTrigger* trigger = Make(type, delay, value, object);
    trigger->m_callback = callback;
    return trigger;
}

void TriggerCancel(CTrigger* trigger) {
    if (trigger->IsQueued())
        T().queue.Remove(trigger);
    trigger->m_ownerLink.Unlink();
    // A fired trigger is being delivered: whoever fires it frees it.
    if (!trigger->m_fired)
        Release(trigger);
}

void TriggerFire(CTrigger* trigger) {
    Deliver(trigger);
    // The trigger stays queued during delivery, and the handler may have cancelled it, which
    // already removes it; hence the test comes after Deliver.
    if (trigger->IsQueued())
        T().queue.Remove(trigger);
    trigger->m_ownerLink.Unlink();
    Release(trigger);
}

void TriggersAdvance(float seconds) {
    Triggers& t = T();
    // The clock moves before anything fires, so delays set by handlers count from the new time.
    // Going from 10.0 to 10.5, a trigger due at 10.2 that creates one with delay 0.25 sets it for
    // 10.75, a later call; a delay of 0 still fires in this loop.
    t.clock += double(seconds);
    while (CTrigger* top = t.queue.Top()) {
        if (t.queue.TopTime() > t.clock)
            break;
        // Out of the queue first: what the delivery creates or cancels
        // never meets this trigger at the top again.
        t.queue.RemoveTop();
        Deliver(top);
        top->m_ownerLink.Unlink();
        Release(top);
    }
}

void TriggersShutdown() {
    Triggers& t = T();
    while (CTrigger* top = t.queue.Top()) {
        t.queue.RemoveTop();
        top->m_ownerLink.Unlink();
        Release(top);
    }
    // Records are released one by one before the pool goes, since each destructor unlinks the
    // actions still attached.
    t.queue.Free();
    t.triggerPool.Destroy();
    t.sequence = 0;
}

ActionChar* ActionCharAlloc() {
    return new (T().actionPool.Alloc(sizeof(ActionChar), "IAgentView::ActionChar")) ActionChar;
}

void ActionCharFree(ActionChar* action) {
    action->queueLink.Unlink();
    action->sequenceLink.Unlink();
    action->triggerLink.Unlink();
    // Effects still held by the action are only unlinked; their records stay allocated until
    // EffectCharFree.
    action->effects.UnlinkAll();
    action->~ActionChar();
    T().actionPool.Free(action);
}

EffectChar* EffectCharAlloc() {
    return new (T().effectPool.Alloc(sizeof(EffectChar), "IAgentView::EffectChar")) EffectChar{};
}

void EffectCharFree(EffectChar* effect) {
    effect->queueLink.Unlink();
    effect->effectLink.Unlink();
    effect->~EffectChar();
    T().effectPool.Free(effect);
}

void CharPoolsShutdown() {
    T().actionPool.Destroy();
    T().effectPool.Destroy();
}
