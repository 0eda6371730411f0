/*
 * Stands in for the sound engine's lower layers by filling a function table whose entries write a
 * text line to one shared Recorder. Constructing CSndPartsRecorder allocates that Recorder and
 * installs the table; from then on the API's calls land in these free functions, which find it
 * through s_recorder. Answers a test sets through the class are fields of the same Recorder, read
 * when the matching call arrives. The functions use s_recorder without a null check, so the table
 * must be installed only while a recorder object lives.
 */
#include "engine/sound/sndparts_testing.h"

#include "engine/sound/sndcategory.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndmain_internal.h"

#include <cstdarg>
#include <cstdio>
#include <map>

namespace {

struct Recorder {
    std::vector<std::string> calls;
    bool decodeFails = false;
    bool createFails = false;
    // Indexed by the `which` argument of Stat and SetStat, valid from 0 to 4.
    uint32_t stats[5] = {};
    std::vector<SndEnvironmentSound> environment;
    SndInfo lastInfo;
    // Starts at 1 because sound 0 would turn into a null SndInstance pointer, which means failure
    // to the caller.
    uint32_t nextSound = 1;
    std::map<uint32_t, void*> handles;   // sound number -> its handle object

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // A longer line is cut to 255 characters plus the terminator, so an expectation about a
        // very long path must allow for that.
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        calls.emplace_back(line);
    }
};

Recorder* s_recorder = nullptr;

// Sounds are their numbers in disguise.
SndInstance* AsSound(uint32_t n) { return reinterpret_cast<SndInstance*>(uintptr_t(n)); }
// Reverses AsSound. The pointers hold plain numbers and must never be dereferenced.
uint32_t Number(SndInstance* sound) { return uint32_t(reinterpret_cast<uintptr_t>(sound)); }

SndInstance* Create(const char16_t* path, SndInfo* info, void* handle) {
    // The log is narrow text, so a character outside ASCII becomes a question mark.
    std::string narrow;
    for (const char16_t* c = path; *c; ++c)
        narrow += *c < 128 ? char(*c) : '?';
    // Copied before the failure test, so LastInfo also reports the info of a create that was told
    // to fail.
    s_recorder->lastInfo = *info;
    if (s_recorder->createFails) {
        s_recorder->Log("create %s 0x%x -> null", narrow.c_str(), info->flags);
        return nullptr;
    }
    // A failed create has returned by now and uses up no number: fail once, then succeed, and the
    // first sound is still #1.
    const uint32_t n = s_recorder->nextSound++;
    s_recorder->handles[n] = handle;
    s_recorder->Log("create %s 0x%x -> #%u", narrow.c_str(), info->flags, n);
    return AsSound(n);
}
void Stop(SndInstance* sound, uint32_t fade) { s_recorder->Log("stop #%u %u", Number(sound), fade); }
void Release(SndInstance* sound) { s_recorder->Log("release #%u", Number(sound)); }
float Level(SndInstance* sound) {
    s_recorder->Log("level #%u", Number(sound));
    return 0.25f;
}
void SetVolume(SndInstance* sound, float volume) { s_recorder->Log("setVolume #%u %g", Number(sound), volume); }
void SetPosition(SndInstance* sound, const CVector3& p) {
    s_recorder->Log("setPosition #%u %g %g %g", Number(sound), p.x, p.y, p.z);
}
void SetScriptParam(SndInstance* sound, uint32_t key, int32_t value) {
    s_recorder->Log("setScriptParam #%u 0x%x %d", Number(sound), key, value);
}
void StopAll(uint32_t fade) { s_recorder->Log("stopAll %u", fade); }
void DestroyAll() { s_recorder->Log("destroyAll"); }
void RestartAll() { s_recorder->Log("restartAll"); }
void RefreshType(uint32_t type) { s_recorder->Log("refreshType %u", type); }
void RefreshAll() { s_recorder->Log("refreshAll"); }
void DestroyFinished() { s_recorder->Log("destroyFinished"); }
void RunScripts() { s_recorder->Log("runScripts"); }
void AllocateVoices() { s_recorder->Log("allocateVoices"); }
void StepSounds() { s_recorder->Log("stepSounds"); }
uint32_t EnvironmentSounds(SndEnvironmentSound* out) {
    // Extra entries are dropped at SND_ENVIRONMENT_BLEND_MAX, which bounds the writes into the
    // caller's array.
    uint32_t n = 0;
    for (const SndEnvironmentSound& s : s_recorder->environment)
        if (n < SND_ENVIRONMENT_BLEND_MAX)
            out[n++] = s;
    return n;
}
// Not logged, and an index past the table answers 0.
uint32_t Stat(uint32_t which) { return which < 5 ? s_recorder->stats[which] : 0; }
void CacheSetBudget() { s_recorder->Log("cacheSetBudget"); }
void CacheAdvance() { s_recorder->Log("cacheAdvance"); }
void CacheEvict() { s_recorder->Log("cacheEvict"); }
void CacheDropSounds() { s_recorder->Log("cacheDropSounds"); }
void CacheShutdown() { s_recorder->Log("cacheShutdown"); }
bool DecodeStart() {
    s_recorder->Log("decodeStart -> %d", s_recorder->decodeFails ? 0 : 1);
    return !s_recorder->decodeFails;
}
void DecodeStop() { s_recorder->Log("decodeStop"); }
void DecodeCollect() { s_recorder->Log("decodeCollect"); }
void MusicDestroyAll() { s_recorder->Log("musicDestroyAll"); }
void MusicRefresh() { s_recorder->Log("musicRefresh"); }
void MusicUpdate() { s_recorder->Log("musicUpdate"); }
void MusicStop(uint32_t fade) { s_recorder->Log("musicStop %u", fade); }
uint32_t MusicPluginState() { return 0; }

// Positional initialisation: the entries must stay in the order of SndParts' members. Swapping two
// with the same signature, such as CacheAdvance and CacheEvict, would still compile.
const SndParts s_recording = {
    Create, Stop, Release, Level, SetVolume, SetPosition, SetScriptParam, StopAll,
    DestroyAll, RestartAll, RefreshType, RefreshAll, DestroyFinished, RunScripts, AllocateVoices, StepSounds,
    EnvironmentSounds, Stat,
    CacheSetBudget, CacheAdvance, CacheEvict, CacheDropSounds, CacheShutdown,
    DecodeStart, DecodeStop, DecodeCollect,
    MusicDestroyAll, MusicRefresh, MusicUpdate, MusicStop, MusicPluginState,
};

}  // namespace

// The Recorder exists before the table is installed, so a call made during installation already
// has somewhere to log.
CSndPartsRecorder::CSndPartsRecorder() {
    s_recorder = new Recorder();
    SndSetParts(&s_recording);
}

// Mirrors the constructor: the table is withdrawn first, while s_recorder is still valid, and then
// the Recorder goes.
CSndPartsRecorder::~CSndPartsRecorder() {
    SndSetParts(nullptr);
    delete s_recorder;
    s_recorder = nullptr;
}

std::vector<std::string> CSndPartsRecorder::Calls() const { return s_recorder->calls; }

// A plain text prefix: "stop #1" also matches "stop #12 0", while "stop #1 " with the space does
// not. An empty prefix returns the whole log.
std::vector<std::string> CSndPartsRecorder::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : s_recorder->calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

void CSndPartsRecorder::ClearCalls() { s_recorder->calls.clear(); }
void CSndPartsRecorder::SetDecodeStartFails(bool fails) { s_recorder->decodeFails = fails; }
void CSndPartsRecorder::SetStat(uint32_t which, uint32_t value) {
    if (which < 5)
        s_recorder->stats[which] = value;
}
void CSndPartsRecorder::SetEnvironmentSounds(const std::vector<SndEnvironmentSound>& sounds) {
    s_recorder->environment = sounds;
}
void CSndPartsRecorder::SetCreateFails(bool fails) { s_recorder->createFails = fails; }
SndInfo CSndPartsRecorder::LastInfo() const { return s_recorder->lastInfo; }

// Passes on the handle object that Create was given for this number. A number that was never
// created is ignored.
void CSndPartsRecorder::EndSound(uint32_t n) {
    auto it = s_recorder->handles.find(n);
    if (it != s_recorder->handles.end())
        SndHandleSoundEnded(it->second);
}

// The shutdown comes first so that it still works on the old g_snd; the assignment then wipes
// whatever settings remain.
void SndTestResetState() {
    SndShutdown();
    g_snd = SndState{};
    SndCategoriesDestroy();
    SndEnvironmentsFree();
}
