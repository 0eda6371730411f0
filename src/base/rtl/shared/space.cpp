#include "base/rtl/shared/space.h"

#include "core/error/error.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/mem/lock.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/container/priqueue.h"

#include <cstdint>
#include <new>

namespace {

// The free queue's order: the largest buffer first, sizes compared unsigned.
class CSpacePriority : public CPriLink {
public:
    explicit CSpacePriority(uint32_t size) : m_size(size) {}
    static bool Before(const CSpacePriority& a, const CSpacePriority& b) { return a.m_size > b.m_size; }
    bool Set(uint32_t size) {
        if (m_size == size)
            return false;
        m_size = size;
        return true;
    }

private:
    uint32_t m_size;
};

// One buffer, handed out or free; keyed by the buffer's address.
struct SpaceRecord : THashKeyVal<uintptr_t> {
    CHashLink m_hashLink;
    CSpacePriority m_priority;
    uint32_t m_size;

    SpaceRecord(void* buffer, uint32_t size) : THashKeyVal(uintptr_t(buffer)), m_priority(size), m_size(size) {}
    void* Ptr() const { return reinterpret_cast<void*>(m_key); }
};

struct SpaceState {
    Lock lock;
    TPriQueue<SpaceRecord, CSpacePriority> freeQueue{&SpaceRecord::m_priority};
    THash<SpaceRecord, THashKeyVal<uintptr_t>> records{&SpaceRecord::m_hashLink};
    uint32_t recordCount = 0;

    SpaceState() { LockInit(&lock); }

    // At process exit every buffer must have come back.
    ~SpaceState() {
        bool spaceReleased = freeQueue.Count() == recordCount;
        ASSERT(spaceReleased);
        while (SpaceRecord* record = records.Head())
            DeleteRecord(record);
        LockDestroy(&lock);
    }

    void AddRecord(SpaceRecord* record) {
        records.Add(record, THashKeyVal<uintptr_t>::GetHash(record->m_key));
    }

    SpaceRecord* NewRecord(uint32_t bytes) {
        void* buffer = MemAlloc(bytes, 0, __FILE__, __LINE__);
        SpaceRecord* record = new (MEM_ALLOC(sizeof(SpaceRecord))) SpaceRecord(buffer, bytes);
        AddRecord(record);
        ++recordCount;
        return record;
    }

    void DeleteRecord(SpaceRecord* record) {
        MemFree(record->Ptr());
        record->~SpaceRecord();   // leaves the table and the queue
        MemFree(record);
        --recordCount;
    }
};

// Made on first use, so that static initialisers may use the space; ended
// with the other statics at exit.
SpaceState& Space() {
    static SpaceState s_space;
    return s_space;
}

}  // namespace

void* SpaceAlloc(size_t bytes, bool zero) {
    ASSERT(bytes > 0);
    ASSERT(bytes < MAX_ALLOC);
    SpaceState& space = Space();
    LockEnter(&space.lock);
    SpaceRecord* record = bytes <= SPACE_CACHE_LIMIT ? space.freeQueue.Root() : nullptr;
    if (record) {
        space.freeQueue.Remove(0);   // the root
        if (record->m_size < bytes) {
            // Grows to exactly bytes, in place when the heap can; the old
            // contents need not survive.
            record->m_hashLink.Unlink();
            void* buffer = MemRealloc(record->Ptr(), bytes, MEM_FLAG_GROW_IN_PLACE, __FILE__, __LINE__);
            if (!buffer) {
                MemFree(record->Ptr());
                buffer = MemAlloc(bytes, 0, __FILE__, __LINE__);
            }
            record->m_key = uintptr_t(buffer);
            ASSERT_MSG(record->Ptr() != nullptr, "Ptr() != NULL");
            record->m_size = uint32_t(bytes);
            space.freeQueue.SetPriority(record, uint32_t(bytes));
            space.AddRecord(record);
        }
    } else {
        record = space.NewRecord(uint32_t(bytes));
    }
    void* buffer = record->Ptr();
    LockLeave(&space.lock);
    if (zero)
        MemZero(buffer, bytes);
    return buffer;
}

// Leaves the lock early on the fatal path, which the analysis cannot follow.
void SpaceFree(void* buffer) LOCK_NO_ANALYSIS {
    SpaceState& state = Space();
    LockEnter(&state.lock);
    SpaceRecord* space = state.records.Find(THashKeyVal<uintptr_t>(uintptr_t(buffer)));
    // A buffer released twice is already queued; either misuse is fatal,
    // and the lock is left first so that nothing else hangs on it.
    bool handedOut = space && !space->m_priority.IsLinked();
    if (!handedOut)
        LockLeave(&state.lock);
    ASSERT(space);
    ASSERT_MSG(handedOut, "!priority->IsLinked()");
    if (space->m_size > SPACE_CACHE_LIMIT)
        state.DeleteRecord(space);
    else
        state.freeQueue.Add(space);
    LockLeave(&state.lock);
}
