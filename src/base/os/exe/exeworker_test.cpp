#include "base/os/exe/exe_testobject.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/context/prop.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"

#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// The start-up sequence's part for this layer, once for the whole program.
class ExeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { IoApiInit(); }
};
const ::testing::Environment* s_environment = ::testing::AddGlobalTestEnvironment(new ExeEnvironment);

// Polls pred on the real clock for up to 10 s.
template <class Pred>
bool Eventually(Pred pred) {
    for (int i = 0; i < 10000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

class Workers : public ::testing::Test {
protected:
    void SetUp() override { IoEnsureInit(); }
};

// --- Idle procedures, run by hand ---------------------------------------

// Workers may run these too once they are registered (a worker woken for
// any reason runs the idle procedures): only calls on the test's own thread
// count.
std::vector<uint32_t> s_calls;
std::atomic<uint32_t> s_testThread{0};

bool OnTestThread() { return SysGetCurrentThreadId() == s_testThread.load(); }

uint32_t IdleA(uint32_t time, uint32_t worker) {
    if (!OnTestThread())
        return 40;
    s_calls.push_back(1);
    EXPECT_EQ(time, 1234u);
    EXPECT_EQ(worker, 2u);
    EXPECT_TRUE(PropIsDefault());
    return 40;
}
uint32_t IdleB(uint32_t, uint32_t) {
    if (OnTestThread())
        s_calls.push_back(2);
    return 16;
}
uint32_t IdleC(uint32_t, uint32_t) {
    if (OnTestThread())
        s_calls.push_back(3);
    return IO_WAIT_FOREVER;
}
// Removes itself and adds IdleC: neither change counts in the current run.
uint32_t IdleSelfRemoving(uint32_t, uint32_t) {
    if (!OnTestThread())
        return IO_WAIT_FOREVER;
    s_calls.push_back(4);
    ExeIdleProcRemove(IdleSelfRemoving);
    ExeIdleProcAdd(IdleC);
    return 7;
}

class IdleProcs : public ::testing::Test {
protected:
    void SetUp() override {
        s_testThread = SysGetCurrentThreadId();
        s_calls.clear();
    }
    void TearDown() override { s_testThread = 0; }
};

TEST_F(IdleProcs, NoneRegisteredMeansNoWish) {
    EXPECT_EQ(ExeRunIdleProcs(0, 1), IO_WAIT_FOREVER);
}

TEST_F(IdleProcs, SmallestWishWinsAndTheDefaultContextIsCurrent) {
    PropContext* context = PropContextCreate(PROP_CREATE_NO_MODULE_STATE);
    PropContextSet(context);
    ExeIdleProcAdd(IdleA);
    ExeIdleProcAdd(IdleB);
    ExeIdleProcAdd(IdleC);
    EXPECT_EQ(ExeRunIdleProcs(1234, 2), 16u);
    EXPECT_EQ(s_calls, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(PropIsDefault());
    PropContextDestroy(context);

    // Removing the first moves the last into its place.
    ExeIdleProcRemove(IdleA);
    s_calls.clear();
    EXPECT_EQ(ExeRunIdleProcs(0, 1), 16u);
    EXPECT_EQ(s_calls, (std::vector<uint32_t>{3, 2}));
    ExeIdleProcRemove(IdleB);
    ExeIdleProcRemove(IdleC);
    ExeIdleProcRemove(IdleC);   // not there: nothing happens
    EXPECT_EQ(ExeIdleProcCount(), 0u);
}

TEST_F(IdleProcs, ChangesDuringARunCountFromTheNextRun) {
    ExeIdleProcAdd(IdleSelfRemoving);
    EXPECT_EQ(ExeRunIdleProcs(0, 1), 7u);
    EXPECT_EQ(s_calls, (std::vector<uint32_t>{4}));
    s_calls.clear();
    EXPECT_EQ(ExeRunIdleProcs(0, 1), IO_WAIT_FOREVER);
    EXPECT_EQ(s_calls, (std::vector<uint32_t>{3}));
    ExeIdleProcRemove(IdleC);
}

// --- Tasks on the real workers ------------------------------------------

TEST_F(Workers, TasksOfOneObjectRunInQueueOrderAcrossBothWorkers) {
    TestObject object, other;
    // The first task holds the object and its worker.
    uint32_t first = object.Queue(1, true);
    ASSERT_TRUE(object.WaitHolding(10000));
    uint32_t second = object.Queue(2);
    // A task of another object wakes the other worker, which takes the
    // queue's head, the second task, and must wait for the object's lock
    // before it runs it.
    uint32_t third = other.Queue(3);
    // That worker now waits holding the task lock: queue operations wait
    // too until the first task is let go.
    ASSERT_TRUE(object.WaitSecondEntered(10000));
    object.ReleaseHeld();
    EXPECT_EQ(IoWaitTask(&object, second, IO_WAIT_FOREVER), 1u);
    EXPECT_EQ(IoWaitTask(&object, first, IO_WAIT_FOREVER), 1u);
    EXPECT_EQ(IoWaitTask(&other, third, IO_WAIT_FOREVER), 1u);
    other.Release();

    std::vector<TestRun> runs = object.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].value, 1);
    EXPECT_EQ(runs[0].taskId, first);
    EXPECT_EQ(runs[1].value, 2);
    EXPECT_EQ(runs[1].taskId, second);
    EXPECT_NE(runs[0].threadId, runs[1].threadId);
    EXPECT_NE(runs[0].threadId, SysGetCurrentThreadId());
    object.Release();
    EXPECT_TRUE(object.Destroyed());
}

TEST_F(Workers, ManyTasksKeepTheirOrderPerObject) {
    TestObject a, b;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 200; ++i) {
        ids.push_back(a.Queue(i));
        ids.push_back(b.Queue(1000 + i));
    }
    for (uint32_t id : ids)
        EXPECT_EQ(IoWaitTask(nullptr, id, IO_WAIT_FOREVER), 1u);
    std::vector<TestRun> runsA = a.Runs(), runsB = b.Runs();
    ASSERT_EQ(runsA.size(), 200u);
    ASSERT_EQ(runsB.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(runsA[i].value, i);
        EXPECT_EQ(runsB[i].value, 1000 + i);
    }
    a.Release();
    b.Release();
}

TEST_F(Workers, WaitingForATask) {
    // Both workers held by tasks of objects of their own: the next task
    // stays pending.
    TestObject first, second, object;
    uint32_t held = first.Queue(1, true);
    ASSERT_TRUE(first.WaitHolding(10000));
    uint32_t alsoHeld = second.Queue(2, true);
    ASSERT_TRUE(second.WaitHolding(10000));
    uint32_t pending = object.Queue(3);

    // Pending or running: a poll says not yet, a short wait times out.
    EXPECT_EQ(IoWaitTask(&object, pending, 0), 0u);
    EXPECT_EQ(IoWaitTask(&first, held, 0), 0u);
    EXPECT_EQ(IoWaitTask(&first, held, 5), 0u);

    // Several threads wait for one task; all wake when it is done.
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { woken += IoWaitTask(&object, pending, IO_WAIT_FOREVER); });
    first.ReleaseHeld();
    second.ReleaseHeld();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(object.Runs().size(), 1u);
    // Done, and an id that never existed: done at once.
    EXPECT_EQ(IoWaitTask(&first, held, IO_WAIT_FOREVER), 1u);
    EXPECT_EQ(IoWaitTask(&second, alsoHeld, IO_WAIT_FOREVER), 1u);
    EXPECT_EQ(IoWaitTask(&object, 0x7FFFFFF0u, 0), 1u);
    first.Release();
    second.Release();
    object.Release();
}

TEST_F(Workers, AThreadWaitingWithoutLimitRunsThePendingTasksOfItsObject) {
    // Both workers held: the tasks of the object stay pending until the
    // waiting thread runs them, in queue order, up to the one it waits for.
    TestObject first, second, object;
    first.Queue(1, true);
    ASSERT_TRUE(first.WaitHolding(10000));
    second.Queue(2, true);
    ASSERT_TRUE(second.WaitHolding(10000));
    object.Queue(3);
    uint32_t awaited = object.Queue(4);
    uint32_t after = object.Queue(5);
    EXPECT_EQ(IoWaitTask(&object, awaited, 5), 0u);   // a wait with a limit leaves them to the workers
    EXPECT_EQ(IoWaitTask(&object, awaited, IO_WAIT_FOREVER), 1u);
    std::vector<TestRun> runs = object.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].value, 3);
    EXPECT_EQ(runs[1].value, 4);
    for (const TestRun& run : runs)
        EXPECT_EQ(run.threadId, SysGetCurrentThreadId());
    first.ReleaseHeld();
    second.ReleaseHeld();
    EXPECT_EQ(IoWaitTask(&object, after, IO_WAIT_FOREVER), 1u);
    EXPECT_EQ(object.Runs().size(), 3u);
    first.Release();
    second.Release();
    object.Release();
}

TEST_F(Workers, TaskIdsWrapPastZero) {
    TestObject object;
    ExeSetLastTaskId(0xFFFFFFFEu);
    EXPECT_EQ(object.Queue(1), 0xFFFFFFFFu);
    EXPECT_EQ(object.Queue(2), 1u);
    EXPECT_EQ(object.Queue(3), 2u);
    EXPECT_EQ(IoWaitTask(&object, 2, IO_WAIT_FOREVER), 1u);
    object.Release();
}

TEST_F(Workers, TheObjectLivesUntilItsLastTaskIsDone) {
    TestObject object;
    uint32_t id = object.Queue(1, true);
    object.Release();   // the creator lets go while the task still holds it
    EXPECT_FALSE(object.Destroyed());
    object.ReleaseHeld();
    EXPECT_EQ(IoWaitTask(&object, id, IO_WAIT_FOREVER), 1u);
    EXPECT_TRUE(Eventually([&] { return object.Destroyed(); }));
}

TEST_F(Workers, ReleasingBelowZeroIsFatal) {
    TestObjectState state;
    CTestObject* object = new CTestObject(&state);   // no reference yet
    EXPECT_ASSERT(ExeReleaseObject(object), "prevCount");
    EXPECT_FALSE(state.destroyed.load());
    delete object;
}

// An idle procedure that always wants to run again keeps its worker; tasks
// go to the other one.
std::atomic<uint32_t> s_busyThread{0};
std::atomic<uint32_t> s_busyWorker{0};
std::atomic<int> s_busyRuns{0};
std::atomic<bool> s_busyOtherThread{false};

uint32_t BusyIdle(uint32_t, uint32_t worker) {
    uint32_t me = SysGetCurrentThreadId();
    uint32_t expected = 0;
    if (!s_busyThread.compare_exchange_strong(expected, me) && expected != me)
        s_busyOtherThread = true;
    s_busyWorker = worker;
    ++s_busyRuns;
    return 0;
}

TEST_F(Workers, ABusyIdleProcedureKeepsItsWorker) {
    s_busyThread = 0;
    s_busyOtherThread = false;
    s_busyRuns = 0;
    // A worker still awake from the tests before (spinning for a task, or
    // descheduled on a loaded machine) would take the first task and then
    // the idle procedures: the workers go to sleep first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ExeIdleProcAdd(BusyIdle);
    TestObject object;
    // The first task wakes a worker, which takes the idle procedures and
    // keeps them; the other worker must still get the task.
    uint32_t first = object.Queue(0);
    ASSERT_TRUE(Eventually([] { return s_busyRuns.load() > 100; }));
    EXPECT_EQ(IoWaitTask(&object, first, IO_WAIT_FOREVER), 1u);
    std::vector<uint32_t> ids;
    for (int i = 1; i <= 20; ++i)
        ids.push_back(object.Queue(i));
    for (uint32_t id : ids)
        EXPECT_EQ(IoWaitTask(&object, id, IO_WAIT_FOREVER), 1u);
    int runsBefore = s_busyRuns.load();
    ExeIdleProcRemove(BusyIdle);

    std::vector<TestRun> runs = object.Runs();
    ASSERT_EQ(runs.size(), 21u);
    for (const TestRun& run : runs)
        EXPECT_NE(run.threadId, s_busyThread.load()) << run.value;
    EXPECT_FALSE(s_busyOtherThread.load());
    EXPECT_GT(runsBefore, 100);
    uint32_t worker = s_busyWorker.load();
    EXPECT_TRUE(worker == 1 || worker == 2);
    object.Release();
}

TEST_F(Workers, QueueingAfterDestroyBeganIsFatal) {
    IoDestroy(IO_WAIT_FOREVER);
    TestObject object;
    TestRequest request{1, false, {}};
    EXPECT_ASSERT(IoQueueTask(object.Get(), &request), "!s_destroying");
    // Started again, the workers serve tasks as before.
    IoEnsureInit();
    uint32_t id = object.Queue(7);
    EXPECT_EQ(IoWaitTask(&object, id, IO_WAIT_FOREVER), 1u);
    ASSERT_EQ(object.Runs().size(), 1u);
    object.Release();
}

TEST_F(Workers, RunReturnsOnceShutdownIsSignalled) {
    std::atomic<bool> returned{false};
    std::thread main([&] {
        IoRun();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    IoSignalShutdown();
    main.join();
    EXPECT_TRUE(returned.load());
    // The next initialisation resets the shutdown event.
    IoEnsureInit();
}

// Code running as a file task may not wait for other threads.
uint32_t NeverRuns(uintptr_t) { return EXE_TIMER_STOP; }

TEST_F(Workers, WaitingFromATaskIsFatal) {
    TestObject object;
    std::string caught;
    ExeTimer* timer;
    ExeTimerCreate(&timer, NeverRuns, EXE_TIMER_STOP, 0, nullptr);
    uint32_t id = object.Queue(1, false, [&] {
        try {
            ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
        } catch (const ZvAssertFailure& failure) {
            caught = failure.expression;
        }
    });
    EXPECT_EQ(IoWaitTask(&object, id, IO_WAIT_FOREVER), 1u);
    EXPECT_EQ(caught, "AssertCanWait");
    object.Release();
    ExeTimerShutdown(IO_WAIT_FOREVER);
}

TEST(ExeFatal, FormatsItsTextIntoTheAssertion) {
    EXPECT_ASSERT(ExeFatal("WSA version %#x", 0x202), "WSA version 0x202");
    EXPECT_ASSERT(ExeFatal("CreateEvent %u", 8u), "CreateEvent 8");
}

}  // namespace
