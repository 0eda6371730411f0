// Music: long tracks played as streams, one at a time, each replaced track
// fading out. Tracks are started by sound scripts and come from the music
// plug-in (musicplugin.h), which composes music from the game's music
// values, or from a music file. An HMusic handle lets the script follow its
// track.
//
// The music list: its head is the current track, later entries are queued
// behind it and never play while it does. A new track stops the current
// one (its fade-out, 1000 ms unless a fade-all set another) unless that one
// is layered (SND_FLAG_LAYERED_MUSIC): a layered track plays to its end.
// When the current track has ended, the newest queued one becomes current
// and every one queued between them is dropped unplayed.
//
// Track states: new → loading → playing → stopping (its decode task going)
// → ended. Game thread only.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/sound/sndinfo.h"

#include <cstdint>

using HMusic = HHandle;
constexpr uint32_t SND_MUSIC_TAG = HandleTag("amus");

constexpr uint32_t SND_MUSIC_FADE_MS = 1000;
constexpr uint32_t SND_MUSIC_FADE_ALL_MAX_MS = 3500;
// Envelope steps of a playing track are at least this far apart.
constexpr uint32_t SND_MUSIC_STEP_MS = 50;

enum SndMusicState : uint32_t {
    SND_MUSIC_NEW = 0,
    SND_MUSIC_LOADING = 1,
    SND_MUSIC_PLAYING = 2,
    SND_MUSIC_STOPPING = 3,
    SND_MUSIC_ENDED = 4,
};

// A track of the path (music file) or of the plug-in, with the three values
// a script hands the plug-in. Null on the null device (no track is made).
// The info must not have SND_FLAG_NO_HANDLE.
HMusic SndMusicCreate(const char16_t* path, const SndInfo& info, const int32_t pluginValues[3]);
// Whether the handle's track still exists.
bool SndMusicIsPlaying(HMusic music);
// The track's handle volume (0..1).
void SndMusicSetVolume(HMusic music, float volume);

// The parts table's entries.
void SndMusicRefresh();                 // the music type's volume changed
void SndMusicStopAll();                 // queued dropped, current with its own fade
void SndMusicFadeAll(uint32_t fadeMs);  // at most SND_MUSIC_FADE_ALL_MAX_MS
void SndMusicDestroyAll();
void SndMusicUpdate();

// For tests: tracks in the list, the state of the n-th (from the current
// one), and the device buffer of the current track (null while it has
// none).
uint32_t SndMusicTrackCount();
uint32_t SndMusicTrackState(uint32_t n);
class CSndBuffer* SndMusicCurrentBuffer();
// The state a track's step finds is set directly (tests of the mend for
// values the step does not know).
void SndMusicSetTrackStateForTest(uint32_t n, uint32_t state);
