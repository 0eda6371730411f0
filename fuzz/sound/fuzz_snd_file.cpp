// Sound files as the archive delivers them ("MMP" header with any counts,
// then MP3 data) through what the cache does with them: the header, the
// streaming choice and the open check, then a full decode task to its end
// (drop counts held to the PCM) and the first fill of a looping stream's
// ring, on the mute device with the decode passes run here.
#include "engine/sound/sndfile.h"
#include "engine/sound/sndinfo.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndthread.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Runs a task to its end and gives what its poll hands out.
CSndBuffer* RunToEnd(HDecodeTask task, uint32_t* bytes) {
    for (int pass = 0; pass < 100000; ++pass)
        if (SndDecodeServicePass() == SND_DECODE_NO_SERVICE)
            break;
    CSndBuffer* buffer = nullptr;
    SndWaveFormat format{};
    *bytes = 0;
    Check(SndDecodePoll(&task, &buffer, bytes, &format));
    if (task)
        HandleClose(task);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        SndDecodeSetThreadless(true);
        SndSetDevicePref(SND_PREF_MUTE);
        SndInit(1);
        return true;
    }();
    (void)started;
    if (size > (1u << 22))
        return 0;
    const uint32_t bytes = uint32_t(size);
    const SndFileHeader header = SndFileReadHeader(data, bytes);
    Check(header.audioOffset <= bytes);
    SndDecodeShouldStream(data, bytes, SND_FLAG_LOOPING);
    if (!size || !SndDecodeOpens(data, bytes))
        return 0;

    uint32_t pcm = 0;
    if (CSndBuffer* buffer = RunToEnd(SndDecode(nullptr, data, bytes, SND_FLAG_LOOPING, nullptr, 8), &pcm)) {
        Check(pcm > 0 && pcm % 2 == 0);
        SndGetDevice()->Release(buffer);
    }
    HDecodeTask stream = SndDecode(nullptr, data, bytes, SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr, 8);
    SndDecodeServicePass();
    uint32_t ring = 0;
    CSndBuffer* buffer = nullptr;
    SndWaveFormat format{};
    if (SndDecodePoll(&stream, &buffer, &ring, &format) && buffer)
        SndGetDevice()->Release(buffer);
    if (stream)
        HandleClose(stream);
    SndDecodeServicePass();
    SndDecodeCollect(true);
    return 0;
}
