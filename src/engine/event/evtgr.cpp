/*
 * Holds one duplicated device handle, from EvtGrValidateDevice until EvtGrReleaseDevice runs as
 * the game-end procedure, and asks a replaceable hook whether the device is valid.
 */
#include "engine/event/evtgr.h"

#include "core/error/error.h"
#include "engine/event/event.h"

#include <atomic>

namespace {

uint32_t NoFrontEnd(HHandle) { return 1; }

std::atomic<EvtGrDeviceValidateProc> s_validate{NoFrontEnd};

// The game context's thread only.
HHandle s_grDevice = nullptr;

}  // namespace

void EvtGrValidateDevice(HHandle device) {
    ASSERT(device);
    ASSERT(!s_grDevice);
    s_grDevice = HandleDuplicate(device);
    EventSetGameEndProc(EvtGrReleaseDevice);
    // The duplicate and its release are already set up, so EvtGrReleaseDevice can still close it
    // after a failed validation.
    if (!s_validate.load()(device))
        ErrorAssert("Failed to validate Gr device", __FILE__, __LINE__);
}

void EvtGrReleaseDevice() {
    ASSERT(s_grDevice);
    HandleClose(s_grDevice);
    s_grDevice = nullptr;
}

EvtGrDeviceValidateProc EvtGrSetDeviceValidateProc(EvtGrDeviceValidateProc proc) {
    return s_validate.exchange(proc ? proc : NoFrontEnd);
}
