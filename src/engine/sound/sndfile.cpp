/*
 * Parses the header in front of a sound file's MP3 data and turns its sample counts into byte cuts
 * for the decoded PCM.
 */
#include "engine/sound/sndfile.h"

#include <cstring>

SndFileHeader SndFileReadHeader(const void* data, uint32_t bytes) {
    SndFileHeader header;
    const auto* p = static_cast<const uint8_t*>(data);
    // The counts reach up to p[10], so at least 11 bytes are needed.
    if (!p || bytes <= 10 || std::memcmp(p, "MMP", 3) != 0)
        return header;
    header.present = true;
    header.dropLeading = uint32_t(p[3]) | uint32_t(p[4]) << 8 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 24;
    header.dropTrailing = uint32_t(p[7]) | uint32_t(p[8]) << 8 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 24;
    header.audioOffset = bytes >= SND_FILE_HEADER_BYTES ? SND_FILE_HEADER_BYTES : bytes;
    return header;
}

void SndFileDropBytes(const SndFileHeader& header, uint32_t pcmBytes, uint32_t blockAlign, uint32_t* front,
                      uint32_t* back) {
    *front = 0;
    *back = 0;
    if (!header.present || !pcmBytes)
        return;
    const uint64_t block = blockAlign ? blockAlign : 2;
    const uint64_t whole = pcmBytes / block * block;
    // Samples are two bytes each: 1105 of them make 2210 bytes, cut to 2208 for blocks of 4. The
    // 64-bit product cannot overflow.
    uint64_t lead = uint64_t(header.dropLeading) * 2 / block * block;
    uint64_t trail = uint64_t(header.dropTrailing) * 2 / block * block;
    if (lead > whole)
        lead = whole;
    if (trail > whole - lead)
        trail = whole - lead;
    *front = uint32_t(lead);
    // A partial block at the end goes with the trailing cut.
    *back = uint32_t(trail + (pcmBytes - whole));
    // A header with both counts 0 cuts nothing, not even a partial block.
    if (!header.dropLeading && !header.dropTrailing)
        *back = 0;
}
