// The one-shot timers of a context, by due time in context milliseconds.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/container/priqueue.h"
#include "engine/event/event.h"

#include <cstdint>

struct EventTimer {
    TPriority<uint32_t> due;   // context ms; ordered by the sign of differences
    EventHandler handler;
    uintptr_t argument;
    uint32_t start;            // context ms when added
};

class CEventTimers {
public:
    CEventTimers();
    ~CEventTimers();
    CEventTimers(const CEventTimers&) = delete;
    CEventTimers& operator=(const CEventTimers&) = delete;

    void Add(uint32_t now, uint32_t due, EventHandler handler, uintptr_t argument);
    // The first timer with both equal, in heap order; nothing when none.
    void Remove(EventHandler handler, uintptr_t argument);
    // Calls, once each, the timers due at now (due - now <= 0 as a signed
    // difference), earliest first. Timers their handlers add wait for the
    // next call, however soon they are due.
    void Fire(uint32_t now);
    uint32_t Count() const { return m_queue.Count() + m_added.Count(); }

private:
    TPriQueue<EventTimer, TPriority<uint32_t>> m_queue{&EventTimer::due};
    TArray<EventTimer*> m_added;   // added while firing
    bool m_firing = false;
};
