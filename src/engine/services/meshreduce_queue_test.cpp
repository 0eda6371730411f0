#include "engine/services/meshreduce_queue.h"

#include "base/rtl/container/priqueue.h"
#include "testing/zv_test.h"

#include <memory>
#include <random>
#include <vector>

namespace {

using IMeshReduce::CEdgeQueue;
using IMeshReduce::QueueLink;

struct Item {
    TPriority<float> link;
};

// Which edge comes off first among equal costs decides which collapse the
// reduction makes, so the edge queue must make the engine queue's moves:
// the same random adds, re-prioritisations and removals, with few distinct
// priorities so that ties are everywhere, take edges off in the same order.
TEST(MeshReduceQueue, TakesEdgesOffInTheEngineQueuesOrder) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        const uint32_t count = 64 + rng() % 400;
        std::vector<std::unique_ptr<Item>> items;
        for (uint32_t i = 0; i < count; ++i)
            items.push_back(std::make_unique<Item>());
        TPriQueue<Item, TPriority<float>> engine(&Item::link);
        std::vector<QueueLink> links(count);
        CEdgeQueue queue;
        queue.Init(links.data(), count);
        auto priority = [&] { return float(rng() % 6) * 0.5f; };

        for (uint32_t step = 0; step < 4000; ++step) {
            const uint32_t edge = rng() % count;
            const uint32_t what = rng() % 8;
            if (what < 3) {
                const float p = priority();
                engine.SetPriority(items[edge].get(), p);
                queue.SetPriority(edge, p);
                if (!items[edge]->link.IsLinked()) {
                    engine.Add(items[edge].get());
                    queue.Add(edge);
                }
            } else if (what < 5 && items[edge]->link.IsLinked()) {
                ASSERT_EQ(items[edge]->link.Index(), links[edge].heapIndex);
                engine.Remove(items[edge]->link.Index());
                queue.Remove(links[edge].heapIndex);
            } else if (what == 5 && engine.Count()) {
                ASSERT_EQ(queue.Count(), engine.Count());
                ASSERT_EQ(items[queue.Root()].get(), engine.Root()) << "seed " << seed << " step " << step;
                engine.Remove(0);
                queue.Remove(0);
            }
            ASSERT_EQ(queue.IsQueued(edge), items[edge]->link.IsLinked());
        }
        while (engine.Count()) {
            ASSERT_EQ(items[queue.Root()].get(), engine.Root()) << "seed " << seed;
            ASSERT_EQ(queue.Priority(queue.Root()), engine.Root()->link.Priority());
            engine.Remove(0);
            queue.Remove(0);
        }
        EXPECT_EQ(queue.Count(), 0u);
    }
}

}  // namespace
