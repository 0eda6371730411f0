// Holding the program's own threads still and reading their registers, as
// the deadlock report does.
#include "sys/debug/debug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

uint32_t Tid() {
    return uint32_t(syscall(SYS_gettid));
}

// A thread that spins in a loop until told to stop, counting its turns.
struct Spinner {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> turns{0};
    std::atomic<uint32_t> tid{0};
    std::atomic<uintptr_t> stackTop{0};     // an address in the thread's first frame
    std::atomic<uintptr_t> intoLoop{0};     // the loop's return address into Run
    std::thread thread;

    __attribute__((noinline)) static void Loop(Spinner* s) {
        s->intoLoop = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
        while (!s->stop.load(std::memory_order_relaxed)) {
            s->turns.fetch_add(1, std::memory_order_relaxed);
            // A call the sanitizers know, so that a ThreadSanitizer build
            // delivers the suspend signal here too.
            sched_yield();
        }
    }

    __attribute__((noinline)) static void Run(Spinner* s) {
        int local = 0;
        s->stackTop = reinterpret_cast<uintptr_t>(&local);
        s->tid = Tid();
        Loop(s);
        asm volatile("" ::: "memory");
    }

    Spinner() : thread(Run, this) {
        while (tid.load() == 0 || turns.load() == 0)
            std::this_thread::yield();
    }
    ~Spinner() {
        stop = true;
        thread.join();
    }
};

// Waits up to five seconds: a resumed thread on a loaded machine may wait
// that long for a core, while a thread still held never turns.
bool Advances(const Spinner& s) {
    uint64_t before = s.turns.load();
    for (int i = 0; i < 5000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (s.turns.load() != before)
            return true;
    }
    return false;
}

TEST(SysDebugSuspend, HeldThreadStopsGivesItsRegistersAndGoesOnWhenResumed) {
    Spinner a;
    Spinner b;
    const uint32_t ids[] = {a.tid.load(), b.tid.load()};
    ASSERT_EQ(SysDebugSuspendThreads(ids, 2), 2u);

    uint64_t heldAt = a.turns.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(a.turns.load(), heldAt);

    for (Spinner* s : {&a, &b}) {
        SysContext context = {};
        ASSERT_TRUE(SysDebugGetThreadContext(s->tid.load(), &context));
        // The registers are that thread's: its stack pointer lies in its
        // stack, below its first frame, and a walk from them climbs through
        // the loop back into the thread's procedure.
        uintptr_t top = s->stackTop.load();
        EXPECT_LT(context.rsp, top);
        EXPECT_GT(context.rsp, top - (1u << 20));
        EXPECT_NE(context.cs, 0);
        SysStackFrame frames[SYS_DEBUG_MAX_FRAMES];
        uint32_t count = SysDebugWalkStack(&context, frames, SYS_DEBUG_MAX_FRAMES);
        bool foundLoop = false;
        for (uint32_t i = 0; i < count; ++i)
            foundLoop = foundLoop || frames[i].ret == s->intoLoop.load();
        EXPECT_TRUE(foundLoop) << count << " frames";
    }

    SysDebugResumeThreads(ids, 2);
    EXPECT_TRUE(Advances(a));
    EXPECT_TRUE(Advances(b));
    SysContext context;
    EXPECT_FALSE(SysDebugGetThreadContext(a.tid.load(), &context));
}

TEST(SysDebugSuspend, SkipsItselfAndThreadsThatAreNotThere) {
    Spinner a;
    // A thread id that has ended: a thread of its own, joined.
    uint32_t gone = 0;
    std::thread([&gone] { gone = Tid(); }).join();
    const uint32_t ids[] = {Tid(), gone, a.tid.load(), a.tid.load(), 0};
    EXPECT_EQ(SysDebugSuspendThreads(ids, 5), 1u);
    SysContext context = {};
    EXPECT_FALSE(SysDebugGetThreadContext(gone, &context));
    // The calling thread's own registers come from a capture.
    EXPECT_TRUE(SysDebugGetThreadContext(Tid(), &context));
    int local = 0;
    EXPECT_LT(context.rsp, reinterpret_cast<uintptr_t>(&local) + 4096);
    SysDebugResumeThreads(ids, 5);
    EXPECT_TRUE(Advances(a));
}

TEST(SysDebugSuspend, SuspendAgainRightAfterResume) {
    Spinner a;
    const uint32_t ids[] = {a.tid.load()};
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(SysDebugSuspendThreads(ids, 1), 1u) << round;
        SysContext context;
        EXPECT_TRUE(SysDebugGetThreadContext(ids[0], &context));
        SysDebugResumeThreads(ids, 1);
    }
    EXPECT_TRUE(Advances(a));
}

}  // namespace
