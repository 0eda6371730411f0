/*
 * Keeps one handler list per event id, sorted by falling priority, and runs an event through its
 * list. Nodes are built in memory from m_pool, so each is destroyed by an explicit destructor
 * call, which also takes it out of its list. Dispatch links a cursor node of its own into the same
 * list, so Add and Remove have to tell cursors from handlers by kind.
 */
#include "engine/event/evtdispatch.h"

#include "core/error/error.h"

#include <new>

namespace {

constexpr uint32_t NODE_HANDLER = 0;
constexpr uint32_t NODE_CURSOR = 1;

}  // namespace

CEventHandlers::CEventHandlers() {
    for (TList<EventHandlerNode>& list : m_handler)
        list.SetLinkOffset(LinkOffset(&EventHandlerNode::link));
}

CEventHandlers::~CEventHandlers() {
    for (TList<EventHandlerNode>& list : m_handler)
        while (EventHandlerNode* node = list.Head())
            node->~EventHandlerNode();
    // The pool frees the nodes' memory with its blocks.
}

void CEventHandlers::Add(uint32_t id, EventHandler handler, int32_t priority) {
    ASSERT(id < EVENTS);
    TList<EventHandlerNode>& list = m_handler[id];
    EventHandlerNode* node = new (m_pool.Alloc(sizeof(EventHandlerNode), __FILE__)) EventHandlerNode;
    node->kind = NODE_HANDLER;
    node->proc = handler;
    node->priority = priority;
    EventHandlerNode* before = list.Head();
    // Equal priorities are passed too, so ties keep registration order: adding 1 to 1, 0, -5 lands
    // before the 0. Cursors are skipped because their priority means nothing.
    while (before && (before->kind != NODE_HANDLER || before->priority >= priority))
        before = list.Next(before);
    if (before)
        list.Link(node, LIST_LINK_BEFORE, before);
    else
        list.Link(node, LIST_LINK_BEFORE);
}

void CEventHandlers::Remove(uint32_t id, EventHandler handler) {
    ASSERT(id < EVENTS);
    TList<EventHandlerNode>& list = m_handler[id];
    for (EventHandlerNode* node = list.Head(); node; node = list.Next(node)) {
        if (node->kind == NODE_HANDLER && node->proc == handler) {
            node->~EventHandlerNode();
            m_pool.Free(node);
            // The node is gone, so the loop must not step on from it; a second registration of the
            // same handler stays.
            return;
        }
    }
}

void CEventHandlers::Dispatch(uint32_t mode, uint32_t id, uint32_t bytes, const void* payload, void* extra) {
    ASSERT_MSG(id < EVENTS, "id < arrsize(m_handler)");
    uint32_t stop = 0;
    EventInfo info{mode, id, bytes, &stop, extra};
    TList<EventHandlerNode>& list = m_handler[id];
    // The cursor unlinks itself when a handler's failure unwinds the walk.
    EventHandlerNode cursor;
    cursor.kind = NODE_CURSOR;
    cursor.proc = nullptr;
    cursor.priority = 0;
    list.Link(&cursor, LIST_LINK_AFTER);
    while (EventHandlerNode* node = list.Next(&cursor)) {
        // The cursor moves past the node before the call, so the handler may remove its own node.
        list.Link(&cursor, LIST_LINK_AFTER, node);
        // Another walk of the same list (a dispatch from inside a handler)
        // has its cursor here: step over it.
        if (node->kind != NODE_HANDLER)
            continue;
        node->proc(&info, payload);
        if (stop)
            break;
    }
    cursor.link.Unlink();
}
