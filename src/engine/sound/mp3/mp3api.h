// The MP3 decoder: MPEG audio Layer III (MPEG-1, MPEG-2 and the 2.5
// extension) lying whole in memory, turned into interleaved 16-bit PCM one
// frame per call.
//
// Mp3Startup builds the shared tables once per process; after that any
// number of streams may decode at once, each on one thread, since a stream
// keeps all of its working state (the stereo scratch included) inside its
// own record. Damaged data never reads or writes outside the stream and its
// input: it decodes into wrong samples, or ends the stream.
#pragma once

#include "engine/sound/mp3/mp3stream.h"

#include <cstddef>
#include <cstdint>

// The 18-byte wave format record, filled from the stream's first frame.
struct Mp3WaveFormat {
    uint16_t formatTag;       // 1: PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;  // channels * samplesPerSec * 2
    uint16_t blockAlign;      // channels * 2
    uint16_t bitsPerSample;   // 16
    uint16_t extraSize;       // 0
};

// Results of Mp3DecodeFrame.
constexpr int MP3_DECODE_PCM = 1;        // a frame's PCM was written
constexpr int MP3_DECODE_NONE = 0;       // no PCM: the end, or a frame without data
constexpr int MP3_DECODE_SMALL = -2;     // the destination cannot hold the frame's PCM

// Builds the shared tables; later calls return at once.
void Mp3Startup();
// Frees what Mp3Startup allocated; the tables stay marked as built.
void Mp3Shutdown();

// Opens a stream on bytes that stay valid while it decodes. False when no
// Layer III frame header lies within the search limit. format may be null.
bool Mp3Open(Mp3Stream* mp, const void* data, size_t bytes, Mp3WaveFormat* format);

// Decodes the next frame to *dstPtr, advancing it and reducing *dstBytes by
// the bytes written. Returns MP3_DECODE_PCM, MP3_DECODE_NONE (no further
// frame, a frame that failed, or one whose main data lies before the
// stream's start) or MP3_DECODE_SMALL (the frame's PCM is lost).
int Mp3DecodeFrame(Mp3Stream* mp, uint8_t** dstPtr, uint32_t* dstBytes);

// The PCM bytes of one frame: 1152 samples per channel from 32 kHz up, 576
// below. bytesPerSample must be 2 and channels 1 or 2.
uint32_t Mp3GetFrameBytes(uint32_t samplesPerSec, uint32_t channels, uint32_t bytesPerSample);
