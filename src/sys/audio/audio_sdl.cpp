// The output "sdl": SDL2's audio thread pulls the mix.
//
// The device is opened for exactly the mix's format (44.1 kHz, signed 16-bit,
// stereo); SDL converts where the device wants another. SDL_AUDIODRIVER in
// the environment chooses SDL's driver as usual ("disk" writes a file, for
// tests without a sound card).
#include "sys/audio/audio_internal.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

namespace ISysAudio {

namespace {

std::mutex s_sdlLock;
SDL_AudioDeviceID s_device = 0;
std::atomic<uint32_t> s_pullFrames{512};

void Pull(void*, Uint8* stream, int len) {
    const uint32_t frames = static_cast<uint32_t>(len) / (SYS_AUDIO_CHANNELS * sizeof(int16_t));
    SysAudioMixOut(reinterpret_cast<int16_t*>(stream), frames);
}

// SDL_AUDIODRIVER names drivers SDL knows (a list may be given, split by
// commas): a name it does not know fails here, rather than in SDL's start,
// which keeps what it allocated for the failure.
bool KnownDriverChosen() {
    const char* chosen = SDL_getenv("SDL_AUDIODRIVER");
    if (!chosen || !*chosen)
        return true;
    const std::string list = chosen;
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = list.substr(at, end - at);
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
            if (SDL_strcasecmp(name.c_str(), SDL_GetAudioDriver(i)) == 0)
                return true;
        at = end + 1;
    }
    return false;
}

bool Start() {
    std::lock_guard<std::mutex> hold(s_sdlLock);
    if (s_device)
        return true;
    if (!KnownDriverChosen())
        return false;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = SYS_AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = SYS_AUDIO_CHANNELS;
    // By default about 12 ms a pull: short enough for the game's 3-D
    // changes to be heard at once, long enough not to starve on a busy
    // machine. The sound devices set their own.
    want.samples = static_cast<Uint16>(s_pullFrames.load());
    want.callback = Pull;
    SDL_AudioSpec have{};
    s_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!s_device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (SDL_WasInit(0) == 0)
            SDL_Quit();
        return false;
    }
    SDL_PauseAudioDevice(s_device, 0);
    return true;
}

void Stop() {
    std::lock_guard<std::mutex> hold(s_sdlLock);
    if (!s_device)
        return;
    // Waits for the audio thread, which then pulls no more.
    SDL_CloseAudioDevice(s_device);
    s_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The last user of SDL in the process lets it free what it keeps.
    if (SDL_WasInit(0) == 0)
        SDL_Quit();
}

}  // namespace

const SysAudioOutput g_sdlOutput = {"sdl", Start, Stop};

}  // namespace ISysAudio

void SysAudioSetPullFrames(uint32_t frames) { ISysAudio::s_pullFrames.store(std::clamp(frames, 64u, 8192u)); }
uint32_t SysAudioGetPullFrames() { return ISysAudio::s_pullFrames.load(); }
