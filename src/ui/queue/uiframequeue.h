// Frame queues: placement containers whose children are messages that take
// turns. Across every queue of the program one queued child shows at a
// time; when it leaves, the next comes from the queue of the highest
// priority that has one waiting (among queues of equal priority, the one
// made last is asked first), and within that choice the child queued first.
//
// A child's frame user data is its queue state: UI_FRAME_QUEUE_NOT_QUEUED,
// or the sequence number it was queued with. A child that sets its user
// data to UI_FRAME_QUEUE_NOT_QUEUED while it is created is not queued.
#pragma once

#include "engine/frame/frame.h"
#include "ui/queue/uiplacement.h"

#include <cstdint>

// Broadcast when the shown queued child changes: UiMsgFrameQueueChanged.
constexpr uint32_t UI_MSG_FRAME_QUEUE_CHANGED = 0x1000009A;
struct UiMsgFrameQueueChanged {
    uint32_t shown;   // 1: a child became the shown one, 0: the queue hid one
};

constexpr uint32_t UI_FRAME_QUEUE_NOT_QUEUED = 0xFFFFFFFF;
// Queue style: the queue destroys itself when its last child goes.
constexpr uint32_t UI_FRAME_QUEUE_STYLE_AUTO_DESTROY = 0x1000;

// Messages of the queue (beside the placement container's 70 to 72, which
// it keeps).
enum UiFrameQueueMsgId : uint32_t {
    UI_FRAME_QUEUE_MSG_DESTROY_ALL = FRAME_MSG_EX + 3,
    // The child code as the message word: removes the child.
    UI_FRAME_QUEUE_MSG_REMOVE = FRAME_MSG_EX + 4,
    // UiPlacementItemCreate; out: FrameId of the new, queued child (may be null).
    UI_FRAME_QUEUE_MSG_ENQUEUE = FRAME_MSG_EX + 5,
    // The child code as the message word; out: FrameId (0 when none).
    UI_FRAME_QUEUE_MSG_GET_CHILD = FRAME_MSG_EX + 7,
};

// Messages the queue sends its children.
enum UiFrameQueueItemMsgId : uint32_t {
    UI_FRAME_QUEUE_ITEM_ACTIVATED = FRAME_MSG_EX,        // the child is the shown one now
    // Removed while shown; msg: uint32_t* hide flag, 1: clear it to stay visible.
    UI_FRAME_QUEUE_ITEM_REMOVED = FRAME_MSG_EX + 1,
    UI_FRAME_QUEUE_ITEM_SIBLING_QUEUED = FRAME_MSG_EX + 2,   // to the shown child
};

// Notifications a child sends its queue (FrameNotifyParent); the frame
// system's FRAME_NOTIFY_DESTROYING takes a child out as DONE does.
enum UiFrameQueueNotifyId : uint32_t {
    UI_FRAME_QUEUE_NOTIFY_DONE = 6,               // taken out and hidden
    UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE = 7,       // taken out, stays shown
    UI_FRAME_QUEUE_NOTIFY_HIDE = 8,               // hidden, its queue state kept
    UI_FRAME_QUEUE_NOTIFY_REQUEUE = 9,            // queued again at the end
    UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE = 10,         // out: uint32_t
    UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED = 11,  // out: uint32_t, a later child is queued
};

// The create parameter points to the queue's priority (int32_t); higher
// priorities are served first.
int32_t UiFrameQueueProc(const FrameMsgHdr* hdr, void* msg, void* out);

FrameId UiFrameQueueEnqueue(FrameId queue, uint32_t styles, int32_t childCode, FrameProc classProc,
                            uintptr_t createParam);
FrameId UiFrameQueueGetChild(FrameId queue, int32_t childCode);
void UiFrameQueueRemove(FrameId queue, int32_t childCode);

// The queued child shown now, 0 when none.
FrameId UiFrameQueueGetActive();
