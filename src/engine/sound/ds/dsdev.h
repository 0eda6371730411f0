// The DirectSound device: the sound device interface on DirectSound 8,
// loaded at run time from "dsound.dll" (sys/dsound answers for it).
//
// It uses hardware buffers and the hardware 3-D listener where the card
// offers them, EAX 2.0 or 3.0 reverb through property sets where the card
// supports them, and describes the sound card in the crash report. It
// registers under SND_DEVICE_NAME_DS (SndRegisterDsDevice); the sound
// engine chooses it by preference, or when hardware 3-D is on.
//
// A driver that goes away (NODRIVER from any call) or a buffer still lost
// after its one restore puts the device in the lost state, which makes the
// engine shut it down at its next step.
#pragma once

#include "engine/sound/snddevice.h"

CSndDevice* SndDsDevice();
// Makes the DirectSound device choosable by the sound engine.
void SndRegisterDsDevice();

// What the last start found and uses, for tests.
struct SndDsFound {
    uint32_t descriptionSize;    // 36, or 20 where the longer one is refused
    uint32_t eaxDetected;        // 0, 2..5
    uint32_t eaxInUse;           // 0, 2, 3
    bool listener;               // a 3-D primary buffer and its listener
    uint32_t deviceCount;        // devices the report counted
    uint32_t commitFailures;
};
SndDsFound SndDsGetFound();
