#include "base/rtl/upgrade/dataupgrade.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

uint32_t DataUpgrade(uint32_t bytes, const void* data, uint32_t fromVersion, uint32_t toVersion,
                     const DataUpgradeProc* procs, uintptr_t userValue, TArray<uint8_t>* output) {
    ASSERT(output);
    // Steps write alternately into the caller's array and this one, so that
    // no step reads the buffer it writes.
    TArray<uint8_t> spare(256);
    TArray<uint8_t>* buffers[2] = {output, &spare};
    const uint8_t* current = static_cast<const uint8_t*>(data);
    uint32_t currentBytes = bytes;
    TArray<uint8_t>* holder = nullptr;   // the array current lives in, if any
    uint32_t version = fromVersion;
    for (uint32_t step = 0; version < toVersion && procs[version]; ++step) {
        TArray<uint8_t>* target = buffers[step & 1];
        target->SetCount(0);
        if (!procs[version](currentBytes, current, userValue, target))
            break;
        current = target->Ptr();
        currentBytes = target->Count();
        holder = target;
        ++version;
    }
    if (holder != output) {
        output->SetCountAlloc(currentBytes, currentBytes);
        if (currentBytes)
            MemCopy(output->Ptr(), current, currentBytes);
    }
    return version;
}
