// The machine's memory, as the heap interface reports it.
#pragma once

#include <cstdint>

struct SysMemoryStatus {
    uint64_t totalPhys;
    uint64_t availPhys;
    uint64_t totalPageFile;
    uint64_t availPageFile;
    uint64_t totalVirtual;
    uint64_t availVirtual;
    uint32_t memoryLoad;   // percent of physical memory in use
};

void SysGlobalMemoryStatus(SysMemoryStatus* status);
