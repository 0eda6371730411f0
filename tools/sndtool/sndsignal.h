// The signals sndtool makes sound files of, and how it finds the encoder's
// delay and padding in what the decoder gives back. The tool's tests make
// the same signals to compare the engine's output with.
#pragma once

#include <cstdint>
#include <vector>

struct SndSignal {
    uint32_t rate = 44100;
    uint32_t channels = 1;
    std::vector<int16_t> samples;   // interleaved
};

// A sine at half of full scale whose frequency is moved to the nearest
// whole number of cycles in the length, so that it loops without a click.
SndSignal SndSignalTone(double hz, uint32_t ms, uint32_t rate, uint32_t channels);
// A sine sweeping from one frequency to another, at half of full scale.
SndSignal SndSignalSweep(double fromHz, double toHz, uint32_t ms, uint32_t rate, uint32_t channels);
// White noise at a quarter of full scale from a fixed seed.
SndSignal SndSignalNoise(uint32_t ms, uint32_t rate, uint32_t channels, uint32_t seed);

// Where the source lies in the decoded PCM: the frames before it (searched
// up to maxLead) and after it. False when the decoded PCM is shorter than
// the source.
bool SndSignalAlign(const std::vector<int16_t>& decoded, const SndSignal& source, uint32_t maxLead,
                    uint32_t* leadFrames, uint32_t* trailFrames);
