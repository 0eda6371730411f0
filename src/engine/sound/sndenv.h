// Reverb environments: the table read from the environment file (INI-style,
// one section per environment, in file order) and the blend of the
// environments that the playing environment sounds carry.
#pragma once

#include "engine/sound/snddevice.h"

#include <cstdint>

// The start-up's archive file of the environments.
constexpr uint32_t SND_ENVIRONMENT_FILE_ID = 175191;

// The most environment sounds one blend takes.
constexpr uint32_t SND_ENVIRONMENT_BLEND_MAX = 4;

// Every value at its default, its minimum and its maximum.
const SndEnvironment& SndEnvironmentDefault();
const SndEnvironment& SndEnvironmentMinimum();
const SndEnvironment& SndEnvironmentMaximum();
// The default with room, room HF and room LF silenced: what the device gets
// when EAX or hardware 3-D is turned off.
SndEnvironment SndEnvironmentOff();

// Appends one record per section of the file (an archive path, or a disk
// path for tools and tests); values missing or unreadable take their
// defaults. An empty path reads nothing; an unreadable file is logged and
// leaves the table as it was.
void SndEnvironmentLoad(const char16_t* path);
uint32_t SndEnvironmentCount();
const SndEnvironment* SndEnvironmentGet(uint32_t index);
void SndEnvironmentsFree();

// One environment sound of a blend: its index into the table and its
// handle volume (an attenuation).
struct SndEnvironmentSound {
    uint32_t index;
    int32_t handleVolume;
};

// Blends up to SND_ENVIRONMENT_BLEND_MAX sounds (more are ignored) into out:
// from the minimum record, each value moves by 10^(handle volume ÷ 2000) ×
// (the sound's value − the minimum), integers truncated at each step, then
// each is held within its range. An index at or past the table's count
// takes the last entry. False (out untouched) when the table or the list
// is empty.
bool SndEnvironmentBlend(const SndEnvironmentSound* sounds, uint32_t count, SndEnvironment* out);
