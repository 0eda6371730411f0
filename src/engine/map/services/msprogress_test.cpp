#include "engine/map/services/msprogress.h"

#include "testing/zv_test.h"

#include <vector>

namespace {

struct ProgressSteps {
    std::vector<float> reported;
};

void RecordProgress(uint32_t, void* data, float value) { static_cast<ProgressSteps*>(data)->reported.push_back(value); }

// Each row acts on the stack, then states the top task and the current
// value that follow.
TEST(MsProgress, StackCases) {
    struct Step {
        float cost;   // < 0: end the top task
        MsProgressTask top;
        float current;
    };
    const Step steps[] = {
        {0.5f, {0, 0.5f}, 0},          // first half of {0, 1}
        {-1, {0, 1}, 0.5f},
        {0.5f, {0.5f, 1}, 0.5f},       // starts where its sibling ended
        {0.5f, {0.5f, 0.75f}, 0.5f},   // a half of that half
        {-1, {0.5f, 1}, 0.75f},
        {0.25f, {0.75f, 0.875f}, 0.75f},
        {-1, {0.5f, 1}, 0.875f},
        {-1, {0, 1}, 1},
        {0, {1, 1}, 1},                // a task of no cost
        {-1, {0, 1}, 1},
    };
    ProgressSteps seen;
    MsProgress progress(RecordProgress, &seen);
    ASSERT_EQ(progress.m_tasks.Count(), 1u);
    std::vector<float> ends;
    for (const Step& step : steps) {
        if (step.cost < 0) {
            MsProgressEnd(&progress);
            ends.push_back(step.current);
        } else {
            MsProgressBegin(&progress, step.cost);
        }
        EXPECT_EQ(progress.m_tasks.Top().begin, step.top.begin);
        EXPECT_EQ(progress.m_tasks.Top().end, step.top.end);
        EXPECT_EQ(progress.m_current, step.current);
    }
    EXPECT_EQ(seen.reported, ends);
    EXPECT_EQ(progress.m_lastReported, 1.0f);
    EXPECT_ASSERT(MsProgressEnd(&progress), "progress->m_tasks.Count() > 1");
    EXPECT_ASSERT(MsProgressBegin(&progress, 1.5f), "cost <= 1.0f");
}

TEST(MsProgress, WithoutCallbackReportsNothing) {
    MsProgress progress;
    MsProgressBegin(&progress, 1);
    MsProgressEnd(&progress);
    EXPECT_EQ(progress.m_current, 1.0f);
    EXPECT_EQ(progress.m_lastReported, 0.0f);
}

}  // namespace
