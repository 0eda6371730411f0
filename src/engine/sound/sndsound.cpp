// Sound instances: creation and start, the playing set and its cap, voice
// allocation for looping 3-D sounds, the check list, envelopes, positions
// and occlusion.
#include "engine/sound/sndsound.h"

#include "base/rtl/context/pseudorandom.h"
#include "core/error/error.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndparts.h"
#include "engine/sound/sndutility.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

// Gives each use of a cached sound a life: an instance is created, started once its data is there,
// stepped, and destroyed. One shared state holds lists that an instance joins and leaves
// independently, so most methods work by asking which lists and flags it carries. One-shots and
// unplaced loops take a voice at start, while looping 3-D sounds start culled and wait for the
// allocation pass. Script instances have no voice and run from a queue of due times. Pointers from
// callers are checked against the live set, since destroying one instance can destroy others.
constexpr uint32_t SND_ENVELOPE_FLAGS =
    SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_PAN_ENVELOPE;

// An instance has one link per list, so it can sit in several at once. The playing array has no
// link offset until the constructor sets it.
struct SoundState {
    TList<SndInstance> all{&SndInstance::allLink};
    TList<SndInstance> check{&SndInstance::checkLink};
    TList<SndInstance> envelopes{&SndInstance::envelopeLink};
    TList<SndInstance> loops3d{&SndInstance::loop3dLink};
    // The playing set, one list per importance: its top is the head of the
    // least important list that has a sound.
    TList<SndInstance> playing[SND_IMPORTANCE_LEVELS];
    // Equals the summed length of the playing lists, so the cap can be tested without walking
    // them. It changes only in EnterPlayingSet and LeavePlayingSet.
    uint32_t playingCount = 0;
    uint32_t streams = 0;
    // Membership is tested by pointer value, so a pointer to a destroyed instance can be asked
    // about without being dereferenced.
    std::unordered_set<const SndInstance*> live;
    SndLineTestFn lineTest = nullptr;
    uint32_t testsThisStep = 0;
    // Script instances, each due at its scriptDueMs; the environment list,
    // newest first.
    std::vector<SndInstance*> scripts;
    // Holds only instances that have a script context; SndSoundDestroy erases them before it
    // clears the script pointer, so readers need no null test.
    std::vector<SndInstance*> environments;

    // Array elements cannot be given the link in their declaration as the other lists are, so it
    // is set here before any sound is linked.
    SoundState() {
        for (TList<SndInstance>& list : playing)
            list.SetLinkOffset(LinkOffset(&SndInstance::playingLink));
    }
};

// The state is made on first use and never deleted, so it outlasts every static object that might
// still call in during exit.
SoundState& Sounds() {
    static SoundState* s_sounds = new SoundState();
    return *s_sounds;
}

uint32_t Type(const SndInstance* sound) { return sound->info.flags & SND_FLAG_TYPE_MASK; }
bool Is3d(const SndInstance* sound) { return (sound->info.flags & SND_FLAG_3D) != 0; }
bool IsStream(const SndInstance* sound) { return (sound->info.flags & SND_FLAG_STREAMING) != 0; }

float SquaredDistance(const CVector3& a, const CVector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The importance picks the list, so it must be final and below SND_IMPORTANCE_LEVELS before this
// call. A second call does nothing, which keeps the count right.
void EnterPlayingSet(SndInstance* sound) {
    SoundState& s = Sounds();
    if (sound->inPlayingSet)
        return;
    s.playing[sound->importance].Link(sound, LIST_LINK_BEFORE);
    sound->inPlayingSet = true;
    ++s.playingCount;
}

void LeavePlayingSet(SndInstance* sound) {
    SoundState& s = Sounds();
    if (!sound->inPlayingSet)
        return;
    sound->playingLink.Unlink();
    sound->inPlayingSet = false;
    --s.playingCount;
}

// Lists are walked from importance 0 upwards, so the first head found belongs to the least
// important sounds present. Null means the set is empty.
SndInstance* PlayingTop() {
    for (TList<SndInstance>& list : Sounds().playing)
        if (SndInstance* head = list.Head())
            return head;
    return nullptr;
}

// Type, sound, handle and category attenuations are added, and the sum is capped at 0, so positive
// terms can offset negative ones but never boost the result. For example -300 + 0 + 500 gives 0.
// Without application focus the result is silence unless global focus is set.
int32_t ComputeAttenuation(const SndInstance* sound) {
    if (!g_snd.appActive && !g_snd.globalFocus)
        return SND_ATTENUATION_SILENT;
    const uint32_t type = Type(sound);
    // The sum is 64 bits wide so that several large negative terms cannot overflow before the
    // clamp.
    int64_t a = type < SND_NUM_TYPES ? SndGetTypeAttenuation(type) : 0;
    a += sound->info.volume;
    a += sound->info.handleVolume;
    if ((sound->info.flags & SND_FLAG_CATEGORY) && sound->category)
        a += sound->category->volume;
    return int32_t(std::clamp<int64_t>(a, SND_ATTENUATION_SILENT, 0));
}

// Recomputes the attenuation; the device hears of a change.
void RefreshAttenuation(SndInstance* sound) {
    const int32_t a = ComputeAttenuation(sound);
    if (a == sound->info.attenuation)
        return;
    sound->info.attenuation = a;
    if (sound->buffer)
        SndDevice()->SetVolume(sound->buffer, a);
}

// Both sides are squared, which saves a root. Sounds that are not 3-D count as in range wherever
// the listener is.
bool InRange(const SndInstance* sound) {
    if (!Is3d(sound))
        return true;
    const float distanceSquared = SquaredDistance(sound->info.position, g_snd.listenerPosition);
    float range = g_snd.audibleRangeSquared;
    // The range is already squared, so the factor must be squared too: a factor of 2 doubles the
    // reach and multiplies this value by 4.
    if ((sound->info.flags & SND_FLAG_DISTANCE) && sound->info.distanceFactor != 0.0f)
        range *= sound->info.distanceFactor * sound->info.distanceFactor;
    return distanceSquared < range;
}

float DistanceSquared(const SndInstance* sound) {
    return SquaredDistance(sound->info.position, g_snd.listenerPosition);
}

template <class T>
T ClampValue(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void ClampEnvironment(SndBufferEnvironment* e) {
    e->direct = ClampValue(e->direct, -10000, 1000);
    e->directHF = ClampValue(e->directHF, -10000, 0);
    e->room = ClampValue(e->room, -10000, 1000);
    e->roomHF = ClampValue(e->roomHF, -10000, 0);
    e->roomRolloffFactor = ClampValue(e->roomRolloffFactor, 0.0f, 10.0f);
    e->obstruction = ClampValue(e->obstruction, -10000, 0);
    e->obstructionLFRatio = ClampValue(e->obstructionLFRatio, 0.0f, 1.0f);
    e->occlusion = ClampValue(e->occlusion, -10000, 0);
    e->occlusionLFRatio = ClampValue(e->occlusionLFRatio, 0.0f, 1.0f);
    e->exclusion = ClampValue(e->exclusion, -10000, 0);
    e->exclusionLFRatio = ClampValue(e->exclusionLFRatio, 0.0f, 1.0f);
}

SndBufferEnvironment DefaultEnvironment() {
    SndBufferEnvironment e{};
    e.unused = 1.5f;
    e.obstructionLFRatio = 0.25f;
    e.occlusionLFRatio = 0.25f;
    e.exclusionLFRatio = 1.0f;
    return e;
}

// Runs the occlusion test when it is due and moves the level towards its
// target.
void UpdateOcclusion(SndInstance* sound) {
    SoundState& s = Sounds();
    const uint32_t now = g_snd.nowMs;
    // The signed difference keeps the due test right when the millisecond counter wraps. A sound
    // that has not been tested yet is due at once.
    if (!sound->occlusionTested || int32_t(now - sound->nextOcclusionMs) >= 0) {
        CVector3 ear = g_snd.listenerPosition;
        ear.z -= SND_OCCLUSION_EAR_DROP;
        const float lengthSquared = SquaredDistance(sound->info.position, ear);
        float target = 1.0f;
        float free = 1.0f;
        if (s.lineTest && g_snd.eax && lengthSquared > SND_OCCLUSION_NEAR_SQUARED) {
            // The per-step budget holds back only repeat tests; a sound's first test goes ahead
            // whatever the count, as long as the quality level allows tests.
            const bool skip = g_snd.quality < SND_OCCLUSION_QUALITY ||
                              (s.testsThisStep > SND_OCCLUSION_TESTS_PER_STEP && sound->occlusionTested);
            if (!skip && s.lineTest(ear, sound->info.position, &free)) {
                ++s.testsThisStep;
                sound->occlusionTested = true;
                // The random part spreads the repeats, so sounds that started together do not all
                // fall due in the same step.
                sound->nextOcclusionMs = now + 1500 + uint32_t(RandomMinStdRange(&g_snd.random, 0, 500));
                // A blocked line gives 0.4 close by, 0.3 at half the far squared limit (17971200),
                // and 0.2 at the limit and beyond it.
                if (free < SND_OCCLUSION_BLOCKED_BELOW)
                    target = 0.4f - 0.2f * ClampValue(lengthSquared / SND_OCCLUSION_FAR_SQUARED, 0.0f, 1.0f);
            }
        }
        sound->occlusionLevel = target;
    }
    // The current level is read back from the occlusion applied last, so no separate field holds
    // it.
    float level = SndAttenuationToVolume(sound->environment.occlusion);
    // The first pass jumps straight to the target. Otherwise a sound starting behind a wall would
    // be heard clear and then fade down.
    if (!sound->occlusionApplied) {
        level = sound->occlusionLevel;
        sound->occlusionApplied = true;
    } else {
        // The level moves by 0.5 per second: a step of 100 ms changes it by 0.05, and going from
        // 1.0 to 0.2 takes 1.6 seconds. The min and max below stop it from overshooting the
        // target.
        const float step = 0.5f * float(g_snd.elapsedMs) / 1000.0f;
        if (level < sound->occlusionLevel)
            level = std::min(level + step, sound->occlusionLevel);
        else
            level = std::max(level - step, sound->occlusionLevel);
    }
    level = ClampValue(level, 0.0f, 1.0f);
    const int32_t fade = g_snd.fades[SND_FADE_ENVIRONMENT].attenuation;
    // The lower of the two values wins, so the environment fade can push a sound below its own
    // occlusion level but not lift it above.
    sound->environment.occlusion = std::min(SndVolumeToAttenuation(level), fade);
}

// The occlusion is worked out before the clamp, so the device receives only clamped values.
// Callers make sure that the sound has a buffer.
void ApplyEnvironment(SndInstance* sound) {
    const int32_t room = g_snd.eax && sound->category ? sound->category->effects : SND_ATTENUATION_SILENT;
    sound->environment.room = room;
    sound->environment.roomHF = room;
    UpdateOcclusion(sound);
    ClampEnvironment(&sound->environment);
    SndDevice()->SetBufferEnvironment(sound->buffer, sound->environment);
}

// Needs a buffer and the entry's format. The attenuation is refreshed first because settings may
// have changed since creation or while the sound was culled, and the info is handed to the device.
void Play(SndInstance* sound) {
    RefreshAttenuation(sound);
    if (Is3d(sound)) {
        ApplyEnvironment(sound);
        g_snd.commitDue = true;
    }
    const SndWaveFormat& format = sound->entry->format;
    SndDevice()->Play(&sound->info, &format, sound->buffer);
    sound->played = true;
}

// The flag records that this sound is in its category's playing number. Each sound is thus added
// once and removed once, however often Cull and SndSoundDestroy call Uncount.
void Count(SndInstance* sound) {
    if (sound->info.flags & SND_FLAG_COUNTED)
        return;
    sound->info.flags |= SND_FLAG_COUNTED;
    SndCategoryAddPlaying(sound->category);
}

void Uncount(SndInstance* sound) {
    if (!(sound->info.flags & SND_FLAG_COUNTED))
        return;
    sound->info.flags &= ~SND_FLAG_COUNTED;
    ASSERT_MSG(sound->category->playing > 0, "m_category->GetNumPlaying()");
    SndCategoryRemovePlaying(sound->category);
}

// Takes away the sound's place in the playing set and its category slot. A plain sound also gives
// up its buffer and takes a new one when it returns; a stream keeps its own.
void Cull(SndInstance* sound) {
    sound->culled = true;
    LeavePlayingSet(sound);
    Uncount(sound);
    if (!IsStream(sound) && sound->buffer) {
        SndDevice()->Release(sound->buffer);
        sound->buffer = nullptr;
    }
}

// Evaluates the envelopes at the current time into the info's fields;
// the flags of ended envelopes are cleared. Which fields changed come back.
void EvaluateEnvelopes(SndInstance* sound, uint32_t ms, bool* volume, bool* frequency, bool* pan) {
    SndInfo& info = sound->info;
    *volume = *frequency = *pan = false;
    if (info.flags & SND_FLAG_VOLUME_ENVELOPE) {
        int32_t v = info.volume;
        if (!SndEnvelopeAdvance(&info.volumeEnvelope, ms, &v))
            info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
        *volume = v != info.volume;
        info.volume = v;
    }
    if (info.flags & SND_FLAG_FREQUENCY_ENVELOPE) {
        float v = info.frequencyRatio;
        if (!SndEnvelopeAdvance(&info.frequencyEnvelope, ms, &v))
            info.flags &= ~SND_FLAG_FREQUENCY_ENVELOPE;
        *frequency = v != info.frequencyRatio;
        info.frequencyRatio = v;
    }
    if (info.flags & SND_FLAG_PAN_ENVELOPE) {
        float v = info.pan;
        if (!SndEnvelopeAdvance(&info.panEnvelope, ms, &v))
            info.flags &= ~SND_FLAG_PAN_ENVELOPE;
        *pan = v != info.pan;
        info.pan = v;
    }
}

// A timed sound lives by the clock alone, whatever its buffer does. A culled sound counts as alive
// because its silence is deliberate; any other needs a buffer that is playing.
bool Alive(SndInstance* sound) {
    // Unsigned subtraction survives a wrap of the clock: a start at 0xFFFFFF00 and a time of 0x100
    // give 512 ms.
    if (sound->info.flags & SND_FLAG_TIMED)
        return g_snd.nowMs - sound->startMs < sound->info.lifetime;
    return sound->culled || (sound->buffer && SndDevice()->IsPlaying(sound->buffer));
}

void StepEnvelope(SndInstance* sound) {
    const uint32_t now = g_snd.nowMs;
    const uint32_t since = now - sound->lastEnvelopeMs;
    // The time stamp moves only when the envelopes are evaluated. A sound without a buffer
    // therefore collects the elapsed time and catches up in one advance when it has one again.
    if (sound->buffer && since >= g_snd.row.volumeRefreshMs &&
        (sound->info.flags & SND_ENVELOPE_FLAGS)) {
        sound->lastEnvelopeMs = now;
        bool volume, frequency, pan;
        EvaluateEnvelopes(sound, since, &volume, &frequency, &pan);
        if (volume)
            RefreshAttenuation(sound);
        // The ratio scales the file's own rate: 0.5 on a 44100 Hz file sets 22050 Hz.
        if (frequency)
            SndDevice()->SetFrequency(sound->buffer,
                                      uint32_t(sound->info.frequencyRatio * float(sound->entry->format.samplesPerSec)));
        if (pan)
            SndDevice()->SetPan(sound->buffer, sound->info.pan);
    }
    if ((sound->info.flags & SND_FLAG_METER) && Alive(sound)) {
        uint32_t ms = now - sound->lastMeterMs;
        sound->lastMeterMs = now;
        // Two steps within the same millisecond still advance the meter, by at least 1 ms.
        SndCacheAdvanceMeter(sound->entry, ms ? ms : 1);
    }
    // Unlinking happens during the walk in SndSoundStep, which is why that loop fetches the next
    // sound beforehand.
    if (!(sound->info.flags & (SND_ENVELOPE_FLAGS | SND_FLAG_METER)))
        sound->envelopeLink.Unlink();
}

}  // namespace

void SndSetLineTest(SndLineTestFn fn) { Sounds().lineTest = fn; }

// The order of the tests decides: looping outranks the type, and the type outranks the important
// flag. Important music is therefore 4, not 2, and a looping effect is 6.
uint32_t SndImportance(uint32_t flags) {
    if (flags & SND_FLAG_LOOPING)
        return 6;
    switch (flags & SND_FLAG_TYPE_MASK) {
    case SND_TYPE_DIALOG:
        return 5;
    case SND_TYPE_MUSIC:
        return 4;
    case SND_TYPE_UI:
        return 3;
    default:
        break;
    }
    if (flags & SND_FLAG_IMPORTANT)
        return 2;
    return (flags & SND_FLAG_TYPE_MASK) == SND_TYPE_EFFECTS ? 1 : 0;
}

// The order matters: the flags are settled first, then the type is taken from the category if none
// was given, then the importance is derived, and only then does the sound enter the playing set,
// whose list depends on it.
SndInstance* SndSoundCreate(SndCacheEntry* entry, void* handleObject, const SndInfo& info) {
    SoundState& s = Sounds();
    auto* sound = new SndInstance();
    sound->info = info;
    sound->entry = entry;
    sound->handleObject = handleObject;
    sound->environment = DefaultEnvironment();
    s.live.insert(sound);
    s.all.Link(sound, LIST_LINK_BEFORE);
    SndCacheAddSound(entry, sound);

    SndInfo& i = sound->info;
    if (!(i.flags & SND_FLAG_CATEGORY)) {
        i.categoryId = SND_CATEGORY_DEFAULT;
        i.flags |= SND_FLAG_CATEGORY;
    }
    sound->category = SndCategoryLookup(i.categoryId);
    if (!(i.flags & SND_FLAG_VOLUME))
        i.volume = 0;
    // A panned sound is never placed.
    if (i.flags & SND_FLAG_PAN)
        i.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVING);
    // Clearing the flag for a factor of 0 leaves the plain audible range in force.
    if (!(i.flags & SND_FLAG_DISTANCE) || i.distanceFactor == 0.0f)
        i.flags &= ~SND_FLAG_DISTANCE;
    if (i.flags & SND_ENVELOPE_FLAGS) {
        s.envelopes.Link(sound, LIST_LINK_BEFORE);
        bool volume, frequency, pan;
        // Evaluating at time 0 puts the envelopes' starting values into the info before the
        // attenuation is computed, so a fade-in does not begin at the wrong volume.
        EvaluateEnvelopes(sound, 0, &volume, &frequency, &pan);
    } else if (i.flags & SND_FLAG_METER) {
        s.envelopes.Link(sound, LIST_LINK_BEFORE);
    }
    if ((i.flags & SND_FLAG_TYPE_MASK) == 0)
        i.flags |= sound->category->soundType & SND_FLAG_TYPE_MASK;
    sound->importance = SndImportance(i.flags);
    i.attenuation = ComputeAttenuation(sound);
    EnterPlayingSet(sound);
    return sound;
}

// Checks run from placement to range, cap, category limit and buffer, and the first failure
// returns false. The sound is not destroyed here even then; it stays linked until the caller
// destroys it.
bool SndSoundStart(SndInstance* sound) {
    SoundState& s = Sounds();
    SndInfo& info = sound->info;
    // Times count from the start, not from creation, so waiting for data does not use up a timed
    // sound's lifetime or its envelopes.
    sound->startMs = g_snd.nowMs;
    sound->lastEnvelopeMs = g_snd.nowMs;
    sound->lastMeterMs = g_snd.nowMs;
    // Sounds with more than one channel are played unplaced. This must come before the 3-D tests
    // below, so that a stereo loop gets its voice here and not from the allocation pass.
    if ((info.flags & (SND_FLAG_3D | SND_FLAG_MOVING)) && sound->entry->format.channels > 1)
        info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVING);
    if (IsStream(sound) && sound->buffer && !sound->inStreamCount) {
        sound->inStreamCount = true;
        ++s.streams;
    }
    const bool looping = (info.flags & SND_FLAG_LOOPING) != 0;
    // The loop begins culled and reports success without a voice. SndSoundAllocateVoices gives it
    // one when it is near enough, so neither the cap nor the category limit is tested here.
    if (Is3d(sound) && looping) {
        s.loops3d.Link(sound, LIST_LINK_BEFORE);
        if (!sound->culled)
            Cull(sound);
        return true;
    }
    // A one-shot that starts out of range is refused for good, not held until the listener comes
    // closer. Streams are exempt.
    if (Is3d(sound) && !IsStream(sound) && !InRange(sound))
        return false;
    // The sound entered the set at creation and so counts itself: the test holds once the set has
    // 256 with it. The top gives way only to a strictly more important sound; between equals the
    // newcomer is refused.
    if (s.playingCount > SND_MAX_PLAYING - 1) {
        SndInstance* top = PlayingTop();
        if (!top || top == sound || top->importance >= sound->importance)
            return false;
        SndSoundDestroy(top);
    }
    if (sound->category->playing >= sound->category->playLimit)
        return false;
    if (!IsStream(sound)) {
        sound->buffer = SndCacheTakeBuffer(sound->entry);
        if (!sound->buffer)
            return false;
    } else if (!sound->buffer) {
        return false;
    }
    Count(sound);
    // Looping sounds stay off the check list, so SndSoundDestroyFinished never ends them.
    if (!looping)
        s.check.Link(sound, LIST_LINK_BEFORE);
    Play(sound);
    return true;
}

// Removing the sound from the live set first makes repeated and nested calls harmless: the
// handle's callback or a closing script may come back here with the same pointer, and that call
// returns at once.
void SndSoundDestroy(SndInstance* sound) {
    SoundState& s = Sounds();
    if (!s.live.count(sound))
        return;
    s.live.erase(sound);
    if (void* handle = sound->handleObject) {
        // Cleared before the callback, so the handle is told of the end no more than once.
        sound->handleObject = nullptr;
        SndHandleSoundEnded(handle);
    }
    if (sound->inStreamCount)
        --s.streams;
    if (sound->streamCounted)
        SndCacheDropStreamBytes(sound->entry);
    SndCacheRemoveSound(sound->entry, sound);
    if (sound->buffer)
        SndDevice()->Release(sound->buffer);
    Uncount(sound);
    if (sound->streamTask)
        HandleClose(sound->streamTask);
    LeavePlayingSet(sound);
    if (sound->script) {
        std::erase(s.scripts, sound);
        std::erase(s.environments, sound);
        // Its sounds and music are let go with the context, which may
        // destroy other instances (loops without their handle).
        HSndScriptContext script = sound->script;
        sound->script = nullptr;
        HandleClose(script);
    }
    delete sound;   // the links leave their lists
}

// Expects an instance with neither buffer nor context. The extra flag goes into the context's copy
// only; the sound's own flags stay as they were.
void SndSoundStartScript(SndInstance* sound, HSndScriptCode code) {
    SoundState& s = Sounds();
    ASSERT_MSG(!sound->buffer, "!m_buffer");
    ASSERT_MSG(!sound->script, "!m_context");
    uint32_t flags = sound->info.flags;
    if (!sound->handleObject)
        flags |= SND_FLAG_NO_HANDLE_INTERNAL;
    sound->script = SndScriptCreateContext(code, sound->info.position, sound->info.distanceFactor, flags);
    LeavePlayingSet(sound);
    sound->startMs = g_snd.nowMs;
    sound->scriptDueMs = g_snd.nowMs;
    s.scripts.push_back(sound);
}

// Running a script can start or destroy instances, so the due ones are copied out of the queue
// first. Each is checked before its turn, in case an earlier script destroyed it, and again after
// its run, in case it destroyed itself.
void SndSoundRunScripts() {
    SoundState& s = Sounds();
    const uint32_t now = g_snd.nowMs;
    // The scripts due now, earliest first; one started by a script meanwhile
    // runs at the next step.
    std::vector<SndInstance*> due;
    for (SndInstance* sound : s.scripts)
        if (int32_t(now - sound->scriptDueMs) >= 0)
            due.push_back(sound);
    std::stable_sort(due.begin(), due.end(), [now](const SndInstance* a, const SndInstance* b) {
        // Sorting by signed distance from now keeps the order right across a clock wrap: with now
        // at 1000, dues of 900 and 950 become -100 and -50, so 900 runs first.
        return int32_t(a->scriptDueMs - now) < int32_t(b->scriptDueMs - now);
    });
    for (SndInstance* sound : due) {
        if (!SndSoundIsLive(sound) || !sound->script)
            continue;
        const uint32_t wait = SndScriptRun(sound->script);
        if (!SndSoundIsLive(sound) || !sound->script)
            continue;
        if (SndScriptTakeEnvironmentFlag(sound->script) && !sound->inEnvironmentList) {
            sound->inEnvironmentList = true;
            s.environments.insert(s.environments.begin(), sound);
        }
        // A wait of 0 means that the script has ended, so its instance goes too.
        if (!wait) {
            SndSoundDestroy(sound);
            continue;
        }
        sound->scriptDueMs = now + wait;
    }
}

// The array must have room for SND_ENVIRONMENT_BLEND_MAX entries. With more environments than that
// the oldest are left out, and a negative index is passed on as 0.
uint32_t SndSoundEnvironmentSounds(SndEnvironmentSound* out) {
    SoundState& s = Sounds();
    uint32_t n = 0;
    for (SndInstance* sound : s.environments) {
        if (n == SND_ENVIRONMENT_BLEND_MAX)
            break;
        const int32_t index = SndScriptEnvironmentIndex(sound->script);
        out[n++] = SndEnvironmentSound{uint32_t(index < 0 ? 0 : index), sound->info.handleVolume};
    }
    return n;
}

void SndSoundSetScriptParam(SndInstance* sound, uint32_t key, int32_t value) {
    if (SndSoundIsLive(sound) && sound->script)
        SndScriptSetValue(sound->script, key, value);
}

// The sounds are gathered before any is destroyed, because one destruction may take others with it
// and break a walk along the list. Pointers that died meanwhile are skipped by SndSoundDestroy.
void SndSoundRestartAll() {
    SoundState& s = Sounds();
    std::vector<SndInstance*> others;
    for (SndInstance* sound = s.all.Head(); sound; sound = s.all.Next(sound))
        if (!sound->script)
            others.push_back(sound);
    for (SndInstance* sound : others)
        SndSoundDestroy(sound);
    for (SndInstance* sound : s.scripts) {
        SndScriptRestart(sound->script);
        sound->scriptDueMs = g_snd.nowMs;
    }
}

bool SndSoundIsLive(const SndInstance* sound) { return Sounds().live.count(sound) != 0; }

SndInstance* SndSoundRequest(const char16_t* path, SndInfo* info, void* handleObject) {
    SndInstance* sound = SndCacheRequest(path, handleObject, *info);
    // The instance may already have been destroyed when the request returns, so only a live one is
    // passed on.
    return sound && SndSoundIsLive(sound) ? sound : nullptr;
}

// The handle is detached first, so it gets no ended callback for a stop it asked for. Fades are
// handed over before the destruction, while the script and the buffer are still held.
void SndSoundStop(SndInstance* sound, uint32_t fadeMs) {
    if (!SndSoundIsLive(sound))
        return;
    sound->handleObject = nullptr;
    if (sound->script)
        SndScriptStop(sound->script, fadeMs);
    if (fadeMs && sound->buffer && !sound->culled)
        SndDecodeFadeOut(sound->buffer, fadeMs, sound->info.attenuation);
    SndSoundDestroy(sound);
}

// A one-shot plays on without its handle until SndSoundDestroyFinished finds it ended.
void SndSoundRelease(SndInstance* sound) {
    if (!SndSoundIsLive(sound))
        return;
    sound->handleObject = nullptr;
    // A loop or a script would never end without its handle.
    if ((sound->info.flags & SND_FLAG_LOOPING) || sound->script)
        SndSoundDestroy(sound);
}

float SndSoundLevel(SndInstance* sound) {
    if (!SndSoundIsLive(sound))
        return 0.0f;
    if (sound->script)
        return SndScriptLevel(sound->script);
    if (!(sound->info.flags & SND_FLAG_METER))
        return 0.0f;
    return SndCacheLevel(sound->entry);
}

void SndSoundSetVolume(SndInstance* sound, float volume) {
    if (!SndSoundIsLive(sound))
        return;
    // Stored for scripts as well, because SndSoundEnvironmentSounds reports it. A script passes
    // the volume to its context and has no attenuation of its own to refresh.
    sound->info.handleVolume = SndVolumeToAttenuation(volume);
    if (sound->script) {
        SndScriptSetVolume(sound->script, volume);
        return;
    }
    RefreshAttenuation(sound);
}

void SndSoundSetPosition(SndInstance* sound, const CVector3& position) {
    if (!SndSoundIsLive(sound) || !(sound->info.flags & SND_FLAG_MOVING))
        return;
    // The limit is compared with a squared distance, so a value of 9 ignores moves shorter than 3
    // units. Distance is measured from the last accepted position, so slow drift adds up and is
    // passed on in the end.
    if (SquaredDistance(position, sound->info.position) < g_snd.row.listenerMove)
        return;
    sound->info.position = position;
    g_snd.commitDue = true;
    if (sound->script)
        SndScriptSetPosition(sound->script, position);
    if (sound->buffer)
        SndDevice()->SetPosition(sound->buffer, position);
}

// All fades are requested before the first sound is destroyed. Unlike SndSoundStop, this leaves
// the handles attached, so they hear of the end.
void SndSoundStopAll(uint32_t fadeMs) {
    SoundState& s = Sounds();
    if (fadeMs)
        for (SndInstance* sound = s.all.Head(); sound; sound = s.all.Next(sound))
            if (sound->inPlayingSet && sound->buffer && !sound->culled)
                SndDecodeFadeOut(sound->buffer, fadeMs, sound->info.attenuation);
    SndSoundDestroyAll();
}

void SndSoundDestroyAll() {
    SoundState& s = Sounds();
    // The head is read afresh each time because a destruction may remove other instances too. The
    // loop ends since each one destroyed leaves this list.
    while (SndInstance* sound = s.all.Head())
        SndSoundDestroy(sound);
    ASSERT_MSG(!s.check.Head(), "!s_checkSnd.Head()");
}

void SndSoundRefreshType(uint32_t type) {
    SoundState& s = Sounds();
    for (SndInstance* sound = s.all.Head(); sound; sound = s.all.Next(sound))
        if (Type(sound) == type)
            RefreshAttenuation(sound);
}

void SndSoundRefreshAll() {
    SoundState& s = Sounds();
    for (SndInstance* sound = s.all.Head(); sound; sound = s.all.Next(sound))
        RefreshAttenuation(sound);
}

// Finished sounds are destroyed until the first living one turns up, and the rest wait for later
// calls. This keeps the cost to one living sound per call, so an ended sound may linger for a few
// calls.
void SndSoundDestroyFinished() {
    SoundState& s = Sounds();
    while (SndInstance* sound = s.check.Head()) {
        if (!Alive(sound)) {
            SndSoundDestroy(sound);
            continue;
        }
        s.check.Link(sound, LIST_LINK_BEFORE);
        break;
    }
}

// Loops out of range are culled at once. The rest are sorted by category and then by distance, so
// each category forms one run whose nearest members come first.
void SndSoundAllocateVoices() {
    SoundState& s = Sounds();
    std::vector<SndInstance*> candidates;
    SndInstance* next = nullptr;
    for (SndInstance* sound = s.loops3d.Head(); sound; sound = next) {
        next = s.loops3d.Next(sound);
        if (InRange(sound)) {
            sound->distanceSquared = DistanceSquared(sound);
            candidates.push_back(sound);
        } else if (!sound->culled) {
            Cull(sound);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const SndInstance* a, const SndInstance* b) {
        if (a->info.categoryId != b->info.categoryId)
            return a->info.categoryId < b->info.categoryId;
        return a->distanceSquared < b->distanceSquared;
    });
    int32_t count = 0;
    uint32_t category = 0;
    bool first = true;
    for (SndInstance* sound : candidates) {
        // A new category begins a new run and a new count. With a limit of 2 and squared distances
        // of 100, 400 and 900, the first two get voices and the third is culled.
        if (first || sound->info.categoryId != category) {
            category = sound->info.categoryId;
            count = 0;
            first = false;
        }
        if (count >= sound->category->playLimit) {
            if (!sound->culled)
                Cull(sound);
            continue;
        }
        ++count;
        // A loop that already holds its place uses up a slot but is otherwise left alone, so it is
        // not restarted.
        if (!sound->culled)
            continue;
        sound->culled = false;
        EnterPlayingSet(sound);
        if (IsStream(sound)) {
            // A stream keeps its ring while culled; one culled before it
            // ever played starts now.
            if (sound->buffer) {
                // Culling gave back the category slot, so it is taken again even when the stream
                // has played before and needs no new Play.
                Count(sound);
                if (!sound->played)
                    Play(sound);
            }
            continue;
        }
        sound->buffer = SndCacheTakeBuffer(sound->entry);
        if (!sound->buffer)
            continue;
        Count(sound);
        Play(sound);
    }
}

// Envelopes go first, then the environment of each placed sound that has a buffer. The test count
// is cleared in between, so the occlusion budget starts afresh for this walk.
void SndSoundStep() {
    SoundState& s = Sounds();
    SndInstance* next = nullptr;
    for (SndInstance* sound = s.envelopes.Head(); sound; sound = next) {
        next = s.envelopes.Next(sound);
        StepEnvelope(sound);
    }
    s.testsThisStep = 0;
    for (TList<SndInstance>& list : s.playing)
        for (SndInstance* sound = list.Head(); sound; sound = list.Next(sound))
            if (sound->buffer && Is3d(sound))
                ApplyEnvironment(sound);
}

// The sound figure walks the playing set and leaves streams out, as they have a figure of their
// own. It includes sounds still waiting for their data, and an unknown selector gives 0.
uint32_t SndSoundStat(uint32_t which) {
    SoundState& s = Sounds();
    switch (which) {
    case SND_STAT_SOUNDS: {
        uint32_t n = 0;
        for (TList<SndInstance>& list : s.playing)
            for (SndInstance* sound = list.Head(); sound; sound = list.Next(sound))
                n += IsStream(sound) ? 0 : 1;
        return n;
    }
    case SND_STAT_STREAMS:
        return s.streams;
    case SND_STAT_SCRIPTS:
        return uint32_t(s.scripts.size());
    case SND_STAT_CACHE_BYTES:
        return SndCacheBytes();
    case SND_STAT_FULL_DECODES:
        return SndDecodeFullDecodes();
    default:
        return 0;
    }
}

uint32_t SndSoundPlayingCount() { return Sounds().playingCount; }
uint32_t SndSoundInstanceCount() { return uint32_t(Sounds().live.size()); }
uint32_t SndSoundStreamCount() { return Sounds().streams; }
