/*
 * Exercises the thread calls on real threads: start, suspension, waiting, exit codes, names,
 * priorities and ids. Several tests park a thread in WaitForGateThenReturn on a Gate that lives on
 * the test's stack, check the thread while it is blocked, set the release event, wait for the end
 * and then close the handle. That order matters, because the thread uses the Gate until it
 * returns. ExitEarly serves the tests where a thread ends itself through SysExitThread.
 */
#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Shared by a test and its thread. runs is atomic because a test reads it while the thread could
// be running; result and seenId are plain, so result is set before the thread starts and seenId is
// read after the wait for its end. The destructor closes the event the thread blocks on, so the
// thread must have ended first.
struct Gate {
    SysEvent* release = SysCreateEvent(true, false);
    std::atomic<int> runs{0};
    uint32_t result = 0;
    uint32_t seenId = 0;
    ~Gate() { SysCloseEvent(release); }
};

uint32_t WaitForGateThenReturn(void* argument) {
    Gate* gate = static_cast<Gate*>(argument);
    gate->seenId = SysGetCurrentThreadId();
    ++gate->runs;
    SysWaitForEvent(gate->release, SYS_INFINITE);
    return gate->result;
}

// Needs no return, since SysExitThread does not come back. The argument must stay alive until the
// thread has read it.
uint32_t ExitEarly(void* argument) {
    SysExitThread(*static_cast<uint32_t*>(argument));
}

TEST(Thread, ExitCodeIsStillActiveWhileRunningThenTheResult) {
    // 0xC0000005 has its top bit set, so it also shows that all 32 bits of the result come through
    // unchanged.
    for (uint32_t result : {0u, 1u, 42u, 0xC0000005u}) {
        Gate gate;
        gate.result = result;
        uint32_t id = 0;
        SysThread* thread = SysCreateThread(WaitForGateThenReturn, &gate, 0, &id);
        ASSERT_NE(thread, nullptr);
        // The id can be checked at once: SysCreateThread returns only after the new thread has
        // published it at the start gate.
        EXPECT_NE(id, 0u);
        EXPECT_EQ(SysGetThreadId(thread), id);
        uint32_t code = 0;
        ASSERT_TRUE(SysGetExitCodeThread(thread, &code));
        EXPECT_EQ(code, SYS_STILL_ACTIVE);
        // A wait of 0 ms only polls; the 10 ms one really blocks before it times out.
        EXPECT_EQ(SysWaitForThread(thread, 0), SYS_WAIT_TIMEOUT);
        EXPECT_EQ(SysWaitForThread(thread, 10), SYS_WAIT_TIMEOUT);
        SysSetEvent(gate.release);
        EXPECT_EQ(SysWaitForThread(thread, SYS_INFINITE), SYS_WAIT_OBJECT_0);
        ASSERT_TRUE(SysGetExitCodeThread(thread, &code));
        EXPECT_EQ(code, result);
        EXPECT_EQ(gate.seenId, id) << "the thread's own id differs from the one given out";
        EXPECT_TRUE(SysCloseThread(thread));
    }
}

// SysExitThread finishes the record and then ends the thread, so ThreadStart never gets to its own
// Finish call and the thread's reference is released once.
TEST(Thread, ExitThreadEndsItWithItsCode) {
    uint32_t code = 77;
    SysThread* thread = SysCreateThread(ExitEarly, &code, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(SysWaitForThread(thread, SYS_INFINITE), SYS_WAIT_OBJECT_0);
    uint32_t exitCode = 0;
    EXPECT_TRUE(SysGetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 77u);
    SysCloseThread(thread);
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    Gate gate;
    gate.result = 5;
    uint32_t id = 0;
    SysThread* thread = SysCreateThread(WaitForGateThenReturn, &gate, SYS_CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u) << "a suspended thread already has its id";
    // Naming works this early because the native thread already exists and is only blocked at the
    // start gate, before its procedure.
    EXPECT_TRUE(SysSetThreadName(thread, "Suspended"));
    // Gives a thread that ignored the suspension time to raise runs, which the next check would
    // catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(gate.runs.load(), 0);
    uint32_t code = 0;
    SysGetExitCodeThread(thread, &code);
    EXPECT_EQ(code, SYS_STILL_ACTIVE);
    // The first call takes the count from 1 to 0 and opens the gate; the second finds 0 and leaves
    // it there instead of wrapping below zero.
    EXPECT_EQ(SysResumeThread(thread), 1u);
    EXPECT_EQ(SysResumeThread(thread), 0u) << "resuming a running thread changes nothing";
    SysSetEvent(gate.release);
    EXPECT_EQ(SysWaitForThread(thread, SYS_INFINITE), SYS_WAIT_OBJECT_0);
    EXPECT_EQ(gate.runs.load(), 1);
    SysGetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 5u);
    SysCloseThread(thread);
}

TEST(Thread, JoinWithTimeOutRunsOnTheFakeClock) {
    Gate gate;
    SysThread* thread = SysCreateThread(WaitForGateThenReturn, &gate, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    {
        // The fake clock lives only in this block, so it is gone before the thread is released and
        // waited for.
        SysFakeClock clock;
        const uint64_t start = clock.NowNs();
        const auto realStart = std::chrono::steady_clock::now();
        EXPECT_EQ(SysWaitForThread(thread, 10'000), SYS_WAIT_TIMEOUT);
        // 10'000 ms is 10'000'000'000 ns, and the fake time must land exactly on that deadline.
        // The real-time bound of 5 s is half the wait, so a wait on the real clock would fail it.
        EXPECT_EQ(clock.NowNs(), start + 10'000'000'000ull);
        EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
    }
    SysSetEvent(gate.release);
    EXPECT_EQ(SysWaitForThread(thread, SYS_INFINITE), SYS_WAIT_OBJECT_0);
    SysCloseThread(thread);
}

TEST(Thread, ClosingARunningThreadLetsItFinish) {
    struct Relay {
        SysEvent* go = SysCreateEvent(true, false);
        SysEvent* done = SysCreateEvent(true, false);
    } relay;
    SysThreadProc proc = [](void* argument) -> uint32_t {
        Relay* r = static_cast<Relay*>(argument);
        SysWaitForEvent(r->go, SYS_INFINITE);
        SysSetEvent(r->done);   // the last touch of the relay
        return 0;
    };
    SysThread* thread = SysCreateThread(proc, &relay, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // With the thread still running, closing detaches it and drops the count from 2 to 1; the
    // thread's own Finish drops the last reference and frees the record.
    EXPECT_TRUE(SysCloseThread(thread));
    SysSetEvent(relay.go);
    // The handle is gone, so done stands in for waiting on the thread. The limit makes a lost
    // thread fail the test rather than hang it.
    EXPECT_EQ(SysWaitForEvent(relay.done, 20'000), SYS_WAIT_OBJECT_0);
    SysCloseEvent(relay.go);
    SysCloseEvent(relay.done);
}

TEST(Thread, NamesAreCutTo15Bytes) {
    struct Case {
        const char* name;
        const char* kept;
    };
    // With 13 letters before it, "é" fills bytes 13 and 14 and byte 15 is "x", so all 15 bytes
    // stay. With 14 letters, byte 15 is the second half of "é"; the cut steps back from 15 to 14
    // and keeps the letters alone.
    const Case cases[] = {
        {"W9xWorker", "W9xWorker"},
        {"ExeTimer", "ExeTimer"},
        {"FifteenCharsXYZ", "FifteenCharsXYZ"},
        {"TwentyCharacterName!", "TwentyCharacter"},
        // "é" is two bytes; the one at bytes 14-15 would be split, so it goes.
        {"abcdefghijklm\xC3\xA9xyz", "abcdefghijklm\xC3\xA9"},
        {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
        {"", ""},
    };
    Gate gate;
    SysThread* thread = SysCreateThread(WaitForGateThenReturn, &gate, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    for (const Case& c : cases) {
        ASSERT_TRUE(SysSetThreadName(thread, c.name)) << c.name;
        char name[16];
        ASSERT_TRUE(SysGetThreadName(thread, name, sizeof name));
        EXPECT_STREQ(name, c.kept);
    }
    // "Longer" needs 7 bytes with its terminator, so 4 are refused instead of receiving a
    // shortened name.
    char small[4];
    SysSetThreadName(thread, "Longer");
    EXPECT_FALSE(SysGetThreadName(thread, small, sizeof small));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INSUFFICIENT_BUFFER);
    SysSetEvent(gate.release);
    SysWaitForThread(thread, SYS_INFINITE);
    // The ended flag is stored before the finished event is set, so after the wait this refusal is
    // certain.
    EXPECT_FALSE(SysSetThreadName(thread, "gone")) << "an ended thread has no name to set";
    SysCloseThread(thread);
}

TEST(Thread, NullNamesTheCallingThread) {
    char before[16];
    ASSERT_TRUE(SysGetThreadName(nullptr, before, sizeof before));
    // The name is set on a separate thread so that the test's own thread keeps its name, which the
    // before and after comparison confirms.
    std::thread([] {
        ASSERT_TRUE(SysSetThreadName(nullptr, "CallerNamed"));
        char name[16];
        ASSERT_TRUE(SysGetThreadName(nullptr, name, sizeof name));
        EXPECT_STREQ(name, "CallerNamed");
    }).join();
    char after[16];
    ASSERT_TRUE(SysGetThreadName(nullptr, after, sizeof after));
    EXPECT_STREQ(before, after);
}

TEST(Thread, PrioritiesAreRecorded) {
    Gate gate;
    SysThread* thread = SysCreateThread(WaitForGateThenReturn, &gate, SYS_CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(SysGetThreadPriority(thread), SYS_THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SysSetThreadPriority(thread, SYS_THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(SysGetThreadPriority(thread), SYS_THREAD_PRIORITY_HIGHEST);
    // 7 lies between HIGHEST (2) and TIME_CRITICAL (15), but just the named values are accepted,
    // and a refused one leaves the recorded priority alone.
    EXPECT_FALSE(SysSetThreadPriority(thread, 7));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SysGetThreadPriority(thread), SYS_THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(SysGetThreadPriority(nullptr), SYS_THREAD_PRIORITY_ERROR_RETURN);
    // Without the resume the thread would stay at its start gate and the endless wait below would
    // never return.
    SysResumeThread(thread);
    SysSetEvent(gate.release);
    SysWaitForThread(thread, SYS_INFINITE);
    SysCloseThread(thread);
}

TEST(Thread, IdsDifferBetweenThreads) {
    uint32_t mine = SysGetCurrentThreadId();
    uint32_t other = 0;
    std::thread([&] { other = SysGetCurrentThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, 0u);
    EXPECT_NE(mine, other);
}

TEST(Thread, NullHandlesFailWithInvalidHandle) {
    uint32_t code;
    EXPECT_FALSE(SysGetExitCodeThread(nullptr, &code));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(SysWaitForThread(nullptr, 0), SYS_WAIT_FAILED);
    EXPECT_EQ(SysResumeThread(nullptr), 0xFFFFFFFFu);
    EXPECT_FALSE(SysCloseThread(nullptr));
    // A missing procedure is a bad parameter, not a bad handle, so the error differs from the
    // calls above.
    EXPECT_EQ(SysCreateThread(nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
}

// Even threads may end while others are still being created; odd ones start suspended. Each has
// its own codes entry, filled before its start, and the values reach 93 at most, so none equals
// SYS_STILL_ACTIVE (259).
TEST(Thread, ManyThreadsStartAndEnd) {
    constexpr int COUNT = 32;
    SysThread* threads[COUNT];
    uint32_t codes[COUNT];
    for (int i = 0; i < COUNT; ++i) {
        codes[i] = uint32_t(i * 3);
        threads[i] = SysCreateThread(ExitEarly, &codes[i], i % 2 ? SYS_CREATE_SUSPENDED : 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    for (int i = 1; i < COUNT; i += 2)
        SysResumeThread(threads[i]);
    for (int i = 0; i < COUNT; ++i) {
        EXPECT_EQ(SysWaitForThread(threads[i], SYS_INFINITE), SYS_WAIT_OBJECT_0);
        uint32_t code = 0;
        SysGetExitCodeThread(threads[i], &code);
        EXPECT_EQ(code, uint32_t(i * 3));
        SysCloseThread(threads[i]);
    }
}

}  // namespace
