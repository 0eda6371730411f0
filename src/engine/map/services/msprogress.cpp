/*
 * Maps nested work onto one overall fraction with a stack of spans: beginning a task pushes a
 * slice of the top span, and ending it pops the slice and moves the base to its end, where the
 * next sibling starts.
 */
#include "engine/map/services/msprogress.h"

#include "core/error/error.h"

MsProgress::MsProgress(MsProgressCallback callback, void* data) : m_callback(callback), m_data(data) {
    m_tasks.Add({0, 1});
}

void MsProgressBegin(MsProgress* progress, float cost) {
    ASSERT(cost <= 1.0f);
    ASSERT(progress->m_tasks.Count());
    const MsProgressTask& top = progress->m_tasks.Top();
    float begin = progress->m_base;
    float end = progress->m_base + (top.end - top.begin) * cost;
    progress->m_tasks.Add({begin, end});
}

void MsProgressEnd(MsProgress* progress) {
    // The root span {0, 1} stays on the stack, so a Begin always finds a parent.
    ASSERT(progress->m_tasks.Count() > 1);
    float end = progress->m_tasks.Top().end;
    progress->m_current = end;
    progress->m_base = end;
    progress->m_tasks.SetCount(progress->m_tasks.Count() - 1);
    if (progress->m_callback) {
        progress->m_lastReported = progress->m_current;
        progress->m_callback(0, progress->m_data, progress->m_current);
    }
}
