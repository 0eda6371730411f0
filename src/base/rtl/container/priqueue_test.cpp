#include "base/rtl/container/priqueue.h"

#include "testing/zv_test.h"

#include <iterator>
#include <memory>
#include <queue>
#include <random>
#include <set>
#include <vector>

namespace {

struct Timer {
    int id = 0;
    TPriority<> m_due;
};

using TimerQueue = TPriQueue<Timer>;

// The order the queue promises: by the sign of the 32-bit difference.
bool DueBefore(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

// Every element knows its place and no child comes before its parent.
template <class T, class P>
void ExpectHeap(TPriQueue<T, P>& queue) {
    for (uint32_t i = 0; i < queue.Count(); ++i) {
        P* link = queue.GetLink(queue[i]);
        ASSERT_EQ(link->Queue(), &queue);
        ASSERT_EQ(link->Index(), i);
        if (i) {
            ASSERT_FALSE(P::Before(*link, *queue.GetLink(queue[(i - 1) / 2]))) << "index " << i;
        }
    }
}

TEST(PriQueue, SignedDifferenceOrdersAcrossTheWrap) {
    struct Case {
        uint32_t a, b;
        uint32_t top;
    };
    const Case cases[] = {
        {0x7FFFFFF0, 0x80000010, 0x7FFFFFF0},   // across the signed range
        {0x80000010, 0x7FFFFFF0, 0x7FFFFFF0},
        {0xFFFFFFF0, 0x00000010, 0xFFFFFFF0},   // across the unsigned range
        {0x00000010, 0xFFFFFFF0, 0xFFFFFFF0},
        {5, 3, 3},
    };
    for (const Case& c : cases) {
        Timer a, b;
        TimerQueue queue(&Timer::m_due);
        queue.SetPriority(&a, int32_t(c.a));
        queue.SetPriority(&b, int32_t(c.b));
        queue.Add(&a);
        queue.Add(&b);
        EXPECT_EQ(uint32_t(queue.Root()->m_due.Priority()), c.top) << std::hex << c.a << " " << c.b;
    }
}

TEST(PriQueue, EqualPrioritiesKeepTheFirstOnTop) {
    Timer a, b;
    TimerQueue queue(&Timer::m_due);
    queue.Add(&a);
    queue.Add(&b);
    EXPECT_EQ(queue.Root(), &a);
}

TEST(PriQueue, SetPriority) {
    Timer a, b, c;
    TimerQueue queue(&Timer::m_due);
    // Unqueued: only stored.
    queue.SetPriority(&a, 10);
    EXPECT_FALSE(a.m_due.IsLinked());
    EXPECT_EQ(a.m_due.Priority(), 10);
    queue.SetPriority(&b, 10);
    queue.SetPriority(&c, 20);
    queue.Add(&a);
    queue.Add(&b);
    queue.Add(&c);

    // The same value does not move an object, even off the top.
    queue.SetPriority(&a, 10);
    EXPECT_EQ(queue.Root(), &a);
    queue.SetPriority(&c, 5);
    EXPECT_EQ(queue.Root(), &c);
    queue.SetPriority(&c, 30);
    // a, moved from the end into the gap at the top, sinks below b: an
    // object never stays above a child of equal priority on the way down.
    EXPECT_EQ(queue.Root(), &b);
    ExpectHeap(queue);
}

TEST(PriQueue, DestroyingAQueuedObjectRemovesIt) {
    TimerQueue queue(&Timer::m_due);
    Timer keep[5];
    for (int i = 0; i < 5; ++i) {
        queue.SetPriority(&keep[i], i * 10);
        queue.Add(&keep[i]);
    }
    {
        Timer gone;
        queue.SetPriority(&gone, 15);
        queue.Add(&gone);
        EXPECT_EQ(queue.Count(), 6u);
    }
    EXPECT_EQ(queue.Count(), 5u);
    ExpectHeap(queue);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(queue.Root(), &keep[i]);
        queue.Remove(0);
    }
}

TEST(PriQueue, RemoveAllUnlinksEveryMember) {
    TimerQueue queue(&Timer::m_due);
    Timer t[4];
    for (Timer& timer : t)
        queue.Add(&timer);
    queue.RemoveAll();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.Root(), nullptr);
    for (Timer& timer : t) {
        EXPECT_FALSE(timer.m_due.IsLinked());
        EXPECT_EQ(timer.m_due.Index(), 0u);
        queue.Add(&timer);   // each can be added again
    }
    EXPECT_EQ(queue.Count(), 4u);
}

TEST(PriQueue, QueueDestroyedFirstLeavesItsMembersUnlinked) {
    Timer t;
    {
        TimerQueue queue(&Timer::m_due);
        queue.Add(&t);
    }
    EXPECT_FALSE(t.m_due.IsLinked());
}

TEST(PriQueue, Misuse) {
    Timer a;
    TimerQueue queue(&Timer::m_due);
    queue.Add(&a);
    EXPECT_ASSERT(queue.Add(&a), "!priority->IsLinked()");
    EXPECT_ASSERT(queue[1], "index < m_count");
    queue.Remove(0);
    EXPECT_ASSERT(queue.Remove(0), "this->m_count");

    TimerQueue unset;
    EXPECT_ASSERT(unset.Add(&a), "m_linkOffset != LINK_OFFSET_UNINIT");
    unset.SetLinkOffset(LinkOffset(&Timer::m_due));
    unset.Add(&a);
    EXPECT_EQ(unset.Root(), &a);
}

TEST(PriQueue, FloatPrioritiesOrderByValue) {
    struct Node {
        TPriority<float> m_link;
    };
    TPriQueue<Node, TPriority<float>> queue(&Node::m_link);
    Node n[4];
    const float values[] = {2.5f, -1.0f, 0.25f, 100.0f};
    for (int i = 0; i < 4; ++i) {
        queue.SetPriority(&n[i], values[i]);
        queue.Add(&n[i]);
    }
    for (float expected : {-1.0f, 0.25f, 2.5f, 100.0f}) {
        EXPECT_EQ(queue.Root()->m_link.Priority(), expected);
        queue.Remove(0);
    }
}

// The timer link of the agent model: target times by the sign of their
// difference across the wrap, ties by the key compared unsigned.
TEST(PriQueue, TimeKeyPriorityOrdersByTimeThenUnsignedKey) {
    struct KeyedTimer {
        int id;
        CTimeKeyPriority m_link;
    };
    struct Case {
        uint32_t time, key;
    };
    // In the order they must come out. Keys 1 and 0x90000000 tell an
    // unsigned comparison from a signed difference (which would put
    // 0x90000000 first); the times cross the 32-bit wrap.
    const Case order[] = {
        {0xFFFFFFF0u, 5},       {0xFFFFFFF0u, 0x7FFFFFFFu}, {0xFFFFFFF0u, 0xFFFFFFFFu}, {0x00000010u, 1},
        {0x00000010u, 0x90000000u}, {0x00000011u, 0},           {0x7FFFFF00u, 3},
    };
    constexpr uint32_t N = std::size(order);
    KeyedTimer timers[N];
    TPriQueue<KeyedTimer, CTimeKeyPriority> queue(&KeyedTimer::m_link);
    // Added in a scrambled order.
    for (uint32_t step = 0; step < N; ++step) {
        uint32_t i = (step * 3 + 2) % N;
        timers[i].id = int(i);
        queue.SetPriority(&timers[i], order[i].time, order[i].key);
        queue.Add(&timers[i]);
        ExpectHeap(queue);
    }
    for (uint32_t i = 0; i < N; ++i) {
        ASSERT_NE(queue.Root(), nullptr);
        EXPECT_EQ(queue.Root()->id, int(i));
        EXPECT_EQ(queue.Root()->m_link.TargetTime(), order[i].time);
        EXPECT_EQ(queue.Root()->m_link.Key(), order[i].key);
        queue.Remove(0);
        ExpectHeap(queue);
    }

    // A new time or key re-sorts a queued timer; the same pair does nothing.
    KeyedTimer a{1, {}}, b{2, {}};
    queue.SetPriority(&a, 100, 7);
    queue.SetPriority(&b, 100, 8);
    queue.Add(&a);
    queue.Add(&b);
    EXPECT_EQ(queue.Root(), &a);
    queue.SetPriority(&b, 100, 6);
    EXPECT_EQ(queue.Root(), &b);
    queue.SetPriority(&b, 100, 6);
    EXPECT_EQ(queue.Root(), &b);
    queue.SetPriority(&a, 99, 0xFFFFFFFFu);
    EXPECT_EQ(queue.Root(), &a);
    queue.RemoveAll();
    EXPECT_FALSE(a.m_link.IsLinked());
    EXPECT_FALSE(b.m_link.IsLinked());
}

// The scheduler's link: insertion orders by due time alone, re-sorting by due
// time and sequence.
TEST(PriQueue, ContextPriorityBreaksTiesBySequenceWhenResorting) {
    struct Context {
        int id;
        CContextPriority m_priority;
    };
    TPriQueue<Context, CContextPriority> queue(&Context::m_priority);
    Context a{1, {}}, b{2, {}}, c{3, {}};
    queue.SetPriority(&a, 100u, 7u);
    queue.SetPriority(&b, 100u, 3u);   // earlier sequence, added later
    queue.Add(&a);
    queue.Add(&b);
    EXPECT_EQ(queue.Root(), &a);        // plain insertion keeps the order of adding

    queue.SetPriority(&c, 50u, 9u);
    queue.Add(&c);
    EXPECT_EQ(queue.Root(), &c);
    queue.SetPriority(&c, 100u, 5u);   // re-sorted: ties go by sequence
    ExpectHeap(queue);
    std::vector<int> order;
    while (Context* top = queue.Root()) {
        order.push_back(top->id);
        queue.Remove(0);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
}

// The sift loops are tuned; with many equal priorities the exact layout of
// the heap must still be the one the plain rules give: rise only above a
// parent that comes strictly after, sink below every child that does not
// come strictly after, the right child only when strictly before the left.
TEST(PriQueue, LayoutMatchesThePlainSiftRules) {
    struct Entry {
        int32_t priority;
        int id;
    };
    std::vector<Entry> ref;
    auto before = [](const Entry& a, const Entry& b) { return a.priority - b.priority < 0; };
    auto siftUp = [&](Entry e, size_t i) {
        while (i && before(e, ref[(i - 1) / 2])) {
            ref[i] = ref[(i - 1) / 2];
            i = (i - 1) / 2;
        }
        ref[i] = e;
    };
    auto siftDown = [&](Entry e, size_t i) {
        for (;;) {
            size_t child = 2 * i + 1;
            if (child >= ref.size())
                break;
            if (child + 1 < ref.size() && before(ref[child + 1], ref[child]))
                ++child;
            if (before(e, ref[child]))
                break;
            ref[i] = ref[child];
            i = child;
        }
        ref[i] = e;
    };
    auto refRemove = [&](size_t i) {
        Entry moved = ref.back();
        ref.pop_back();
        if (i == ref.size())
            return;
        if (i && before(moved, ref[(i - 1) / 2])) {
            siftUp(moved, i);
            siftDown(ref[i], i);
        } else {
            siftDown(moved, i);
        }
    };
    auto refAdd = [&](Entry e) {
        ref.push_back(e);
        siftUp(e, ref.size() - 1);
    };

    constexpr int kTimers = 64;
    Timer timers[kTimers];
    TimerQueue queue(&Timer::m_due);
    std::mt19937 rng(11);
    for (int i = 0; i < kTimers; ++i)
        timers[i].id = i;
    for (int step = 0; step < 20000; ++step) {
        Timer& t = timers[rng() % kTimers];
        int32_t priority = int32_t(rng() % 4);
        switch (rng() % 3) {
            case 0:
                if (!t.m_due.IsLinked()) {
                    queue.SetPriority(&t, priority);
                    queue.Add(&t);
                    refAdd({priority, t.id});
                }
                break;
            case 1:
                if (t.m_due.IsLinked()) {
                    uint32_t index = rng() % 2 ? 0 : t.m_due.Index();
                    queue.Remove(index);
                    refRemove(index);
                }
                break;
            case 2:
                if (t.m_due.IsLinked() && t.m_due.Priority() != priority) {
                    uint32_t index = t.m_due.Index();
                    queue.SetPriority(&t, priority);
                    refRemove(index);
                    refAdd({priority, t.id});
                }
                break;
        }
        ASSERT_EQ(queue.Count(), ref.size());
        for (uint32_t i = 0; i < ref.size(); ++i)
            ASSERT_EQ(queue[i]->id, ref[i].id) << "step " << step << " index " << i;
    }
}

// A timer wheel's life against std::priority_queue: a clock that runs
// through the 32-bit wrap, timers due within a few minutes, the earliest
// always taken first.
TEST(PriQueue, ModelAgainstStdPriorityQueueAcrossTheWrap) {
    struct Later {
        bool operator()(uint32_t a, uint32_t b) const { return DueBefore(b, a); }
    };
    std::priority_queue<uint32_t, std::vector<uint32_t>, Later> model;
    std::vector<std::unique_ptr<Timer>> owned;
    std::vector<Timer*> idle;
    TimerQueue queue(&Timer::m_due);
    std::mt19937 rng(2024);

    uint32_t now = 0xFFFFFFFFu - 200000;   // the process clock starts shortly before a wrap
    for (int step = 0; step < 200000; ++step) {
        now += rng() % 8;
        if (rng() % 3 != 0 || !queue.Count()) {
            if (idle.empty()) {
                owned.push_back(std::make_unique<Timer>());
                idle.push_back(owned.back().get());
            }
            Timer* timer = idle.back();
            idle.pop_back();
            uint32_t due = now + rng() % 300000;
            queue.SetPriority(timer, int32_t(due));
            queue.Add(timer);
            model.push(due);
        } else {
            ASSERT_EQ(uint32_t(queue.Root()->m_due.Priority()), model.top()) << "step " << step;
            idle.push_back(queue.Root());
            queue.Remove(0);
            model.pop();
        }
        ASSERT_EQ(queue.Count(), model.size());
    }
    EXPECT_LT(now, 0x80000000u);   // the run went through the wrap
    while (queue.Count()) {
        ASSERT_EQ(uint32_t(queue.Root()->m_due.Priority()), model.top());
        queue.Remove(0);
        model.pop();
    }
}

// Removal anywhere, re-prioritising and destruction, against a multiset of
// (unwrapped) due times.
TEST(PriQueue, ModelOfRemoveAndSetPriority) {
    constexpr int kTimers = 300;
    std::vector<std::unique_ptr<Timer>> timers(kTimers);
    std::vector<uint64_t> dueOf(kTimers);   // unwrapped
    std::multiset<uint64_t> model;
    TimerQueue queue(&Timer::m_due);
    std::mt19937 rng(31337);
    const uint64_t base = 0xFFFF0000u;

    for (int step = 0; step < 100000; ++step) {
        int i = int(rng() % kTimers);
        uint64_t due = base + rng() % 0x40000;   // straddles 2^32
        Timer* t = timers[i].get();
        switch (rng() % 5) {
            case 0:   // create and queue
                if (!t) {
                    timers[i] = std::make_unique<Timer>();
                    timers[i]->id = i;
                    queue.SetPriority(timers[i].get(), int32_t(uint32_t(due)));
                    queue.Add(timers[i].get());
                    dueOf[i] = due;
                    model.insert(due);
                }
                break;
            case 1:   // new due time
                if (t) {
                    queue.SetPriority(t, int32_t(uint32_t(due)));
                    if (t->m_due.IsLinked()) {
                        model.erase(model.find(dueOf[i]));
                        model.insert(due);
                    }
                    dueOf[i] = due;
                }
                break;
            case 2:   // removed at its index
                if (t && t->m_due.IsLinked()) {
                    queue.Remove(t->m_due.Index());
                    model.erase(model.find(dueOf[i]));
                } else if (t) {
                    queue.Add(t);
                    model.insert(dueOf[i]);
                }
                break;
            case 3:   // destroyed while queued or not
                if (t) {
                    if (t->m_due.IsLinked())
                        model.erase(model.find(dueOf[i]));
                    timers[i].reset();
                }
                break;
            case 4:   // the top
                if (queue.Count()) {
                    ASSERT_EQ(dueOf[queue.Root()->id], *model.begin()) << "step " << step;
                    queue.Remove(0);
                    model.erase(model.begin());
                }
                break;
        }
        ASSERT_EQ(queue.Count(), model.size()) << "step " << step;
        if (step % 97 == 0)
            ExpectHeap(queue);
    }
    ExpectHeap(queue);
}

}  // namespace
