// Reordering, alias reduction, the hybrid filter bank and the polyphase
// synthesis of one granule.
#include "engine/sound/mp3/mp3kernels.h"
#include "engine/sound/mp3/mp3layer3.h"
#include "engine/sound/mp3/mp3tables.h"

#include <algorithm>
#include <cstring>

namespace {

// Both fields are needed, since the block type counts only when window switching is on.
bool IsShortGranule(const Mp3GranuleInfo& g) {
    return g.windowSwitching && g.blockType == 2;
}

// Short lines go from the bit-stream order (band, window, line) to the order
// the short IMDCT reads: per subband window 0's six lines, then window 1's
// and window 2's.
void Reorder(const Mp3BandTable& bands, const Mp3GranuleInfo& g, const float* xr, float* out) {
    if (!IsShortGranule(g)) {
        std::memcpy(out, xr, MP3_LINES * sizeof(float));
        return;
    }
    uint32_t band = 0;
    if (g.mixedBlock) {
        // The first two subbands of a mixed block are long and already in frequency order. The
        // short part follows from band 3.
        std::memcpy(out, xr, 36 * sizeof(float));
        band = 3;
    }
    for (; band < 13; ++band) {
        const uint32_t start = bands.shortBands[band];
        const uint32_t width = bands.shortBands[band + 1] - start;
        for (uint32_t win = 0; win < 3; ++win) {
            const float* src = xr + 3 * start + win * width;
            for (uint32_t k = 0; k < width; ++k) {
                const uint32_t f = start + k;
                // f is the line's place within its own window, six of which go to each subband.
                // For f = 13 in window 1 the target is 2 * 18 + 6 + 1 = 43.
                out[(f / 6) * 18 + win * 6 + f % 6] = src[k];
            }
        }
    }
}

void ReduceAliases(float* x, uint32_t boundaries) {
    for (uint32_t sb = 1; sb <= boundaries; ++sb) {
        float* lo = x + 18 * sb - 1;
        float* hi = x + 18 * sb;
        for (int i = 0; i < 8; ++i) {
            const float a = lo[-i], b = hi[i];
            lo[-i] = a * g_mp3.aliasCs[i] - b * g_mp3.aliasCa[i];
            hi[i] = b * g_mp3.aliasCs[i] + a * g_mp3.aliasCa[i];
        }
    }
}

}  // namespace

void Mp3SynthesizeGranule(Mp3Stream* mp, uint32_t gr) {
    Mp3GranuleWork& w = mp->work;
    const uint32_t channels = mp->channels;
    const Mp3BandTable& bands = g_mp3Bands[Mp3BandRow(mp)];

    // Subbands that hold data: all with short blocks, else those the
    // decoded lines reach, and one more that alias reduction feeds.
    bool anyShort = false;
    uint32_t lines = 0;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        anyShort |= IsShortGranule(mp->side.granule[gr][ch]);
        lines = std::max(lines, w.decodedLines[ch]);
    }
    // With 40 lines, (40 - 1) / 18 + 2 is 4: subbands 0 to 2 hold data and subband 3 receives
    // aliases. A full spectrum would give 33, hence the cap. Both channels share the result.
    uint32_t maxb = anyShort ? 32 : std::min<uint32_t>(lines == 0 ? 1 : (lines - 1) / 18 + 2, 32);

    for (uint32_t ch = 0; ch < channels; ++ch) {
        const Mp3GranuleInfo& g = mp->side.granule[gr][ch];
        Mp3ChannelState& cs = mp->channel[ch];
        float* x = w.hybrid[ch];
        Reorder(bands, g, w.spectrum[ch], x);
        if (!IsShortGranule(g))
            ReduceAliases(x, maxb < 32 ? maxb - 1 : 31);
        else if (g.mixedBlock)
            ReduceAliases(x, 1);   // the long part's one boundary
        for (uint32_t sb = 0; sb < maxb; ++sb) {
            float* sub = x + sb * 18;
            float* overlap = cs.overlap + sb * 18;
            // The two long subbands of a mixed block use window 0, although the granule's block
            // type is 2.
            if (IsShortGranule(g) && !(g.mixedBlock && sb < 2))
                Mp3ImdctShort(sub, sb, sub, overlap);
            else
                Mp3ImdctLong(sub, sb, sub, overlap, g_mp3.imdctWindow[IsShortGranule(g) ? 0 : g.blockType]);
        }
        // These subbands have no input, so their output is just the tail saved from the previous
        // granule. The tail is then cleared, or it would sound again in the next one.
        for (uint32_t sb = maxb; sb < 32; ++sb) {
            float* sub = x + sb * 18;
            float* overlap = cs.overlap + sb * 18;
            // Odd samples of odd subbands change sign, the frequency inversion the polyphase
            // synthesis expects.
            for (int i = 0; i < 18; ++i)
                sub[i] = (sb & 1) && (i & 1) ? -overlap[i] : overlap[i];
            std::memset(overlap, 0, 18 * sizeof(float));
        }
    }

    const bool truncate = Mp3WindowTruncates();
    // Bytes from one sample to the next of the same channel: 4 in stereo, where channel 1 starts 2
    // bytes in.
    const uint32_t step = channels * 2;
    uint8_t* pcm = mp->pcm + mp->pcmWrite;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        Mp3ChannelState& cs = mp->channel[ch];
        alignas(16) float x[32][18];
        Mp3Matrix(w.hybrid[ch], x);
        for (uint32_t t = 0; t < 18; ++t) {
            // The new row must be in the history before Mp3Window reads it.
            Mp3ExpandMatrix(x, t, cs.history[cs.phase]);
            Mp3Window(cs.history, cs.phase, pcm + t * 32 * step + ch * 2, step, truncate);
            // The ring runs downwards, so each new row replaces the oldest. Phase 0 wraps to 15,
            // and the phase carries over to the next granule.
            cs.phase = (cs.phase - 1) & 15;
        }
    }
    // A stereo granule adds 576 * 4 = 2304 bytes, so two of them fill the PCM buffer exactly. On
    // entry pcmWrite must leave room for one granule.
    mp->pcmWrite += MP3_LINES * step;
}
