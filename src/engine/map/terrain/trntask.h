// The terrain's task queues: one queue per task kind, records from one pool
// per kind, and the choice of the task worked next - every task of the
// lowest sequence first, and within a sequence the kinds in order (build,
// predecimate, decimate, light, texture).
#pragma once

#include "engine/map/terrain/trntypes.h"
#include "base/rtl/container/list.h"
#include "base/rtl/mem/pool.h"

#include <cstdint>

namespace ITerrain {

enum : uint32_t {
    TASK_BUILD = 0,
    TASK_PREDECIMATE = 1,
    TASK_DECIMATE = 2,
    TASK_LIGHT = 3,
    TASK_TEXTURE = 4,
    TASKS = 5,
    TASK_NONE = TASKS,
};

struct Task {
    uint32_t sequence;
    TLink link;
};

struct BuildTask : Task {
    TrnCoord coord;
    uint32_t phase;   // 0 or 1
};

struct PredecimateTask : Task {
    TrnCoord coord;
};

struct DecimateTask : Task {
    uint32_t phase;   // 0..2
};

struct LightTask : Task {
    TrnCoord coord;
};

struct TextureTask : Task {
    TrnCoord coord;
    uint32_t phase;   // 0..5
    uint32_t step;
};

struct TaskQueue {
    TList<Task> list;
    uint32_t count;
    uint32_t headSequence;   // 0 when empty
};

struct TaskMgr {
    TaskQueue m_queue[TASKS];
    TPool pools[TASKS];
    uint32_t activeSequence;
    uint32_t m_activeTask;   // the kind being worked, TASK_NONE when none
    uint32_t count;          // tasks in all queues
};

}  // namespace ITerrain

void TrnTaskMgrInit(ITerrain::TaskMgr* mgr);
// Returns every queued task to its pool and frees the pools.
void TrnTaskMgrDestroy(ITerrain::TaskMgr* mgr);

// Queues a task of kind TASK_BUILD, TASK_PREDECIMATE, TASK_LIGHT or
// TASK_TEXTURE for a chunk, its phase and step 0.
void TrnTaskAdd(ITerrain::TaskMgr* mgr, uint32_t kind, uint32_t sequence, TrnCoord coord);
// Queues a decimate task (kind must be TASK_DECIMATE), phase 0.
void TrnTaskAddDecimate(ITerrain::TaskMgr* mgr, uint32_t kind, uint32_t sequence);

// The sequence being worked; chooses the next task first when tasks are
// queued and none is active. 0 when nothing is queued.
uint32_t TrnTaskGetActiveSequence(ITerrain::TaskMgr* mgr);

// The head task of the active queue, whose phase and step the update
// manager changes in place; null when none is active.
ITerrain::Task* TrnTaskGetActive(ITerrain::TaskMgr* mgr);

// Removes the head task of a queue, then moves on when the queue holds no
// more tasks of the active sequence.
void TrnTaskPop(ITerrain::TaskMgr* mgr, uint32_t kind);

// Removes every task of a queue for the chunk at coord (not for decimate
// tasks, which have none), moving on as a pop does.
void TrnTaskRemoveChunk(ITerrain::TaskMgr* mgr, uint32_t kind, TrnCoord coord);
