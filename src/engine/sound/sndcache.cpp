// The sound cache: entries by path and flags, their load steps, the budget
// and the LRU list.
#include "engine/sound/sndcache.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndsound.h"

#include <unordered_map>
#include <vector>

// The list runs through a link inside each SndInstance, so an instance can be in the list of only
// one entry at a time.
SndCacheEntry::SndCacheEntry() : sounds(&SndInstance::entryLink) {}

namespace {

// Below these many megabytes of physical memory the budget is smaller.
constexpr uint32_t SND_CACHE_SMALL_BELOW_MB = 272;
constexpr uint32_t SND_CACHE_MEDIUM_BELOW_MB = 400;

// An entry is in all from its creation. It can be in pending and lru at the same time, since each
// list has its own link. bytes is the sum of the entries' cacheBytes and is compared with budget
// by SndCacheEvict.
struct CacheState {
    TList<SndCacheEntry> all{&SndCacheEntry::allLink};
    TList<SndCacheEntry> pending{&SndCacheEntry::pendingLink};
    TList<SndCacheEntry> lru{&SndCacheEntry::lruLink};
    // A multimap, because one path with different key flags gives several entries under the same
    // hash, and different paths can collide.
    std::unordered_multimap<uint32_t, SndCacheEntry*> byHash;
    uint32_t bytes = 0;
    uint32_t budget = SND_CACHE_BUDGET_SMALL;
    uint32_t count = 0;
    void (*memoryStatus)(OsMemoryStatus*) = nullptr;
};

// Made on first use and never deleted, so it is still there while static objects are destroyed at
// exit.
CacheState& Cache() {
    static CacheState* s_cache = new CacheState();
    return *s_cache;
}

// Folds ASCII letters only. HashPath and SamePath must both use it, or paths differing only in
// case would land under different hashes and never be compared.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

uint32_t HashPath(const std::u16string& path) {
    uint32_t hash = 2166136261u;
    for (char16_t c : path) {
        hash ^= Fold(c);
        hash *= 16777619u;
    }
    return hash;
}

bool SamePath(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// Flags outside SND_CACHE_KEY_FLAGS are ignored, so requests that differ only in those share one
// entry. The path is compared as well because equal hashes do not prove equal paths.
SndCacheEntry* Find(const std::u16string& path, uint32_t hash, uint32_t flags) {
    auto range = Cache().byHash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        SndCacheEntry* e = it->second;
        if ((e->flags & SND_CACHE_KEY_FLAGS) == (flags & SND_CACHE_KEY_FLAGS) && SamePath(e->path, path))
            return e;
    }
    return nullptr;
}

void LogEntry(const char* format, const SndCacheEntry* entry) {
    const std::u16string shown = FileRefFromPath(entry->path.c_str());
    LogMsg(LOG_SEVERITY_ERROR, format, shown.c_str());
}

// The entry and the total move by the same amount, which lets DestroyEntry take off whatever the
// entry still has counted.
void Count(SndCacheEntry* entry, uint32_t bytes) {
    entry->cacheBytes += bytes;
    Cache().bytes += bytes;
}

void Uncount(SndCacheEntry* entry, uint32_t bytes) {
    ASSERT_MSG(Cache().bytes >= bytes, "s_cacheBytes >= m_bufferSize");
    ASSERT_MSG(entry->cacheBytes >= bytes, "m_cacheBytes >= m_bufferSize");
    entry->cacheBytes -= bytes;
    Cache().bytes -= bytes;
}

// The data is a lock on the file, so it is given back before the handle closes. Cleared fields
// make a second call do nothing.
void CloseFile(SndCacheEntry* entry) {
    if (entry->data) {
        ASSERT_MSG(entry->file, "m_file");
        FileUnlock(entry->file, entry->data);
        entry->data = nullptr;
        entry->dataBytes = 0;
    }
    if (entry->file) {
        HandleClose(entry->file);
        entry->file = nullptr;
    }
}

// A failed open leaves the entry in place but unusable, and Load then returns true at once instead
// of waiting for a file.
void OpenFile(SndCacheEntry* entry) {
    uint32_t error = 0;
    entry->file = FileOpen(entry->path.c_str(), FILE_OPEN_READ, &error);
    if (!entry->file) {
        LogEntry("Sound '%S' not found", entry);
        entry->usable = false;
    }
}

// The entry must have no sounds left. Its bytes leave the total here, so the caller must not
// uncount them too.
void DestroyEntry(SndCacheEntry* entry) {
    CacheState& c = Cache();
    ASSERT_MSG(!entry->sounds.Head(), "!m_sounds.Head()");
    if (entry->buffer)
        SndDevice()->Release(entry->buffer);
    ASSERT_MSG(c.bytes >= entry->cacheBytes, "s_cacheBytes >= m_cacheBytes");
    c.bytes -= entry->cacheBytes;
    CloseFile(entry);
    if (entry->task)
        HandleClose(entry->task);
    if (entry->script)
        HandleClose(entry->script);
    if (entry->meter)
        SndFilterChainRelease(entry->meter);
    auto range = c.byHash.equal_range(entry->hash);
    for (auto it = range.first; it != range.second; ++it) {
        // Entries can share a hash, so the right one is found by pointer. The erase invalidates
        // the iterator, hence the break.
        if (it->second == entry) {
            c.byHash.erase(it);
            break;
        }
    }
    --c.count;
    delete entry;
}

// The type a sound of the entry plays as: that of its first instance (whose
// type 0 has become its category's), else the request's.
uint32_t EntryType(const SndCacheEntry* entry) {
    const SndInstance* first = entry->sounds.Head();
    return (first ? first->info.flags : entry->flags) & SND_FLAG_TYPE_MASK;
}

// Whether audio is decoded now: loops, music and dialog always; other
// one-shots only while their type is audible and the level's full decodes
// are not all in flight.
bool DecodeNow(const SndCacheEntry* entry) {
    const uint32_t type = EntryType(entry);
    if ((entry->flags & SND_FLAG_LOOPING) || type == SND_TYPE_MUSIC || type == SND_TYPE_DIALOG)
        return true;
    // A type past the range never reaches SndGetVolume and is not decoded.
    if (type >= SND_NUM_TYPES)
        return false;
    return SndGetVolume(type) >= 0.01f && SndDecodeFullDecodes() < g_snd.row.fullDecodes;
}

// The load, up to the data being ready (a buffer, or a streaming entry);
// false while it has to wait.
bool Load(SndCacheEntry* entry) {
    // These states need no more loading. A streaming entry has no buffer of its own:
    // SndCacheStartStream decodes one for each sound.
    if (entry->buffer || entry->script || (entry->flags & SND_FLAG_STREAMING) || !entry->usable)
        return true;
    if (!entry->task) {
        // Reached when an earlier call closed the file without decoding, as when DecodeNow
        // refused. The next request for that entry then marks it unusable.
        if (!entry->file) {
            entry->usable = false;
            return true;
        }
        if (!FileIsReady(entry->file))
            return false;
        entry->data = FileLock(entry->file, &entry->dataBytes);
        if (SndScriptIsScript(entry->data, entry->dataBytes)) {
            entry->script = SndScriptCompile(entry->path.c_str(), entry->data, entry->dataBytes);
            // Must come before CloseFile, which sets dataBytes to zero.
            Count(entry, entry->dataBytes);
            CloseFile(entry);
            return true;
        }
        if (!DecodeNow(entry)) {
            // Stays without data, playing nothing, until it is evicted.
            CloseFile(entry);
            return true;
        }
        if (!SndDecodeOpens(entry->data, entry->dataBytes)) {
            LogEntry("Sound '%S' is not MP3 audio", entry);
            entry->usable = false;
            CloseFile(entry);
            return true;
        }
        if ((entry->flags & SND_FLAG_METER) && !entry->meter)
            entry->meter = SndFilterCreate(SND_FILTER_LEVEL_METER);
        if (SndDecodeShouldStream(entry->data, entry->dataBytes, entry->flags)) {
            // The file stays open and locked here, because SndCacheStartStream passes its data to
            // a decode for each sound.
            entry->flags |= SND_FLAG_STREAMING;
            return true;
        }
        entry->task = SndDecode(entry->file, entry->data, entry->dataBytes, entry->flags, entry->meter,
                                g_snd.row.decodePasses);
    }
    CSndBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    // Until the poll reports the end, the file and its lock are kept for the running decode; only
    // then does CloseFile run below.
    if (!SndDecodePoll(&entry->task, &buffer, &bytes, &format))
        return false;
    // No buffer: nothing decoded, or the file's counts dropped it all.
    entry->usable = buffer != nullptr;
    if (buffer) {
        entry->buffer = buffer;
        entry->bufferSize = bytes;
        entry->format = format;
        Count(entry, bytes);
    }
    CloseFile(entry);
    return true;
}

// Moves an entry on as far as it can go without blocking, then starts its waiting sounds. An entry
// that still has to wait stays in pending, where SndCacheAdvance tries it again.
void LoadStep(SndCacheEntry* entry) {
    CacheState& c = Cache();
    if (!Load(entry)) {
        if (!entry->pendingLink.IsLinked())
            c.pending.Link(entry, LIST_LINK_BEFORE);
        return;
    }
    // Instances may destroy one another (the cap), so each is checked
    // before it is started.
    std::vector<SndInstance*> sounds;
    for (SndInstance* s = entry->sounds.Head(); s; s = entry->sounds.Next(s))
        sounds.push_back(s);
    bool waiting = false;
    for (SndInstance* s : sounds) {
        // The live check has to come first, since s may have been destroyed by an earlier turn of
        // this loop and must not be read before it. Sounds that already have a buffer or script
        // are running and are left alone.
        if (!SndSoundIsLive(s) || s->entry != entry || s->buffer || s->script || s->culled)
            continue;
        if (entry->script) {
            SndSoundStartScript(s, entry->script);
            continue;
        }
        // One stream that is not ready does not hold up the other sounds; it only keeps the entry
        // pending. After a failed stream the entry is unusable and the sound goes on to
        // SndSoundStart.
        if ((entry->flags & SND_FLAG_STREAMING) && entry->usable && !SndCacheStartStream(entry, s)) {
            waiting = true;
            continue;
        }
        if (!SndSoundStart(s))
            SndSoundDestroy(s);
    }
    if (!waiting)
        entry->pendingLink.Unlink();
    else if (!entry->pendingLink.IsLinked())
        c.pending.Link(entry, LIST_LINK_BEFORE);
    // Reached on each completed step, so a sound that joins a loaded entry resets the meter too.
    if (entry->meter)
        SndFilterChainReset(entry->meter);
}

}  // namespace

SndInstance* SndCacheRequest(const char16_t* path, void* handleObject, const SndInfo& info) {
    CacheState& c = Cache();
    std::u16string key(path);
    // Longer paths are cut, so paths that agree up to the limit share an entry.
    if (key.size() >= SND_CACHE_PATH_CHARS)
        key.resize(SND_CACHE_PATH_CHARS - 1);
    const uint32_t hash = HashPath(key);
    SndCacheEntry* entry = Find(key, hash, info.flags);
    if (entry) {
        // Null here means that the sound is already present, not that loading failed.
        if ((info.flags & SND_FLAG_SINGLE) && entry->sounds.Head())
            return nullptr;
        // An entry that dropped its buffer reads its file again.
        if (entry->dropped) {
            entry->dropped = false;
            OpenFile(entry);
        }
    } else {
        entry = new SndCacheEntry();
        entry->path = key;
        entry->hash = hash;
        entry->flags = info.flags;
        c.byHash.emplace(hash, entry);
        c.all.Link(entry, LIST_LINK_BEFORE);
        ++c.count;
        OpenFile(entry);
        c.pending.Link(entry, LIST_LINK_BEFORE);
    }
    // The sound is created before LoadStep, which starts the sounds it finds on the entry and
    // takes the type from the first of them.
    SndInstance* sound = SndSoundCreate(entry, handleObject, info);
    LoadStep(entry);
    return sound;
}

// An entry with a sound leaves the LRU list, which keeps SndCacheEvict from destroying it.
void SndCacheAddSound(SndCacheEntry* entry, SndInstance* sound) {
    entry->sounds.Link(sound, LIST_LINK_BEFORE);
    entry->lruLink.Unlink();
}

void SndCacheRemoveSound(SndCacheEntry* entry, SndInstance* sound) {
    sound->entryLink.Unlink();
    // Only the loss of the last sound makes the entry evictable. SndCacheEvict takes from the
    // head, so the list has to keep the longest unused entry there.
    if (!entry->sounds.Head())
        Cache().lru.Link(entry, LIST_LINK_BEFORE);
}

// Gives the caller a duplicate and keeps the original for later sounds. If duplicating fails, the
// original is released and dropped is set, so that the next SndCacheRequest opens the file again.
CSndBuffer* SndCacheTakeBuffer(SndCacheEntry* entry) {
    ASSERT_MSG(!(entry->flags & SND_FLAG_STREAMING), "!(m_flags & SND_FLAG_STREAMING)");
    if (!entry->usable || !entry->buffer)
        return nullptr;
    CSndBuffer* copy = SndDevice()->Duplicate(entry->buffer);
    if (!copy) {
        SndDevice()->Release(entry->buffer);
        entry->buffer = nullptr;
        // bufferSize is still needed here, so it is cleared only afterwards.
        Uncount(entry, entry->bufferSize);
        entry->bufferSize = 0;
        entry->dropped = true;
    }
    return copy;
}

// The first call starts the decode and later calls poll it. True means finished, not successful:
// without a buffer the entry becomes unusable.
bool SndCacheStartStream(SndCacheEntry* entry, SndInstance* sound) {
    if (!sound->streamTask) {
        ASSERT_MSG(!(sound->info.flags & SND_FLAG_STREAMING), "!(m_info.flags & SND_FLAG_STREAMING)");
        sound->info.flags |= SND_FLAG_STREAMING;
        sound->streamTask = SndDecode(entry->file, entry->data, entry->dataBytes, sound->info.flags, entry->meter,
                                      g_snd.row.decodePasses);
    }
    CSndBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    if (!SndDecodePoll(&sound->streamTask, &buffer, &bytes, &format))
        return false;
    if (!buffer) {
        entry->usable = false;
        return true;
    }
    // The buffer goes to the sound, while its bytes are counted on the entry. streamCounted
    // records that they were.
    sound->buffer = buffer;
    entry->bufferSize = bytes;
    entry->format = format;
    Count(entry, bytes);
    sound->streamCounted = true;
    return true;
}

// Takes back the bytes of one stream, so it must be called once for each counted stream; another
// call would trip the asserts in Uncount or take bytes that belong to others.
void SndCacheDropStreamBytes(SndCacheEntry* entry) { Uncount(entry, entry->bufferSize); }

void SndCacheAdvanceMeter(SndCacheEntry* entry, uint32_t ms) {
    if (!entry->meter)
        return;
    // The step is set before the value is read. The result is kept in level, so SndCacheLevel can
    // return it without touching the filter.
    SndFilterChainSetReadStep(entry->meter, ms);
    entry->meter->GetValue(&entry->level);
}

float SndCacheLevel(const SndCacheEntry* entry) { return entry->level; }

void SndCacheSetBudget() {
    OsMemoryStatus status{};
    if (Cache().memoryStatus)
        Cache().memoryStatus(&status);
    else
        OsGetMemoryStatus(&status);
    // Compared as megabytes, with each limit belonging to the larger class: 271 gives the small
    // budget, 272 to 399 the medium one, 400 the large one.
    const uint32_t mb = status.totalPhys;
    Cache().budget = mb < SND_CACHE_SMALL_BELOW_MB    ? SND_CACHE_BUDGET_SMALL
                     : mb < SND_CACHE_MEDIUM_BELOW_MB ? SND_CACHE_BUDGET_MEDIUM
                                                      : SND_CACHE_BUDGET_LARGE;
}

void SndCacheAdvance() {
    CacheState& c = Cache();
    SndCacheEntry* next = nullptr;
    for (SndCacheEntry* e = c.pending.Head(); e; e = next) {
        // Taken before LoadStep, which may unlink e from this list.
        next = c.pending.Next(e);
        LoadStep(e);
    }
}

void SndCacheEvict() {
    CacheState& c = Cache();
    // Reaching the budget exactly already evicts. With a budget of 100, 120 bytes counted and the
    // oldest entries holding 0 and 30, both go and 90 remain. Entries with sounds are not in the
    // list, so the total can stay above the budget.
    while (c.bytes >= c.budget) {
        SndCacheEntry* oldest = c.lru.Head();
        if (!oldest)
            break;
        DestroyEntry(oldest);
    }
}

// Destroys the entries without sounds, whatever the budget; those in use stay.
void SndCacheDropSounds() {
    CacheState& c = Cache();
    SndCacheEntry* next = nullptr;
    for (SndCacheEntry* e = c.all.Head(); e; e = next) {
        next = c.all.Next(e);
        if (!e->sounds.Head())
            DestroyEntry(e);
    }
}

// Sounds must be gone before this call. An entry that still has one survives the drop, and trips
// the first assert if it is also pending.
void SndCacheShutdown() {
    SndCacheDropSounds();
    ASSERT_MSG(!Cache().pending.Head(), "!s_pending.Head()");
    ASSERT_MSG(!Cache().lru.Head(), "!s_lru.Head()");
}

// Null brings back OsGetMemoryStatus. The budget changes only at the next SndCacheSetBudget.
void SndCacheSetMemoryStatus(void (*query)(OsMemoryStatus* status)) { Cache().memoryStatus = query; }
uint32_t SndCacheBudget() { return Cache().budget; }
uint32_t SndCacheBytes() { return Cache().bytes; }
uint32_t SndCacheEntryCount() { return Cache().count; }

uint32_t SndCachePendingCount() {
    uint32_t n = 0;
    for (SndCacheEntry* e = Cache().pending.Head(); e; e = Cache().pending.Next(e))
        ++n;
    return n;
}

uint32_t SndCacheLruCount() {
    uint32_t n = 0;
    for (SndCacheEntry* e = Cache().lru.Head(); e; e = Cache().lru.Next(e))
        ++n;
    return n;
}

// A plain lookup: it opens no file and leaves the LRU order alone.
SndCacheEntry* SndCacheFind(const char16_t* path, uint32_t flags) {
    std::u16string key(path);
    return Find(key, HashPath(key), flags);
}

// True only while a file is open but not yet ready. Entries whose data is locked or being decoded
// do not count, even though they may still be pending.
bool SndCacheReading() {
    for (SndCacheEntry* e = Cache().pending.Head(); e; e = Cache().pending.Next(e))
        if (e->file && !e->data && !e->task && !FileIsReady(e->file))
            return true;
    return false;
}
