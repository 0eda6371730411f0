// Frame queues.
#include "ui/queue/uiframequeue.h"

#include "core/error/error.h"
#include "ui/queue/uiframequeue_internal.h"

#include <algorithm>
#include <vector>

namespace {

// Runs the turn-taking of queue frames, so that one queued child holds the turn across the
// registered queues. A queue enters the sorted registry on its create message and leaves it on its
// destroy message. Enqueueing creates a hidden child and stamps its user data with a number from
// one shared counter; the child is activated at once if nobody holds the turn. When a child
// reports that it is done or going, it is taken out and the registry is searched for the next one.
// Registry, turn holder and counter are file-wide, so an event in one queue can show a child of
// another.
struct QueueEntry {
    FrameId queue;
    // NOT priority: ascending keys serve higher priorities first. Keys
    // compare signed, so that a negative priority comes after 0 rather than
    // before every other queue.
    int32_t key;
};

// Every queue of the program, sorted by key; among equal keys the queue
// registered last stands first.
std::vector<QueueEntry> s_registry;
FrameId s_active = 0;
uint32_t s_sequence = 0;

uint32_t NextSequence() {
    uint32_t next = s_sequence + 1;
    // The all-ones value marks a child as not queued, so the count steps over it: after 0xFFFFFFFE
    // comes 0.
    if (next == UI_FRAME_QUEUE_NOT_QUEUED)
        next = 0;
    s_sequence = next;
    return next;
}

void Broadcast(uint32_t shown) {
    UiMsgFrameQueueChanged changed = {shown};
    FrameBroadcastMsg(UI_MSG_FRAME_QUEUE_CHANGED, &changed, nullptr);
}

// A frame on its way out is no longer a candidate for anything: the queue
// never hands the turn to a child, or waits on a queue, that is going.
bool IsGoing(FrameId frame) { return !FrameIsValid(frame) || FrameIsDestroying(frame); }

FrameId ActiveItem() {
    // The holder's frame may have gone without a notice; the stale id is dropped here, so callers
    // see either a valid frame or 0.
    if (s_active && !FrameIsValid(s_active))
        s_active = 0;
    return s_active;
}

void Activate(FrameId child) {
    // The turn is taken before the calls below, because they can run handlers that ask who is
    // active. Those handlers may also destroy the child, hence the repeated validity checks.
    s_active = child;
    FrameShow(child, 1);
    if (!FrameIsValid(child))
        return;
    FrameSendMsg(child, UI_FRAME_QUEUE_ITEM_ACTIVATED, nullptr, nullptr);
    Broadcast(1);
    if (!FrameIsValid(child))
        return;
    const FrameId queue = FrameGetParent(child);
    FrameInvalidateSize(queue);
    FrameInvalidateLayout(queue);
}

// Relies on child order matching the order of queuing: whoever gets a new number is also moved to
// the end, so the first queued child has waited longest in this queue.
FrameId FirstQueuedChild(FrameId queue) {
    for (FrameId child = FrameGetRelative(queue, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(queue, FRAME_REL_CHILD_NEXT, child)) {
        if (FrameGetUserData(child) != UI_FRAME_QUEUE_NOT_QUEUED && !IsGoing(child))
            return child;
    }
    return 0;
}

// Only the queues of the best priority that holds a waiting child compete;
// among them the child queued first wins.
void ActivateNext() {
    FrameId candidate = 0;
    uint32_t candidateSequence = 0;
    for (size_t i = 0; i < s_registry.size(); ++i) {
        // Equal keys stand side by side, so once a candidate exists the first change of key ends
        // the search. With keys -4, -1, -1, 0 and nothing waiting at -4, both queues at -1 compete
        // and 0 is not reached. A candidate implies i > 0, which keeps i - 1 in range.
        if (candidate && s_registry[i].key != s_registry[i - 1].key)
            break;
        const FrameId queue = s_registry[i].queue;
        if (IsGoing(queue))
            continue;
        const FrameId child = FirstQueuedChild(queue);
        if (!child)
            continue;
        const uint32_t sequence = FrameGetUserData(child);
        if (!candidate || sequence < candidateSequence) {
            candidate = child;
            candidateSequence = sequence;
        }
    }
    // Activation waits until the loop is over, since its handlers may add or drop queues and so
    // change the registry.
    if (candidate)
        Activate(candidate);
}

void TakeOut(FrameId child, bool hide) {
    // Cleared first, so that the search at the end cannot pick the same child again.
    FrameSetUserData(child, UI_FRAME_QUEUE_NOT_QUEUED);
    const bool going = IsGoing(child);
    if (!going)
        FrameSetOrder(child, 1, 0);
    if (hide) {
        if (!going)
            FrameShow(child, 0);
        Broadcast(0);
    }
    // Passing the turn comes last: listeners hear 0 for the hidden child before 1 for its
    // successor. A child that was merely waiting leaves the turn where it is.
    if (child == s_active) {
        s_active = 0;
        ActivateNext();
    }
}

// Counts children whether queued or not, so one that is done but still exists keeps an
// auto-destroy queue alive. The exception is the child whose destruction is being reported.
bool HasOtherChild(FrameId queue, FrameId except) {
    for (FrameId child = FrameGetRelative(queue, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(queue, FRAME_REL_CHILD_NEXT, child)) {
        if (child != except && !IsGoing(child))
            return true;
    }
    return false;
}

void Register(FrameId queue, int32_t priority) {
    if (s_registry.empty())
        s_sequence = 0;
    // The complement reverses the order without overflowing for any int32_t: priorities 3, 0 and
    // -1 become -4, -1 and 0. lower_bound then finds the place before equal keys, which puts the
    // newest queue first among them.
    const int32_t key = ~priority;
    auto at = std::lower_bound(s_registry.begin(), s_registry.end(), key,
                               [](const QueueEntry& entry, int32_t k) { return entry.key < k; });
    s_registry.insert(at, QueueEntry{queue, key});
}

void Unregister(FrameId queue) {
    auto at = std::find_if(s_registry.begin(), s_registry.end(),
                           [queue](const QueueEntry& entry) { return entry.queue == queue; });
    ASSERT_MSG(at != s_registry.end(), "ptr != term");
    // Erased before the search below, so the departing queue cannot be given the turn again.
    s_registry.erase(at);
    // A queue that goes while its child shows passes the turn on: the
    // children's own notices come first, but a child that never told (its
    // frame was already gone) must not hold the turn for good.
    if (s_active && (!FrameIsValid(s_active) || FrameGetParent(s_active) == queue)) {
        s_active = 0;
        ActivateNext();
    }
}

void Enqueue(const FrameMsgHdr* hdr, const UiPlacementItemCreate* item, FrameId* out) {
    ASSERT_MSG(item, "msg");
    // Children wait hidden; one shows when its turn comes.
    UiPlacementItemCreate hidden = *item;
    hidden.styles |= FRAME_STYLE_HIDDEN;
    FrameId child = 0;
    FrameSendMsg(hdr->frameId, UI_PLACEMENT_MSG_CREATE_ITEM, &hidden, &child);
    // Handed out before the child is activated, so the caller may receive the id of a child that a
    // handler has already destroyed.
    if (out)
        *out = child;
    if (!child || !FrameIsValid(child))
        return;
    FrameShow(child, 0);
    if (FrameGetUserData(child) == UI_FRAME_QUEUE_NOT_QUEUED)
        return;
    // Numbered before anyone is told, so a shown sibling that asks about waiting children from its
    // handler already finds this one.
    FrameSetUserData(child, NextSequence());
    if (const FrameId active = ActiveItem()) {
        if (FrameGetParent(active) == hdr->frameId)
            FrameSendMsg(active, UI_FRAME_QUEUE_ITEM_SIBLING_QUEUED, nullptr, nullptr);
    } else {
        Activate(child);
    }
}

void Remove(FrameId queue, int32_t childCode) {
    const FrameId child = FrameGetChild(queue, childCode);
    if (!child)
        return;
    // Hidden covers waiting children, finished ones and a turn holder that hid itself. Destroying
    // the frame brings the destroying notice, which does the taking out.
    if (!FrameIsShown(child)) {
        FrameDestroy(child);
        return;
    }
    if (FrameGetUserData(child) == UI_FRAME_QUEUE_NOT_QUEUED)
        return;
    // The child's handler may clear the flag through the pointer, or destroy the child, so both
    // are looked at again after the call.
    uint32_t hide = 1;
    FrameSendMsg(child, UI_FRAME_QUEUE_ITEM_REMOVED, &hide, nullptr);
    if (FrameIsValid(child))
        TakeOut(child, hide != 0);
}

void OnChildNotify(const FrameMsgHdr* hdr, const FrameNotifyMsg* notify) {
    const FrameId child = notify->childId;
    switch (notify->notifyId) {
    case FRAME_NOTIFY_DESTROYING:
        // The turn moves on before the queue may destroy itself. A queue already being destroyed
        // is not destroyed a second time from its children's notices.
        TakeOut(child, true);
        if ((hdr->styles & UI_FRAME_QUEUE_STYLE_AUTO_DESTROY) && !FrameIsDestroying(hdr->frameId) &&
            !HasOtherChild(hdr->frameId, child))
            FrameDestroy(hdr->frameId);
        return;
    case UI_FRAME_QUEUE_NOTIFY_DONE:
        TakeOut(child, true);
        return;
    case UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE:
        TakeOut(child, false);
        return;
    case UI_FRAME_QUEUE_NOTIFY_HIDE:
        FrameShow(child, 0);
        Broadcast(0);
        return;
    case UI_FRAME_QUEUE_NOTIFY_REQUEUE:
        // A child that holds the turn or already waits keeps its number and place, so repeated
        // requests do not push it back.
        if (child == ActiveItem() || FrameGetUserData(child) != UI_FRAME_QUEUE_NOT_QUEUED)
            return;
        FrameSetUserData(child, NextSequence());
        FrameSetOrder(child, 1, 0);
        if (!ActiveItem())
            ActivateNext();
        return;
    case UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE:
        ASSERT_MSG(notify->out, "isActive");
        *static_cast<uint32_t*>(notify->out) = child == ActiveItem();
        return;
    case UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED: {
        ASSERT_MSG(notify->out, "isSiblingEnqueued");
        uint32_t queued = 0;
        // Looks at later siblings only and stops at the first queued one; a child waiting earlier
        // in the order does not count.
        for (FrameId next = FrameGetRelative(hdr->frameId, FRAME_REL_CHILD_NEXT, child); next && !queued;
             next = FrameGetRelative(hdr->frameId, FRAME_REL_CHILD_NEXT, next))
            queued = FrameGetUserData(next) != UI_FRAME_QUEUE_NOT_QUEUED;
        *static_cast<uint32_t*>(notify->out) = queued;
        return;
    }
    }
}

}  // namespace

int32_t UiFrameQueueProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = UiPlacementContainerProc;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const auto* createParam = static_cast<const uintptr_t*>(msg);
        ASSERT_MSG(createParam && *createParam, "msg.createParam");
        // The priority is read during creation and stored as a key, so the caller's variable need
        // not outlive the create call.
        Register(hdr->frameId, *reinterpret_cast<const int32_t*>(*createParam));
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        break;
    }
    case FRAME_MSG_DESTROY:
        Unregister(hdr->frameId);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(hdr, static_cast<const FrameNotifyMsg*>(msg));
        break;
    case UI_FRAME_QUEUE_MSG_DESTROY_ALL:
        FrameDestroyChildren(hdr->frameId);
        return 0;
    case UI_FRAME_QUEUE_MSG_REMOVE:
        Remove(hdr->frameId, int32_t(reinterpret_cast<intptr_t>(msg)));
        return 0;
    case UI_FRAME_QUEUE_MSG_ENQUEUE:
        Enqueue(hdr, static_cast<const UiPlacementItemCreate*>(msg), static_cast<FrameId*>(out));
        return 0;
    case UI_FRAME_QUEUE_MSG_GET_CHILD:
        ASSERT_MSG(out, "childFrame");
        *static_cast<FrameId*>(out) = FrameGetChild(hdr->frameId, int32_t(reinterpret_cast<intptr_t>(msg)));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

FrameId UiFrameQueueEnqueue(FrameId queue, uint32_t styles, int32_t childCode, FrameProc classProc,
                            uintptr_t createParam) {
    UiPlacementItemCreate item = {styles, childCode, classProc, createParam};
    // Stays 0 if the queue creates no child.
    FrameId child = 0;
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &child);
    return child;
}

FrameId UiFrameQueueGetChild(FrameId queue, int32_t childCode) {
    FrameId child = 0;
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_GET_CHILD, reinterpret_cast<void*>(intptr_t(childCode)), &child);
    return child;
}

void UiFrameQueueRemove(FrameId queue, int32_t childCode) {
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, reinterpret_cast<void*>(intptr_t(childCode)), nullptr);
}

FrameId UiFrameQueueGetActive() { return ActiveItem(); }

std::vector<FrameId> UiFrameQueueRegistry() {
    std::vector<FrameId> queues;
    for (const QueueEntry& entry : s_registry)
        queues.push_back(entry.queue);
    return queues;
}

uint32_t UiFrameQueueGetSequence() { return s_sequence; }
// The next child queued gets the number after this one, unless the registry is empty: the next
// queue made then restarts the count at 0.
void UiFrameQueueSetSequence(uint32_t sequence) { s_sequence = sequence; }
