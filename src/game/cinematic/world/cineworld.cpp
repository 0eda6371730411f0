// The cinematic client's services in the world: the map, the agent views,
// the sound engine, the post-processing and the downloads.
#include "game/cinematic/world/cineworld.h"

#include "base/file/file.h"
#include "download/download.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "engine/map/record/maprecord.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"

namespace {

void PauseStreaming() {
    if (MapIsCreated())
        MapPauseStreaming();
}

float GroundHeight(float x, float y) { return MapIsCreated() ? MapGetTerrainAltitude(x, y, 0) : 0.0f; }

// Event 89's terrain switch: the map's terrain updates on or off.
void EnableTerrainUpdates(uint32_t flag) {
    if (MapIsCreated())
        MapEnableTerrainUpdates(flag);
}

uint32_t MapId() { return MapIsCreated() ? MapGetId() : 0; }

bool ViewPosition(uint32_t agent, float out[3]) {
    if (!AvGetType(agent))
        return false;
    AvGetPosition(out, agent);
    return true;
}

void PlaySpecial(uint32_t agent, uint32_t sequence, uint32_t loop, uint32_t variant) {
    AvCharPlaySpecial(agent, sequence, loop, variant);
}

// The character views have no lip-sync and no weapon hiding of their own
// yet: the calls reach nothing until they do.
void LipSyncStart(uint32_t, uintptr_t) {}
void LipSyncStop(uint32_t) {}
void CinematicAct(uint32_t, uint32_t) {}
// The post-processing has no levels stage yet.
void SetLevels(float, float) {}

uintptr_t Play(uint32_t fileId, uint32_t flags, const float* position) {
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    if (position) {
        const CVector3 point = {position[0], position[1], position[2]};
        return reinterpret_cast<uintptr_t>(SndPlay3d(path, flags, &point, 1.0f));
    }
    return reinterpret_cast<uintptr_t>(SndPlay(path, flags));
}

void SetHandleVolume(uintptr_t sound, float volume) { SndSetHandleVolume(reinterpret_cast<HSound>(sound), volume); }
void Stop(uintptr_t sound, uint32_t fadeMs) { SndStop(reinterpret_cast<HSound>(sound), fadeMs); }
void RegisterCallback(void (*callback)(uintptr_t), uint32_t key) { SndRegisterCallback(callback, key, 0); }

const CinematicCliServices s_default = {
    PauseStreaming,
    MapResumeStreaming,
    MapId,
    GroundHeight,
    MapEnvFade,
    EnableTerrainUpdates,
    AvCinematicBegin,
    AvCinematicEnd,
    ViewPosition,
    AvGetHeight,
    AvCharFadeTo,
    LipSyncStart,
    LipSyncStop,
    CinematicAct,
    PlaySpecial,
    AvCharEndSpecial,
    AvCharPlaySeq,
    AvCharStopSeq,
    AvCharSetSeqWeight,
    SndGetVolume,
    SndSetVolume,
    SndSetTypeScale,
    Play,
    SetHandleVolume,
    Stop,
    SndSetValue,
    RegisterCallback,
    SndUnregisterCallback,
    PostProcFadeIn,
    PostProcFadeOut,
    PostProcSetBlur,
    SetLevels,
    PostProcSetTint,
    DownloadSetSuspended,
    AgentRegisterDef,
};
}  // namespace

const CinematicCliServices& CinematicWorldServices() { return s_default; }
