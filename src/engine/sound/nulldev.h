// The null sound device: does nothing at all and makes no sounds.
//
// The engine's device before start-up, after shutdown, when no other device
// could be chosen or started, and for the "nosound" switch. Every operation
// with a result answers 0, false, null, or "Unknown Device" and "Unknown
// Vendor" for the texts; Start fails, so that the engine never starts it.
#pragma once

#include "engine/sound/snddevice.h"

CSndDevice* SndNullDevice();
