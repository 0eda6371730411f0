/*
 * Batches the sending of several connections: those linked in the queue's list are flushed
 * together, and the time of the last flush plus the interval tells when the next is due.
 */
#include "net/msgconn/msgconn_internal.h"

#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"

#include <limits>

MsgQueue* MsgQueueCreate(uint32_t intervalMs) {
    auto* queue = new MsgQueue;
    queue->intervalMs = intervalMs;
    // Due at once.
    queue->lastFlushMs = TimeGetMs() - intervalMs - 1;
    return queue;
}

void MsgQueueDestroy(MsgQueue* queue) {
    ASSERT(queue);
    // Connections outlive the queue, so each is detached and its back pointer cleared before the
    // delete.
    while (MsgConn* conn = queue->members.Head()) {
        conn->queueLink.Unlink();
        conn->memberLink.Unlink();
        conn->queue = nullptr;
    }
    delete queue;
}

void MsgQueueFlush(MsgQueue* queue) {
    ASSERT_MSG(queue, "msgQ");
    if (!queue->list.Head())
        return;
    queue->lastFlushMs = TimeGetMs();
    while (MsgConn* conn = queue->list.Head()) {
        // Unlinking is what advances Head, so it must happen even for a connection with nothing to
        // send.
        conn->queueLink.Unlink();
        if (conn->sendBytes)
            MsgConnFlush(conn);
    }
}

float MsgQueueSecondsToFlush(const MsgQueue* queue) {
    ASSERT(queue);
    if (!queue->list.Head())
        return std::numeric_limits<float>::infinity();
    // The signed cast makes an overdue flush negative: interval 50, last flush 1000 and now 1060
    // give -10 ms.
    const int32_t ms = int32_t(queue->intervalMs + queue->lastFlushMs - TimeGetMs());
    return float(ms) * 0.001f;
}

void MsgQueueSetInterval(MsgQueue* queue, uint32_t ms) {
    ASSERT(queue);
    queue->intervalMs = ms;
}
