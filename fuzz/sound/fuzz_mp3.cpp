// The MP3 decoder on any bytes: open a stream, then decode frame after
// frame to the end of the input. Damaged frames must decode into wrong
// samples or end the stream, never read or write outside it.
#include "engine/sound/mp3/mp3api.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    Mp3WaveFormat format;
    if (!Mp3Open(mp.get(), data, size, &format))
        return 0;
    if (format.channels != 1 && format.channels != 2)
        __builtin_trap();
    static uint8_t pcm[MP3_MAX_FRAME_PCM];
    // A short destination now and then, from the input itself, so that the
    // too-small path runs too.
    const uint32_t room = (size > 0 && data[size - 1] == 0x5A) ? 1152 : sizeof(pcm);
    for (;;) {
        const size_t before = mp->pos;
        uint8_t* dst = pcm;
        uint32_t left = room;
        const int r = Mp3DecodeFrame(mp.get(), &dst, &left);
        if (r == MP3_DECODE_PCM && dst - pcm != static_cast<ptrdiff_t>(room - left))
            __builtin_trap();
        if (r != MP3_DECODE_PCM && (mp->pos == before || mp->pos >= size))
            break;
    }
    return 0;
}
