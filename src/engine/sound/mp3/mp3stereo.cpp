// Middle/side and intensity stereo.
#include "engine/sound/mp3/mp3layer3.h"
#include "engine/sound/mp3/mp3tables.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float MP3_SQRT_HALF = 0.70710677f;

// Looks at lines from `from` up to but not including `to`. The exact comparison works because a
// line quantised to 0 is requantised to exactly 0.
bool NonZero(const float* xr, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i)
        if (xr[i] != 0.0f)
            return true;
    return false;
}

// Marks the lines of a band as intensity-coded at a position, unless the
// position says the band is not.
void MarkBand(Mp3Stream* mp, uint32_t from, uint32_t to, uint32_t position, uint8_t illegal) {
    const bool mpeg1 = mp->header.versionBit != 0;
    // MPEG-1 defines positions 0-6; 7 means not intensity-coded, and the
    // undefined 8-15 are read as 7.
    if (mpeg1 ? position >= 7 : position == illegal)
        return;
    // A band that returned above keeps MP3_NOT_INTENSITY from the fill in Mp3ProcessStereo, so
    // middle/side can still apply to it.
    std::memset(mp->work.intensity + from, static_cast<int>(position), to - from);
}

// Uses the right channel's scale factors as positions for the bands above its content. It must run
// while spectrum[1] and decodedLines[1] still describe the right channel as it was read, before
// the stereo loop changes them. The right channel's block type alone picks the long or short path.
void MarkIntensity(Mp3Stream* mp, uint32_t gr) {
    const Mp3GranuleInfo& g = mp->side.granule[gr][1];
    const Mp3ChannelState& cs = mp->channel[1];
    const Mp3BandTable& bands = g_mp3Bands[Mp3BandRow(mp)];
    const float* right = mp->work.spectrum[1];
    const uint8_t* illegalLong = mp->work.illegalLong;
    const uint8_t* illegalShort = mp->work.illegalShort;

    if (!(g.windowSwitching && g.blockType == 2)) {
        // Above the band of the right channel's last non-zero line.
        int last = static_cast<int>(mp->work.decodedLines[1]) - 1;
        while (last >= 0 && right[last] == 0.0f)
            --last;
        uint32_t band = 0;
        if (last >= 0)
            while (band < 22 && bands.longBands[band + 1] <= static_cast<uint32_t>(last))
                ++band;
        for (band = last >= 0 ? band + 1 : 0; band < 22; ++band) {
            // The top band has no scale factor of its own and takes the position of the band
            // below. The short path does the same with bands 12 and 11.
            const uint32_t sfBand = band == 21 ? 20 : band;
            MarkBand(mp, bands.longBands[band], bands.longBands[band + 1], cs.scalefacLong[sfBand], illegalLong[sfBand]);
        }
        return;
    }

    // Short blocks: per window, above its last non-zero band.
    const uint32_t firstShort = g.mixedBlock ? 3u : 0u;
    bool shortPartZero = true;
    for (uint32_t win = 0; win < 3; ++win) {
        int lastBand = -1;
        for (uint32_t band = firstShort; band < 13; ++band) {
            const uint32_t width = bands.shortBands[band + 1] - bands.shortBands[band];
            const uint32_t from = 3 * bands.shortBands[band] + win * width;
            if (NonZero(right, from, from + width))
                lastBand = static_cast<int>(band);
        }
        if (lastBand >= 0)
            shortPartZero = false;
        const uint32_t start = lastBand >= 0 ? static_cast<uint32_t>(lastBand) + 1 : firstShort;
        for (uint32_t band = start; band < 13; ++band) {
            const uint32_t width = bands.shortBands[band + 1] - bands.shortBands[band];
            const uint32_t from = 3 * bands.shortBands[band] + win * width;
            const uint32_t sfBand = band == 12 ? 11 : band;
            MarkBand(mp, from, from + width, cs.scalefacShort[sfBand][win], illegalShort[sfBand]);
        }
    }
    if (g.mixedBlock && shortPartZero) {
        // The long part joins only when no short window holds a value.
        int last = 35;
        while (last >= 0 && right[last] == 0.0f)
            --last;
        for (uint32_t band = 0; bands.longBands[band + 1] <= 36; ++band) {
            // Skips each long band that starts at or below the last non-zero line. With bands 4
            // lines wide and a last line of 5, bands 0 and 1 are skipped and band 2 is the first
            // marked.
            if (last >= 0 && bands.longBands[band] <= static_cast<uint32_t>(last))
                continue;
            MarkBand(mp, bands.longBands[band], bands.longBands[band + 1], cs.scalefacLong[band], illegalLong[band]);
        }
    }
}

}  // namespace

void Mp3ProcessStereo(Mp3Stream* mp, uint32_t gr) {
    if (mp->header.mode != 1)
        return;
    const bool ms = (mp->header.modeExtension & 2) != 0;
    const bool is = (mp->header.modeExtension & 1) != 0;
    if (!ms && !is)
        return;
    Mp3GranuleWork& w = mp->work;
    float* left = w.spectrum[0];
    float* right = w.spectrum[1];
    // Positions of the previous granule would otherwise survive in bands that are not marked this
    // time, so the fill has to come before MarkIntensity.
    std::memset(w.intensity, MP3_NOT_INTENSITY, sizeof(w.intensity));
    if (is)
        MarkIntensity(mp, gr);

    const bool mpeg1 = mp->header.versionBit != 0;
    const uint32_t scale = w.intensityScale & 1;
    // Both channels get the larger count at the end, since either may now hold lines that only the
    // other had. Mp3SynthesizeGranule derives the number of subbands from these counts.
    uint32_t maxLine = std::max(w.decodedLines[0], w.decodedLines[1]);
    for (uint32_t i = 0; i < MP3_LINES; ++i) {
        const uint8_t p = w.intensity[i];
        if (p != MP3_NOT_INTENSITY) {
            // Only the left value is used: marked bands lie above the right channel's last
            // non-zero line, so nothing is lost there.
            const float v = left[i];
            float kl, kr;
            if (mpeg1) {
                // MarkBand lets only positions 0 to 6 through for MPEG-1, which keeps this index
                // in range.
                kl = g_mp3.isRatio[p][0];
                kr = g_mp3.isRatio[p][1];
            } else if (p == 0) {
                kl = kr = 1.0f;
            } else if (p & 1) {
                // An odd position lowers the left channel and an even one the right: 3 scales the
                // left by entry 2, and 4 scales the right by the same entry.
                kl = g_mp3.isMpeg2[scale][(p + 1) / 2];
                kr = 1.0f;
            } else {
                kl = 1.0f;
                kr = g_mp3.isMpeg2[scale][p / 2];
            }
            left[i] = v * kl;
            right[i] = v * kr;
        } else if (ms) {
            // Both values are copied first because the left line is overwritten before the right
            // one is computed. The factor 1/sqrt(2) preserves the energy of the pair.
            const float m = left[i], s = right[i];
            left[i] = (m + s) * MP3_SQRT_HALF;
            right[i] = (m - s) * MP3_SQRT_HALF;
        }
    }
    // Intensity fills the right channel up to the left's lines.
    if (is || ms)
        w.decodedLines[0] = w.decodedLines[1] = maxLine;
}
