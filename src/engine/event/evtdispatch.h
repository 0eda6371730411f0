// The handler lists of a context and the dispatch of one event to them.
#pragma once

#include "base/rtl/container/list.h"
#include "base/rtl/mem/pool.h"
#include "engine/event/event.h"

#include <cstdint>

// kind 0 is a handler; kind 1 marks where a dispatch walking the list is.
struct EventHandlerNode {
    TLink link;
    uint32_t kind;
    EventHandler proc;
    int32_t priority;
};

class CEventHandlers {
public:
    CEventHandlers();
    ~CEventHandlers();
    CEventHandlers(const CEventHandlers&) = delete;
    CEventHandlers& operator=(const CEventHandlers&) = delete;

    // Before the first node of lower priority.
    void Add(uint32_t id, EventHandler handler, int32_t priority);
    // The first node with that procedure; nothing when none.
    void Remove(uint32_t id, EventHandler handler);
    // Calls the id's handlers in list order until one sets the stop flag.
    // Handlers may change the list meanwhile: the walk keeps its place with
    // a cursor node of its own.
    void Dispatch(uint32_t mode, uint32_t id, uint32_t bytes, const void* payload, void* extra);

private:
    TList<EventHandlerNode> m_handler[EVENTS];
    TPool m_pool;
};
