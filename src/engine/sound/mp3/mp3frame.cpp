/*
 * Finds frame headers in the input, unpacks header and side information into the stream, and
 * gathers main data in a reservoir that spans frames. A search moves the input position byte by
 * byte until four bytes form an acceptable header, then reads the CRC word and side information,
 * which leaves the position at the main data. The reservoir load copies from there, using the byte
 * count the search computed, so it must follow the search for the same frame. The first accepted
 * header sets a reference that later ones must match.
 */
#include "engine/sound/mp3/mp3frame.h"

#include "core/error/error.h"
#include "engine/sound/mp3/mp3bits.h"

#include <algorithm>
#include <cstring>

namespace {

// Layer III bit rates in kbit/s: MPEG-2 and 2.5 (version bit 0), MPEG-1.
constexpr uint16_t s_bitrates[2][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};

// MPEG 2.5 with sampling index 2 reads entry 0 * 4 + 1 * 8 + 2 = 10, which is 8000. The fourth
// column belongs to index 3, which the header search rejects.
constexpr uint32_t s_sampleRates[16] = {
    22050, 24000, 16000, 22050,   // MPEG-2
    44100, 48000, 32000, 44100,   // MPEG-1
    11025, 12000, 8000, 11025,    // MPEG 2.5
    44100, 48000, 32000, 44100,   // the reserved version code reads as MPEG-1
};

// The header's layer code counts down: 3 is Layer I, 2 is Layer II, 1 is Layer III.
constexpr uint32_t LAYER_III = 1;

// These sizes match the bits ParseSideInfo reads. For MPEG-1 mono that is 9 + 5 + 4 bits and two
// granules of 59, together 136 bits or 17 bytes.
uint32_t SideInfoBytes(uint32_t versionBit, uint32_t channels) {
    if (versionBit)
        return channels == 1 ? 17 : 32;
    return channels == 1 ? 9 : 17;
}

void ParseHeader(uint32_t word, Mp3Header* h) {
    // A clear bit marks MPEG 2.5, which is why the search tests only the 11 sync bits above it.
    h->mpeg25 = ((word >> 20) & 1) == 0;
    h->versionBit = (word >> 19) & 1;
    h->layer = (word >> 17) & 3;
    h->protection = (word >> 16) & 1;
    h->bitrateIndex = (word >> 12) & 15;
    h->sampleIndex = (word >> 10) & 3;
    h->padding = (word >> 9) & 1;
    h->privateBit = (word >> 8) & 1;
    h->mode = (word >> 6) & 3;
    h->modeExtension = (word >> 4) & 3;
    h->copyright = (word >> 3) & 1;
    h->original = (word >> 2) & 1;
    h->emphasis = word & 3;
}

// Sets the reference from the first header, or tells whether a later one
// belongs to the same stream. Mode, protection and bit rate may change.
bool Accept(Mp3Stream* mp, const Mp3Header& h) {
    Mp3Reference& ref = mp->reference;
    if (!ref.set) {
        ref.set = true;
        ref.versionBit = h.versionBit;
        ref.mpeg25 = h.mpeg25;
        ref.layer = h.layer;
        ref.protection = h.protection;
        ref.sampleIndex = h.sampleIndex;
        ref.mode = h.mode;
        ref.copyright = h.copyright;
        ref.original = h.original;
        return true;
    }
    return h.versionBit == ref.versionBit && h.mpeg25 == ref.mpeg25 && h.sampleIndex == ref.sampleIndex;
}

void ParseSideInfo(Mp3Stream* mp, const uint8_t* buf) {
    Mp3SideInfo& si = mp->side;
    const bool mpeg1 = mp->header.versionBit != 0;
    const uint32_t channels = mp->channels;
    uint32_t bit = 0;
    // Clears the previous frame's values, since some fields are not read for every frame: scfsi in
    // MPEG-2, the region counts in a window-switched granule.
    si = Mp3SideInfo{};
    if (mpeg1) {
        si.mainDataBegin = static_cast<uint16_t>(Mp3GetBits(buf, &bit, 9));
        si.privateBits = static_cast<uint8_t>(Mp3GetBits(buf, &bit, channels == 1 ? 5 : 3));
        for (uint32_t ch = 0; ch < channels; ++ch)
            si.scfsi[ch] = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 4));
    } else {
        si.mainDataBegin = static_cast<uint16_t>(Mp3GetBits(buf, &bit, 8));
        si.privateBits = static_cast<uint8_t>(Mp3GetBits(buf, &bit, channels == 1 ? 1 : 2));
    }
    for (uint32_t gr = 0; gr < mp->granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            Mp3GranuleInfo& g = si.granule[gr][ch];
            g.part23Length = static_cast<uint16_t>(Mp3GetBits(buf, &bit, 12));
            g.bigValues = static_cast<uint16_t>(Mp3GetBits(buf, &bit, 9));
            g.globalGain = static_cast<uint16_t>(Mp3GetBits(buf, &bit, 8));
            g.scalefacCompress = static_cast<uint16_t>(Mp3GetBits(buf, &bit, mpeg1 ? 4 : 9));
            g.windowSwitching = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 1));
            // Both branches take 22 bits (2 + 1 + 10 + 9 or 15 + 4 + 3), so the fields behind them
            // keep their place.
            if (g.windowSwitching) {
                g.blockType = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 2));
                g.mixedBlock = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 1));
                for (int r = 0; r < 2; ++r)
                    g.tableSelect[r] = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 5));
                g.tableSelect[2] = 0;
                for (int w = 0; w < 3; ++w)
                    g.subblockGain[w] = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 3));
            } else {
                g.blockType = 0;
                g.mixedBlock = 0;
                for (int r = 0; r < 3; ++r)
                    g.tableSelect[r] = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 5));
                g.region0Count = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 4));
                g.region1Count = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 3));
            }
            g.preflag = mpeg1 ? static_cast<uint8_t>(Mp3GetBits(buf, &bit, 1)) : 0;
            g.scalefacScale = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 1));
            g.count1TableSelect = static_cast<uint8_t>(Mp3GetBits(buf, &bit, 1));
        }
    }
}

}  // namespace

uint32_t Mp3Bitrate(uint32_t versionBit, uint32_t index) {
    return s_bitrates[versionBit & 1][index & 15] * 1000u;
}

uint32_t Mp3SampleRate(uint32_t versionBit, uint32_t mpeg25, uint32_t index) {
    return s_sampleRates[(versionBit & 1) * 4 + (mpeg25 & 1) * 8 + (index & 3)];
}

size_t Mp3ReadInput(Mp3Stream* mp, void* dst, size_t n) {
    const size_t left = mp->pos < mp->bytes ? mp->bytes - mp->pos : 0;
    n = std::min(n, left);
    // The source may be null when the input is empty, and memcpy must not get a null pointer even
    // for zero bytes.
    if (n)
        std::memcpy(dst, mp->data + mp->pos, n);
    mp->pos += n;
    return n;
}

bool Mp3SearchHeader(Mp3Stream* mp, int64_t start) {
    if (start >= 0)
        mp->pos = std::min(static_cast<size_t>(start), mp->bytes);
    uint32_t window = 0;
    uint32_t consumed = 0;
    for (;;) {
        if (consumed >= MP3_SEARCH_LIMIT)
            return false;
        uint8_t b;
        if (Mp3ReadInput(mp, &b, 1) == 0)
            return false;
        ++consumed;
        window = window << 8 | b;
        // The window holds the last four bytes, the oldest on top. After a rejected candidate it
        // still slides by a single byte, so a real header that overlaps a false sync is found.
        if (consumed < 4 || (window >> 21) != 0x7FF)
            continue;
        Mp3Header h;
        ParseHeader(window, &h);
        if (h.bitrateIndex == 15 || h.sampleIndex == 3 || h.layer != LAYER_III)
            continue;
        if (!Accept(mp, h))
            continue;
        mp->header = h;
        break;
    }

    const Mp3Header& h = mp->header;
    mp->headerBytes = 4;
    mp->crc = 0;
    if (h.protection == 0) {
        uint8_t crc[2];
        if (Mp3ReadInput(mp, crc, 2) != 2)
            return false;
        mp->crc = static_cast<uint16_t>(crc[0] << 8 | crc[1]);
        mp->headerBytes = 6;
    }

    mp->channels = h.mode == 3 ? 1 : 2;
    mp->granules = h.versionBit ? 2 : 1;
    mp->sideBytes = SideInfoBytes(h.versionBit, mp->channels);
    // Room for the reader's whole-word loads behind the last byte.
    uint8_t side[32 + 4] = {};
    if (Mp3ReadInput(mp, side, mp->sideBytes) != mp->sideBytes)
        return false;
    ParseSideInfo(mp, side);

    mp->bitrate = Mp3Bitrate(h.versionBit, h.bitrateIndex);
    mp->sampleRate = Mp3SampleRate(h.versionBit, h.mpeg25, h.sampleIndex);
    // Whole bytes, rounded down; padding is added below. At 128 kbit/s and 44.1 kHz, 128000 * 144
    // / 44100 gives 417.
    mp->frameLength = mp->bitrate * (h.versionBit ? 144 : 72) / mp->sampleRate;
    // Signed, because the subtraction can go below zero: bit rate index 0 gives 0 - 32 - 4 = -36
    // for MPEG-1 stereo, which becomes 0. The usual 417-byte frame leaves 381.
    const int64_t main = int64_t(mp->frameLength) + h.padding - mp->sideBytes - mp->headerBytes;
    mp->mainDataBytes = main > 0 ? static_cast<uint32_t>(main) : 0;
    return true;
}

bool Mp3LoadMainData(Mp3Stream* mp) {
    const uint32_t n = mp->mainDataBytes;
    // A frame cut by the input's end yields nothing rather than a tail of
    // zeros that would be decoded as data.
    if (mp->pos > mp->bytes || n > mp->bytes - mp->pos)
        return false;
    if (mp->fill + n >= MP3_RESERVOIR_SHIFT_AT) {
        // A frame's main data is far below half the buffer, so the fill
        // stays above the half that is dropped.
        if (!ALWAYS(mp->fill >= MP3_RESERVOIR_BYTES / 2 && n <= MP3_RESERVOIR_BYTES / 2))
            return false;
        std::memmove(mp->reservoir, mp->reservoir + MP3_RESERVOIR_BYTES / 2, MP3_RESERVOIR_BYTES / 2);
        std::memset(mp->reservoir + MP3_RESERVOIR_BYTES / 2, 0, MP3_RESERVOIR_BYTES / 2);
        // Fill counts bytes and the read position bits; both move down by the distance the data
        // moved.
        mp->fill -= MP3_RESERVOIR_BYTES / 2;
        mp->readBit -= MP3_RESERVOIR_BYTES / 2 * 8;
    }
    // Taken after the shift and before the copy, because mainDataBegin counts back from where this
    // frame's own bytes start. With 381 bytes held and mainDataBegin 200, reading starts at byte
    // 181, bit 1448. With nothing held the start is -200 and the load fails, but the copied bytes
    // already count in fill for the next frame.
    const uint32_t oldFill = mp->fill;
    Mp3ReadInput(mp, mp->reservoir + mp->fill, n);
    mp->fill += n;
    const int32_t start = int32_t(oldFill) - int32_t(mp->side.mainDataBegin);
    if (start < 0)
        return false;
    mp->readBit = start * 8;
    return true;
}
