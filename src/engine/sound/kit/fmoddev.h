// The sound-kit device: the sound device interface on the sound kit
// (sys/sndkit), the engine's default output.
//
// Every sound is a kit sample made from 16-bit PCM in memory; a sound plays
// on one kit channel, and a duplicate is another sound on the same sample,
// so that the sample lives until the last sound on it is released. All the
// kit calls are made under the device's one lock, which is held for that
// call only: the game thread and the decode thread both call the device.
//
// The device registers under SND_DEVICE_NAME_FMOD (SndRegisterKitDevice).
// Start fails without the engine's window (SndSetWindow) and logs
// "Unable to initialize FMod." at any failed step.
#pragma once

#include "engine/sound/snddevice.h"

#include <cstddef>

CSndDevice* SndKitDevice();
// Makes the kit device choosable by the sound engine.
void SndRegisterKitDevice();

// The largest sound created without data (the scratch buffer's bytes).
constexpr size_t SND_KIT_SCRATCH_BYTES = 1411200;

// What the last start found, for tests: the device name, EAX support (0,
// 2..4) and the driver count.
struct SndKitFound {
    const char* deviceName;
    uint32_t eaxSupport;
    uint32_t driverCount;
};
SndKitFound SndKitGetFound();
