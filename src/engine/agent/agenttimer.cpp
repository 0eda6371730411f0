#include "engine/agent/agenttimer.h"

#include "core/error/error.h"

#include <vector>

CAgentTimerQueue::CAgentTimerQueue() : m_queue(&CAgentTimer::m_link) { m_queue.SetChunk(64); }

CAgentTimerQueue::~CAgentTimerQueue() = default;

void CAgentTimerQueue::Fire(CAgentTimer* timer) { timer->OnTimer(); }

int32_t CAgentTimerQueue::Advance(uint32_t elapsedMs) {
    ASSERT_MSG(int32_t(elapsedMs) >= 0, "(int)elapsedMs >= 0");
    ASSERT(!m_advancing);
    m_advancing = 1;
    ++m_epoch;
    for (;;) {
        if (m_runBetween)
            m_runBetween(m_runArg);
        CAgentTimer* timer = m_queue.Root();
        if (!timer)
            break;
        ASSERT(timer->IsLinked());
        const uint32_t delay = timer->GetTargetMs() - m_time;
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
            Fire(timer);
            continue;
        }
        ASSERT_MSG(int32_t(delay) >= 0, "(int)delay >= 0");
        if (delay > elapsedMs)
            break;
        m_time += delay;
        elapsedMs -= delay;
        ++m_epoch;
        Fire(timer);
    }
    if (elapsedMs) {
        m_time += elapsedMs;
        ++m_epoch;
    }
    m_advancing = 0;
    const CAgentTimer* next = m_queue.Root();
    if (!next)
        return -1;
    const uint32_t delay = next->GetTargetMs() - m_time;
    ASSERT(delay);
    return int32_t(delay);
}

void CAgentTimerQueue::SetTimer(CAgentTimer* timer, uint32_t targetMs) {
    ASSERT(timer);
    CTimeKeyPriority& link = timer->m_link;
    if (link.IsLinked() && link.Queue() != &m_queue)
        link.Queue()->Remove(link.Index());
    if (link.IsLinked()) {
        m_queue.SetPriority(timer, targetMs, timer->m_key);
    } else {
        m_queue.SetPriority(timer, targetMs, timer->m_key);
        m_queue.Add(timer);
    }
    const int32_t delay = int32_t(targetMs - m_time);
    ASSERT_MSG(delay >= 0, "(int)(timer->GetTargetMs() - m_time) >= 0");
    const bool repeating = timer->m_repsEpoch == m_epoch && timer->m_repsAtTime >= REPS_WARN;
    ASSERT_MSG(!repeating || delay > 0, "!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)");
}

void CAgentTimerQueue::Unlink(CAgentTimer* timer) {
    CTimeKeyPriority& link = timer->m_link;
    if (link.IsLinked())
        link.Queue()->Remove(link.Index());
}

void CAgentTimerQueue::SetTime(uint32_t timeMs) {
    const uint32_t shift = timeMs - m_time;
    std::vector<CAgentTimer*> timers;
    timers.reserve(m_queue.Count());
    for (uint32_t i = 0; i < m_queue.Count(); ++i)
        timers.push_back(m_queue[i]);
    for (CAgentTimer* timer : timers)
        m_queue.SetPriority(timer, timer->GetTargetMs() + shift, timer->m_key);
    m_time = timeMs;
    ++m_epoch;
}
