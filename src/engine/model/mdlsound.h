// The sound services the model engine calls: ambient sounds started by the
// build and the key sounds of sequences.
//
// The client has no sound engine yet. Until it has, the services answer as
// an absent sound system (no sound is started, no handle is given), and tests
// install a recording table that keeps every call. The calls carry the sound
// system's names and arguments so that the real engine slots in unchanged.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"

#include <cstdint>

// A playing sound (tag 'asnd'); 0 when none was started.
using HSound = HHandle;

struct MdlSoundServices {
    // Starts a 3-D sound at a world position with one distance factor.
    HSound (*SndPlay3d)(const char16_t* path, uint32_t flags, const GrVector3* position, float distanceFactor);
    // Gives a keyed value to the script of a playing sound.
    void (*SndSetScriptParam)(HSound sound, uint32_t key, int32_t value);
};

// The table in force; never null.
const MdlSoundServices* MdlSound();
// Installs a table (null: the absent sound system again). The table must
// outlive its use.
void MdlSoundSet(const MdlSoundServices* services);
