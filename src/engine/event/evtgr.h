// The graphics device held for the life of the game context.
//
// The frame system hands its device over once at start-up; the event system
// keeps a reference until the game context is freed. Validating the device
// is the graphics front end's call, reached through a hook that the front
// end installs (until then every device counts as valid).
#pragma once

#include "base/rtl/shared/handle.h"

#include <cstdint>

// Keeps a duplicate of device ("device", "!s_grDevice"), releases it when
// the game context is freed, and has the front end validate the device: a
// device that does not validate is fatal ("Failed to validate Gr device").
void EvtGrValidateDevice(HHandle device);
// Closes the kept handle ("s_grDevice").
void EvtGrReleaseDevice();

// The front end's device validation: non-zero when the device and the work
// queued for it are usable. Null restores the default. Returns the previous
// one.
using EvtGrDeviceValidateProc = uint32_t (*)(HHandle device);
EvtGrDeviceValidateProc EvtGrSetDeviceValidateProc(EvtGrDeviceValidateProc proc);
