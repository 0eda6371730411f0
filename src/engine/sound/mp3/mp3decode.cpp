/*
 * Turns a frame's main data into PCM, granule by granule, with one bit position running through
 * all granules and channels.
 */
#include "engine/sound/mp3/mp3decode.h"

#include "engine/sound/mp3/mp3frame.h"
#include "engine/sound/mp3/mp3layer3.h"

bool Mp3DecodeFrameData(Mp3Stream* mp) {
    if (!Mp3LoadMainData(mp))
        return false;
    uint32_t pos = static_cast<uint32_t>(mp->readBit);
    for (uint32_t gr = 0; gr < mp->granules; ++gr) {
        for (uint32_t ch = 0; ch < mp->channels; ++ch) {
            const uint32_t start = pos;
            // The length counts from before the scale factors, so the end is fixed before they
            // advance pos.
            const uint32_t end = start + mp->side.granule[gr][ch].part23Length;
            Mp3ReadScaleFactors(mp, gr, ch, &pos);
            Mp3DecodeSpectrum(mp, gr, ch, pos, end);
            Mp3Requantize(mp, gr, ch);
            // The next channel starts where this one's bits end, whatever
            // the Huffman decoding consumed.
            pos = end;
        }
        // Needs both channels' spectra, so it waits for the channel loop.
        if (mp->channels == 2)
            Mp3ProcessStereo(mp, gr);
        Mp3SynthesizeGranule(mp, gr);
    }
    mp->readBit = static_cast<int32_t>(pos);
    return true;
}
