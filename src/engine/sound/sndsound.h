// Sound instances: one playing use of a cached sound file. This decides
// which instances get a device voice (per-category play limits filled by
// distance, a cap of SND_MAX_PLAYING playing sounds with eviction by
// importance, culling of 3-D sounds beyond the audible range) and runs their
// envelopes and occlusion.
//
// The playing set holds every sound that has a voice or waits for its data;
// its top is always a sound of the lowest importance. Looping 3-D sounds
// also sit in a list of their own: at each 3-D commit the voice allocation
// pass gives voices to the nearest of each category and culls the rest.
//
// Game thread only.
#pragma once

#include "base/rtl/container/list.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndinfo.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"

#include <cstdint>

struct SndCacheEntry;
struct SndCategory;

constexpr uint32_t SND_MAX_PLAYING = 256;
constexpr uint32_t SND_IMPORTANCE_LEVELS = 7;

// Occlusion: the ear sits this far below the listener; lines shorter than
// the root of the near limit are never tested; the level of a blocked line
// falls with the squared length up to the far limit.
constexpr float SND_OCCLUSION_EAR_DROP = 120.0f;
constexpr float SND_OCCLUSION_NEAR_SQUARED = 57600.0f;
constexpr float SND_OCCLUSION_FAR_SQUARED = 35942400.0f;
constexpr float SND_OCCLUSION_BLOCKED_BELOW = 0.75f;
constexpr uint32_t SND_OCCLUSION_TESTS_PER_STEP = 2;
constexpr uint32_t SND_OCCLUSION_QUALITY = 3;   // tests run from this quality level up

struct SndInstance {
    SndInfo info;
    SndCacheEntry* entry = nullptr;
    SndCategory* category = nullptr;
    CSndBuffer* buffer = nullptr;
    HDecodeTask streamTask = nullptr;
    HSndScriptContext script = nullptr;   // an instance of a script entry, once started
    uint32_t scriptDueMs = 0;
    bool inEnvironmentList = false;
    void* handleObject = nullptr;
    uint32_t importance = 0;
    uint32_t startMs = 0;
    uint32_t lastEnvelopeMs = 0;
    uint32_t lastMeterMs = 0;
    float distanceSquared = 0.0f;
    bool culled = false;
    bool played = false;          // the device was told to play it
    bool streamCounted = false;   // its ring counts in the cache's bytes
    bool inStreamCount = false;   // counts in the stream count
    bool inPlayingSet = false;
    SndBufferEnvironment environment{};
    float occlusionLevel = 1.0f;  // the target
    bool occlusionTested = false;
    bool occlusionApplied = false;
    uint32_t nextOcclusionMs = 0;

    TLink allLink;
    TLink checkLink;
    TLink envelopeLink;
    TLink loop3dLink;
    TLink entryLink;
    TLink playingLink;
};

// The map's line test for occlusion: false when no map is loaded, else the
// free fraction of the line (1: nothing in the way).
using SndLineTestFn = bool (*)(const CVector3& from, const CVector3& to, float* freeFraction);
// Null: no map (nothing is occluded).
void SndSetLineTest(SndLineTestFn fn);

// Importance from the flags: looping 6; else by type 4, 3, 2 → 5, 4, 3;
// important 2; type 1 → 1; else 0.
uint32_t SndImportance(uint32_t flags);

// ---- for the cache

// A new instance of the entry (linked to it and to the handle object, in
// the playing set), not yet started.
SndInstance* SndSoundCreate(SndCacheEntry* entry, void* handleObject, const SndInfo& info);
// Starts a cached sound once its entry's data is ready (a stream once its
// ring came back). False: it cannot play, and the caller destroys it.
bool SndSoundStart(SndInstance* sound);
// Starts an instance of a script entry: its context is made and it is due
// in the script queue at once (it leaves the playing set: a script has no
// voice of its own).
void SndSoundStartScript(SndInstance* sound, HSndScriptCode code);
void SndSoundDestroy(SndInstance* sound);
bool SndSoundIsLive(const SndInstance* sound);

// ---- the parts table's entries

SndInstance* SndSoundRequest(const char16_t* path, SndInfo* info, void* handleObject);
void SndSoundStop(SndInstance* sound, uint32_t fadeMs);
void SndSoundRelease(SndInstance* sound);
float SndSoundLevel(SndInstance* sound);
void SndSoundSetVolume(SndInstance* sound, float volume);
void SndSoundSetPosition(SndInstance* sound, const CVector3& position);
void SndSoundStopAll(uint32_t fadeMs);
void SndSoundDestroyAll();
void SndSoundRestartAll();   // scripts to their start, other sounds destroyed
void SndSoundSetScriptParam(SndInstance* sound, uint32_t key, int32_t value);
void SndSoundRunScripts();
uint32_t SndSoundEnvironmentSounds(SndEnvironmentSound* out);
void SndSoundRefreshType(uint32_t type);
void SndSoundRefreshAll();
void SndSoundDestroyFinished();
void SndSoundAllocateVoices();
void SndSoundStep();
uint32_t SndSoundStat(uint32_t which);

// For tests and diagnostics.
uint32_t SndSoundPlayingCount();
uint32_t SndSoundInstanceCount();
uint32_t SndSoundStreamCount();
