// The nested progress stack of map loading and conversion. Each level of
// work takes a share of its parent's task; a task starts where its previous
// sibling ended. The callback hears the overall fraction, 0 to 1, each time
// a task ends.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

using MsProgressCallback = void (*)(uint32_t reserved, void* data, float value);

struct MsProgressTask {
    float begin, end;
};

struct MsProgress {
    MsProgress(MsProgressCallback callback = nullptr, void* data = nullptr);

    MsProgressCallback m_callback;
    void* m_data;
    float m_current = 0;
    float m_base = 0;
    float m_lastReported = 0;
    TArray<MsProgressTask> m_tasks{32};   // a fresh stack holds {0, 1}
};

// Pushes a task of cost (0 to 1) times the top task's span, starting at the
// end of the last task ended.
void MsProgressBegin(MsProgress* progress, float cost);
// Pops the top task, which becomes the current value, and reports it.
void MsProgressEnd(MsProgress* progress);
