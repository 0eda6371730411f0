// Keyed values shared with sound scripts and music, and the callbacks
// scripts invoke by key.
#include "core/error/error.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmain_internal.h"

// Two of the music keys are mirrored in fields of their own, so a write by key also reaches
// SndGetMusicValueA and SndGetMusicValueC.
void SndSetValue(uint32_t key, uint32_t value) {
    g_snd.values[key] = value;
    if (key == SND_KEY_MUSIC_VALUE_A)
        g_snd.musicValueA = value;
    else if (key == SND_KEY_MUSIC_VALUE_C)
        g_snd.musicValueC = value;
}

// Looks up with find, so that asking for an unknown key adds no entry. The 0 it returns then looks
// the same as a stored 0.
uint32_t SndGetValue(uint32_t key) {
    auto it = g_snd.values.find(key);
    return it == g_snd.values.end() ? 0 : it->second;
}

void SndSetMusicValues(uint32_t a, uint32_t b) {
    g_snd.musicValueA = a;
    SndSetValue(SND_KEY_MUSIC_VALUE_A, a);
    SndSetValue(SND_KEY_MUSIC_STATE, b);
}

void SndSetMusicParam(uint32_t c) {
    g_snd.musicValueC = c;
    SndSetValue(SND_KEY_MUSIC_VALUE_C, c);
}

uint32_t SndGetMusicValue() { return SndGetValue(SND_KEY_MUSIC_VALUE_A); }
uint32_t SndGetMusicValueA() { return g_snd.musicValueA; }
uint32_t SndGetMusicValueC() { return g_snd.musicValueC; }

// One callback is held per key: registering a key again replaces its function and user value.
void SndRegisterCallback(SndCallbackProc fn, uint32_t key, uintptr_t userValue) {
    ASSERT(fn);
    g_snd.callbacks[key] = SndCallback{fn, userValue};
}

void SndUnregisterCallback(uint32_t key) { g_snd.callbacks.erase(key); }

// A key with no callback is ignored.
void SndInvokeCallback(uint32_t key) {
    auto it = g_snd.callbacks.find(key);
    if (it == g_snd.callbacks.end())
        return;
    // The function may unregister itself.
    const SndCallback callback = it->second;
    callback.fn(callback.userValue);
}
