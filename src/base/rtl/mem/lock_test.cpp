/*
 * Exercises the recursive lock from two threads: the test thread enters twice and leaves in steps
 * while a second thread tries to get in, so ownership and the entry count can be watched from
 * outside. Each test initialises its own lock on the stack and destroys it only after the other
 * thread has been joined.
 */
#include "base/rtl/mem/lock.h"

#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <thread>

// These tests enter and leave in the ways the analysis rightly refuses
// elsewhere (twice, and across threads).
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace {

TEST(Lock, RecursiveAndExclusive) {
    Lock lock;
    LockInit(&lock);
    EXPECT_EQ(LockEnter(&lock), 0);
    EXPECT_EQ(LockEnter(&lock), 0);   // the owner again
    std::atomic<bool> entered{false};
    std::thread other([&] {
        LockEnter(&lock);
        entered = true;
        LockLeave(&lock);
    });
    // A thread that has not been scheduled yet also leaves entered false, so a slow machine cannot
    // fail this check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(LockLeave(&lock), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()) << "still held once";
    EXPECT_EQ(LockLeave(&lock), 0);
    other.join();
    EXPECT_TRUE(entered.load());
    LockDestroy(&lock);
}

TEST(Lock, IsHeldOnlyByItsOwnerUntilTheLastLeave) {
    Lock lock;
    LockInit(&lock);
    EXPECT_FALSE(LockIsHeld(&lock));
    EXPECT_ASSERT(LOCK_ASSERT_HELD(&lock), "LockIsHeld(&lock)");
    {
        LockHold hold(&lock);
        EXPECT_TRUE(LockIsHeld(&lock));
        LOCK_ASSERT_HELD(&lock);
        EXPECT_TRUE(LockTryEnter(&lock));   // the owner again
        LockLeave(&lock);
        EXPECT_TRUE(LockIsHeld(&lock)) << "one leave of two";
        // Both start as true, so the checks below pass only if the thread ran and stored false.
        bool otherSawItHeld = true;
        bool otherEntered = true;
        std::thread([&] {
            otherSawItHeld = LockIsHeld(&lock);
            otherEntered = LockTryEnter(&lock);
        }).join();
        EXPECT_FALSE(otherSawItHeld);
        EXPECT_FALSE(otherEntered);
    }
    EXPECT_FALSE(LockIsHeld(&lock));
    LockDestroy(&lock);
}

}  // namespace
