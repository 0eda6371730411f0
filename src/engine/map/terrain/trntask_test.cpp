#include "engine/map/terrain/trntask.h"

#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

using namespace ITerrain;

struct Queued {
    uint32_t kind, sequence;
    TrnCoord coord;
};

// Pops the active task until none is left, naming each (kind, sequence).
std::vector<std::pair<uint32_t, uint32_t>> Drain(TaskMgr* mgr) {
    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (int guard = 0; guard < 100; ++guard) {
        const uint32_t sequence = TrnTaskGetActiveSequence(mgr);
        if (mgr->m_activeTask == TASK_NONE)
            break;
        const Task* head = TrnTaskGetActive(mgr);
        EXPECT_EQ(head->sequence, sequence);
        order.push_back({mgr->m_activeTask, sequence});
        TrnTaskPop(mgr, mgr->m_activeTask);
    }
    return order;
}

void Add(TaskMgr* mgr, const Queued& q) {
    if (q.kind == TASK_DECIMATE)
        TrnTaskAddDecimate(mgr, q.kind, q.sequence);
    else
        TrnTaskAdd(mgr, q.kind, q.sequence, q.coord);
}

// The order tasks run in: the lowest sequence first, within a sequence the
// kinds in order.
TEST(TrnTask, ChoiceOfTheNextTask) {
    struct Case {
        const char* name;
        std::vector<Queued> tasks;
        std::vector<std::pair<uint32_t, uint32_t>> order;
    };
    const Case cases[] = {
        {"build 3 and 4, texture 3",
         {{TASK_BUILD, 3, {0, 0}}, {TASK_BUILD, 4, {1, 0}}, {TASK_TEXTURE, 3, {0, 0}}},
         {{TASK_BUILD, 3}, {TASK_TEXTURE, 3}, {TASK_BUILD, 4}}},
        {"one sequence, every kind added backwards",
         {{TASK_TEXTURE, 7, {0, 0}}, {TASK_LIGHT, 7, {0, 0}}, {TASK_DECIMATE, 7, {}}, {TASK_PREDECIMATE, 7, {1, 1}},
          {TASK_BUILD, 7, {2, 2}}, {TASK_BUILD, 7, {3, 3}}},
         {{TASK_BUILD, 7}, {TASK_BUILD, 7}, {TASK_PREDECIMATE, 7}, {TASK_DECIMATE, 7}, {TASK_LIGHT, 7},
          {TASK_TEXTURE, 7}}},
        {"a later kind with an earlier sequence runs first",
         {{TASK_BUILD, 5, {0, 0}}, {TASK_LIGHT, 2, {0, 0}}, {TASK_DECIMATE, 5, {}}},
         {{TASK_LIGHT, 2}, {TASK_BUILD, 5}, {TASK_DECIMATE, 5}}},
        {"ties go to the lower kind; sequence 0 counts",
         {{TASK_TEXTURE, 0, {0, 0}}, {TASK_PREDECIMATE, 0, {0, 0}}, {TASK_BUILD, 1, {0, 0}}},
         {{TASK_PREDECIMATE, 0}, {TASK_TEXTURE, 0}, {TASK_BUILD, 1}}},
        {"nothing queued", {}, {}},
    };
    for (const Case& c : cases) {
        TaskMgr mgr;
        TrnTaskMgrInit(&mgr);
        for (const Queued& q : c.tasks)
            Add(&mgr, q);
        EXPECT_EQ(Drain(&mgr), c.order) << c.name;
        EXPECT_EQ(TrnTaskGetActiveSequence(&mgr), 0u);
        EXPECT_EQ(mgr.m_activeTask, TASK_NONE);
        EXPECT_EQ(mgr.count, 0u);
        TrnTaskMgrDestroy(&mgr);
    }
}

// Removing a chunk's tasks: from the active queue's head it moves on as a
// pop does; elsewhere it only takes them out.
TEST(TrnTask, RemoveChunk) {
    TaskMgr mgr;
    TrnTaskMgrInit(&mgr);
    TrnTaskAdd(&mgr, TASK_BUILD, 1, {4, 4});
    TrnTaskAdd(&mgr, TASK_BUILD, 1, {5, 4});
    TrnTaskAdd(&mgr, TASK_BUILD, 1, {4, 4});
    TrnTaskAdd(&mgr, TASK_LIGHT, 1, {4, 4});
    TrnTaskAdd(&mgr, TASK_TEXTURE, 1, {9, 9});
    TrnTaskAdd(&mgr, TASK_BUILD, 2, {4, 4});
    EXPECT_EQ(TrnTaskGetActiveSequence(&mgr), 1u);
    EXPECT_EQ(mgr.m_activeTask, TASK_BUILD);

    TrnTaskRemoveChunk(&mgr, TASK_LIGHT, {4, 4});   // not the active queue
    EXPECT_EQ(mgr.m_activeTask, TASK_BUILD);
    EXPECT_EQ(mgr.count, 5u);

    // Three build tasks of {4, 4}: the second-sequence one goes too, and
    // the queue is left with {5, 4} of sequence 1 at its head.
    TrnTaskRemoveChunk(&mgr, TASK_BUILD, {4, 4});
    EXPECT_EQ(mgr.m_activeTask, TASK_BUILD);
    EXPECT_EQ(static_cast<BuildTask*>(TrnTaskGetActive(&mgr))->coord.x, 5u);
    EXPECT_EQ(mgr.count, 2u);

    TrnTaskRemoveChunk(&mgr, TASK_BUILD, {5, 4});   // empties the active queue
    EXPECT_EQ(mgr.m_activeTask, TASK_TEXTURE);
    EXPECT_EQ(mgr.activeSequence, 1u);
    TrnTaskRemoveChunk(&mgr, TASK_TEXTURE, {9, 9});
    EXPECT_EQ(mgr.m_activeTask, TASK_NONE);
    EXPECT_EQ(TrnTaskGetActiveSequence(&mgr), 0u);
    EXPECT_ASSERT(TrnTaskRemoveChunk(&mgr, TASK_DECIMATE, {0, 0}), "kind != TASK_DECIMATE");
    TrnTaskMgrDestroy(&mgr);
}

// Phases change in place and persist; the pools recycle records; tasks
// left queued go back at destruction. Wrong kinds assert.
TEST(TrnTask, RecordsAndContracts) {
    TaskMgr mgr;
    TrnTaskMgrInit(&mgr);
    TrnTaskAdd(&mgr, TASK_TEXTURE, 3, {1, 2});
    TrnTaskGetActiveSequence(&mgr);
    TextureTask* texture = static_cast<TextureTask*>(TrnTaskGetActive(&mgr));
    EXPECT_EQ(texture->phase, 0u);
    EXPECT_EQ(texture->step, 0u);
    texture->phase = 4;
    texture->step = 17;
    EXPECT_EQ(static_cast<TextureTask*>(TrnTaskGetActive(&mgr))->step, 17u);
    TrnTaskPop(&mgr, TASK_TEXTURE);
    TrnTaskAdd(&mgr, TASK_TEXTURE, 4, {1, 2});
    EXPECT_EQ(static_cast<Task*>(texture), mgr.m_queue[TASK_TEXTURE].list.Head());   // the same record again
    EXPECT_EQ(texture->phase, 0u);

    EXPECT_ASSERT(TrnTaskAdd(&mgr, TASK_DECIMATE, 1, {0, 0}), "No valid case for switch variable 'taskType'");
    EXPECT_ASSERT(TrnTaskAddDecimate(&mgr, TASK_LIGHT, 1), "taskType == TASK_DECIMATE");
    for (uint32_t i = 0; i < 100; ++i)
        TrnTaskAdd(&mgr, TASK_BUILD, 5 + i, {i, i});
    EXPECT_EQ(mgr.count, 101u);
    TrnTaskMgrDestroy(&mgr);
    EXPECT_EQ(mgr.count, 0u);
    EXPECT_EQ(mgr.m_queue[TASK_BUILD].list.Head(), nullptr);
}

}  // namespace
