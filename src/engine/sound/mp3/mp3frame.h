// The frame layer: header search, side information, frame sizes and the
// bit reservoir.
#pragma once

#include "engine/sound/mp3/mp3stream.h"

#include <cstddef>
#include <cstdint>

// Copies at most n bytes from the input's position, advances it by the
// bytes copied and returns their count.
size_t Mp3ReadInput(Mp3Stream* mp, void* dst, size_t n);

// Searches the next acceptable frame header from byte start, or from the
// input's position when start is negative, and reads its CRC word and side
// information. False when none lies within MP3_SEARCH_LIMIT bytes or the
// input ends first.
bool Mp3SearchHeader(Mp3Stream* mp, int64_t start);

// Moves the found frame's main data into the reservoir and sets the read
// position to the frame's data. False when the input ends inside the main
// data (nothing is copied) or the data starts before what the reservoir
// holds (the frame yields no PCM; its bytes stay for later frames).
bool Mp3LoadMainData(Mp3Stream* mp);

// Bit rates in bits per second by version bit and index; sampling
// frequencies by version bit * 4 + MPEG 2.5 flag * 8 + index.
uint32_t Mp3Bitrate(uint32_t versionBit, uint32_t index);
uint32_t Mp3SampleRate(uint32_t versionBit, uint32_t mpeg25, uint32_t index);
