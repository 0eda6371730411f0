/*
 * Keeps the terrain's pending tasks in one queue per kind and decides which queue is worked next.
 * Adding a task appends it without touching the current choice; TrnTaskGetActiveSequence makes a
 * choice when none stands, and removals from the active queue move it on. The choice compares only
 * the queues' cached head sequences, so Append and Remove must keep these and the counts in step
 * with the lists.
 */
#include "engine/map/terrain/trntask.h"

#include <new>

namespace {

using namespace ITerrain;

// Indexed by task kind, like the sizes below, so both tables must follow the order of the enum.
constexpr const char* s_taskNames[TASKS] = {"ITerrain::BuildTask", "ITerrain::PredecimateTask",
                                            "ITerrain::DecimateTask", "ITerrain::LightTask",
                                            "ITerrain::TextureTask"};
constexpr uint32_t s_taskBytes[TASKS] = {sizeof(BuildTask), sizeof(PredecimateTask), sizeof(DecimateTask),
                                         sizeof(LightTask), sizeof(TextureTask)};

// A Task does not record its kind, so the caller's kind decides the cast and must match the queue
// the task came from. Decimate tasks have no coordinate and end in the assert.
TrnCoord* CoordOf(Task* task, uint32_t kind) {
    switch (kind) {
    case TASK_BUILD:
        return &static_cast<BuildTask*>(task)->coord;
    case TASK_PREDECIMATE:
        return &static_cast<PredecimateTask*>(task)->coord;
    case TASK_LIGHT:
        return &static_cast<LightTask*>(task)->coord;
    case TASK_TEXTURE:
        return &static_cast<TextureTask*>(task)->coord;
    default:
        ASSERT_NO_DEFAULT(taskType);
    }
}

// The new task goes behind those already queued, so the cached sequence changes only when the
// queue was empty. Queues are not sorted: a lower sequence added behind a higher one waits its
// turn.
void Append(TaskMgr* mgr, uint32_t kind, Task* task) {
    TaskQueue& queue = mgr->m_queue[kind];
    if (!queue.list.Head())
        queue.headSequence = task->sequence;
    queue.list.Link(task, LIST_LINK_BEFORE);
    ++queue.count;
    ++mgr->count;
}

// Unlinks a task and returns it to its pool; the queue's head sequence
// follows its new head.
void Remove(TaskMgr* mgr, uint32_t kind, Task* task) {
    TaskQueue& queue = mgr->m_queue[kind];
    task->link.Unlink();
    task->~Task();
    mgr->pools[kind].Free(task);
    --queue.count;
    --mgr->count;
    // The head is read after the unlink. An empty queue gets 0, which is also a valid sequence, so
    // readers test Head() as well.
    const Task* head = queue.list.Head();
    queue.headSequence = head ? head->sequence : 0;
}

// The strict comparison lets the lower kind win a tie. With build 5, light 2 and decimate 5
// queued, light is chosen at sequence 2. Sequences must stay below 0xFFFFFFFF, the starting value,
// or they can't be chosen.
void ChooseNext(TaskMgr* mgr) {
    if (!mgr->count) {
        mgr->activeSequence = 0;
        return;
    }
    uint32_t best = TASK_NONE;
    uint32_t bestSequence = 0xFFFFFFFF;
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        const TaskQueue& queue = mgr->m_queue[kind];
        if (queue.list.Head() && queue.headSequence < bestSequence) {
            best = kind;
            bestSequence = queue.headSequence;
        }
    }
    ASSERT_MSG(best != TASK_NONE, "bestTask != TASK_NONE");
    mgr->m_activeTask = best;
    mgr->activeSequence = bestSequence;
}

// Looks first at the later kinds for a head of the same sequence, and makes a fresh choice over
// all queues only when there is none. Work added to an earlier kind meanwhile is found by that
// fresh choice.
void Advance(TaskMgr* mgr) {
    ASSERT(mgr->m_activeTask < TASKS);
    uint32_t kind = mgr->m_activeTask + 1;
    for (; kind < TASKS; ++kind) {
        const TaskQueue& queue = mgr->m_queue[kind];
        if (queue.list.Head() && queue.headSequence == mgr->activeSequence)
            break;
    }
    ASSERT(kind <= TASK_NONE);
    if (kind < TASKS) {
        mgr->m_activeTask = kind;
        return;
    }
    mgr->m_activeTask = TASK_NONE;
    if (!mgr->count)
        mgr->activeSequence = 0;
    else
        ChooseNext(mgr);
}

// After a removal from the active queue: move on when it holds no more
// tasks of the active sequence.
void AdvanceIfDone(TaskMgr* mgr, uint32_t kind) {
    const TaskQueue& queue = mgr->m_queue[kind];
    if (!queue.list.Head() || queue.headSequence != mgr->activeSequence)
        Advance(mgr);
}

}  // namespace

void TrnTaskMgrInit(TaskMgr* mgr) {
    for (TaskQueue& queue : mgr->m_queue) {
        // The lists reach their links through this offset, so it must be set before any task is
        // queued.
        queue.list.SetLinkOffset(LinkOffset(&Task::link));
        queue.count = 0;
        queue.headSequence = 0;
    }
    mgr->activeSequence = 0;
    mgr->m_activeTask = TASK_NONE;
    mgr->count = 0;
}

void TrnTaskMgrDestroy(TaskMgr* mgr) {
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        TaskQueue& queue = mgr->m_queue[kind];
        // The records live in the pool, so they are all unlinked and freed before it is destroyed.
        // Remove also brings the total count down to 0.
        while (Task* task = queue.list.Head())
            Remove(mgr, kind, task);
        ASSERT_MSG(!queue.list.Head(), "!m_queue.Head()");
        mgr->pools[kind].Destroy();
    }
    mgr->activeSequence = 0;
    mgr->m_activeTask = TASK_NONE;
}

void TrnTaskAdd(TaskMgr* mgr, uint32_t kind, uint32_t sequence, TrnCoord coord) {
    void* node = nullptr;
    Task* task = nullptr;
    switch (kind) {
    case TASK_BUILD: {
        node = mgr->pools[kind].Alloc(s_taskBytes[kind], s_taskNames[kind]);
        // The empty braces zero phase and step, which matters because the pool hands out used
        // records again.
        BuildTask* build = new (node) BuildTask{};
        build->coord = coord;
        task = build;
        break;
    }
    case TASK_PREDECIMATE: {
        node = mgr->pools[kind].Alloc(s_taskBytes[kind], s_taskNames[kind]);
        PredecimateTask* predecimate = new (node) PredecimateTask{};
        predecimate->coord = coord;
        task = predecimate;
        break;
    }
    case TASK_LIGHT: {
        node = mgr->pools[kind].Alloc(s_taskBytes[kind], s_taskNames[kind]);
        LightTask* light = new (node) LightTask{};
        light->coord = coord;
        task = light;
        break;
    }
    case TASK_TEXTURE: {
        node = mgr->pools[kind].Alloc(s_taskBytes[kind], s_taskNames[kind]);
        TextureTask* texture = new (node) TextureTask{};
        texture->coord = coord;
        task = texture;
        break;
    }
    default:
        ASSERT_NO_DEFAULT(taskType);
    }
    // Must precede Append, which copies the sequence into headSequence when the queue is empty.
    task->sequence = sequence;
    Append(mgr, kind, task);
}

void TrnTaskAddDecimate(TaskMgr* mgr, uint32_t kind, uint32_t sequence) {
    ASSERT_MSG(kind == TASK_DECIMATE, "taskType == TASK_DECIMATE");
    void* node = mgr->pools[kind].Alloc(s_taskBytes[kind], s_taskNames[kind]);
    DecimateTask* task = new (node) DecimateTask{};
    task->sequence = sequence;
    Append(mgr, kind, task);
}

// A result of 0 can also mean a queued task of sequence 0; m_activeTask tells the two apart.
uint32_t TrnTaskGetActiveSequence(TaskMgr* mgr) {
    if (mgr->count && mgr->m_activeTask == TASK_NONE)
        ChooseNext(mgr);
    return mgr->activeSequence;
}

// Makes no choice itself: after tasks are added to an idle manager it returns null until
// TrnTaskGetActiveSequence has been called.
Task* TrnTaskGetActive(TaskMgr* mgr) {
    if (mgr->m_activeTask == TASK_NONE)
        return nullptr;
    return mgr->m_queue[mgr->m_activeTask].list.Head();
}

void TrnTaskPop(TaskMgr* mgr, uint32_t kind) {
    ASSERT(kind < TASKS);
    if (Task* head = mgr->m_queue[kind].list.Head())
        Remove(mgr, kind, head);
    AdvanceIfDone(mgr, kind);
}

void TrnTaskRemoveChunk(TaskMgr* mgr, uint32_t kind, TrnCoord coord) {
    ASSERT(kind < TASKS && kind != TASK_DECIMATE);
    TaskQueue& queue = mgr->m_queue[kind];
    Task* task = queue.list.Head();
    while (task) {
        // Taken before the removal, which frees the record and its link.
        Task* next = queue.list.Next(task);
        const TrnCoord* at = CoordOf(task, kind);
        if (at->x == coord.x && at->y == coord.y) {
            Remove(mgr, kind, task);
            // Tested after each removal because moving on can change the active kind, or pick this
            // same queue again at a later sequence. Removing a task from behind the head leaves
            // the choice as it is.
            if (kind == mgr->m_activeTask)
                AdvanceIfDone(mgr, kind);
        }
        task = next;
    }
}
