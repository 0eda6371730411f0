/*
 * Runs the heap interface on the system heap for the ordinary cases, and on a table whose
 * functions all fail for exhaustion. Failed assertions arrive as exceptions under the test
 * framework, so a test can go on after one and check what state was left behind.
 */
#include "base/rtl/mem/mem.h"

#include "testing/zv_test.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

TEST(Mem, AllocZeroFillsOnRequestAndNeverReturnsNull) {
    auto* zeroed = static_cast<uint8_t*>(MEM_ALLOC_ZERO(100));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(zeroed[i], 0);
    EXPECT_GE(MemSize(zeroed), 100u);
    MemFree(zeroed);

    void* empty = MEM_ALLOC(0);
    EXPECT_NE(empty, nullptr);
    MemFree(empty);
    MemFree(nullptr);
}

TEST(Mem, ReallocOfNullAllocatesAndZeroFills) {
    auto* block = static_cast<uint8_t*>(MemRealloc(nullptr, 64, MEM_FLAG_ZERO, __FILE__, __LINE__));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0);
    MemFree(block);
}

TEST(Mem, GrowInPlaceFailsSoftlyAndKeepsTheBlock) {
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(32));
    // A known pattern, so that the later loops can tell whether the contents survived the refused
    // growth and the real one.
    std::memset(block, 0xAB, 32);
    // Far beyond any slack the heap gave the block: it must stay where it is.
    EXPECT_EQ(MemRealloc(block, 1 << 20, MEM_FLAG_GROW_IN_PLACE, __FILE__, __LINE__), nullptr);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(block[i], 0xAB);
    // Within the block's own size it succeeds without moving.
    EXPECT_EQ(MemRealloc(block, 16, MEM_FLAG_GROW_IN_PLACE, __FILE__, __LINE__), block);
    // Without the in-place flag the block may move, so the old pointer must be replaced by the
    // result.
    block = static_cast<uint8_t*>(MEM_REALLOC(block, 4096));
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(block[i], 0xAB);
    MemFree(block);
}

TEST(Mem, RequestsOfMaxAllocOrMoreAssert) {
    // The limit itself is already refused: the largest request that passes is 0x7FFFFFFE.
    EXPECT_ASSERT(MEM_ALLOC(MAX_ALLOC), "bytes < MAX_ALLOC");
    void* block = MEM_ALLOC(8);
    // The size is checked before the heap is called, so the block is untouched and still has to be
    // freed.
    EXPECT_ASSERT(MEM_REALLOC(block, MAX_ALLOC + 1), "bytes < MAX_ALLOC");
    MemFree(block);
}

TEST(Mem, ByteOperations) {
    const uint8_t a[] = {1, 2, 0x80};
    const uint8_t b[] = {1, 2, 0x7F};
    EXPECT_EQ(MemCmp(a, b, 3), 1);   // bytes compare unsigned
    EXPECT_EQ(MemCmp(b, a, 3), -1);
    EXPECT_EQ(MemCmp(a, b, 2), 0);
    EXPECT_EQ(MemCmp(a, b, 0), 0);

    uint8_t overlap[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Copying forward byte by byte would repeat 0 and 1 over the whole array; a correct move gives
    // 0 1 0 1 2 3 4 5.
    MemMove(overlap + 2, overlap, 6);
    EXPECT_EQ(std::memcmp(overlap, "\0\1\0\1\2\3\4\5", 8), 0);

    uint32_t words[3] = {};
    const uint32_t source[3] = {7, 8, 9};
    MemCopyWords(words, source, 3);
    EXPECT_EQ(words[2], 9u);
    MemSet(words, 0xFF, sizeof(words));
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    MemZero(words, sizeof(words));
    EXPECT_EQ(words[1], 0u);
}

TEST(Mem, MemoryStatusIsInMegabytes) {
    OsMemoryStatus status{};
    OsGetMemoryStatus(&status);
    EXPECT_GT(status.totalPhys, 0u);
    EXPECT_LE(status.availPhys, status.totalPhys);
    EXPECT_LE(status.memoryLoad, 100u);
}

// A heap that has run dry.
void* NoAlloc(size_t) { return nullptr; }
void* NoRealloc(void*, size_t) { return nullptr; }
void NoFree(void*) {}
size_t NoSize(const void*) { return 0; }
bool NoResize(void*, size_t) { return false; }
const MemHeapOps s_dryHeap = {NoAlloc, NoRealloc, NoFree, NoSize, NoResize};

// The out-of-memory flag stays set for good, so the test runs in a child.
void ExhaustTwice() {
    MemSetHeap(&s_dryHeap);
    bool reported = false;
    try {
        MemAlloc(10, 0, "some/file", 77);
    } catch (const ZvAssertFailure& failure) {
        // The assertion is thrown here, so this thread leaves MemAlloc by the exception and lives
        // on to start the second one.
        reported = failure.expression == "Out of memory" && failure.file == "some/file";
    }
    // A second exhaustion, on another thread, ends only that thread.
    std::atomic<bool> returned{false};
    std::thread second([&] {
        MemAlloc(10, 0, "other/file", 5);
        returned = true;
    });
    second.join();
    // Ends the child at once, without exit handlers or static destructors, which would run on the
    // dry heap. The code is 0 only if the first call reported and the second never returned.
    _exit(reported && !returned ? 0 : 1);
}

TEST(MemDeathTest, OutOfMemoryReportsOnceAndEndsLaterThreads) {
    // This style starts the test program afresh for the child instead of only forking it, which
    // suits a test that creates threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExhaustTwice(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
