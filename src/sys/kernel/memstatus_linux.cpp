#include "sys/kernel/memstatus.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

void SysGlobalMemoryStatus(SysMemoryStatus* status) {
    *status = {};
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return;
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    status->totalPhys = uint64_t(info.totalram) * unit;
    status->availPhys = uint64_t(info.freeram + info.bufferram) * unit;
    status->totalPageFile = uint64_t(info.totalram + info.totalswap) * unit;
    status->availPageFile = uint64_t(info.freeram + info.bufferram + info.freeswap) * unit;
    // The address space a process may use: its limit, or the user half of
    // the 48-bit x86-64 space when there is none.
    rlimit limit;
    uint64_t space = 1ull << 47;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space = limit.rlim_cur;
    status->totalVirtual = space;
    status->availVirtual = space;
    if (status->totalPhys)
        status->memoryLoad = uint32_t(100 - status->availPhys * 100 / status->totalPhys);
}
