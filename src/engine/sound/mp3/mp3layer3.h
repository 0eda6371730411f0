// The stages of one granule: scale factors and Huffman data read from the
// reservoir, requantisation, stereo processing, and the hybrid filter bank
// and polyphase synthesis that turn the spectrum into PCM.
#pragma once

#include "engine/sound/mp3/mp3stream.h"

#include <cstdint>

// The band table row of the stream's version and sampling frequency.
uint32_t Mp3BandRow(const Mp3Stream* mp);

// Reads the scale factors and Huffman data of one granule and channel from
// bit *pos (advanced past the scale factors), never beyond the reservoir's
// fill, and requantises them into the work spectrum.
void Mp3ReadScaleFactors(Mp3Stream* mp, uint32_t gr, uint32_t ch, uint32_t* pos);
void Mp3DecodeSpectrum(Mp3Stream* mp, uint32_t gr, uint32_t ch, uint32_t pos, uint32_t end);
void Mp3Requantize(Mp3Stream* mp, uint32_t gr, uint32_t ch);

// Middle/side and intensity stereo of a two-channel granule, in place.
void Mp3ProcessStereo(Mp3Stream* mp, uint32_t gr);

// Reorders, reduces aliasing, transforms and synthesises the granule's
// channels into the PCM buffer at its write offset.
void Mp3SynthesizeGranule(Mp3Stream* mp, uint32_t gr);
