// The music plug-in: an optional library, "mp_Zavrenne" with the platform's
// module extension, that composes music from the game's music values. It is
// loaded when the decode thread starts and unloaded when it stops; its PCM
// output streams like a music file. Without it every track plays from its
// music file.
//
// Where it comes from: the folder in the registry value "MusicPath" of
// "Software\MusicPlugin" (the machine's key, else the user's). A user can
// set that value, so the library is loaded only when the folder lies inside
// the installation folder (the program's own, links followed); any other
// folder is logged and the engine runs without the plug-in. All eight
// exports must be there.
//
// States (SndMusicPluginState): 0 none, 1 folder found (not loaded), 2
// ready, 3 playing. Start is called on the game thread, the format and data
// on the decode thread; the calls are serialised.
#pragma once

#include "engine/sound/snddevice.h"

#include <cstdint>

constexpr const char* SND_MUSIC_PLUGIN_FILE = "mp_Zavrenne";
constexpr const char16_t* SND_MUSIC_PLUGIN_KEY = u"MusicPlugin";
constexpr const char16_t* SND_MUSIC_PLUGIN_VALUE = u"MusicPath";
constexpr uint32_t SND_MUSIC_PLUGIN_PATH_CHARS = 512;

enum SndMusicPluginStates : uint32_t {
    SND_MUSIC_PLUGIN_NONE = 0,
    SND_MUSIC_PLUGIN_FOUND = 1,
    SND_MUSIC_PLUGIN_READY = 2,
    SND_MUSIC_PLUGIN_PLAYING = 3,
};

// What "MusicPluginStart" receives.
struct SndMusicPluginStartRecord {
    uint32_t zero;
    uint32_t valueA;
    uint32_t valueC;
    int32_t scriptValues[3];
};

// The exports' signatures.
using SndMusicPluginInitializeFn = int32_t (*)();
using SndMusicPluginDestroyFn = void (*)();
using SndMusicPluginSetLoggingFn = void (*)();
using SndMusicPluginStartFn = int32_t (*)(const SndMusicPluginStartRecord* record);
using SndMusicPluginStopFn = void (*)();
using SndMusicPluginGetFormatFn = int32_t (*)(SndWaveFormat* format);
using SndMusicPluginGetDataFn = uint32_t (*)(void* dest, uint32_t bytes);
using SndMusicPluginGetVolumeFn = int32_t (*)();

void SndMusicPluginLoad();
void SndMusicPluginUnload();
uint32_t SndMusicPluginState();

// A new instance with the script's three values (and the music values A and
// C as last set): its token, or 0 when the plug-in is not ready or refused.
uint32_t SndMusicPluginStart(const int32_t scriptValues[3]);
// The instance of the token ends (its stream task is gone).
void SndMusicPluginStop(uint32_t token);
// For a token that is not the current one: false, 0.
bool SndMusicPluginGetFormat(uint32_t token, SndWaveFormat* format);
// Reads until bytes are written or the plug-in gives nothing; the count.
uint32_t SndMusicPluginGetData(uint32_t token, void* dest, uint32_t bytes);
// The track's volume offset in hundredths of a decibel.
int32_t SndMusicPluginGetVolume();
