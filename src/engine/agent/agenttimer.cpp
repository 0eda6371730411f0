#include "engine/agent/agenttimer.h"

#include "core/error/error.h"

CAgentTimer::~CAgentTimer() {
    if (m_queue)
        m_queue->Unlink(this);
}

CAgentTimerQueue::CAgentTimerQueue() = default;

CAgentTimerQueue::~CAgentTimerQueue() {
    for (const Node& node : m_heap) {
        node.timer->m_queue = nullptr;
        node.timer->m_index = 0;
    }
}

CAgentTimer* CAgentTimerQueue::First() {
    SettleTop();
    return m_heap.Count() ? m_heap[0].timer : nullptr;
}

void CAgentTimerQueue::SettleTop() {
    while (m_heap.Count()) {
        const Node& top = m_heap[0];
        if (top.targetMs == top.timer->m_targetMs)
            return;
        const Node node = {top.timer->m_targetMs, top.key, top.timer};
        SiftDown(0, node);
    }
}

void CAgentTimerQueue::SiftUp(uint32_t index, const Node& node) {
    Node* heap = m_heap.Ptr();
    while (index) {
        const uint32_t parent = (index - 1) / ARITY;
        if (!Before(node, heap[parent]))
            break;
        Place(index, heap[parent]);
        index = parent;
    }
    Place(index, node);
}

// The hole runs down the path of earliest children to a leaf and the node
// then rises back while it comes before the parent: a timer moved or
// re-armed from the top mostly belongs near the leaves, so this takes one
// comparison per child and few with the node itself.
void CAgentTimerQueue::SiftDown(uint32_t index, const Node& node) {
    Node* heap = m_heap.Ptr();
    const uint32_t count = m_heap.Count();
    const uint32_t top = index;
    for (;;) {
        const uint32_t first = index * ARITY + 1;
        if (first >= count)
            break;
        uint32_t best = first;
        if (first + ARITY <= count) {
            const uint64_t r0 = Rank(heap[first]), r1 = Rank(heap[first + 1]);
            const uint64_t r2 = Rank(heap[first + 2]), r3 = Rank(heap[first + 3]);
            const uint32_t a = r1 < r0 ? first + 1 : first;
            const uint64_t ra = r1 < r0 ? r1 : r0;
            const uint32_t b = r3 < r2 ? first + 3 : first + 2;
            const uint64_t rb = r3 < r2 ? r3 : r2;
            best = rb < ra ? b : a;
        } else {
            for (uint32_t child = first + 1; child < count; ++child) {
                if (Before(heap[child], heap[best]))
                    best = child;
            }
        }
        Place(index, heap[best]);
        index = best;
    }
    while (index > top) {
        const uint32_t parent = (index - 1) / ARITY;
        if (!Before(node, heap[parent]))
            break;
        Place(index, heap[parent]);
        index = parent;
    }
    Place(index, node);
}

void CAgentTimerQueue::Resort(uint32_t index, const Node& node) {
    if (index && Before(node, m_heap[(index - 1) / ARITY]))
        SiftUp(index, node);
    else
        SiftDown(index, node);
}

void CAgentTimerQueue::RemoveAt(uint32_t index) {
    CAgentTimer* timer = m_heap[index].timer;
    timer->m_queue = nullptr;
    timer->m_index = 0;
    const uint32_t last = m_heap.Count() - 1;
    const Node moved = m_heap[last];
    m_heap.SetCount(last);
    if (index < last)
        Resort(index, moved);
}

int32_t CAgentTimerQueue::Advance(uint32_t elapsedMs, uint32_t presentMs) {
    ASSERT_MSG(int32_t(elapsedMs) >= 0, "(int)elapsedMs >= 0");
    ASSERT(!m_advancing);
    ASSERT(int32_t(presentMs - m_time) >= int32_t(elapsedMs));
    m_advancing = 1;
    m_present = presentMs;
    ++m_epoch;
    for (;;) {
        if (m_runBetween)
            m_runBetween(m_runArg);
        SettleTop();
        if (!m_heap.Count())
            break;
        CAgentTimer* timer = m_heap[0].timer;
        ASSERT(timer->IsLinked());
        const uint32_t delay = timer->m_targetMs - m_time;
        if (!delay) {
            // Many timers may be due at one time (every agent created in
            // one message arms one), so what stops a runaway is one timer
            // firing again and again without the clock moving.
            if (timer->m_repsEpoch == m_epoch) {
                ++timer->m_repsAtTime;
            } else {
                timer->m_repsEpoch = m_epoch;
                timer->m_repsAtTime = 1;
            }
            ASSERT_MSG(timer->m_repsAtTime < REPS_LIMIT, "repsAtTime < 0x1000");
            timer->OnTimer();
            continue;
        }
        ASSERT_MSG(int32_t(delay) >= 0, "(int)delay >= 0");
        if (delay > elapsedMs)
            break;
        m_time += delay;
        elapsedMs -= delay;
        ++m_epoch;
        timer->OnTimer();
    }
    if (elapsedMs) {
        m_time += elapsedMs;
        ++m_epoch;
    }
    m_advancing = 0;
    SettleTop();
    if (!m_heap.Count())
        return -1;
    const uint32_t delay = m_heap[0].targetMs - m_time;
    ASSERT(delay);
    return int32_t(delay);
}

void CAgentTimerQueue::SetTimer(CAgentTimer* timer, uint32_t targetMs) {
    ASSERT(timer);
    if (timer->m_queue && timer->m_queue != this)
        timer->m_queue->Unlink(timer);
    const Node node = {targetMs, timer->m_key, timer};
    if (timer->m_queue) {
        // Later: the entry stays, a bound below the real time, until it
        // reaches the top. Earlier: it rises where it stands.
        const uint32_t index = timer->m_index;
        timer->m_targetMs = targetMs;
        if (int32_t(targetMs - m_heap[index].targetMs) < 0)
            Resort(index, node);
    } else {
        timer->m_targetMs = targetMs;
        timer->m_queue = this;
        m_heap.Add(node);
        SiftUp(m_heap.Count() - 1, node);
    }
    const int32_t delay = int32_t(targetMs - m_time);
    ASSERT_MSG(delay >= 0, "(int)(timer->GetTargetMs() - m_time) >= 0");
    const bool repeating = timer->m_repsEpoch == m_epoch && timer->m_repsAtTime >= REPS_WARN;
    ASSERT_MSG(!repeating || delay > 0, "!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)");
}

void CAgentTimerQueue::Unlink(CAgentTimer* timer) {
    if (!timer->m_queue)
        return;
    if (timer->m_queue != this) {
        timer->m_queue->Unlink(timer);
        return;
    }
    RemoveAt(timer->m_index);
}

void CAgentTimerQueue::SetTime(uint32_t timeMs) {
    // Every target moves by the same amount, which keeps the heap's order.
    const uint32_t shift = timeMs - m_time;
    for (Node& node : m_heap) {
        node.timer->m_targetMs += shift;
        node.targetMs += shift;
    }
    m_time = timeMs;
    ++m_epoch;
}
