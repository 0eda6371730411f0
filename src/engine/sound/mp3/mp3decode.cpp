#include "engine/sound/mp3/mp3decode.h"

#include "engine/sound/mp3/mp3frame.h"

#include <cstring>

bool Mp3DecodeFrameData(Mp3Stream* mp) {
    if (!Mp3LoadMainData(mp))
        return false;
    const uint32_t bytes = mp->granules * MP3_LINES * mp->channels * 2;
    std::memset(mp->pcm + mp->pcmWrite, 0, bytes);
    mp->pcmWrite += bytes;
    return true;
}
