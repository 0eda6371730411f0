// Sound files as the archive holds them: MP3 audio behind an optional
// "MMP" header that names how many samples the decoded PCM carries before
// and after the sound itself (the encoder's delay and padding), so that a
// looped sound has no gap at its seam.
//
//   offset 0  "MMP"                   only when the file has more than 10 bytes
//   offset 3  u32 leading samples to drop
//   offset 7  u32 trailing samples to drop
//   offset 11 (or 0 without the header) the MP3 data
//
// A sample here is one 16-bit value: a stereo frame is two.
#pragma once

#include <cstdint>

constexpr uint32_t SND_FILE_HEADER_BYTES = 11;

struct SndFileHeader {
    bool present = false;
    uint32_t dropLeading = 0;
    uint32_t dropTrailing = 0;
    uint32_t audioOffset = 0;   // where the MP3 data starts
};

SndFileHeader SndFileReadHeader(const void* data, uint32_t bytes);

// The bytes to cut from the front and from the end of pcmBytes of decoded
// PCM for the header's counts. The counts come from the file: both are held
// to the PCM there is (a file that drops everything is silent), and each cut
// is a whole number of blocks (blockAlign bytes), so that a count that splits
// a stereo frame does not swap the channels of what is left.
void SndFileDropBytes(const SndFileHeader& header, uint32_t pcmBytes, uint32_t blockAlign, uint32_t* front,
                      uint32_t* back);
