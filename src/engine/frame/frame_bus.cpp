// The UI message bus: subscriber lists by message id.
//
// A broadcast moves the id's subscribers onto a list of its own and puts
// each back at the end of the id's list just before serving it. That one
// rule settles every re-entrant case: a frame that subscribes meanwhile
// lands behind the running dispatch, one that leaves before its turn leaves
// the running list with its node, and an inner broadcast of the same id
// sees only those already put back. Nodes are relinked, never copied, so a
// broadcast allocates nothing.
#include "core/error/error.h"
#include "engine/frame/frame_record.h"

namespace {

struct FrameBusEntry : THashKeyVal<uint32_t> {
    CHashLink m_link;
    TList<FrameSubscription> m_subscribers{&FrameSubscription::m_entryLink};
};

struct FrameBus {
    FrameBus() : m_table(&FrameBusEntry::m_link) {}
    ~FrameBus() {
        while (FrameBusEntry* entry = m_table.Head())
            delete entry;
    }
    THash<FrameBusEntry, THashKeyVal<uint32_t>> m_table;
};

FrameBus s_bus;

FrameBusEntry* FindEntry(uint32_t msgId) { return s_bus.m_table.Find(THashKeyVal<uint32_t>(msgId)); }

FrameSubscription* FindSubscription(Frame* frame, uint32_t msgId) {
    TList<FrameSubscription>& list = frame->msg.m_subscriptions;
    for (FrameSubscription* node = list.Head(); node; node = list.Next(node))
        if (node->msgId == msgId)
            return node;
    return nullptr;
}

}  // namespace

void FrameSubscribeMsg(FrameId frameId, uint32_t msgId) {
    Frame* frame = FrameResolve(frameId);
    if (FindSubscription(frame, msgId))
        return;
    FrameBusEntry* entry = FindEntry(msgId);
    if (!entry) {
        entry = new FrameBusEntry;
        entry->m_key = msgId;
        s_bus.m_table.Add(entry, THashKeyVal<uint32_t>::GetHash(msgId));
    }
    FrameSubscription* node = new FrameSubscription{frame, msgId, {}, {}};
    entry->m_subscribers.Link(node, LIST_LINK_BEFORE);
    frame->msg.m_subscriptions.Link(node, LIST_LINK_BEFORE);
}

void FrameUnsubscribeMsg(FrameId frameId, uint32_t msgId) {
    Frame* frame = FrameResolve(frameId);
    if (FrameSubscription* node = FindSubscription(frame, msgId))
        delete node;   // its links leave both lists
}

void FrameBusRemoveFrame(Frame* frame) {
    while (FrameSubscription* node = frame->msg.m_subscriptions.Head())
        delete node;
}

void FrameBusDispatch(uint32_t msgId, void* msg, void* out) {
    FrameBusEntry* entry = FindEntry(msgId);
    if (!entry)
        return;
    TList<FrameSubscription> running(&FrameSubscription::m_entryLink);
    running.MoveRange(&entry->m_subscribers, nullptr, nullptr, LIST_LINK_BEFORE);
    while (FrameSubscription* node = running.Head()) {
        entry->m_subscribers.Link(node, LIST_LINK_BEFORE);
        ASSERT_MSG(node->msgId == entry->m_key, "node->id == GetValue()");
        ASSERT(msgId != FRAME_MSG_CREATE);
        ASSERT(msgId != FRAME_MSG_DESTROY);
        FrameSendInternal(node->frame, msgId, msg, out);
    }
    // Entries are never freed while the program runs, so the entry is
    // still there; the running list unlinks whatever is left on it.
}

void FrameBroadcastMsg(uint32_t msgId, void* msg, void* out) {
    ASSERT(msgId >= FRAME_MSG_EX);
    FrameBusDispatch(msgId, msg, out);
}

void FrameBusCheck() {
    for (FrameBusEntry* entry = s_bus.m_table.Head(); entry; entry = s_bus.m_table.Next(entry)) {
        TList<FrameSubscription>& list = entry->m_subscribers;
        for (FrameSubscription* node = list.Head(); node; node = list.Next(node)) {
            ASSERT_MSG(node->msgId == entry->m_key, "node->id == GetValue()");
            ASSERT_MSG(FrameIdLookup(node->frame->msg.m_id) == node->frame, "subscription of a dead frame");
            ASSERT_MSG(FindSubscription(node->frame, node->msgId) == node, "one subscription per frame and id");
        }
    }
}
