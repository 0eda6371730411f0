// The sine music plug-in: 22,050 Hz mono, a sine of 200 + 50 × A Hz (A, the
// music value it was started with, held to 0..60), a quarter of full scale.
#include "engine/sound/musicplugin.h"

#include <cmath>
#include <cstdint>

namespace {

// Synthesizes the tone on demand from state shared by the exported functions, so there is one
// track at a time. Initialize must precede Start, and GetFormat and GetData return 0 until Start
// has succeeded. The phase carries over between GetData calls, so consecutive buffers join without
// a jump.
constexpr uint32_t SINE_RATE = 22050;

bool s_ready = false;
bool s_playing = false;
double s_hz = 200.0;
double s_phase = 0.0;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t MusicPluginInitialize() {
    s_ready = true;
    return 1;
}

__attribute__((visibility("default"))) void MusicPluginDestroy() {
    s_ready = false;
    s_playing = false;
}

__attribute__((visibility("default"))) void MusicPluginSetLogging() {}

__attribute__((visibility("default"))) int32_t MusicPluginStart(const SndMusicPluginStartRecord* record) {
    if (!s_ready || !record)
        return 0;
    // A value of 75 is held to 60 and gives 3200 Hz; 2 gives 300 Hz.
    const uint32_t a = record->valueA > 60 ? 60 : record->valueA;
    s_hz = 200.0 + 50.0 * a;
    s_phase = 0.0;
    s_playing = true;
    return 1;
}

__attribute__((visibility("default"))) void MusicPluginStop() { s_playing = false; }

__attribute__((visibility("default"))) int32_t MusicPluginGetFormat(SndWaveFormat* format) {
    if (!s_playing || !format)
        return 0;
    *format = SndPcmFormat(1, SINE_RATE);
    return 1;
}

__attribute__((visibility("default"))) uint32_t MusicPluginGetData(void* dest, uint32_t bytes) {
    if (!s_playing || !dest)
        return 0;
    auto* out = static_cast<int16_t*>(dest);
    const double step = 2.0 * M_PI * s_hz / SINE_RATE;
    for (uint32_t i = 0; i < bytes / 2; ++i) {
        out[i] = int16_t(std::lround(8192.0 * std::sin(s_phase)));
        s_phase += step;
        // The step stays below one turn, even at 3200 Hz, so one subtraction is enough.
        if (s_phase > 2.0 * M_PI)
            s_phase -= 2.0 * M_PI;
    }
    // Whole samples only: a request for 7 bytes fills and reports 6.
    return bytes / 2 * 2;
}

__attribute__((visibility("default"))) int32_t MusicPluginGetVolume() { return 0; }

}  // extern "C"
