// The timer part of a frame: its list of timers.
//
// Each pass walks from a marker put at the front of a list towards its back,
// while new timers and frames that just set one go to the front: whatever is
// set during a pass lies behind the walk and waits for the next render, so a
// handler that sets its timer again, even for 0 seconds, cannot keep the
// pass going.
#include "core/error/error.h"
#include "base/rtl/mem/pool.h"
#include "engine/frame/frame_record.h"

#include <cmath>
#include <new>

namespace {

TPool s_pool;
TList<FrameTimerPart> s_frames{&FrameTimerPart::m_link};
constexpr const char* TIMER_NODE_TAG = "IFrame::CTimer::Node";

void FreeNode(FrameTimerNode* node) {
    node->m_link.Unlink();
    node->~FrameTimerNode();
    s_pool.Free(node);
}

// Serves the timers of one frame; stops when the frame's list is torn down
// during a message (the frame was destroyed).
void AdvanceFrame(FrameTimerPart* part, float seconds) {
    FrameTimerNode marker{0, INFINITY, 0, {}};
    part->m_timers.Link(&marker, LIST_LINK_AFTER);
    while (FrameTimerNode* node = part->m_timers.Next(&marker)) {
        part->m_timers.Link(&marker, LIST_LINK_AFTER, node);
        node->elapsed = node->elapsed + seconds;
        if (node->seconds > node->elapsed)
            continue;
        FrameMsgTimer msg{node->code, node->elapsed};
        FreeNode(node);
        if (part->m_timers.Head() == &marker && !part->m_timers.Next(&marker))
            part->m_link.Unlink();
        FrameSendInternal(part->frame, FRAME_MSG_TIMER, &msg, nullptr);
        if (!marker.m_link.IsLinked())
            return;
    }
    marker.m_link.Unlink();
    if (!part->m_timers.Head())
        part->m_link.Unlink();   // a handler killed the last timer during the pass
}

}  // namespace

void FrameTimerInit(Frame* frame) { frame->timer.frame = frame; }

void FrameTimerDestroy(Frame* frame) {
    FrameTimerPart& part = frame->timer;
    while (FrameTimerNode* node = part.m_timers.Head()) {
        if (std::isinf(node->seconds))
            node->m_link.Unlink();   // a running pass's marker: it lives on that pass's stack
        else
            FreeNode(node);
    }
    part.m_link.Unlink();
}

void FrameSetTimer(FrameId frameId, uint32_t code, float seconds) {
    ASSERT(frameId);
    ASSERT(seconds >= 0);
    ASSERT_MSG(seconds < (float)((double)((float)(1e+300 * 1e+300))),
               "seconds < (float)((double)((float)(1e+300 * 1e+300)))");
    Frame* frame = FrameResolve(frameId);
    ASSERT(seconds >= 0);
    ASSERT(seconds < (float)HUGE_VAL);
    void* memory = s_pool.Alloc(sizeof(FrameTimerNode), TIMER_NODE_TAG);
    auto* node = new (memory) FrameTimerNode{code, seconds, 0, {}};
    frame->timer.m_timers.Link(node, LIST_LINK_AFTER);
    s_frames.Link(&frame->timer, LIST_LINK_AFTER);
}

void FrameKillTimer(FrameId frameId, uint32_t code) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    FrameTimerPart& part = frame->timer;
    for (FrameTimerNode* node = part.m_timers.Head(); node;) {
        FrameTimerNode* next = part.m_timers.Next(node);
        if (node->code == code && !std::isinf(node->seconds))
            FreeNode(node);
        node = next;
    }
    if (!part.m_timers.Head())
        part.m_link.Unlink();
}

void FrameTimerAdvance(float seconds) {
    FrameTimerPart marker;
    s_frames.Link(&marker, LIST_LINK_AFTER);
    while (FrameTimerPart* part = s_frames.Next(&marker)) {
        s_frames.Link(&marker, LIST_LINK_AFTER, part);
        AdvanceFrame(part, seconds);
    }
    marker.m_link.Unlink();
}

void FrameTimerReset() {
    ASSERT(!s_frames.Head());
    s_pool.Destroy();
}
