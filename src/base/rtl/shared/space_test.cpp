#include "base/rtl/shared/space.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include "testing/zv_test.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A heap that records what the space asks of it.
struct HeapCall {
    char op;   // 'a' alloc, 'f' free, 'g' grow in place (answered no)
    size_t bytes;
    bool operator==(const HeapCall&) const = default;
};
std::mutex s_spaceLock;
std::vector<HeapCall> s_spaceCalls;

void RecordCall(char op, size_t bytes) {
    std::lock_guard<std::mutex> hold(s_spaceLock);
    s_spaceCalls.push_back({op, bytes});
}
void* RecordingAlloc(size_t bytes) {
    RecordCall('a', bytes);
    return std::malloc(bytes);
}
// Released blocks are kept until the test ends, so that no address comes
// back while a test still knows it under its old owner.
std::vector<void*> s_released;
void RecordingFree(void* block) {
    if (!block)
        return;
    RecordCall('f', malloc_usable_size(block));
    std::lock_guard<std::mutex> hold(s_spaceLock);
    s_released.push_back(block);
}
void ReleaseKept() {
    std::lock_guard<std::mutex> hold(s_spaceLock);
    for (void* block : s_released)
        std::free(block);
    s_released.clear();
}
size_t RecordingSize(const void* block) { return malloc_usable_size(const_cast<void*>(block)); }
// Growing in place is refused, so that a grown buffer is always a new one.
bool RecordingTryResize(void*, size_t bytes) {
    RecordCall('g', bytes);
    return false;
}
const MemHeapOps s_spaceHeap = {RecordingAlloc, std::realloc, RecordingFree, RecordingSize,
                                    RecordingTryResize};

// The space is process-wide and keeps what earlier tests released. Each test
// first takes every cached buffer out (until a request has to go to the
// heap), so that the cache holds only what the test itself frees, and gives
// them back at its end.
class SpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = MemSetHeap(&s_spaceHeap);
        for (;;) {
            Clear();
            void* buffer = SpaceAlloc(1, false);
            m_drained.push_back(buffer);
            if (!Calls().empty())
                break;   // that one was new: the cache is empty
        }
        Clear();
    }
    void TearDown() override {
        for (void* buffer : m_drained)
            SpaceFree(buffer);
        MemSetHeap(m_previous);
        ReleaseKept();
    }
    static std::vector<HeapCall> Calls() {
        std::lock_guard<std::mutex> hold(s_spaceLock);
        return s_spaceCalls;
    }
    static void Clear() {
        std::lock_guard<std::mutex> hold(s_spaceLock);
        s_spaceCalls.clear();
    }
    // The calls for buffers of at least 100 bytes (records are smaller).
    static std::vector<HeapCall> BufferCalls() {
        std::vector<HeapCall> calls;
        for (const HeapCall& call : Calls())
            if (call.bytes >= 100)
                calls.push_back(call);
        return calls;
    }
    const MemHeapOps* m_previous = nullptr;
    std::vector<void*> m_drained;
};

TEST_F(SpaceTest, FreeBufferIsHandedOutUnchanged) {
    void* buffer = SpaceAlloc(4096, false);
    EXPECT_EQ(BufferCalls(), (std::vector<HeapCall>{{'a', 4096}}));
    SpaceFree(buffer);
    Clear();
    EXPECT_EQ(SpaceAlloc(100, false), buffer);
    EXPECT_TRUE(Calls().empty());
    SpaceFree(buffer);
    // It kept its own size: a request up to that size takes it as it is.
    EXPECT_EQ(SpaceAlloc(4096, false), buffer);
    EXPECT_TRUE(Calls().empty());
    SpaceFree(buffer);
}

TEST_F(SpaceTest, TooSmallFreeBufferGrowsToExactlyTheRequest) {
    void* buffer = SpaceAlloc(4096, false);
    SpaceFree(buffer);
    Clear();
    char* grown = static_cast<char*>(SpaceAlloc(5000, false));
    EXPECT_EQ(BufferCalls()[0], (HeapCall{'g', 5000}));
    EXPECT_EQ(BufferCalls().back(), (HeapCall{'a', 5000}));
    std::memset(grown, 1, 5000);   // the whole request is usable
    SpaceFree(grown);   // known under its new address
    Clear();
    EXPECT_EQ(SpaceAlloc(5000, false), grown);
    EXPECT_TRUE(Calls().empty());
    SpaceFree(grown);
    EXPECT_ASSERT(SpaceFree(buffer), "space");   // the old address is gone
}

TEST_F(SpaceTest, LargestFreeBufferIsTakenFirst) {
    void* small = SpaceAlloc(1000, false);
    void* large = SpaceAlloc(3000, false);
    void* middle = SpaceAlloc(2000, false);
    SpaceFree(small);
    SpaceFree(large);
    SpaceFree(middle);
    Clear();
    EXPECT_EQ(SpaceAlloc(10, false), large);
    EXPECT_EQ(SpaceAlloc(10, false), middle);
    EXPECT_EQ(SpaceAlloc(10, false), small);
    EXPECT_TRUE(Calls().empty());
    for (void* buffer : {small, large, middle})
        SpaceFree(buffer);
}

TEST_F(SpaceTest, LargeBuffersAreNeverCached) {
    void* cached = SpaceAlloc(SPACE_CACHE_LIMIT, false);
    SpaceFree(cached);
    Clear();
    // A request above the limit never takes a free buffer.
    void* big = SpaceAlloc(100000, false);
    EXPECT_EQ(BufferCalls(), (std::vector<HeapCall>{{'a', 100000}}));
    Clear();
    SpaceFree(big);
    ASSERT_EQ(BufferCalls().size(), 1u);
    EXPECT_EQ(BufferCalls()[0].op, 'f');
    EXPECT_GE(BufferCalls()[0].bytes, 100000u);
    Clear();
    EXPECT_EQ(SpaceAlloc(SPACE_CACHE_LIMIT, false), cached);
    EXPECT_TRUE(Calls().empty());
    SpaceFree(cached);
}

TEST_F(SpaceTest, ZeroClearsTheRequestedBytes) {
    char* buffer = static_cast<char*>(SpaceAlloc(300, false));
    std::memset(buffer, 0x5A, 300);
    SpaceFree(buffer);
    char* again = static_cast<char*>(SpaceAlloc(200, true));
    ASSERT_EQ(again, buffer);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(again[i], 0) << i;
    EXPECT_EQ(again[200], 0x5A);   // beyond the request it is left alone
    SpaceFree(again);
}

TEST_F(SpaceTest, MisuseAsserts) {
    int local = 0;
    EXPECT_ASSERT(SpaceFree(&local), "space");
    void* buffer = SpaceAlloc(10, false);
    SpaceFree(buffer);
    EXPECT_ASSERT(SpaceFree(buffer), "!priority->IsLinked()");
    EXPECT_ASSERT(SpaceAlloc(0, false), "bytes > 0");
}

TEST(Space, ThreadsShareTheSpace) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t] {
            std::vector<void*> held;
            for (int i = 0; i < 2000; ++i) {
                size_t bytes = 1 + size_t((i * 7919 + t * 104729) % 70000);
                unsigned char* buffer = static_cast<unsigned char*>(SpaceAlloc(bytes, true));
                buffer[0] = buffer[bytes - 1] = 0xFF;
                held.push_back(buffer);
                if (held.size() > size_t(i % 5)) {
                    SpaceFree(held.front());
                    held.erase(held.begin());
                }
            }
            for (void* buffer : held)
                SpaceFree(buffer);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

TEST(SpaceDeathTest, BufferStillOutAtExitIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ErrorSetAssertHandler(nullptr);
            SpaceAlloc(10, false);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "spaceReleased");
}

}  // namespace
