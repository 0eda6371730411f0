/*
 * Sends allocations through a replaceable table of heap functions held in an atomic pointer, and
 * turns a null result into the out-of-memory path, so a caller either gets a block or does not
 * come back. In-place growth is the exception, since its null only means that the block is too
 * small. The byte operations do nothing for a count of zero, so their pointers may then be null.
 */
#include "base/rtl/mem/mem.h"

#include "core/error/error.h"
#include "sys/kernel/memstatus.h"
#include "sys/kernel/thread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

bool SystemTryResize(void* block, size_t bytes) {
    // The C heap has no in-place growth; what it can do is report the slack
    // it already gave the block.
    return malloc_usable_size(block) >= bytes;
}

size_t SystemSize(const void* block) { return malloc_usable_size(const_cast<void*>(block)); }

const MemHeapOps s_systemHeap = {std::malloc, std::realloc, std::free, SystemSize, SystemTryResize};
std::atomic<const MemHeapOps*> s_heap{&s_systemHeap};
std::atomic<bool> s_outOfMemory{false};

const MemHeapOps& Heap() { return *s_heap.load(std::memory_order_acquire); }

}  // namespace

// Returns the table that was in force so that the caller can put it back. Blocks already handed
// out are not converted: each must be freed under a table that can handle it.
const MemHeapOps* MemSetHeap(const MemHeapOps* ops) {
    return s_heap.exchange(ops ? ops : &s_systemHeap);
}

void MemOutOfMemory(const char* file, int line) {
    // The exchange gives false to exactly one caller, even when several threads run dry at the
    // same moment.
    if (!s_outOfMemory.exchange(true))
        ErrorAssert("Out of memory", file, line);
    SysExitThread(1);
}

void* MemAlloc(size_t bytes, uint32_t flags, const char* file, int line) {
    ASSERT(bytes < MAX_ALLOC);
    // malloc(0) may give null; a block of one byte keeps "never null" true.
    void* block = Heap().alloc(bytes ? bytes : 1);
    if (!block)
        MemOutOfMemory(file, line);
    if (flags & MEM_FLAG_ZERO)
        std::memset(block, 0, bytes);
    return block;
}

void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char* file, int line) {
    ASSERT(bytes < MAX_ALLOC);
    if (!block)
        return MemAlloc(bytes, flags & MEM_FLAG_ZERO, file, line);
    if (flags & MEM_FLAG_GROW_IN_PLACE)
        return Heap().tryResize(block, bytes) ? block : nullptr;
    // A realloc to zero bytes may free the block and return null, which would be taken for
    // exhaustion here.
    void* moved = Heap().realloc(block, bytes ? bytes : 1);
    if (!moved)
        MemOutOfMemory(file, line);
    return moved;
}

void MemFree(void* block) {
    if (block)
        Heap().free(block);
}

size_t MemSize(const void* block) { return Heap().size(block); }

void* MemDup(const void* source, size_t bytes, uint32_t flags, const char* file, int line) {
    void* block = MemAlloc(bytes, flags, file, line);
    if (bytes)
        std::memcpy(block, source, bytes);
    return block;
}

void* MemAllocSimple(size_t bytes) { return MemAlloc(bytes, 0, "base/rtl/mem", 25); }

void MemFreeSimple(void* block) { MemFree(block); }

void MemCopy(void* dest, const void* source, size_t bytes) {
    if (bytes)
        std::memcpy(dest, source, bytes);
}

void MemMove(void* dest, const void* source, size_t bytes) {
    if (bytes)
        std::memmove(dest, source, bytes);
}

void MemSet(void* dest, uint8_t value, size_t bytes) {
    if (bytes)
        std::memset(dest, value, bytes);
}

void MemZero(void* dest, size_t bytes) { MemSet(dest, 0, bytes); }

int MemCmp(const void* a, const void* b, size_t bytes) {
    if (!bytes)
        return 0;
    int r = std::memcmp(a, b, bytes);
    // memcmp promises only the sign of its result, so it is reduced to the three values callers
    // may compare with.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void MemCopyWords(uint32_t* dest, const uint32_t* source, size_t count) {
    for (size_t i = 0; i < count; ++i)
        dest[i] = source[i];
}

void OsGetMemoryStatus(OsMemoryStatus* status) {
    SysMemoryStatus s;
    SysGlobalMemoryStatus(&s);
    // Rounds down to whole megabytes: 3,500,000 bytes gives 3.
    status->totalPhys = uint32_t(s.totalPhys >> 20);
    status->availPhys = uint32_t(s.availPhys >> 20);
    status->totalPageFile = uint32_t(s.totalPageFile >> 20);
    status->availPageFile = uint32_t(s.availPageFile >> 20);
    status->totalVirtual = uint32_t(s.totalVirtual >> 20);
    status->availVirtual = uint32_t(s.availVirtual >> 20);
    status->memoryLoad = s.memoryLoad;
}
