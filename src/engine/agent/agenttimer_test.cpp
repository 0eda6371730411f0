/*
 * Checks the firing order, delays, run limits and present time of the timer queue. Timers append
 * to a shared log from OnTimer, and the tests compare that log, the clock or the result of Advance
 * with figures worked out by hand. The last test instead runs a seeded random script against a
 * plain model that searches for the next timer. Each test declares its queues before its timers,
 * so the timers are destroyed first and unlink from a queue that still exists.
 */
#include "engine/agent/agenttimer.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One entry per firing, in order, as name@time. The timers of a test share the log, so it also
// shows the order between them.
struct TimerLog {
    std::vector<std::string> fired;
};

class CTestTimer : public CAgentTimer {
public:
    CTestTimer(CAgentTimerQueue* queue, TimerLog* log, uint32_t key, std::string name)
        : CAgentTimer(key), m_queue(queue), m_log(log), m_name(std::move(name)) {}
    void OnTimer() override {
        m_log->fired.push_back(m_name + "@" + std::to_string(m_queue->Time()));
        // The timer is still linked while it runs, so without a script it unlinks itself and fires
        // once; left in place it would run again at the same time.
        if (then)
            then(this);
        else
            m_queue->Unlink(this);
    }
    // Replaces the default unlink, so a script has to re-arm or unlink the timer itself.
    std::function<void(CTestTimer*)> then;

private:
    // Separate from the base's private link of the same name: that one changes as the timer is
    // armed and unlinked, this one stays on the queue whose clock is logged.
    CAgentTimerQueue* m_queue;
    TimerLog* m_log;
    std::string m_name;
};

// Times wrap: the order is the sign of the difference, so timers set just
// before the clock wraps fire before those set just after it.
TEST(AgentTimers, FireInTimeThenKeyOrderAcrossTheWrap) {
    struct Case {
        const char* name;
        uint32_t start;
        std::vector<std::pair<uint32_t, uint32_t>> timers;   // (delay, key)
        uint32_t advance;
        std::vector<std::string> fired;
        int32_t next;
    };
    // The wrap case starts 16 ms before zero: delays 5, 16 and 32 give the targets 4294967285, 0
    // and 16. The advance of 24 ends at 8, so two timers fire and the third is 8 ms away, which is
    // what Advance returns.
    const Case cases[] = {
        {"plain", 1000, {{30, 2}, {10, 5}, {20, 1}}, 25, {"k5@1010", "k1@1020"}, 5},
        {"ties by key", 0, {{10, 9}, {10, 3}, {10, 7}}, 10, {"k3@10", "k7@10", "k9@10"}, -1},
        {"keys unsigned", 0, {{5, 0x80000000u}, {5, 1}}, 5, {"k1@5", "k2147483648@5"}, -1},
        {"wrap", 0xFFFFFFF0u, {{0x20, 1}, {0x05, 2}, {0x10, 3}}, 0x18, {"k2@4294967285", "k3@0"}, 8},
        {"none due", 50, {{100, 1}}, 99, {}, 1},
        {"zero advance runs what is due now", 7, {{0, 4}, {1, 2}}, 0, {"k4@7"}, 1},
    };
    for (const Case& c : cases) {
        CAgentTimerQueue queue;
        queue.SetTime(c.start);
        TimerLog log;
        std::vector<std::unique_ptr<CTestTimer>> timers;
        for (auto [delay, key] : c.timers) {
            timers.push_back(std::make_unique<CTestTimer>(&queue, &log, key, "k" + std::to_string(key)));
            queue.SetTimer(timers.back().get(), c.start + delay);
        }
        EXPECT_EQ(queue.Advance(c.advance), c.next) << c.name;
        EXPECT_EQ(log.fired, c.fired) << c.name;
        EXPECT_EQ(queue.Time(), c.start + c.advance) << c.name;
    }
}

TEST(AgentTimers, SetTimeKeepsEveryDelayAndMovingATimerRelinksIt) {
    CAgentTimerQueue queue, other;
    TimerLog log;
    CTestTimer a(&queue, &log, 1, "a"), b(&queue, &log, 2, "b");
    queue.SetTimer(&a, 100);
    queue.SetTimer(&b, 50);
    // Both timers keep their 100 and 50 ms, although the targets wrap to 99 and 49.
    queue.SetTime(0xFFFFFFFFu);
    EXPECT_EQ(a.GetTargetMs(), 0xFFFFFFFFu + 100);
    EXPECT_EQ(b.GetTargetMs(), 0xFFFFFFFFu + 50);
    queue.SetTimer(&b, 0xFFFFFFFFu + 200);   // moved: a comes first now
    // b may still hold its earlier place in the heap, so First has to sink that entry before it
    // can answer.
    EXPECT_EQ(queue.First(), &a);
    other.SetTimer(&a, 10);                  // taken out of the first queue
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(other.Count(), 1u);
    // One ms before the clock: the signed difference is -1, so the target counts as past.
    EXPECT_ASSERT(queue.SetTimer(&b, 0xFFFFFFFEu), "(int)(timer->GetTargetMs() - m_time) >= 0");
    {
        CTestTimer gone(&queue, &log, 3, "gone");
        queue.SetTimer(&gone, 5);
    }
    EXPECT_EQ(queue.Count(), 1u) << "a deleted timer leaves its queue";
    other.Unlink(&a);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_ASSERT(queue.Advance(uint32_t(-1)), "(int)elapsedMs >= 0");
}

// Timers may arm other timers, and a timer that keeps re-arming itself for
// the current time stops the program after 4096 runs; thousands of
// different timers due at one time do not.
TEST(AgentTimers, ManyTimersAtOneTimeRunButOneTimerLoopingStops) {
    CAgentTimerQueue queue;
    TimerLog log;
    std::vector<std::unique_ptr<CTestTimer>> timers;
    for (uint32_t key = 1; key <= 10000; ++key) {
        timers.push_back(std::make_unique<CTestTimer>(&queue, &log, key, "t"));
        queue.SetTimer(timers.back().get(), 0);
    }
    // Each timer counts its own runs, so 10000 runs at time 0 reach no limit when every timer has
    // one.
    EXPECT_EQ(queue.Advance(0), -1);
    EXPECT_EQ(log.fired.size(), 10000u);

    // Re-firing at the same time counts; 3071 times is fine...
    CTestTimer looping(&queue, &log, 1, "loop");
    uint32_t runs = 0;
    looping.then = [&](CTestTimer* self) {
        // Run 3071 is the first to ask for a later time. Run 3072 then comes at time 1, under a
        // new count, and arms for 2, past the end of the advance.
        if (++runs < 3071)
            queue.SetTimer(self, queue.Time());
        else
            queue.SetTimer(self, queue.Time() + 1);
    };
    queue.SetTimer(&looping, 0);
    queue.Advance(1);
    EXPECT_EQ(runs, 3072u) << "3071 at time 0, then one at time 1";
    // ...but arming for the current time from the 3072nd run on asserts...
    runs = 0;
    looping.then = [&](CTestTimer* self) {
        ++runs;
        queue.SetTimer(self, queue.Time());
    };
    // A new advance starts a new count, so the earlier run at this same time is not added.
    queue.SetTimer(&looping, queue.Time());
    EXPECT_ASSERT(queue.Advance(0), "!m_errorRepsAtTime");
    EXPECT_EQ(runs, 3072u);
}

// A timer running inside an advance sees where the advance ends, also
// when the advance is one step of a longer one (and across the wrap).
TEST(AgentTimers, TimersSeeThePresentTheAdvanceEndsAt) {
    struct Case {
        const char* name;
        uint32_t start, delay, step, present;
    };
    // In the second case the step ends at 600 but the whole advance ends 0x7FFFFFFF ms after the
    // start. In the third, 0xFFFFFF00 + 0x200 wraps to 0x100, and the timer sees that end while
    // the clock is still at 0xFFFFFF80.
    const Case cases[] = {
        {"whole", 100, 30, 500, 600},
        {"one step of a leap", 100, 30, 500, 100 + 0x7FFFFFFFu},
        {"across the wrap", 0xFFFFFF00u, 0x80, 0x200, 0x100},
    };
    for (const Case& c : cases) {
        CAgentTimerQueue queue;
        queue.SetTime(c.start);
        TimerLog log;
        CTestTimer timer(&queue, &log, 1, "t");
        uint32_t seen = 0;
        timer.then = [&](CTestTimer* self) {
            seen = queue.Present();
            queue.Unlink(self);
        };
        queue.SetTimer(&timer, c.start + c.delay);
        if (c.present == c.start + c.step)
            queue.Advance(c.step);
        else
            queue.Advance(c.step, c.present);
        EXPECT_EQ(log.fired.size(), 1u) << c.name;
        EXPECT_EQ(seen, c.present) << c.name;
        EXPECT_EQ(queue.Present(), queue.Time()) << c.name << ": outside an advance, the clock";
    }
}

TEST(AgentTimers, AnAdvanceInsideAnAdvanceAsserts) {
    CAgentTimerQueue queue;
    TimerLog log;
    CTestTimer nested(&queue, &log, 1, "n");
    nested.then = [&](CTestTimer* self) {
        // Unlinked first, so the inner advance has no timer due and only the nesting can fail.
        queue.Unlink(self);
        queue.Advance(0);
    };
    queue.SetTimer(&nested, 3);
    EXPECT_ASSERT(queue.Advance(5), "!m_advancing");
}

}  // namespace

namespace {

// Timers armed, moved earlier and later, cancelled and fired at random,
// across the wrap, against a model that looks for the next timer by brute
// force.
TEST(AgentTimers, RandomScriptsFireAsAModel) {
    constexpr uint32_t kTimers = 64;
    // Gives the delay after run n of a key, so that timers and model agree without sharing state.
    // It lies in 0..39, and 0 means stop: key 0 stops after run 0, while run 1 gives 40503 % 97 %
    // 40 = 14.
    auto refire = [](uint32_t key, uint32_t n) { return (key * 2654435761u + n * 40503u) % 97 % 40; };
    struct Fired {
        uint32_t key, time;
        bool operator==(const Fired&) const = default;
    };
    std::vector<Fired> ours, model;
    CAgentTimerQueue queue;
    queue.SetTime(0xFFFFFC00u);

    struct Timer : CAgentTimer {
        Timer(uint32_t key, CAgentTimerQueue* q, std::vector<Fired>* log, decltype(refire) f)
            : CAgentTimer(key), queue(q), fired(log), next(f) {}
        void OnTimer() override {
            fired->push_back({GetKey(), queue->Time()});
            const uint32_t delay = next(GetKey(), count++);
            if (delay)
                queue->SetTimer(this, queue->Time() + delay);
            else
                queue->Unlink(this);
        }
        CAgentTimerQueue* queue;
        std::vector<Fired>* fired;
        decltype(refire) next;
        uint32_t count = 0;
    };
    std::vector<std::unique_ptr<Timer>> timers;
    // 7 and 64 share no factor, so the keys all differ but do not follow the index; a tie settled
    // by array position would show.
    for (uint32_t key = 0; key < kTimers; ++key)
        timers.push_back(std::make_unique<Timer>(key * 7 % kTimers, &queue, &ours, refire));

    std::vector<bool> armed(kTimers, false);
    std::vector<uint32_t> target(kTimers, 0), count(kTimers, 0);
    uint32_t now = queue.Time();
    std::mt19937 rng(116);
    for (int step = 0; step < 20000; ++step) {
        const uint32_t i = rng() % kTimers;
        const uint32_t key = timers[i]->GetKey();
        switch (rng() % 4) {
        case 0:
        case 1:
            target[i] = now + rng() % 200;
            armed[i] = true;
            queue.SetTimer(timers[i].get(), target[i]);
            break;
        case 2:
            armed[i] = false;
            queue.Unlink(timers[i].get());
            break;
        case 3: {
            const uint32_t until = now + rng() % 30;
            for (;;) {
                int best = -1;
                for (uint32_t j = 0; j < kTimers; ++j) {
                    if (!armed[j])
                        continue;
                    // Armed targets never lie before now, so delays counted from now compare
                    // correctly across the wrap.
                    const int32_t d = int32_t(target[j] - now), bd = best < 0 ? 0 : int32_t(target[best] - now);
                    if (best < 0 || d < bd || (d == bd && timers[j]->GetKey() < timers[best]->GetKey()))
                        best = int(j);
                }
                if (best < 0 || int32_t(target[best] - until) > 0)
                    break;
                now = target[best];
                model.push_back({timers[best]->GetKey(), now});
                // A timer re-armed within this advance is found again by a later pass of the loop.
                const uint32_t delay = refire(timers[best]->GetKey(), count[best]++);
                armed[best] = delay != 0;
                target[best] = now + delay;
            }
            now = until;
            queue.Advance(until - queue.Time());
            break;
        }
        }
        (void)key;
        ASSERT_EQ(queue.Count(), uint32_t(std::count(armed.begin(), armed.end(), true))) << "step " << step;
        // Checked at every step, so a missed or extra firing is caught where it happens; keys and
        // times are compared once at the end.
        ASSERT_EQ(ours.size(), model.size()) << "step " << step;
    }
    EXPECT_EQ(ours, model);
    EXPECT_GT(ours.size(), 1000u);
}

}  // namespace
