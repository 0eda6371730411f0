#include "netclient_sound.h"

#include "engine/sound/ds/dsdev.h"
#include "engine/sound/sndmain.h"
#include "sys/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A frame that took longer (a slow load) still mixes no more than this:
// the sounds go on as if the frame had been short.
constexpr uint32_t LONGEST_FRAME_MS = 250;

struct Ears {
    bool started = false;
    uint64_t frames = 0;     // stereo frames mixed since the last "heard"
    double sumSquares = 0;
    int32_t peak = 0;
    uint32_t leftoverMicro = 0;   // frames' fractions carried to the next render (in 1/1000 frame)
    std::vector<int16_t> mix;
};
Ears s_ears;

}  // namespace

bool NetSoundStart(SysHwnd window) {
    if (s_ears.started)
        return true;
    if (!SysAudioUseOutput("capture")) {
        std::fprintf(stderr, "netclient: --sound: the mixer has no capture output\n");
        return false;
    }
    SndSetWindow(window);
    SndRegisterDsDevice();
    SndSetDevicePref(SND_PREF_DS);
    SndInit(1);
    if (std::strcmp(SndGetDeviceName(), SND_DEVICE_NAME_DS) != 0) {
        std::fprintf(stderr, "netclient: --sound: the sound engine started on %s, not the DirectSound device\n",
                     SndGetDeviceName());
        SndShutdown();
        SysAudioEndOutput();
        return false;
    }
    s_ears = {};
    s_ears.started = true;
    return true;
}

bool NetSoundStarted() { return s_ears.started; }

void NetSoundRender(uint32_t elapsedMs) {
    if (!s_ears.started)
        return;
    // The engine's step, once a frame, as the shell's root frame takes it
    // in the client (netclient's screens have no world to do it either).
    SndUpdate();
    const uint64_t milli = uint64_t(std::min(elapsedMs, LONGEST_FRAME_MS)) * SYS_AUDIO_RATE + s_ears.leftoverMicro;
    const auto frames = uint32_t(milli / 1000);
    s_ears.leftoverMicro = uint32_t(milli % 1000);
    if (!frames)
        return;
    s_ears.mix.resize(size_t(frames) * SYS_AUDIO_CHANNELS);
    if (SysAudioRender(s_ears.mix.data(), frames) != frames)
        return;
    for (int16_t v : s_ears.mix) {
        s_ears.sumSquares += double(v) * double(v);
        s_ears.peak = std::max(s_ears.peak, std::abs(int32_t(v)));
    }
    s_ears.frames += frames;
}

std::string NetSoundHeard() {
    const uint64_t samples = s_ears.frames * SYS_AUDIO_CHANNELS;
    const double rms = samples ? std::sqrt(s_ears.sumSquares / double(samples)) : 0.0;
    char fields[128];
    std::snprintf(fields, sizeof fields, "\"ms\":%llu,\"rms\":%.1f,\"peak\":%d,\"voices\":%u",
                  static_cast<unsigned long long>(s_ears.frames * 1000 / SYS_AUDIO_RATE), rms, int(s_ears.peak),
                  SysAudioVoiceCount());
    s_ears.frames = 0;
    s_ears.sumSquares = 0;
    s_ears.peak = 0;
    return fields;
}

void NetSoundStop() {
    if (!s_ears.started)
        return;
    SndShutdown();
    SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
    SysAudioEndOutput();
    s_ears = {};
}
