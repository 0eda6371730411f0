// What a character view shows and sounds beside its animation: its
// footsteps (the step's sound, the armour's, the dust and the print), its
// voice with the mouth that follows it, the sounds that follow it, and the
// sounds of its fights. The views call these through their hook table and
// the actions' calls, which AvCharFxInstall fills. Game thread only.
#pragma once

#include "engine/agentview/avcharview.h"
#include "engine/sound/sndmain.h"

#include <cstdint>
#include <string>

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

// ---- ghost requests

// Modes of a request: link to the character at the model's own key,
// scale by its radius, follow the agent, stand at the point.
constexpr uint32_t AV_GHOST_LINK = 0x1;
constexpr uint32_t AV_GHOST_SCALE = 0x2;
constexpr uint32_t AV_GHOST_FOLLOW = 0x4;
constexpr uint32_t AV_GHOST_AT_POINT = 0x8;
// Requests one view may have waiting for their files.
constexpr uint32_t AV_GHOSTS_WAITING_MAX = 32;

struct PendingGhost {
    CCharView* owner;
    float duration;          // seconds; infinity: until stopped
    uint32_t fileId;
    std::u16string filename;
    uint32_t mode;
    uint32_t sequence;
    uint32_t teamColor;
    uint32_t ghostFlags;
    uint32_t modelFlags;
    float point[3];
    AgentId target;
};
// A request with the other fields 0; the caller fills them and submits.
PendingGhost* QueueGhost(CCharView* owner, const char16_t* path, uint32_t sequence, float duration, uint32_t mode);
// Creates the ghost now, or parks the request while its file is read.
void SubmitGhost(PendingGhost* request);
void PendingGhostsUpdate();
uint32_t PendingGhostsWaiting();
const PendingGhost* PendingGhostAt(uint32_t index);
void PendingGhostsShutdown();
void ShowGhostFile(CCharView* view, uint32_t fileId, AgentId target);
void ShowGhostPath(CCharView* view, const char16_t* path, AgentId target);
// The impact ghost between the view and the other agent (kind 0 normal,
// 1 attack outcome, 2 critical).
void ShowImpact(CCharView* view, uint32_t kind, AgentId toward);
// Whether a model file can be made now (the model engine's preload; tests
// put their own).
void AvGhostSetPreload(uint32_t (*preload)(const char16_t* path));

// The armour sound flags of a body slot of the view (the struck material);
// the equipment's answer (AV_SLOT_SOUND_NONE without armour there).
uint32_t AvSlotSoundFlags(CCharView* view, uint32_t slot);
