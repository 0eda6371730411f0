// The sound services the model engine calls, and the model's sounds: the
// ambient sounds started by the build and the key sounds of sequences,
// which follow the model while they play.
//
// The client has no sound engine yet. Until it has, the services answer as
// an absent sound system (no sound is started, no handle is given), and tests
// install a recording table that keeps every call. The calls carry the sound
// system's names and arguments so that the real engine slots in unchanged.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"

#include <cstdint>

class CModel;
struct SeqState;

// A playing sound (tag 'asnd'); 0 when none was started. Its holder closes
// it with HandleClose.
using HSound = HHandle;

struct MdlSoundServices {
    // Starts a 3-D sound at a world position with one distance factor.
    HSound (*SndPlay3d)(const char16_t* path, uint32_t flags, const GrVector3* position, float distanceFactor);
    // Gives a keyed value to the script of a playing sound.
    void (*SndSetScriptParam)(HSound sound, uint32_t key, int32_t value);
    // Moves a playing sound: 1 while it still plays, 0 once it has ended.
    uint32_t (*SndSetPosition)(HSound sound, const GrVector3* position);
};

// The table in force; never null, and no entry of it is null.
const MdlSoundServices* MdlSound();
// Installs a table (null: the absent sound system again); an entry left
// null answers as the absent system does. The table is copied.
void MdlSoundSet(const MdlSoundServices* services);

// Flags of a key sound, and the one added when the model asks for it
// (MODEL_CREATE_SOUND_FLAG).
constexpr uint32_t MDL_KEY_SOUND_FLAGS = 0x801;
constexpr uint32_t MDL_KEY_SOUND_EXTRA_FLAG = 0x2000;

// Plays the sound keys of the state's sequence whose times (relative to the
// sequence's start) lie in [from, to), at their places on the model. Keys
// that name a sound path the skeleton lacks are skipped and logged.
void SoundKeysFire(CModel* model, const SeqState* state, int32_t from, int32_t to);
// Moves the model's sounds with it and lets go of those that have ended;
// MODEL_FLAG_SOUNDS_PLAYING stays set while any remains.
void ModelSoundsUpdate(CModel* model);
