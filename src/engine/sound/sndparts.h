// The engine's parts behind the API: sound instances with their scripts,
// envelopes and voice allocation; the sound cache; the decode thread; and
// music. The API reaches them only through this table, so that each part
// slots in as it is built and the API's tests can see what it asks of them.
//
// The table in force at the start holds the instances with their scripts
// (sndsound.h, sndscript.h), the cache (sndcache.h), the decode thread
// (sndthread.h) and music (sndmusic.h, musicplugin.h).
#pragma once

#include "engine/sound/sndenv.h"
#include "engine/sound/sndinfo.h"

#include <cstdint>

// A playing sound of the instances part; the API holds it only behind a
// handle.
struct SndInstance;

// Numbers of SndGetStat.
constexpr uint32_t SND_STAT_SOUNDS = 0;        // playing sounds that are not streams
constexpr uint32_t SND_STAT_STREAMS = 1;
constexpr uint32_t SND_STAT_SCRIPTS = 2;
constexpr uint32_t SND_STAT_CACHE_BYTES = 3;
constexpr uint32_t SND_STAT_FULL_DECODES = 4;

struct SndParts {
    // Instances. create makes the sound of the path (null: none; the handle
    // then has no sound); sound is the handle's object, which the instance
    // keeps to tell it when the sound ends (SndHandleSoundEnded).
    SndInstance* (*create)(const char16_t* path, SndInfo* info, void* handleObject);
    void (*stop)(SndInstance* sound, uint32_t fadeMs);
    void (*release)(SndInstance* sound);        // plays on to its end
    float (*level)(SndInstance* sound);
    void (*setVolume)(SndInstance* sound, float volume);
    void (*setPosition)(SndInstance* sound, const CVector3& position);
    void (*setScriptParam)(SndInstance* sound, uint32_t key, int32_t value);
    void (*stopAll)(uint32_t fadeMs);
    void (*destroyAll)();                       // sounds, scripts, instances and their pool
    void (*restartAll)();                       // scripts to their start, playing sounds destroyed
    void (*refreshType)(uint32_t type);         // re-applies the volume of the type's sounds
    void (*refreshAll)();
    void (*destroyFinished)();
    void (*runScripts)();
    void (*allocateVoices)();
    void (*stepSounds)();                       // envelopes, meters, buffer environments
    // Up to SND_ENVIRONMENT_BLEND_MAX environment sounds from the head of
    // the environment list; the count.
    uint32_t (*environmentSounds)(SndEnvironmentSound* out);
    uint32_t (*stat)(uint32_t which);

    // The cache.
    void (*cacheSetBudget)();
    void (*cacheAdvance)();
    void (*cacheEvict)();
    void (*cacheDropSounds)();                  // every entry that is not a compiled script
    void (*cacheShutdown)();

    // The decode thread.
    bool (*decodeStart)();
    void (*decodeStop)();
    void (*decodeCollect)();

    // Music.
    void (*musicDestroyAll)();
    void (*musicRefresh)();
    void (*musicUpdate)();
    void (*musicStop)(uint32_t fadeMs);
    uint32_t (*musicPluginState)();
};

// The table in force (every entry set).
const SndParts* SndGetParts();
// Installs a table (copied); null entries take the built parts' answers,
// a null table restores them all.
void SndSetParts(const SndParts* parts);

// The instances part tells a handle that its sound has ended or was
// destroyed: the handle then reports that it is not playing.
void SndHandleSoundEnded(void* handleObject);

// One row of the quality table.
struct SndQualityRow {
    uint32_t voices;
    uint32_t fullDecodes;          // full-decode tasks in flight at most
    uint32_t volumeRefreshMs;
    uint32_t commitSoftwareMs;     // 3-D commit interval in software mode
    uint32_t commitHardwareMs;     // and in the hardware modes
    uint32_t decodePasses;         // decode steps of a full decode per service
    float listenerMove;            // squared units
    float listenerTurn;            // cosine
};
const SndQualityRow& SndGetQualityRow(uint32_t level);
