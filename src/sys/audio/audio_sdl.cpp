// The output "sdl": SDL2's audio thread pulls the mix.
//
// The device is opened for exactly the mix's format (44.1 kHz, signed 16-bit,
// stereo); SDL converts where the device wants another. SDL_AUDIODRIVER in
// the environment chooses SDL's driver as usual ("disk" writes a file, for
// tests without a sound card).
#include "sys/audio/audio_internal.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace ISysAudio {

namespace {

std::mutex s_sdlLock;
SDL_AudioDeviceID s_device = 0;

void Pull(void*, Uint8* stream, int len) {
    const uint32_t frames = static_cast<uint32_t>(len) / (SYS_AUDIO_CHANNELS * sizeof(int16_t));
    SysAudioMixOut(reinterpret_cast<int16_t*>(stream), frames);
}

bool Start() {
    std::lock_guard<std::mutex> hold(s_sdlLock);
    if (s_device)
        return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = SYS_AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = SYS_AUDIO_CHANNELS;
    // About 12 ms a pull: short enough for the game's 3-D changes to be
    // heard at once, long enough not to starve on a busy machine.
    want.samples = 512;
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
