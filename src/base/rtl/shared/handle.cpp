#include "base/rtl/shared/handle.h"

#include "core/error/error.h"
#include "base/rtl/container/list.h"
#include "base/rtl/mem/lock.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"

#include <atomic>
#include <new>

struct HandleRecord {
    CRefObject* object;   // null while free
    union {
        const char* name;
        HandleRecord* nextFree;   // while free
    };
    uint32_t accessKey;   // 0xFFFFFFFF while free
    HandleCloseProc closeProc;
    HandleDuplicateProc duplicateProc;
};

namespace {

constexpr uint32_t KEY_CLOSED = 0xFFFFFFFF;
constexpr uint32_t CHUNK_RECORDS = 256;

struct HandleChunk {
    HandleRecord rec[CHUNK_RECORDS];
    TLink link;
};

// Closed records go on the current free list; new handles come from the
// other one, and only when that runs dry do the lists trade places.
struct HandleTable {
    Lock lock;
    TList<HandleChunk> chunks{&HandleChunk::link};
    HandleRecord* freeList[2] = {};
    uint32_t current = 0;
    uint32_t s_allocCount = 0;
    uint32_t s_chunkCount = 0;

    HandleTable() { LockInit(&lock); }
};

// Made on first use and never destroyed, so that handles may be closed from
// any exit routine.
HandleTable& Table() {
    static HandleTable* s_table = new HandleTable;
    return *s_table;
}

HandleRecord* Pop(HandleTable& table, uint32_t list) {
    HandleRecord* rec = table.freeList[list];
    if (rec)
        table.freeList[list] = rec->nextFree;
    return rec;
}

void Push(HandleTable& table, uint32_t list, HandleRecord* rec) {
    rec->nextFree = table.freeList[list];
    table.freeList[list] = rec;
}

HandleRecord* AllocRecord(HandleTable& table) {
    uint32_t& c = table.current;
    HandleRecord* rec = Pop(table, 1 - c);
    if (!rec) {
        c = 1 - c;
        rec = Pop(table, 1 - c);
        if (!rec)
            c = 1 - c;
    }
    if (rec)
        return rec;
    uint32_t s_allocCount = table.s_allocCount;
    uint32_t s_chunkCount = table.s_chunkCount;
    ASSERT_MSG(s_allocCount == s_chunkCount * CHUNK_RECORDS,
               "s_allocCount == s_chunkCount * marrsize(HandleChunk, rec)");
    ++table.s_chunkCount;
    HandleChunk* chunk = new (MemAlloc(sizeof(HandleChunk), 0, "base/rtl/list", 0)) HandleChunk;
    table.chunks.Link(chunk, LIST_LINK_BEFORE);
    for (HandleRecord& free : chunk->rec) {
        free.object = nullptr;
        free.accessKey = KEY_CLOSED;
    }
    // Pushed from the top, so that they come back in address order.
    for (uint32_t i = CHUNK_RECORDS - 1; i >= 1; --i)
        Push(table, 1 - c, &chunk->rec[i]);
    return &chunk->rec[0];
}

void FreeAllChunks(HandleTable& table) {
    while (HandleChunk* chunk = table.chunks.Head()) {
        chunk->~HandleChunk();
        MemFree(chunk);
    }
    table.s_chunkCount = 0;
    table.freeList[0] = table.freeList[1] = nullptr;
}

// The count is a plain integer in the header (which many files include,
// <atomic> being heavy); every change of it is atomic all the same.
std::atomic_ref<uint32_t> RefCountOf(uint32_t& count) { return std::atomic_ref<uint32_t>(count); }

}  // namespace

// No other thread holds a reference while the object goes: a plain read.
CRefObject::~CRefObject() { ASSERT(!m_refCount); }

uint32_t CRefObject::RefCount() const {
    // A load writes nothing: atomic_ref of a const object is not C++20's.
    return RefCountOf(const_cast<uint32_t&>(m_refCount)).load(std::memory_order_relaxed);
}

void CRefObject::AddRef() { RefCountOf(m_refCount).fetch_add(1, std::memory_order_relaxed); }

void CRefObject::Release() {
    uint32_t prevCount = RefCountOf(m_refCount).fetch_sub(1, std::memory_order_acq_rel);
    if (!prevCount) {
        RefCountOf(m_refCount).fetch_add(1, std::memory_order_relaxed);   // leave it as it was
        ASSERT(prevCount);
    }
    if (prevCount == 1)
        delete this;
}

HHandle HandleCreate(CRefObject* object, const char* name, uint32_t accessKey,
                     HandleCloseProc closeProc, HandleDuplicateProc duplicateProc) {
    ASSERT(object);
    object->AddRef();
    HandleTable& table = Table();
    HandleRecord* rec;
    LockEnter(&table.lock);
    rec = AllocRecord(table);
    uint32_t s_allocCount = ++table.s_allocCount;
    LockLeave(&table.lock);
    ASSERT(s_allocCount);
    rec->object = object;
    rec->name = name;
    rec->accessKey = accessKey;
    rec->closeProc = closeProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CRefObject* HandleGetObject(HHandle handle, uint32_t accessKey) {
    if (!handle)
        return nullptr;
    HandleRecord* rec = handle;
    ASSERT(rec->object);
    if (rec->accessKey && rec->accessKey != accessKey) {
        // The object's address is pointer-sized here, hence more room than
        // the 80 characters a 32-bit address needs.
        char text[128];
        StrPrintf(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%llx)",
                  accessKey, rec->accessKey, (unsigned long long)(uintptr_t)rec->object);
        ErrorAssert(text, __FILE__, __LINE__);
    }
    return rec->object;
}

// Leaves the lock early on the fatal path, which the analysis cannot follow.
void HandleClose(HHandle handle) LOCK_NO_ANALYSIS {
    ASSERT(handle);
    HandleRecord* rec = handle;
    ASSERT(rec->object);
    CRefObject* object = rec->object;
    HandleCloseProc closeProc = rec->closeProc;
    object->Release();
    rec->object = nullptr;
    rec->accessKey = KEY_CLOSED;
    if (closeProc)
        closeProc(handle);
    HandleTable& table = Table();
    LockEnter(&table.lock);
    Push(table, table.current, rec);
    uint32_t s_allocCount = table.s_allocCount;
    if (!s_allocCount)
        LockLeave(&table.lock);
    ASSERT(s_allocCount);
    if (!--table.s_allocCount)
        FreeAllChunks(table);
    LockLeave(&table.lock);
}

int HandleCloseSafe(HHandle handle) {
    if (!handle)
        return 0;
    HandleClose(handle);
    return 1;
}

HHandle HandleDuplicate(HHandle handle) {
    ASSERT(handle);
    HandleRecord* rec = handle;
    ASSERT(rec->object);
    HHandle copy = HandleCreate(rec->object, rec->name, rec->accessKey, rec->closeProc, rec->duplicateProc);
    if (rec->duplicateProc)
        rec->duplicateProc(handle, copy);
    return copy;
}
