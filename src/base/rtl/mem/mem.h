// The one heap interface of every module, and the byte operations.
//
// Allocation never returns null: running out of memory is fatal and writes
// one crash report. Every allocation names the caller's file and line (node
// pools pass a tag in the file's place); they appear only in that report.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t MAX_ALLOC = 0x7FFFFFFF;   // requests must be below this

constexpr uint32_t MEM_FLAG_GROW_IN_PLACE = 1;  // MemRealloc only: never move the block
constexpr uint32_t MEM_FLAG_ZERO = 2;           // zero-fill a new block

void* MemAlloc(size_t bytes, uint32_t flags, const char* file, int line);
// A null block behaves as MemAlloc. With MEM_FLAG_GROW_IN_PLACE the block is
// returned only when it already holds bytes; otherwise null comes back and
// the block stays valid with its contents: the one allocation call that
// reports failure. A grown tail is never zero-filled.
void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char* file, int line);
void MemFree(void* block);                 // null is allowed
size_t MemSize(const void* block);         // usable size, at least what was asked
void* MemDup(const void* source, size_t bytes, uint32_t flags, const char* file, int line);
void* MemAllocSimple(size_t bytes);
void MemFreeSimple(void* block);

// Never returns. The first call in the process raises the fatal assertion
// "Out of memory"; any later call, from any thread, only ends its own thread,
// so that one report is written.
[[noreturn]] void MemOutOfMemory(const char* file, int line);

void MemCopy(void* dest, const void* source, size_t bytes);   // ranges must not overlap
void MemMove(void* dest, const void* source, size_t bytes);
void MemSet(void* dest, uint8_t value, size_t bytes);
void MemZero(void* dest, size_t bytes);
int MemCmp(const void* a, const void* b, size_t bytes);       // -1, 0 or 1, bytes unsigned
void MemCopyWords(uint32_t* dest, const uint32_t* source, size_t count);

// In MB (bytes >> 20), and the memory load in percent.
struct OsMemoryStatus {
    uint32_t totalPhys;
    uint32_t availPhys;
    uint32_t totalPageFile;
    uint32_t availPageFile;
    uint32_t totalVirtual;
    uint32_t availVirtual;
    uint32_t memoryLoad;
};
void OsGetMemoryStatus(OsMemoryStatus* status);

// The heap behind the interface. Tests replace it to make allocation fail;
// tryResize answers whether the block can hold bytes without moving.
struct MemHeapOps {
    void* (*alloc)(size_t bytes);
    void* (*realloc)(void* block, size_t bytes);
    void (*free)(void* block);
    size_t (*size)(const void* block);
    bool (*tryResize)(void* block, size_t bytes);
};
const MemHeapOps* MemSetHeap(const MemHeapOps* ops);   // null restores the system heap

#define MEM_ALLOC(bytes) MemAlloc((bytes), 0, __FILE__, __LINE__)
#define MEM_ALLOC_ZERO(bytes) MemAlloc((bytes), MEM_FLAG_ZERO, __FILE__, __LINE__)
#define MEM_REALLOC(block, bytes) MemRealloc((block), (bytes), 0, __FILE__, __LINE__)
