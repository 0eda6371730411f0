/*
 * Tests object lifetime, access keys and the record table behind the handles. A small object
 * counts its destructions in a global that tests read and clear, and a replacement heap makes the
 * table's chunks visible as they come and go. The table is shared by the whole process, so tests
 * close the handles they open: one left open would keep its chunk alive and upset the chunk counts
 * of a later test.
 */
#include "base/rtl/shared/handle.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include "testing/zv_test.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t TAG_FILE = HandleTag("file");
constexpr uint32_t TAG_CMD = HandleTag("cmd");

// The space in "mdl " counts as the fourth character, while the three of "cmd" leave the highest
// byte zero.
static_assert(HandleTag("mdl ") == 0x6D646C20);
static_assert(TAG_CMD == 0x00636D64);
static_assert(TAG_FILE == 0x66696C65);

// Atomic because the thread test destroys objects on eight threads at once. exchange(0) reads it
// and leaves zero for the next test.
std::atomic<int> s_destroyed{0};

// An object whose end can be observed. The flag, when given, lies outside the object, so that it
// can be read after the destruction; it must outlive the object.
class CThing : public CRefObject {
public:
    explicit CThing(bool* alive = nullptr) : m_alive(alive) {
        if (m_alive)
            *m_alive = true;
    }
    ~CThing() override {
        if (m_alive)
            *m_alive = false;
        ++s_destroyed;
    }

private:
    bool* m_alive;
};

// Sees the heap's large blocks: the handle table's chunks are the only ones
// these tests make.
constexpr size_t CHUNK_MIN_BYTES = 256 * 5 * sizeof(void*);
std::mutex s_heapLock;
std::set<void*> s_chunks;
int s_chunkAllocs = 0;

void* CountingAlloc(size_t bytes) {
    void* block = std::malloc(bytes);
    // With 8-byte pointers a record takes 40 bytes, its key padded, so 256 of them make 10240, the
    // limit; a chunk has its link on top and passes it.
    if (bytes >= CHUNK_MIN_BYTES) {
        std::lock_guard<std::mutex> hold(s_heapLock);
        s_chunks.insert(block);
        ++s_chunkAllocs;
    }
    return block;
}
void CountingFree(void* block) {
    {
        // The block leaves the set before it is freed. Otherwise another thread could be given the
        // same address and enter it, and the late erase would remove the new entry.
        std::lock_guard<std::mutex> hold(s_heapLock);
        s_chunks.erase(block);
    }
    std::free(block);
}
size_t CountingSize(const void* block) { return malloc_usable_size(const_cast<void*>(block)); }
bool CountingTryResize(void* block, size_t bytes) { return CountingSize(block) >= bytes; }
const MemHeapOps s_countingHeap = {CountingAlloc, std::realloc, CountingFree, CountingSize,
                                   CountingTryResize};

// Runs a test on the counting heap and then restores the previous one. A chunk must be freed by
// the heap that made it, so the table has to be empty at both switches.
class HandleChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_chunks.clear();
        s_chunkAllocs = 0;
        m_previous = MemSetHeap(&s_countingHeap);
    }
    void TearDown() override { MemSetHeap(m_previous); }
    const MemHeapOps* m_previous = nullptr;
};

TEST_F(HandleChunkTest, ChunksGrowBy256AndGoWithTheLastHandle) {
    CThing* thing = new CThing;
    std::vector<HHandle> handles;
    for (int i = 0; i < 256; ++i)
        handles.push_back(HandleCreate(thing, "HThing", TAG_FILE, nullptr, nullptr));
    EXPECT_EQ(s_chunkAllocs, 1);
    handles.push_back(HandleCreate(thing, "HThing", TAG_FILE, nullptr, nullptr));   // the 257th
    EXPECT_EQ(s_chunkAllocs, 2);
    EXPECT_EQ(thing->RefCount(), 257u);
    for (HHandle handle : handles)
        HandleClose(handle);
    EXPECT_TRUE(s_chunks.empty());   // the last close freed every chunk
    EXPECT_EQ(s_destroyed.exchange(0), 1);

    thing = new CThing;
    HHandle fresh = HandleCreate(thing, "HThing", 0, nullptr, nullptr);
    // The two earlier chunks are gone, so a single handle needs a third allocation.
    EXPECT_EQ(s_chunkAllocs, 3);
    EXPECT_EQ(s_chunks.size(), 1u);
    HandleClose(fresh);
    EXPECT_EQ(s_destroyed.exchange(0), 1);
}

TEST_F(HandleChunkTest, ClosedRecordWaitsUntilTheOtherFreeRecordsAreUsed) {
    CThing* thing = new CThing;
    // keep takes record 0 and closed record 1. While keep is open, closing the other does not free
    // the chunk.
    HHandle keep = HandleCreate(thing, "HThing", 0, nullptr, nullptr);
    HHandle closed = HandleCreate(thing, "HThing", 0, nullptr, nullptr);
    HandleClose(closed);
    std::vector<HHandle> handles;
    // 256 records less the two above leave 254 fresh ones on the list that new handles come from;
    // the closed one waits on the other list.
    for (int i = 0; i < 254; ++i) {
        handles.push_back(HandleCreate(thing, "HThing", 0, nullptr, nullptr));
        ASSERT_NE(handles.back(), closed) << i;
    }
    // The fresh records are used up: now the closed one comes back.
    handles.push_back(HandleCreate(thing, "HThing", 0, nullptr, nullptr));
    EXPECT_EQ(handles.back(), closed);
    EXPECT_EQ(s_chunkAllocs, 1);
    for (HHandle handle : handles)
        HandleClose(handle);
    HandleClose(keep);
    EXPECT_EQ(s_destroyed.exchange(0), 1);
}

std::vector<std::string> s_events;
bool* s_aliveFlag = nullptr;

// The callback gets nothing but a handle, so the flag and the events are globals; s_aliveFlag must
// be set before such a handle closes.
void CloseProc(HHandle) { s_events.push_back(*s_aliveFlag ? "close (alive)" : "close (gone)"); }
void DuplicateProc(HHandle oldHandle, HHandle newHandle) {
    EXPECT_NE(oldHandle, newHandle);
    s_events.push_back("duplicate");
}

TEST(Handle, ObjectLivesUntilItsLastHandleCloses) {
    bool alive = false;
    s_aliveFlag = &alive;
    s_events.clear();
    CThing* thing = new CThing(&alive);
    HHandle first = HandleCreate(thing, "HThing", TAG_FILE, CloseProc, DuplicateProc);
    HHandle second = HandleDuplicate(first);
    EXPECT_EQ(thing->RefCount(), 2u);
    EXPECT_EQ(HandleGetObject(second, TAG_FILE), thing);
    HandleClose(first);
    EXPECT_TRUE(alive);
    // The object is destroyed before the second close callback runs.
    HandleClose(second);
    EXPECT_FALSE(alive);
    EXPECT_EQ(s_events, (std::vector<std::string>{"duplicate", "close (alive)", "close (gone)"}));
    EXPECT_EQ(s_destroyed.exchange(0), 1);
}

TEST(Handle, AccessKeys) {
    CThing* thing = new CThing;
    HHandle untagged = HandleCreate(thing, "HThing", 0, nullptr, nullptr);
    HHandle tagged = HandleCreate(thing, "HThing", TAG_FILE, nullptr, nullptr);
    EXPECT_EQ(HandleGetObject(nullptr, TAG_FILE), nullptr);
    // A record key of 0 skips the comparison. Key 0 given for a tagged handle is compared like any
    // other and asserts, as noKey checks below.
    for (uint32_t key : {0u, TAG_FILE, TAG_CMD})
        EXPECT_EQ(HandleGetObject(untagged, key), thing);
    EXPECT_EQ(HandleGetObject(tagged, TAG_FILE), thing);
    // The message holds the object's address, so it is built at run time. It names no record
    // address, which is why wrongKey also fits the duplicate.
    char wrongKey[128], noKey[128];
    std::snprintf(wrongKey, sizeof(wrongKey),
                  "accessKey (0x636d64) != rec->accessKey (0x66696c65),  recObject (0x%llx)",
                  (unsigned long long)(uintptr_t)thing);
    std::snprintf(noKey, sizeof(noKey),
                  "accessKey (0x0) != rec->accessKey (0x66696c65),  recObject (0x%llx)",
                  (unsigned long long)(uintptr_t)thing);
    EXPECT_ASSERT(HandleGetObject(tagged, TAG_CMD), wrongKey);
    EXPECT_ASSERT(HandleGetObject(tagged, 0), noKey);
    // A duplicate keeps the key.
    HHandle copy = HandleDuplicate(tagged);
    EXPECT_ASSERT(HandleGetObject(copy, TAG_CMD), wrongKey);
    HandleClose(copy);
    HandleClose(tagged);
    HandleClose(untagged);
    EXPECT_EQ(s_destroyed.exchange(0), 1);
}

TEST(Handle, MisuseAsserts) {
    CThing* thing = new CThing;
    HHandle keep = HandleCreate(thing, "HThing", TAG_FILE, nullptr, nullptr);   // keeps the table
    HHandle closed = HandleCreate(thing, "HThing", TAG_FILE, nullptr, nullptr);
    // As keep is still open the chunk stays allocated, and the checks below can read the closed
    // record and find its null object.
    HandleClose(closed);
    EXPECT_ASSERT(HandleGetObject(closed, TAG_FILE), "rec->object");
    EXPECT_ASSERT(HandleClose(closed), "rec->object");
    EXPECT_ASSERT(HandleDuplicate(closed), "rec->object");
    EXPECT_ASSERT(HandleClose(nullptr), "handle");
    EXPECT_ASSERT(HandleDuplicate(nullptr), "handle");
    EXPECT_ASSERT(HandleCreate(nullptr, "HThing", 0, nullptr, nullptr), "object");
    EXPECT_EQ(HandleCloseSafe(nullptr), 0);
    EXPECT_EQ(HandleCloseSafe(keep), 1);
    EXPECT_EQ(s_destroyed.exchange(0), 1);

    {
        CThing loose;
        // The count wraps below zero and is put back before the assertion; left wrapped, it would
        // trip the destructor's own check at the end of the block.
        EXPECT_ASSERT(loose.Release(), "prevCount");
        EXPECT_EQ(loose.RefCount(), 0u);
    }
    EXPECT_EQ(s_destroyed.exchange(0), 1);
}

TEST(HandleDeathTest, DestroyingAReferencedObjectIsFatal) {
    // The threadsafe style starts the test program anew for the child instead of continuing in a
    // forked copy. The handler is reset inside the statement, hence in the child alone, where
    // delete bypasses Release with one reference left.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ErrorSetAssertHandler(nullptr);
            CThing* thing = new CThing;
            thing->AddRef();
            delete thing;
        },
        ::testing::ExitedWithCode(1), "!m_refCount");
}

// Many threads create, use, duplicate and close handles to shared and to
// their own objects at once.
TEST(Handle, ThreadsShareTheTable) {
    CThing* shared = new CThing;
    shared->AddRef();   // the test's own reference
    std::atomic<int> closes{0};
    // A lambda with captures does not convert to the plain function pointer HandleCloseProc, so
    // the counter is reached through a static, set before the threads start.
    static std::atomic<int>* s_closes;
    s_closes = &closes;
    auto countClose = [](HHandle) { ++*s_closes; };
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([=] {
            std::vector<HHandle> open;
            for (int i = 0; i < ROUNDS; ++i) {
                HHandle h = HandleCreate(shared, "HShared", TAG_FILE, countClose, nullptr);
                ASSERT_EQ(HandleGetObject(h, TAG_FILE), shared);
                open.push_back(h);
                if (i % 3 == 0)
                    open.push_back(HandleDuplicate(h));
                CThing* own = new CThing;
                HHandle mine = HandleCreate(own, "HOwn", TAG_CMD, nullptr, nullptr);
                ASSERT_EQ(HandleGetObject(mine, TAG_CMD), own);
                HandleClose(mine);
                // Keep a few handles open across rounds, so records are reused
                // while others are in use.
                while (open.size() > size_t(i % 7)) {
                    // Leaves at most i % 7 handles open, zero to six, closing the newest first.
                    HandleClose(open.back());
                    open.pop_back();
                }
            }
            // The last round, i = 1999, leaves 1999 % 7 = 4 handles open, which must close too for
            // the totals below to match.
            for (HHandle h : open)
                HandleClose(h);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared->RefCount(), 1u);
    // A duplicate carries the close callback as well. Rounds 0, 3, ... 1998 make 667 of them, so a
    // thread closes 2000 + 667 = 2667 shared handles and eight threads 21336.
    EXPECT_EQ(closes.load(), THREADS * (ROUNDS + (ROUNDS + 2) / 3));
    EXPECT_EQ(s_destroyed.exchange(0), THREADS * ROUNDS);
    shared->Release();
    EXPECT_EQ(s_destroyed.exchange(0), 1);
}

}  // namespace
