/*
 * Exercises the events, critical sections and interlocked operations from several threads and
 * checks results, last errors and what is left behind. Most event tests park threads in a wait,
 * set the event from the main thread, join, and then look once more with a zero time-out to see
 * whether a signal was left over. Threads report through atomics, or through plain variables that
 * are read only after the join. Waits run on the real clock except in the test that installs the
 * fake one. Fixed sleeps only give waiters time to block.
 */
#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Real-time polling for the threads under test; generous, since sanitizer
// builds on a loaded machine are slow.
template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = Clock::now() + limit;
    // The predicate is tested before the clock, so it runs at least once, and a condition that
    // already holds succeeds without sleeping.
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Closes the event on scope exit, which includes the early return of a failed ASSERT. It drops
// only the handle's reference; a wait still running holds its own.
struct EventCloser {
    SysEvent* event;
    ~EventCloser() { SysCloseEvent(event); }
};

TEST(Event, SetOnOneThreadWakesAWaiterOnAnother) {
    for (bool manual : {true, false}) {
        SysEvent* event = SysCreateEvent(manual, false);
        ASSERT_NE(event, nullptr);
        EventCloser closer{event};
        // The start value differs from every code a wait on one event can return (0, 258,
        // 0xFFFFFFFF), so finding it unchanged means the wait has not returned yet.
        std::atomic<uint32_t> result{0xDEAD};
        std::thread waiter([&] { result = SysWaitForEvent(event, SYS_INFINITE); });
        // If the waiter has not reached the wait after 5 ms, the outcome is the same: the set then
        // leaves the event signalled, and the late wait returns at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(result.load(), 0xDEADu) << "woke before the set";
        ASSERT_TRUE(SysSetEvent(event));
        waiter.join();
        EXPECT_EQ(result.load(), SYS_WAIT_OBJECT_0);
        // The manual event stays set; the automatic one was taken by the wait.
        EXPECT_EQ(SysWaitForEvent(event, 0), manual ? SYS_WAIT_OBJECT_0 : SYS_WAIT_TIMEOUT);
    }
}

TEST(Event, ManualSetReleasesEveryWaiterAndResetStopsTheNext) {
    SysEvent* event = SysCreateEvent(true, false);
    EventCloser closer{event};
    constexpr int WAITERS = 4;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < WAITERS; ++i)
        threads.emplace_back([&] {
            if (SysWaitForEvent(event, SYS_INFINITE) == SYS_WAIT_OBJECT_0)
                ++woken;
        });
    // No need to wait until the threads are blocked. Those already queued are released by the set,
    // and those arriving later find the event still signalled, because the reset comes only after
    // all the joins.
    SysSetEvent(event);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(woken.load(), WAITERS);
    SysResetEvent(event);
    EXPECT_EQ(SysWaitForEvent(event, 0), SYS_WAIT_TIMEOUT);
}

TEST(Event, AutomaticSetWakesExactlyOneWaiterPerSet) {
    SysEvent* event = SysCreateEvent(false, false);
    EventCloser closer{event};
    constexpr int WAITERS = 5;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < WAITERS; ++i)
        threads.emplace_back([&] {
            EXPECT_EQ(SysWaitForEvent(event, SYS_INFINITE), SYS_WAIT_OBJECT_0);
            ++woken;
        });
    for (int set = 1; set <= WAITERS; ++set) {
        SysSetEvent(event);
        // Each set must be consumed before the next one. Two sets on an event with no waiter
        // queued would merge into a single signal, and the last thread would then never wake.
        ASSERT_TRUE(Eventually([&] { return woken.load() >= set; })) << "set " << set;
        // A second waiter would have to be woken by now as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(woken.load(), set);
    }
    for (std::thread& t : threads)
        t.join();
    // Five sets were taken by five waits, so the event must be unsignalled again.
    EXPECT_EQ(SysWaitForEvent(event, 0), SYS_WAIT_TIMEOUT) << "a set was left over";
}

TEST(Event, TwoQuickSetsReleaseTwoWaiters) {
    // The setter hands the event to a waiter, so a second set before the
    // first waiter has run still finds the event unsignalled and releases
    // another one, instead of being swallowed.
    SysEvent* event = SysCreateEvent(false, false);
    EventCloser closer{event};
    std::atomic<int> waiting{0};
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            // Counted before the wait is entered, so a count of 2 shows only that both threads are
            // about to wait. The sleep after the check covers the remaining gap.
            ++waiting;
            if (SysWaitForEvent(event, SYS_INFINITE) == SYS_WAIT_OBJECT_0)
                ++woken;
        });
    ASSERT_TRUE(Eventually([&] { return waiting.load() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both asleep in the wait
    SysSetEvent(event);
    SysSetEvent(event);
    EXPECT_TRUE(Eventually([&] { return woken.load() == 2; }, std::chrono::seconds(5)))
        << "the second set was swallowed";
    // Let a waiter that was left behind go, so that the test ends either way.
    while (woken.load() < 2) {
        // Runs only when fewer than two waiters have woken; each further set can free one more, so
        // the joins below can finish.
        SysSetEvent(event);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& t : threads)
        t.join();
}

TEST(Event, SettingASignalledEventDoesNotCount) {
    SysEvent* event = SysCreateEvent(false, false);
    EventCloser closer{event};
    // Nobody is waiting, so the first set turns the signal on and the second finds it on already.
    // One wait takes it and the next times out: two sets, one release.
    SysSetEvent(event);
    SysSetEvent(event);
    EXPECT_EQ(SysWaitForEvent(event, 0), SYS_WAIT_OBJECT_0);
    EXPECT_EQ(SysWaitForEvent(event, 0), SYS_WAIT_TIMEOUT);
}

TEST(Event, InitialStateIsHonoured) {
    for (bool manual : {true, false}) {
        SysEvent* set = SysCreateEvent(manual, true);
        SysEvent* clear = SysCreateEvent(manual, false);
        // A time-out of 0 never blocks, so the answer shows just the state the event was created
        // with.
        EXPECT_EQ(SysWaitForEvent(set, 0), SYS_WAIT_OBJECT_0);
        EXPECT_EQ(SysWaitForEvent(clear, 0), SYS_WAIT_TIMEOUT);
        SysCloseEvent(set);
        SysCloseEvent(clear);
    }
}

// Both events are automatic-reset, so a winning wait clears its own event and repeated looks show
// exactly which signals remain. With both set, the three waits return index 0, then index 1, then
// a time-out.
TEST(Event, WaitOnTwoLowestSignalledIndexWinsAndOnlyItIsReset) {
    struct Case {
        bool set0, set1;
        uint32_t expected;
    };
    const Case cases[] = {
        {true, true, SYS_WAIT_OBJECT_0},
        {false, true, SYS_WAIT_OBJECT_0 + 1},
        {true, false, SYS_WAIT_OBJECT_0},
        {false, false, SYS_WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SysEvent* events[2] = {SysCreateEvent(false, c.set0), SysCreateEvent(false, c.set1)};
        EXPECT_EQ(SysWaitForEvents(2, events, 0), c.expected) << c.set0 << c.set1;
        // The loser keeps its signal.
        if (c.set0 && c.set1) {
            EXPECT_EQ(SysWaitForEvents(2, events, 0), SYS_WAIT_OBJECT_0 + 1);
        }
        // By now every signal the case started with has been taken once, so nothing may be left on
        // either event.
        EXPECT_EQ(SysWaitForEvents(2, events, 0), SYS_WAIT_TIMEOUT);
        SysCloseEvent(events[0]);
        SysCloseEvent(events[1]);
    }
}

TEST(Event, WaitOnTwoIsReleasedBySecondEventFromAnotherThread) {
    SysEvent* events[2] = {SysCreateEvent(true, false), SysCreateEvent(false, false)};
    std::atomic<uint32_t> result{0xDEAD};
    std::thread waiter([&] { result = SysWaitForEvents(2, events, SYS_INFINITE); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Releasing the waiter through event 1 unlinks its wait blocks from both events, since one
    // satisfied event ends the whole wait.
    SysSetEvent(events[1]);
    waiter.join();
    EXPECT_EQ(result.load(), SYS_WAIT_OBJECT_0 + 1);
    // The released waiter is gone from the first event too: setting it later
    // leaves it signalled for the next wait.
    SysSetEvent(events[0]);
    // Event 0 is manual-reset, so this look reports the signal without clearing it.
    EXPECT_EQ(SysWaitForEvent(events[0], 0), SYS_WAIT_OBJECT_0);
    SysCloseEvent(events[0]);
    SysCloseEvent(events[1]);
}

// Checks time on two clocks: the fake one must advance by exactly the requested time-outs, while
// the steady clock shows that hardly any real time went by.
TEST(Event, TimedWaitRunsOnTheFakeClockWithoutSleeping) {
    SysFakeClock clock(5000);
    SysEvent* events[2] = {SysCreateEvent(false, false), SysCreateEvent(true, false)};
    const auto realStart = Clock::now();
    const uint64_t fakeStart = clock.NowNs();
    EXPECT_EQ(SysWaitForEvent(events[0], 30'000), SYS_WAIT_TIMEOUT);
    // 30'000 ms is 30'000'000'000 ns. The next wait of 2'500 ms adds 2'500'000'000 ns, which gives
    // the 32'500'000'000 expected after it.
    EXPECT_EQ(clock.NowNs(), fakeStart + 30'000'000'000ull);
    EXPECT_EQ(SysWaitForEvents(2, events, 2'500), SYS_WAIT_TIMEOUT);
    EXPECT_EQ(clock.NowNs(), fakeStart + 32'500'000'000ull);
    // A signalled event still wins at once, and takes no time.
    SysSetEvent(events[1]);
    EXPECT_EQ(SysWaitForEvents(2, events, 1'000), SYS_WAIT_OBJECT_0 + 1);
    EXPECT_EQ(clock.NowNs(), fakeStart + 32'500'000'000ull);
    // The two expired waits add up to 32.5 s, so one that really slept through its time-out would
    // break the 5 s limit, which still leaves room for a slow machine.
    EXPECT_LT(Clock::now() - realStart, std::chrono::seconds(5)) << "a timed wait slept";
    SysCloseEvent(events[0]);
    SysCloseEvent(events[1]);
}

TEST(Event, TimedWaitOnTheRealClockTimesOut) {
    SysEvent* event = SysCreateEvent(true, false);
    const auto start = Clock::now();
    EXPECT_EQ(SysWaitForEvent(event, 30), SYS_WAIT_TIMEOUT);
    // Only the lower bound is checked: a wait must not give up early, but a busy machine may
    // return from it late.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    SysCloseEvent(event);
}

TEST(Event, TimedOutWaiterDoesNotTakeALaterSet) {
    // After a time-out the waiter is off the event, so the next set stays
    // for the next wait instead of going to the waiter that left.
    SysEvent* event = SysCreateEvent(false, false);
    // 1 ms rather than 0, because a zero time-out returns before the waiter is linked to the
    // event, and it is the unlinking after a time-out that is tested here.
    EXPECT_EQ(SysWaitForEvent(event, 1), SYS_WAIT_TIMEOUT);
    SysSetEvent(event);
    // Had the expired waiter still been queued, the set would have gone to it and left the event
    // unsignalled, and this look would time out.
    EXPECT_EQ(SysWaitForEvent(event, 0), SYS_WAIT_OBJECT_0);
    SysCloseEvent(event);
}

TEST(Event, BadArgumentsFailWithTheirError) {
    SysEvent* event = SysCreateEvent(true, true);
    SysEvent* none[2] = {event, nullptr};
    EXPECT_EQ(SysWaitForEvents(0, none, 0), SYS_WAIT_FAILED);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
    // The count is rejected before an element is read, so the two-element array is never overrun
    // although the count says 65.
    EXPECT_EQ(SysWaitForEvents(SYS_MAXIMUM_WAIT_OBJECTS + 1, none, 0), SYS_WAIT_FAILED);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
    // The first event is signalled, yet the wait fails: all handles are checked for null before
    // any signal is looked at.
    EXPECT_EQ(SysWaitForEvents(2, none, 0), SYS_WAIT_FAILED);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SysSetEvent(nullptr));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_HANDLE);
    SysCloseEvent(event);
}

// At most one set is outstanding on each event, since either side sets again only after its
// partner has answered. No two sets can merge, and a single lost wake-up stalls the exchange.
TEST(Event, ManyWaitsOnManyEventsAcrossThreads) {
    // Ping-pong between two threads on a pair of automatic events: every set
    // must wake the other side exactly once, or the rally stops.
    SysEvent* ping = SysCreateEvent(false, false);
    SysEvent* pong = SysCreateEvent(false, false);
    constexpr int ROUNDS = 2000;
    std::thread other([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            ASSERT_EQ(SysWaitForEvent(ping, SYS_INFINITE), SYS_WAIT_OBJECT_0);
            SysSetEvent(pong);
        }
    });
    for (int i = 0; i < ROUNDS; ++i) {
        SysSetEvent(ping);
        // The limit turns a lost wake-up into a reported time-out instead of an endless wait.
        ASSERT_EQ(SysWaitForEvent(pong, 20'000), SYS_WAIT_OBJECT_0) << "round " << i;
    }
    other.join();
    SysCloseEvent(ping);
    SysCloseEvent(pong);
}

// ---------------------------------------------------------------------------

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    SysCriticalSection lock;
    SysInitializeCriticalSection(&lock);
    EXPECT_FALSE(SysCriticalSectionIsHeld(&lock));
    SysEnterCriticalSection(&lock);
    EXPECT_TRUE(SysTryEnterCriticalSection(&lock));   // the owner again
    EXPECT_TRUE(SysCriticalSectionIsHeld(&lock));
    // Both flags start with the value the test does not expect, so they pass only if the other
    // thread really wrote them. Joining at once orders those writes before the checks.
    bool otherGotIt = true;
    bool otherHeldIt = true;
    std::thread([&] {
        otherGotIt = SysTryEnterCriticalSection(&lock);
        otherHeldIt = SysCriticalSectionIsHeld(&lock);
    }).join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_FALSE(otherHeldIt) << "held only by its owner";
    // Two entries were made, so this leave takes the depth from 2 to 1 and the thread stays the
    // owner. Only the second leave unlocks.
    EXPECT_TRUE(SysLeaveCriticalSection(&lock));
    EXPECT_TRUE(SysCriticalSectionIsHeld(&lock));
    std::thread([&] { otherGotIt = SysTryEnterCriticalSection(&lock); }).join();
    EXPECT_FALSE(otherGotIt) << "one leave of two let the lock go";
    EXPECT_TRUE(SysLeaveCriticalSection(&lock));
    EXPECT_FALSE(SysCriticalSectionIsHeld(&lock));
    std::thread([&] {
        otherGotIt = SysTryEnterCriticalSection(&lock);
        // The thread that got the lock must also leave it: no other thread could, and the lock has
        // to be free before it is deleted.
        if (otherGotIt)
            SysLeaveCriticalSection(&lock);
    }).join();
    EXPECT_TRUE(otherGotIt);
    SysDeleteCriticalSection(&lock);
}

TEST(CriticalSection, LeaveByAThreadThatDoesNotHoldItFails) {
    SysCriticalSection lock;
    SysInitializeCriticalSection(&lock);
    // Nobody has entered yet, so the leave is refused before the depth is touched. The depth stays
    // 0, and the enter below starts counting from there.
    EXPECT_FALSE(SysLeaveCriticalSection(&lock));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_NOT_OWNER);
    SysEnterCriticalSection(&lock);
    bool left = true;
    std::thread([&] { left = SysLeaveCriticalSection(&lock); }).join();
    EXPECT_FALSE(left);
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = SysTryEnterCriticalSection(&lock); }).join();
    EXPECT_FALSE(otherGotIt) << "a refused leave let the lock go";
    // The refused leave did not change the owner's depth of 1, so the owner's single leave still
    // succeeds and frees the lock.
    EXPECT_TRUE(SysLeaveCriticalSection(&lock));
    SysDeleteCriticalSection(&lock);
}

TEST(CriticalSection, GuardsPlainDataUnderContention) {
    struct Shared {
        SysCriticalSection lock;
        uint64_t counter = 0;   // plain on purpose: only the lock orders it
        uint64_t mirror = 0;
    } shared;
    SysInitializeCriticalSection(&shared.lock);
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 20000;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                SysEnterCriticalSection(&shared.lock);
                SysEnterCriticalSection(&shared.lock);   // nested, as callers do
                // Both counters are raised together inside the lock, so they are equal whenever it
                // is free. A difference here means that another thread was between the two
                // increments.
                if (shared.counter != shared.mirror)
                    torn = true;
                ++shared.counter;
                ++shared.mirror;
                // The inner leave only lowers the depth from 2 to 1; other threads can get in
                // after the second one.
                SysLeaveCriticalSection(&shared.lock);
                SysLeaveCriticalSection(&shared.lock);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(torn.load());
    // 4 threads times 20000 rounds makes 80000; a lost increment would leave the counter short.
    EXPECT_EQ(shared.counter, uint64_t(THREADS) * ROUNDS);
    SysDeleteCriticalSection(&shared.lock);
}

// ---------------------------------------------------------------------------

TEST(Interlocked, ReturnValuesFollowThePlatform) {
    // The value runs 5, 6, 5, 9, 12 and finally 1. Increment and decrement report the value after
    // the change, the other operations the one before it.
    volatile int32_t value = 5;
    EXPECT_EQ(SysInterlockedIncrement(&value), 6);
    EXPECT_EQ(SysInterlockedDecrement(&value), 5);
    EXPECT_EQ(SysInterlockedExchange(&value, 9), 5);
    EXPECT_EQ(SysInterlockedExchangeAdd(&value, 3), 9);
    EXPECT_EQ(SysInterlockedRead(&value), 12);
    EXPECT_EQ(SysInterlockedCompareExchange(&value, 1, 7), 12);   // no match: unchanged
    EXPECT_EQ(value, 12);
    EXPECT_EQ(SysInterlockedCompareExchange(&value, 1, 12), 12);  // match: stored
    EXPECT_EQ(value, 1);

    // The idle-owner counter starts at -1; the first increment reads 0.
    volatile int32_t owner = -1;
    EXPECT_EQ(SysInterlockedIncrement(&owner), 0);
    EXPECT_EQ(SysInterlockedIncrement(&owner), 1);

    // Unsigned increment wraps to 0 instead of stopping at the maximum.
    volatile uint32_t wrap = 0xFFFFFFFF;
    EXPECT_EQ(SysInterlockedIncrement(&wrap), 0u);

    // 1 << 40 does not fit in 32 bits, so an operation that handled only the low half would give a
    // wrong result.
    volatile intptr_t wide = intptr_t(1) << 40;
    EXPECT_EQ(SysInterlockedIncrement(&wide), (intptr_t(1) << 40) + 1);
    // Adding -1 subtracts. The old value, 2^40 + 1, is returned and 2^40 is stored, which is the
    // comparand that the next line matches.
    EXPECT_EQ(SysInterlockedExchangeAdd(&wide, intptr_t(-1)), (intptr_t(1) << 40) + 1);
    EXPECT_EQ(SysInterlockedCompareExchange(&wide, intptr_t(3), intptr_t(1) << 40), intptr_t(1) << 40);
    EXPECT_EQ(wide, 3);

    int a = 0, b = 0;
    int* volatile slot = &a;
    EXPECT_EQ(SysInterlockedExchangePointer(&slot, &b), &a);
    // The cast is needed because the template deduces its type from each pointer argument, and a
    // bare nullptr has no pointee type. The slot holds &b, so nothing is stored.
    EXPECT_EQ(SysInterlockedCompareExchangePointer(&slot, &a, static_cast<int*>(nullptr)), &b);
    EXPECT_EQ(slot, &b);
    EXPECT_EQ(SysInterlockedCompareExchangePointer(&slot, &a, &b), &b);
    EXPECT_EQ(slot, &a);
}

TEST(Interlocked, CountsAreExactUnderContention) {
    volatile int32_t narrow = 0;
    volatile intptr_t wide = 0;
    volatile int32_t casCount = 0;
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                SysInterlockedIncrement(&narrow);
                SysInterlockedExchangeAdd(&wide, intptr_t(2));
                int32_t seen;
                // The compare-exchange returns what it found. If that is not the value read just
                // before, another thread got in between, nothing was stored, and the loop reads
                // again. Each pass of the outer loop therefore adds exactly 1.
                do {
                    seen = SysInterlockedRead(&casCount);
                } while (SysInterlockedCompareExchange(&casCount, seen + 1, seen) != seen);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // 4 times 50000 gives 200000 for both 32-bit counters; the wide one grows by 2 each time and
    // ends at 400000.
    EXPECT_EQ(narrow, THREADS * ROUNDS);
    EXPECT_EQ(wide, intptr_t(2) * THREADS * ROUNDS);
    EXPECT_EQ(casCount, THREADS * ROUNDS);
}

}  // namespace
