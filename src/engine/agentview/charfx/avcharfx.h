// What a character view shows and sounds beside its animation: its
// footsteps (the step's sound, the armour's, the dust and the print), its
// voice with the mouth that follows it, the sounds that follow it, and the
// sounds of its fights. The views call these through their hook table and
// the actions' calls, which AvCharFxInstall fills. Game thread only.
#pragma once

#include "engine/agentview/avcharview.h"
#include "engine/sound/sndmain.h"

#include <cstdint>

// Fills the views' hooks and the actions' calls; after the actions' own
// install and the character client's. AvCharFxRemove empties them again.
void AvCharFxInstall();
void AvCharFxRemove();

// The modules' start and end with the views (AvInit, AvShutdown).
void AvCharFxStart();
void AvCharFxShutdown();

// The missions where water has no step sounds of its own.
constexpr uint32_t AV_MISSION_DRY_WATER = 677;

// The surface a step of the view lands on (the map's kind, water's 32 or
// 36, 0 read as 4 on the ground and 12 on a raised plane).
uint32_t AvFootstepSurface(CCharView* view);
void PlayFootstep(CCharView* view, uint32_t foot);
// A voice at the view, unless its last one still plays; sound flags 0x10000
// move the mouth with it.
void PlayVoice(CCharView* view, const char16_t* path, uint32_t flags);
void StartLipSync(CCharView* view, HSound sound);
void StopLipSync(CCharView* view);
void MoveFollowedSounds(CCharView* view);
// A sound that follows the view until it ends; the view takes the handle.
void FollowSound(CCharView* view, HSound sound);

// The armour sound flags of a body slot of the view (the struck material);
// plain cloth when the view shows no armour there.
constexpr uint32_t AV_MATERIAL_DEFAULT = 0x1;
uint32_t AvSlotSoundFlags(CCharView* view, uint32_t slot);
