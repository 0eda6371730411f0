// The sound cache: turns a sound file name into playable data once. It
// opens the file (a disk path or an archive path naming a file id), has the
// decode thread decode it into a device buffer (or stream it while it
// plays, for long files), keeps the buffer for later plays within a byte
// budget, and starts the instances that wait for it.
//
// Entries are keyed by the path (A-Z compared without case) and the flags'
// pan, frequency and 3-D bits, so a 2-D and a 3-D use of one file are two
// entries whose buffers have different controls. An entry without
// instances waits in the LRU list; over budget the oldest are dropped.
//
// Game thread only.
#pragma once

#include "base/file/file.h"
#include "base/rtl/container/list.h"
#include "base/rtl/mem/mem.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"

#include <cstdint>
#include <string>

class CSndFilter;
struct SndInstance;

constexpr uint32_t SND_CACHE_KEY_FLAGS = 0x700;
constexpr uint32_t SND_CACHE_PATH_CHARS = 260;
constexpr uint32_t SND_CACHE_BUDGET_SMALL = 16777216;
constexpr uint32_t SND_CACHE_BUDGET_MEDIUM = 33554432;
constexpr uint32_t SND_CACHE_BUDGET_LARGE = 67108864;

struct SndCacheEntry {
    std::u16string path;
    uint32_t hash = 0;
    uint32_t flags = 0;
    HFile file = nullptr;
    const void* data = nullptr;      // locked while loading (and while streams read it)
    uint32_t dataBytes = 0;
    bool usable = true;
    bool dropped = false;            // gave up its buffer: the next request reads the file again
    SndWaveFormat format{};
    CSndBuffer* buffer = nullptr;
    uint32_t bufferSize = 0;
    uint32_t cacheBytes = 0;
    HDecodeTask task = nullptr;
    HSndScriptCode script = nullptr;  // the file is a sound script
    CSndFilter* meter = nullptr;
    float level = 0.0f;
    TList<SndInstance> sounds;
    TLink allLink;
    TLink pendingLink;
    TLink lruLink;

    SndCacheEntry();
};

// Makes an instance for the request (null when the single flag finds the
// entry in use), then runs the entry's load step. The instance may have been
// destroyed by it: SndSoundIsLive tells.
SndInstance* SndCacheRequest(const char16_t* path, void* handleObject, const SndInfo& info);

// Entry operations for the instances.
void SndCacheAddSound(SndCacheEntry* entry, SndInstance* sound);
void SndCacheRemoveSound(SndCacheEntry* entry, SndInstance* sound);
// Another buffer on the entry's data, or null (the entry then drops its own
// so that the next request decodes again).
CSndBuffer* SndCacheTakeBuffer(SndCacheEntry* entry);
// A stream instance's task: created on the first call, polled after. True
// when the instance may start (its buffer is set), false while it waits;
// a stream that came back without a ring leaves the entry unusable and the
// instance without a buffer (true: the start then fails).
bool SndCacheStartStream(SndCacheEntry* entry, SndInstance* sound);
void SndCacheDropStreamBytes(SndCacheEntry* entry);
void SndCacheAdvanceMeter(SndCacheEntry* entry, uint32_t ms);
float SndCacheLevel(const SndCacheEntry* entry);

// The parts table's entries.
void SndCacheSetBudget();
void SndCacheAdvance();
void SndCacheEvict();
void SndCacheDropSounds();
void SndCacheShutdown();

// Where the budget's memory figure comes from (null: OsGetMemoryStatus).
void SndCacheSetMemoryStatus(void (*query)(OsMemoryStatus* status));
uint32_t SndCacheBudget();
uint32_t SndCacheBytes();
uint32_t SndCacheEntryCount();
uint32_t SndCachePendingCount();
uint32_t SndCacheLruCount();
// Whether a pending entry waits for its file's read (tests wait for it).
bool SndCacheReading();
// The entry of a path and flags, or null (tests).
SndCacheEntry* SndCacheFind(const char16_t* path, uint32_t flags);
