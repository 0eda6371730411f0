/*
 * Keeps one-shot timers in a priority queue and calls the handlers of those that are due at the
 * time given to Fire. Each timer is a heap block held by one container at a time, the queue or the
 * list of timers added during firing, and it is freed when removed, fired or left over at
 * destruction. Fire moves that list into the queue only after its loop, so a handler that adds
 * itself again can't keep the loop running.
 */
#include "engine/event/evttimer.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include <new>

namespace {

EventTimer* NewTimer() { return new (MEM_ALLOC(sizeof(EventTimer))) EventTimer; }

void FreeTimer(EventTimer* timer) {
    timer->~EventTimer();
    MemFree(timer);
}

}  // namespace

CEventTimers::CEventTimers() { m_queue.SetChunk(64); }

CEventTimers::~CEventTimers() {
    while (m_queue.Count()) {
        EventTimer* timer = m_queue[m_queue.Count() - 1];
        m_queue.Remove(m_queue.Count() - 1);
        FreeTimer(timer);
    }
    for (EventTimer* timer : m_added)
        FreeTimer(timer);
}

void CEventTimers::Add(uint32_t now, uint32_t due, EventHandler handler, uintptr_t argument) {
    EventTimer* timer = NewTimer();
    timer->handler = handler;
    timer->argument = argument;
    timer->start = now;
    m_queue.SetPriority(timer, due);
    if (m_firing)
        m_added.Add(timer);
    else
        m_queue.Add(timer);
}

void CEventTimers::Remove(EventHandler handler, uintptr_t argument) {
    for (uint32_t index = 0; index < m_queue.Count(); ++index) {
        EventTimer* timer = m_queue[index];
        if (timer->handler == handler && timer->argument == argument) {
            m_queue.Remove(index);
            FreeTimer(timer);
            return;
        }
    }
    for (uint32_t index = 0; index < m_added.Count(); ++index) {
        EventTimer* timer = m_added[index];
        if (timer->handler == handler && timer->argument == argument) {
            for (uint32_t next = index + 1; next < m_added.Count(); ++next)
                m_added[next - 1] = m_added[next];
            m_added.SetCount(m_added.Count() - 1);
            FreeTimer(timer);
            return;
        }
    }
}

void CEventTimers::Fire(uint32_t now) {
    static const uint32_t s_ignoredStop = 0;
    ASSERT(!m_firing);
    m_firing = true;
    while (EventTimer* timer = m_queue.Root()) {
        // The signed difference survives a wrap of the clock: due 5 with now 0xFFFFFFFE gives 7,
        // so the timer still waits.
        if (int32_t(timer->due.Priority() - now) > 0)
            break;
        EventTimerPayload payload{timer->argument, float(now - timer->start) / 1000.0f};
        EventHandler handler = timer->handler;
        // The timer is gone before its handler runs, so a handler that removes its own pair can't
        // free it twice; the payload and handler were copied out first.
        m_queue.Remove(timer->due.Index());
        FreeTimer(timer);
        ASSERT(handler);
        uint32_t stop = s_ignoredStop;
        EventInfo info{0, EVENT_TIMER, sizeof(payload), &stop, nullptr};
        handler(&info, &payload);
    }
    m_firing = false;
    for (EventTimer* timer : m_added)
        m_queue.Add(timer);
    m_added.SetCount(0);
}
