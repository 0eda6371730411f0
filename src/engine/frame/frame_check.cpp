// The debug check of the frame system's own structures, run by the tests
// after every step.
#include "core/error/error.h"
#include "engine/frame/frame_record.h"

// Walks the id table and asserts what must hold between two steps: each frame is fully created, is
// not halfway through its destruction, has only dispatchable classes and owns the subscriptions in
// its list. Live and focused frames are counted on the way and the totals compared after the loop.
// The tree, the bus and the non-client part then run checks of their own.
void FrameCheckInvariants() {
    uint32_t live = 0;
    uint32_t focused = 0;
    // Id 0 stands for no frame, so the walk starts at 1.
    for (uint32_t id = 1; id < FrameIdTableCount(); ++id) {
        Frame* frame = FrameIdTableEntry(id);
        if (!frame)
            continue;
        ++live;
        ASSERT_MSG(frame->msg.m_id == id, "the record holds its id");
        ASSERT_MSG(frame->state & FRAME_STATE_CREATED, "no frame is half created between steps");
        ASSERT_MSG(!frame->m_finalPhase && !frame->m_destroyPending, "no destruction is left half done");
        if (frame->state & FRAME_STATE_FOCUS)
            ++focused;
        uint32_t dispatchable = 0;
        for (FrameClassEntry* entry : frame->msg.m_classes)
            dispatchable += (entry->flags & CLASS_FLAG_DISPATCHABLE) != 0;
        ASSERT_MSG(dispatchable == frame->msg.m_classes.Count(), "every class of a live frame is dispatchable");
        TList<FrameSubscription>& subs = frame->msg.m_subscriptions;
        for (FrameSubscription* node = subs.Head(); node; node = subs.Next(node))
            ASSERT_MSG(node->frame == frame, "subscriptions belong to their frame");
    }
    ASSERT_MSG(live == FrameGetLiveCount(), "table and records agree");
    ASSERT_MSG(focused <= 1, "one focus");
    FrameTreeCheck();
    FrameBusCheck();
    FrameNonClientCheck();
}
