// Sounds behind handles: playing by name, and what a handle's holder may do
// with its sound.
#include "core/error/error.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmain_internal.h"

namespace {

// What a handle reaches: the sound while it has one. When the last
// reference goes the sound is let go as SndRelease lets it go.
class CSndHandleObject final : public CRefObject {
public:
    // The field is cleared before the release call, so nothing reached from that call can find the
    // sound through this object. After SndStop, SndRelease or SndHandleSoundEnded it is already
    // null, and the sound is not let go twice.
    ~CSndHandleObject() override {
        if (SndInstance* playing = sound) {
            sound = nullptr;
            SndGetParts()->release(playing);
        }
    }
    // Null until SndCreate stores the created sound, and for good under the null device.
    SndInstance* sound = nullptr;
};

// The cast is unchecked: it relies on objects under SND_HANDLE_TAG being made as SndCreate makes
// them.
CSndHandleObject* Object(HSound handle) {
    return static_cast<CSndHandleObject*>(HandleGetObject(handle, SND_HANDLE_TAG));
}

// The sound behind a handle, or null; the handle's tag is checked.
SndInstance* Sound(HSound handle) {
    ASSERT_MSG(handle, "handle");
    CSndHandleObject* object = Object(handle);
    return object ? object->sound : nullptr;
}

}  // namespace

// Takes the object pointer that SndCreate handed to create, which is null for a sound without a
// handle. The handle itself stays open and from then on reads as not playing.
void SndHandleSoundEnded(void* handleObject) {
    if (handleObject)
        static_cast<CSndHandleObject*>(handleObject)->sound = nullptr;
}

HSound SndCreate(const char16_t* path, SndInfo* info) {
    ASSERT(path);
    ASSERT(info);
    // A null return means that no handle was asked for, not that the sound failed. Under the null
    // device the caller still gets a handle and has to close it.
    const bool wantsHandle = !(info->flags & SND_FLAG_NO_HANDLE);
    CSndHandleObject* object = wantsHandle ? new CSndHandleObject() : nullptr;
    HSound handle = object ? HandleCreate(object, "HSound", SND_HANDLE_TAG, nullptr, nullptr) : nullptr;
    // The null device makes no sound: nothing is asked of the cache.
    if (!SndDeviceIsNull()) {
        SndInstance* sound = SndGetParts()->create(path, info, object);
        if (object)
            object->sound = sound;
    }
    return handle;
}

HSound SndPlay(const char16_t* path, uint32_t flags) {
    // The mask covers the internal flags and those for volume, pan, frequency and 3-D placement,
    // whose info fields SndPlay leaves at their defaults.
    constexpr uint32_t NOT_ALLOWED = SND_PLAY_NOT_ALLOWED;
    ASSERT_MSG(!(flags & NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    ASSERT_MSG(!((flags & SND_FLAG_NO_HANDLE) && (flags & SND_FLAG_LOOPING)),
               "!((flags & SND_FLAG_NO_HANDLE) && (flags & SND_FLAG_LOOPING))");
    SndInfo info;
    info.flags = flags;
    return SndCreate(path, &info);
}

HSound SndPlay3d(const char16_t* path, uint32_t flags, const CVector3* position, float distanceFactor) {
    constexpr uint32_t NOT_ALLOWED = SND_PLAY3D_NOT_ALLOWED;
    ASSERT_MSG(!(flags & NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    ASSERT_MSG(!((flags & SND_FLAG_NO_HANDLE) && (flags & SND_FLAG_LOOPING)),
               "!((flags & SND_FLAG_NO_HANDLE) && (flags & SND_FLAG_LOOPING))");
    ASSERT(position);
    SndInfo info;
    // Both flags are added here, so the position and the distance factor take effect without the
    // caller asking.
    info.flags = flags | SND_FLAG_3D | SND_FLAG_DISTANCE;
    info.position = *position;
    info.distanceFactor = distanceFactor;
    return SndCreate(path, &info);
}

void SndStop(HSound handle, uint32_t fadeMs) {
    SndInstance* sound = Sound(handle);
    if (!sound)
        return;
    // Cleared before the stop, so the handle reads as not playing at once, even if a fade was
    // asked for, and a second SndStop does nothing.
    Object(handle)->sound = nullptr;
    SndGetParts()->stop(sound, fadeMs);
}

void SndRelease(HSound handle) {
    SndInstance* sound = Sound(handle);
    if (!sound)
        return;
    Object(handle)->sound = nullptr;
    SndGetParts()->release(sound);
}

uint32_t SndIsPlaying(HSound handle) { return Sound(handle) ? 1 : 0; }

float SndGetHandleLevel(HSound handle) {
    SndInstance* sound = Sound(handle);
    return sound ? SndGetParts()->level(sound) : 0.0f;
}

void SndSetHandleVolume(HSound handle, float volume) {
    ASSERT(volume >= SND_MIN_VOLUME);
    ASSERT(volume <= SND_MAX_VOLUME);
    if (SndInstance* sound = Sound(handle))
        SndGetParts()->setVolume(sound, volume);
}

// The position is read only while the handle has a sound; 0 tells the caller that there was
// nothing to move.
uint32_t SndSetHandlePosition(HSound handle, const CVector3* position) {
    SndInstance* sound = Sound(handle);
    if (!sound)
        return 0;
    SndGetParts()->setPosition(sound, *position);
    return 1;
}

void SndSetScriptParam(HSound handle, uint32_t key, int32_t value) {
    if (SndInstance* sound = Sound(handle))
        SndGetParts()->setScriptParam(sound, key, value);
}

void SndStopAll(uint32_t fadeMs) {
    const SndParts* parts = SndGetParts();
    parts->stopAll(fadeMs);
    parts->musicStop(fadeMs);
    parts->musicDestroyAll();
}
