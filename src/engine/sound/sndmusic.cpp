// Music: the track list, each track's steps, stopping and fading.
#include "engine/sound/sndmusic.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/sound/musicplugin.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/sndutility.h"

#include <algorithm>
#include <deque>
#include <string>

namespace {

class CMusicObject;

// The list owns a Track; CMusicObject, reached through the script's handle, only points to it. The
// link runs both ways, and whichever side goes first clears both pointers, so neither is left
// pointing at freed memory.
struct Track {
    CMusicObject* object = nullptr;
    HDecodeTask task = nullptr;
    SndInfo info;
    CSndBuffer* buffer = nullptr;
    uint32_t state = SND_MUSIC_NEW;
    HFile file = nullptr;
    // Non-null while the file is locked. Destroy hands it back to FileUnlock, which also needs the
    // file handle, so the unlock comes before that handle is closed.
    const void* data = nullptr;
    uint32_t dataBytes = 0;
    SndWaveFormat format{};
    uint32_t lastStepMs = 0;
    uint32_t fadeMs = SND_MUSIC_FADE_MS;
    std::u16string path;
    int32_t pluginValues[3] = {};
};

class CMusicObject final : public CRefObject {
public:
    ~CMusicObject() override;
    Track* track = nullptr;
};

struct MusicState {
    std::deque<Track*> tracks;   // the current one first
};

// Built at first use and not deleted, so code running during static destruction at exit still
// finds the list.
MusicState& Music() {
    static MusicState* s_music = new MusicState();
    return *s_music;
}

// Compares addresses without reading through the pointer, so a track already deleted can be asked
// about.
bool IsLive(const Track* track) {
    const auto& tracks = Music().tracks;
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

// Attenuations add up, with 0 the loudest. The sum is made in 64 bits so that several 32-bit terms
// cannot overflow before the clamp. A type at -600 with a track volume of -300 and nothing else
// gives -900, and a sum above 0 is cut to 0. While the application is inactive and global focus is
// off, the answer is silence whatever the volumes say.
int32_t ComputeAttenuation(const Track* track) {
    if (!g_snd.appActive && !g_snd.globalFocus)
        return SND_ATTENUATION_SILENT;
    int64_t a = SndGetTypeAttenuation(SND_TYPE_MUSIC);
    a += track->info.volume;
    a += track->info.handleVolume;
    if (const SndCategory* category = SndCategoryLookup(SND_CATEGORY_MUSIC))
        a += category->volume;
    return int32_t(std::clamp<int64_t>(a, SND_ATTENUATION_SILENT, 0));
}

// The value is stored even without a buffer. Stop later passes the stored one to the fade, so it
// has to match what the device was last told.
void SendAttenuation(Track* track) {
    track->info.attenuation = ComputeAttenuation(track);
    if (track->buffer)
        SndDevice()->SetVolume(track->buffer, track->info.attenuation);
}

// The stream task of the current track was destroyed.
void TaskGone(uintptr_t user) {
    auto* track = reinterpret_cast<Track*>(user);
    // A track is taken off the list before it is destroyed, so a pointer that is no longer listed
    // is not touched here.
    if (IsLive(track))
        track->state = SND_MUSIC_ENDED;
}

void CloseTask(Track* track) {
    if (!track->task)
        return;
    // The callback is cleared before the close, so the task's end cannot call TaskGone for a track
    // that is about to be deleted.
    SndDecodeSetCallback(track->task, nullptr, 0);
    HandleClose(track->task);
    track->task = nullptr;
}

// Does not wait and does not free the track: it starts the fade, gives up the buffer and leaves
// the rest to SndMusicUpdate. A second call returns at once, so a fade already under way keeps its
// time.
void Stop(Track* track) {
    if (track->state == SND_MUSIC_STOPPING || track->state == SND_MUSIC_ENDED)
        return;
    if (track->buffer) {
        if (SndDevice()->IsPlaying(track->buffer))
            SndDecodeFadeOut(track->buffer, track->fadeMs, track->info.attenuation);
        // The track lets go here while the fade runs on in the decode service, so
        // SndMusicCurrentBuffer is null as soon as a track is stopping.
        SndDevice()->Release(track->buffer);
        track->buffer = nullptr;
    }
    if (track->task) {
        // The callback comes at once when the task is gone already.
        track->state = SND_MUSIC_STOPPING;
        SndDecodeSetCallback(track->task, TaskGone, reinterpret_cast<uintptr_t>(track));
    } else {
        // Without a task there is no callback to wait for. A track that is still new or waiting
        // for its file therefore ends directly.
        track->state = SND_MUSIC_ENDED;
    }
}

// The caller takes the track off the list first. Cutting the object's pointer makes the script's
// handle report that the track is gone, and keeps the object's destructor from reaching freed
// memory later.
void Destroy(Track* track) {
    if (track->object) {
        track->object->track = nullptr;
        track->object = nullptr;
    }
    if (track->data) {
        FileUnlock(track->file, track->data);
        track->data = nullptr;
    }
    CloseTask(track);
    if (track->file) {
        HandleClose(track->file);
        track->file = nullptr;
    }
    if (track->buffer) {
        SndDevice()->Release(track->buffer);
        track->buffer = nullptr;
    }
    delete track;
}

void LogOpenFailure(const Track* track, uint32_t error) {
    const std::u16string shown = FileRefFromPath(track->path.c_str());
    LogMsg(LOG_SEVERITY_ERROR, "Music '%S' failed to open (%d)", shown.c_str(), int(error));
}

// One step of the current track; false once it has ended.
bool StepTrack(Track* track) {
    CSndDevice* device = SndDevice();
    switch (track->state) {
    case SND_MUSIC_NEW: {
        if (!(track->info.flags & SND_FLAG_MUSIC_FILE)) {
            // A zero token means the plug-in did not start. Control then falls through to the file
            // within the same step, so the path serves as the fallback.
            if (const uint32_t token = SndMusicPluginStart(track->pluginValues)) {
                track->task = SndDecodePlugin(token);
                track->info.volume = SndMusicPluginGetVolume();
                track->info.flags |= SND_FLAG_VOLUME;
                // This way leaves the file null. The loading state sees the task already set and
                // skips everything that touches the file.
                track->state = SND_MUSIC_LOADING;
                return true;
            }
        }
        uint32_t error = 0;
        track->file = FileOpen(track->path.c_str(), FILE_OPEN_READ, &error);
        if (!track->file) {
            LogOpenFailure(track, error);
            track->state = SND_MUSIC_ENDED;
            return false;
        }
        track->state = SND_MUSIC_LOADING;
        return true;
    }
    case SND_MUSIC_LOADING: {
        // For a music file this state spans several updates: wait for the file, lock it and start
        // the decode, then poll the task until it answers.
        if (!track->task) {
            if (!FileIsReady(track->file))
                return true;
            track->data = FileLock(track->file, &track->dataBytes);
            // An empty file and a sound script both end the track here, before a task exists.
            if (!track->data || !track->dataBytes || SndScriptIsScript(track->data, track->dataBytes)) {
                track->state = SND_MUSIC_ENDED;
                return false;
            }
            track->task = SndDecode(track->file, track->data, track->dataBytes,
                                    track->info.flags | SND_FLAG_STREAMING, nullptr, g_snd.row.decodePasses);
            ASSERT_MSG(track->task, "m_decodeTask");
            return true;
        }
        CSndBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        if (!SndDecodePoll(&track->task, &buffer, &bytes, &track->format))
            return true;
        // The poll has finished but brought no buffer, so there is nothing to play.
        if (!buffer) {
            track->state = SND_MUSIC_ENDED;
            return false;
        }
        track->buffer = buffer;
        track->info.flags |= SND_FLAG_STREAMING;
        // Worked out just before Play, so volume changes made while the track was queued or
        // loading count from the first sample.
        track->info.attenuation = ComputeAttenuation(track);
        device->Play(&track->info, &track->format, track->buffer);
        track->lastStepMs = g_snd.nowMs;
        track->state = SND_MUSIC_PLAYING;
        return true;
    }
    case SND_MUSIC_PLAYING: {
        if (!track->buffer)
            return true;
        // The unsigned difference holds when the clock wraps: from 0xFFFFFFF0 to 0x30 it is 64 ms.
        const uint32_t since = g_snd.nowMs - track->lastStepMs;
        // The whole elapsed time goes to the envelope, not a fixed 50: after 49 ms nothing
        // happens, after 120 ms it advances by 120.
        if (since >= SND_MUSIC_STEP_MS) {
            track->lastStepMs = g_snd.nowMs;
            if (track->info.flags & SND_FLAG_VOLUME_ENVELOPE) {
                int32_t v = track->info.volume;
                // A false return drops the flag, but the value it left in v is still applied
                // below.
                if (!SndEnvelopeAdvance(&track->info.volumeEnvelope, since, &v))
                    track->info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
                if (v != track->info.volume) {
                    track->info.volume = v;
                    SendAttenuation(track);
                }
            }
        }
        // Stop leaves the track stopping while its task lives. The step reports the end at once
        // only if the callback came during the call.
        if (!device->IsPlaying(track->buffer))
            Stop(track);
        return track->state != SND_MUSIC_ENDED;
    }
    // Nothing to do here: TaskGone moves the state on.
    case SND_MUSIC_STOPPING:
        return true;
    case SND_MUSIC_ENDED:
        return false;
    default: {
        // Never set by the engine: the track ends rather than the program.
        const std::u16string shown = FileRefFromPath(track->path.c_str());
        LogMsg(LOG_SEVERITY_ERROR, "Music '%S' in unknown state %u: ended", shown.c_str(), track->state);
        track->state = SND_MUSIC_ENDED;
        return false;
    }
    }
}

// When the handle's object goes, its track is stopped with its own fade time. The track stays
// listed until an update removes it; a queued one simply waits there as ended.
CMusicObject::~CMusicObject() {
    if (Track* t = track) {
        track = nullptr;
        t->object = nullptr;
        Stop(t);
    }
}

// Null once Destroy has cut the link, which is how a script's handle outlives its track.
Track* TrackOf(HMusic music) {
    ASSERT_MSG(music, "handle");
    auto* object = static_cast<CMusicObject*>(HandleGetObject(music, SND_MUSIC_TAG));
    return object ? object->track : nullptr;
}

// Drops every queued track (newest first), each with the fade time.
void DropQueued(uint32_t fadeMs) {
    auto& tracks = Music().tracks;
    // The head is left alone because its fade or task may still be running: of three tracks one
    // remains, and an empty list is left as it is.
    while (tracks.size() > 1) {
        Track* queued = tracks.back();
        tracks.pop_back();
        queued->fadeMs = fadeMs;
        Destroy(queued);
    }
}

}  // namespace

HMusic SndMusicCreate(const char16_t* path, const SndInfo& info, const int32_t pluginValues[3]) {
    ASSERT_MSG(!(info.flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    // Checked before anything is allocated, so the null device leaves no track behind.
    if (SndDeviceIsNull())
        return nullptr;
    auto* track = new Track();
    track->info = info;
    track->fadeMs = SND_MUSIC_FADE_MS;
    // Set on the track's own copy after the caller's info is taken over, so these win over what
    // the caller passed.
    track->info.categoryId = SND_CATEGORY_MUSIC;
    track->info.flags |= SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
    track->path = path;
    if (pluginValues)
        std::copy(pluginValues, pluginValues + 3, track->pluginValues);
    auto* object = new CMusicObject();
    ASSERT_MSG(!track->buffer, "!m_buffer");
    object->track = track;
    track->object = object;
    HMusic handle = HandleCreate(object, "HMusic", SND_MUSIC_TAG, nullptr, nullptr);
    auto& tracks = Music().tracks;
    // The old head is stopped before the new track is added. In an empty list the order matters:
    // added first, the new track would be the head and stop itself.
    if (!tracks.empty() && !(tracks.front()->info.flags & SND_FLAG_LAYERED_MUSIC))
        Stop(tracks.front());
    tracks.push_back(track);
    return handle;
}

// True for a track that is queued, loading or fading too, not just for one that is heard. The null
// test comes first because TrackOf asserts on a null handle.
bool SndMusicIsPlaying(HMusic music) { return music && TrackOf(music) != nullptr; }

void SndMusicSetVolume(HMusic music, float volume) {
    ASSERT_MSG(music, "handle");
    Track* track = TrackOf(music);
    if (!track)
        return;
    // Kept apart from info.volume, which the envelope overwrites, so the script's volume and the
    // envelope add up.
    track->info.handleVolume = SndVolumeToAttenuation(volume);
    SendAttenuation(track);
}

// Queued tracks need no refresh: theirs is worked out when they start to play.
void SndMusicRefresh() {
    auto& tracks = Music().tracks;
    if (!tracks.empty())
        SendAttenuation(tracks.front());
}

void SndMusicStopAll() {
    auto& tracks = Music().tracks;
    if (tracks.empty())
        return;
    DropQueued(SND_MUSIC_FADE_MS);
    Stop(tracks.front());
}

void SndMusicFadeAll(uint32_t fadeMs) {
    auto& tracks = Music().tracks;
    if (tracks.empty())
        return;
    fadeMs = std::min(fadeMs, SND_MUSIC_FADE_ALL_MAX_MS);
    DropQueued(fadeMs);
    // Set before Stop, which reads it when it starts the fade. A request of 10000 ms arrives here
    // as 3500.
    tracks.front()->fadeMs = fadeMs;
    Stop(tracks.front());
}

// Ends everything at once, without fades. Each track leaves the list before it is destroyed, so a
// late TaskGone no longer finds it.
void SndMusicDestroyAll() {
    auto& tracks = Music().tracks;
    while (!tracks.empty()) {
        Track* track = tracks.back();
        tracks.pop_back();
        Destroy(track);
    }
}

// Steps the head alone, once per call. With a, b and c listed, the end of a removes it, then b is
// dropped because two are left, and c takes its first step at the next update.
void SndMusicUpdate() {
    auto& tracks = Music().tracks;
    if (tracks.empty())
        return;
    Track* current = tracks.front();
    if (StepTrack(current))
        return;
    tracks.pop_front();
    Destroy(current);
    // The newest queued track is the one wanted now.
    while (tracks.size() > 1) {
        Track* skipped = tracks.front();
        tracks.pop_front();
        Destroy(skipped);
    }
}

uint32_t SndMusicTrackCount() { return uint32_t(Music().tracks.size()); }

// An index past the end answers ended, so a caller that must tell the two apart checks the count
// first.
uint32_t SndMusicTrackState(uint32_t n) {
    auto& tracks = Music().tracks;
    return n < tracks.size() ? tracks[n]->state : SND_MUSIC_ENDED;
}

CSndBuffer* SndMusicCurrentBuffer() {
    auto& tracks = Music().tracks;
    return tracks.empty() ? nullptr : tracks.front()->buffer;
}

void SndMusicSetTrackStateForTest(uint32_t n, uint32_t state) {
    auto& tracks = Music().tracks;
    if (n < tracks.size())
        tracks[n]->state = state;
}
