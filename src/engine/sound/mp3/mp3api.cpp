/*
 * Opens an MP3 stream by parsing its first header, then decodes one frame per call: find the
 * header, decode into the stream's own PCM buffer, copy out. The shared tables must be built
 * first. Input position, header reference and reservoir live in the stream and carry over between
 * calls.
 */
#include "engine/sound/mp3/mp3api.h"

#include "core/error/error.h"
#include "engine/sound/mp3/mp3decode.h"
#include "engine/sound/mp3/mp3frame.h"
#include "engine/sound/mp3/mp3tables.h"

#include <cstring>

void Mp3Startup() {
    Mp3BuildTables();
}

void Mp3Shutdown() {
    Mp3FreeTables();
}

bool Mp3Open(Mp3Stream* mp, const void* data, size_t bytes, Mp3WaveFormat* format) {
    ASSERT_MSG(Mp3TablesBuilt(), "s_mp3Started");
    ASSERT_MSG(mp, "mp");
    std::memset(static_cast<void*>(mp), 0, sizeof(*mp));
    mp->data = static_cast<const uint8_t*>(data);
    // A null data pointer counts as an empty input, so the search below ends without reading.
    mp->bytes = data ? bytes : 0;
    if (!Mp3SearchHeader(mp, 0))
        return false;
    // The search above consumed the first frame's header, so the first decode starts over at byte
    // 0; later ones continue from the position.
    mp->nextSearch = 0;
    if (format) {
        format->formatTag = 1;
        format->channels = static_cast<uint16_t>(mp->channels);
        format->samplesPerSec = mp->sampleRate;
        format->avgBytesPerSec = mp->channels * mp->sampleRate * 2;
        format->blockAlign = static_cast<uint16_t>(mp->channels * 2);
        format->bitsPerSample = 16;
        format->extraSize = 0;
    }
    return true;
}

int Mp3DecodeFrame(Mp3Stream* mp, uint8_t** dstPtr, uint32_t* dstBytes) {
    ASSERT_MSG(Mp3TablesBuilt(), "s_mp3Started");
    ASSERT_MSG(mp, "mp");
    ASSERT_MSG(dstPtr, "dstPtr");
    ASSERT_MSG(dstBytes, "dstBytes");
    mp->pcmWrite = 0;
    mp->pcmRead = 0;
    if (!Mp3SearchHeader(mp, mp->nextSearch))
        return MP3_DECODE_NONE;
    mp->nextSearch = -1;
    if (!Mp3DecodeFrameData(mp))
        return MP3_DECODE_NONE;
    const uint32_t n = mp->pcmWrite - mp->pcmRead;
    // Checked before the copy, so the caller's pointer and count stay unchanged on this path.
    if (n > *dstBytes)
        return MP3_DECODE_SMALL;
    if (n)
        std::memcpy(*dstPtr, mp->pcm + mp->pcmRead, n);
    *dstPtr += n;
    *dstBytes -= n;
    mp->pcmRead += n;
    return n > 0 ? MP3_DECODE_PCM : MP3_DECODE_NONE;
}

uint32_t Mp3GetFrameBytes(uint32_t samplesPerSec, uint32_t channels, uint32_t bytesPerSample) {
    ASSERT_MSG(channels == 1 || channels == 2, "channels==1 || channels==2");
    ASSERT_MSG(bytesPerSample == 2, "bytesPerSample == 2");
    return (samplesPerSec < 32000 ? 576u : 1152u) * channels * bytesPerSample;
}
