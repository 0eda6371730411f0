// Global memory blocks, as the data objects of the framework hand text over.
#include "sys/ime/ime_internal.h"

#include "core/error/error.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// Allocates each block as one piece of memory, header first and data behind it, so the handle is
// the header's address and locking gives the address of the data. The engine's tsf state can make
// allocation fail and counts the live blocks: allocating adds one, freeing takes one off. A medium
// is released through its releaser if it has one, else by freeing its block.
struct SysGlobalTag {
    size_t bytes;
    bool moveable;
    uint32_t locks;
    alignas(std::max_align_t) unsigned char data[1];
};

using namespace ISysIme;

SysHGlobal SysGlobalAlloc(uint32_t flags, size_t bytes) {
    Tsf& t = Eng().tsf;
    // Sizes beyond any text fail as out of memory rather than reach the
    // allocator (which the sanitizers make stop the program).
    if (t.failGlobalAlloc || bytes >= (size_t(1) << 32))
        return nullptr;
    // A request for 0 bytes still gets one data byte.
    void* memory = std::malloc(offsetof(SysGlobalTag, data) + (bytes ? bytes : 1));
    if (!memory)
        return nullptr;
    auto* block = new (memory) SysGlobalTag;
    block->bytes = bytes;
    block->moveable = (flags & SYS_GMEM_MOVEABLE) != 0;
    block->locks = 0;
    if (flags & SYS_GMEM_ZEROINIT)
        std::memset(block->data, 0, bytes);
    ++t.liveGlobals;
    return block;
}

void* SysGlobalLock(SysHGlobal block) {
    if (!block || (block->moveable && block->bytes == 0))
        return nullptr;
    ++block->locks;
    return block->data;
}

bool SysGlobalUnlock(SysHGlobal block) {
    if (!block || block->locks == 0)
        return false;
    // True while locks remain: after two locks, the first unlock gives true and the second false.
    return --block->locks != 0;
}

size_t SysGlobalSize(SysHGlobal block) { return block ? block->bytes : 0; }

void SysGlobalFree(SysHGlobal block) {
    if (!block)
        return;
    ASSERT(Eng().tsf.liveGlobals > 0);
    --Eng().tsf.liveGlobals;
    block->~SysGlobalTag();
    std::free(block);
}

void SysReleaseStgMedium(SysStgMedium* medium) {
    if (!medium)
        return;
    if (medium->releaser)
        medium->releaser->Release();
    else if (medium->tymed == SYS_TYMED_HGLOBAL)
        SysGlobalFree(medium->global);
    // With the fields cleared, releasing the same medium again does nothing.
    medium->tymed = 0;
    medium->global = nullptr;
    medium->releaser = nullptr;
}
