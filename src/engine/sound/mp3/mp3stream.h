// The record of one MP3 decoding stream. The caller owns it (it is large:
// keep it on the heap or inside a larger record); it holds no allocation of
// its own and points only at the caller's input and into itself, so a
// stream is dropped without a call and reopened with Mp3Open.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MP3_SEARCH_LIMIT = 4096;        // bytes a header search may consume
constexpr uint32_t MP3_RESERVOIR_BYTES = 8192;
constexpr uint32_t MP3_RESERVOIR_SHIFT_AT = 8188;  // fill + main data from here: drop the lower half
// Zeroed bytes behind the reservoir: the bit reader loads whole words and a
// damaged granule may ask for bits past what the reservoir holds, so reads
// beyond the fill land here and read zeros.
constexpr uint32_t MP3_RESERVOIR_GUARD = 4096;
constexpr uint32_t MP3_LINES = 576;                // spectral lines of a granule and channel
constexpr uint8_t MP3_NOT_INTENSITY = 0xFF;
constexpr uint32_t MP3_MAX_FRAME_PCM = 1152 * 2 * 2;

// A frame header's fields, in bit order after the 11 sync bits.
struct Mp3Header {
    uint8_t mpeg25;          // the first version bit was 0
    uint8_t versionBit;      // 1: MPEG-1
    uint8_t layer;           // the field's code: 1 for Layer III
    uint8_t protection;      // 0: a CRC word follows
    uint8_t bitrateIndex;
    uint8_t sampleIndex;
    uint8_t padding;
    uint8_t privateBit;
    uint8_t mode;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint8_t modeExtension;   // joint stereo: bit 1 intensity, bit 2 middle/side
    uint8_t copyright;
    uint8_t original;
    uint8_t emphasis;
};

// What the stream's first header fixes for every later frame.
struct Mp3Reference {
    bool set;
    uint8_t versionBit;
    uint8_t mpeg25;
    uint8_t layer;
    uint8_t protection;
    uint8_t sampleIndex;
    uint8_t mode;
    uint8_t copyright;
    uint8_t original;
};

// Side information of one granule and channel.
struct Mp3GranuleInfo {
    uint16_t part23Length;       // bits of scale factors and Huffman data
    uint16_t bigValues;
    uint16_t globalGain;
    uint16_t scalefacCompress;
    uint8_t windowSwitching;
    uint8_t blockType;           // 0 normal, 1 start, 2 short, 3 stop
    uint8_t mixedBlock;
    uint8_t tableSelect[3];
    uint8_t subblockGain[3];
    uint8_t region0Count;
    uint8_t region1Count;
    uint8_t preflag;
    uint8_t scalefacScale;
    uint8_t count1TableSelect;
};

struct Mp3SideInfo {
    uint16_t mainDataBegin;      // bytes before this frame's main data start in the reservoir
    uint8_t privateBits;
    uint8_t scfsi[2];            // MPEG-1: 4 bits per channel, band group 0 in bit 3
    Mp3GranuleInfo granule[2][2];   // [granule][channel]
};

// State of one channel that carries over from granule to granule.
struct Mp3ChannelState {
    alignas(16) float overlap[MP3_LINES];         // second half of the last IMDCT per subband
    alignas(16) float history[16][64];            // the last 16 matrixing results, the newest at phase
    uint8_t scalefacLong[22];                     // kept for the next granule's scfsi
    uint8_t scalefacShort[13][3];
    uint32_t phase;                               // where the newest matrixing result goes
};

// Working data of one granule, rebuilt for every granule.
struct Mp3GranuleWork {
    uint16_t quant[2][MP3_LINES + 2];             // magnitude in the low 14 bits, 0x4000 the sign
    uint32_t decodedLines[2];                     // lines the Huffman data produced, at most 576
    alignas(16) float spectrum[2][MP3_LINES];     // requantised, then stereo-processed
    alignas(16) float hybrid[2][MP3_LINES];       // per subband 18 lines, then 18 time samples
    // The stereo stage's scratch, kept per stream so that streams decode
    // side by side: per line of the right channel the intensity position
    // (MP3_NOT_INTENSITY: not intensity-coded), and for MPEG-2 the
    // intensity scale and each band's illegal position.
    uint8_t intensity[MP3_LINES];
    uint8_t intensityScale;
    uint8_t illegalLong[22];
    uint8_t illegalShort[13];
};

struct Mp3Stream {
    // Input.
    const uint8_t* data;
    size_t bytes;
    size_t pos;

    Mp3Reference reference;
    Mp3Header header;            // of the last frame found
    uint32_t headerBytes;        // 4, or 6 with a CRC word
    uint16_t crc;                // stored, never checked
    Mp3SideInfo side;
    uint32_t sideBytes;

    // Figures of the last frame found.
    uint32_t bitrate;            // bits per second, 0 for free format
    uint32_t sampleRate;
    uint32_t frameLength;        // bytes, without padding
    uint32_t mainDataBytes;
    uint32_t channels;
    uint32_t granules;

    // The bit reservoir and the guard behind it.
    alignas(16) uint8_t reservoir[MP3_RESERVOIR_BYTES + MP3_RESERVOIR_GUARD];
    uint32_t fill;               // bytes of main data held
    int32_t readBit;             // read position in bits

    Mp3GranuleWork work;
    Mp3ChannelState channel[2];

    // PCM of the last frame.
    alignas(16) uint8_t pcm[MP3_MAX_FRAME_PCM];
    uint32_t pcmWrite;
    uint32_t pcmRead;

    int64_t nextSearch;          // byte position of the next header search; -1: where the input stands
};
