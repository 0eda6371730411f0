/*
 * Holds the table of functions through which the sound API reaches the sounds, the cache, the
 * decode thread and music, and the quality rows. The table starts as a copy of the built-in one.
 * Installing another overwrites that copy in place, with built-in entries filling the gaps, so
 * callers can call an entry without testing it for null. Quality rows are looked up separately and
 * do not depend on the table.
 */
#include "engine/sound/sndparts.h"

#include "engine/sound/musicplugin.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndsound.h"
#include "engine/sound/sndthread.h"

#include <bit>

namespace {

// The table's entry takes no argument, so this wrapper supplies it.
void Collect() { SndDecodeCollect(false); }

// Entries are matched by position, so their order must follow the members of SndParts. Two
// neighbours of the same type, such as SndSoundDestroyAll and SndSoundRestartAll, could be swapped
// without a compile error.
const SndParts s_built = {
    SndSoundRequest, SndSoundStop, SndSoundRelease, SndSoundLevel, SndSoundSetVolume, SndSoundSetPosition,
    SndSoundSetScriptParam, SndSoundStopAll,
    SndSoundDestroyAll, SndSoundRestartAll, SndSoundRefreshType, SndSoundRefreshAll, SndSoundDestroyFinished,
    SndSoundRunScripts, SndSoundAllocateVoices, SndSoundStep, SndSoundEnvironmentSounds, SndSoundStat,
    SndCacheSetBudget, SndCacheAdvance, SndCacheEvict, SndCacheDropSounds, SndCacheShutdown,
    SndDecodeStartThread, SndDecodeStopThread, Collect,
    SndMusicDestroyAll, SndMusicRefresh, SndMusicUpdate, SndMusicFadeAll, SndMusicPluginState,
};

SndParts s_parts = s_built;

// The fallback is the built-in entry, not the one installed before, so a partial table does not
// build on an earlier partial one.
template <typename T>
void Take(T* dst, T src, T empty) {
    *dst = src ? src : empty;
}

// The listener thresholds' cosines, as stored.
constexpr float Cosine(uint32_t bits) { return std::bit_cast<float>(bits); }

// The listener thresholds tighten as quality rises. The first row's 1296 is 36 units squared and
// its cosine is that of about 14 degrees; the last row has 12 units and about 10 degrees.
constexpr SndQualityRow s_quality[5] = {
    {28, 6, 80, 200, 100, 4, 1296.0f, Cosine(0x3F78654D)},
    {36, 8, 60, 150, 50, 6, 900.0f, Cosine(0x3F797051)},
    {44, 10, 40, 100, 0, 8, 576.0f, Cosine(0x3F7A67E2)},
    {60, 12, 30, 50, 0, 10, 324.0f, Cosine(0x3F7B4BEB)},
    {92, 14, 20, 25, 0, 12, 144.0f, Cosine(0x3F7C1C5C)},
};

}  // namespace

const SndParts* SndGetParts() { return &s_parts; }

void SndSetParts(const SndParts* parts) {
    const SndParts& e = s_built;
    // Returns before the table is read, as there is none to take entries from.
    if (!parts) {
        s_parts = e;
        return;
    }
    const SndParts& p = *parts;
    // Each member has its own line. One added to SndParts needs a line here and an entry in
    // s_built, or an installed table's value for it is ignored.
    Take(&s_parts.create, p.create, e.create);
    Take(&s_parts.stop, p.stop, e.stop);
    Take(&s_parts.release, p.release, e.release);
    Take(&s_parts.level, p.level, e.level);
    Take(&s_parts.setVolume, p.setVolume, e.setVolume);
    Take(&s_parts.setPosition, p.setPosition, e.setPosition);
    Take(&s_parts.setScriptParam, p.setScriptParam, e.setScriptParam);
    Take(&s_parts.stopAll, p.stopAll, e.stopAll);
    Take(&s_parts.destroyAll, p.destroyAll, e.destroyAll);
    Take(&s_parts.restartAll, p.restartAll, e.restartAll);
    Take(&s_parts.refreshType, p.refreshType, e.refreshType);
    Take(&s_parts.refreshAll, p.refreshAll, e.refreshAll);
    Take(&s_parts.destroyFinished, p.destroyFinished, e.destroyFinished);
    Take(&s_parts.runScripts, p.runScripts, e.runScripts);
    Take(&s_parts.allocateVoices, p.allocateVoices, e.allocateVoices);
    Take(&s_parts.stepSounds, p.stepSounds, e.stepSounds);
    Take(&s_parts.environmentSounds, p.environmentSounds, e.environmentSounds);
    Take(&s_parts.stat, p.stat, e.stat);
    Take(&s_parts.cacheSetBudget, p.cacheSetBudget, e.cacheSetBudget);
    Take(&s_parts.cacheAdvance, p.cacheAdvance, e.cacheAdvance);
    Take(&s_parts.cacheEvict, p.cacheEvict, e.cacheEvict);
    Take(&s_parts.cacheDropSounds, p.cacheDropSounds, e.cacheDropSounds);
    Take(&s_parts.cacheShutdown, p.cacheShutdown, e.cacheShutdown);
    Take(&s_parts.decodeStart, p.decodeStart, e.decodeStart);
    Take(&s_parts.decodeStop, p.decodeStop, e.decodeStop);
    Take(&s_parts.decodeCollect, p.decodeCollect, e.decodeCollect);
    Take(&s_parts.musicDestroyAll, p.musicDestroyAll, e.musicDestroyAll);
    Take(&s_parts.musicRefresh, p.musicRefresh, e.musicRefresh);
    Take(&s_parts.musicUpdate, p.musicUpdate, e.musicUpdate);
    Take(&s_parts.musicStop, p.musicStop, e.musicStop);
    Take(&s_parts.musicPluginState, p.musicPluginState, e.musicPluginState);
}

const SndQualityRow& SndGetQualityRow(uint32_t level) {
    // Levels past the table get the highest row: 5 gives row 4, and so does a negative number
    // converted to unsigned.
    return s_quality[level < 5 ? level : 4];
}
