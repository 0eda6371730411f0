// What the mixer and the outputs share inside sys/audio.
#pragma once

#include "sys/audio/audio.h"

#include <cstdint>

namespace ISysAudio {

// While on, every call into the mixer first moves the playing voices on by
// the frames the replaceable clock says have passed since the last call (the
// "null" output). Turning it on starts counting from now; turning it off
// moves the voices on up to now first.
void SetClockDriven(bool on);

// Mixes frames frames into out (null: only moves the voices on).
void Mix(int16_t* out, uint32_t frames);

// The "sdl" output (audio_sdl.cpp).
extern const SysAudioOutput g_sdlOutput;

}  // namespace ISysAudio
