// The MP3 decoder side by side with libmpg123, both decoding whole files
// from memory to 16-bit PCM, on the files lame makes for the decoder's
// tests:
//   mp3_decode            44.1 kHz stereo at 128 kbit/s
//   mp3_decode_320k       44.1 kHz stereo at 320 kbit/s
//   mp3_decode_vbr        44.1 kHz stereo, VBR -V2
//   mp3_decode_22k_mono   22.05 kHz mono (MPEG-2)
// against libmpg123's portable "generic" decoder, and
//   mp3_decode_simd       the 128 kbit/s file against libmpg123's default
//                         decoder, hand-written vector code for this
//                         processor;
//   full_decode           the sound engine's full-decode task (the 128 kbit/s
//                         file in its decode passes, its PCM grown step by
//                         step, the buffer made on the mute device) against
//                         libmpg123's generic decoder filling one growing
//                         buffer with the same file.
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndthread.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifndef ZV_MP3_FIXTURES
#error "ZV_MP3_FIXTURES names the folder of the lame-made files"
#endif

namespace {

std::vector<uint8_t> Load(const char* name) {
    std::ifstream in(std::string(ZV_MP3_FIXTURES) + "/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        std::fprintf(stderr, "bench_mp3: no %s in %s\n", name, ZV_MP3_FIXTURES);
    return bytes;
}

size_t DecodeOurs(const std::vector<uint8_t>& bytes, Mp3Stream* mp) {
    static uint8_t pcm[MP3_MAX_FRAME_PCM];
    size_t out = 0;
    if (!Mp3Open(mp, bytes.data(), bytes.size(), nullptr))
        return 0;
    for (;;) {
        uint8_t* dst = pcm;
        uint32_t left = sizeof(pcm);
        if (Mp3DecodeFrame(mp, &dst, &left) != MP3_DECODE_PCM)
            break;
        out += sizeof(pcm) - left;
    }
    return out;
}

size_t DecodePeer(const std::vector<uint8_t>& bytes, mpg123_handle* mh) {
    size_t out = 0;
    mpg123_open_feed(mh);
    mpg123_feed(mh, bytes.data(), bytes.size());
    for (;;) {
        off_t frame;
        unsigned char* audio;
        size_t n;
        const int r = mpg123_decode_frame(mh, &frame, &audio, &n);
        if (r == MPG123_NEW_FORMAT)
            continue;
        if (r != MPG123_OK)
            break;
        out += n;
    }
    mpg123_close(mh);
    return out;
}

void Run(benchmark::State& state, const char* file, bool ours, const char* decoder) {
    const std::vector<uint8_t> bytes = Load(file);
    if (bytes.empty()) {
        state.SkipWithError("missing test file");
        return;
    }
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    static bool s_init = (mpg123_init(), true);
    (void)s_init;
    int err = 0;
    mpg123_handle* mh = mpg123_new(decoder, &err);
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_format_none(mh);
    for (long rate : {22050L, 44100L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    size_t pcm = 0;
    for (auto _ : state) {
        pcm = ours ? DecodeOurs(bytes, mp.get()) : DecodePeer(bytes, mh);
        benchmark::DoNotOptimize(pcm);
    }
    if (pcm == 0)
        state.SkipWithError("nothing decoded");
    // Both sides are measured by the input they decode.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    mpg123_delete(mh);
}

// The whole file into one buffer of PCM, as the engine's task keeps it.
size_t DecodePeerWhole(const std::vector<uint8_t>& bytes, mpg123_handle* mh, std::vector<uint8_t>* pcm) {
    pcm->clear();
    mpg123_open_feed(mh);
    mpg123_feed(mh, bytes.data(), bytes.size());
    for (;;) {
        off_t frame;
        unsigned char* audio;
        size_t n;
        const int r = mpg123_decode_frame(mh, &frame, &audio, &n);
        if (r == MPG123_NEW_FORMAT)
            continue;
        if (r != MPG123_OK)
            break;
        pcm->insert(pcm->end(), audio, audio + n);
    }
    mpg123_close(mh);
    return pcm->size();
}

// One full-decode task to its end, its passes run here; the PCM bytes.
size_t DecodeTask(const std::vector<uint8_t>& bytes) {
    HDecodeTask task = SndDecode(nullptr, bytes.data(), uint32_t(bytes.size()), 0, nullptr, 12);
    while (SndDecodeServicePass() != SND_DECODE_NO_SERVICE) {
    }
    CSndBuffer* buffer = nullptr;
    uint32_t pcm = 0;
    SndWaveFormat format{};
    SndDecodePoll(&task, &buffer, &pcm, &format);
    if (buffer)
        SndGetDevice()->Release(buffer);
    SndDecodeCollect(true);
    return pcm;
}

void full_decode(benchmark::State& state, bool ours) {
    const std::vector<uint8_t> bytes = Load("cbr128_44100.mp3");
    if (bytes.empty()) {
        state.SkipWithError("missing test file");
        return;
    }
    static bool s_engine = [] {
        SndDecodeSetThreadless(true);
        SndSetDevicePref(SND_PREF_MUTE);
        SndInit(1);
        mpg123_init();
        return true;
    }();
    (void)s_engine;
    int err = 0;
    mpg123_handle* mh = mpg123_new("generic", &err);
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    std::vector<uint8_t> pcm;
    size_t out = 0;
    for (auto _ : state) {
        out = ours ? DecodeTask(bytes) : DecodePeerWhole(bytes, mh, &pcm);
        benchmark::DoNotOptimize(out);
    }
    if (out == 0)
        state.SkipWithError("nothing decoded");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    mpg123_delete(mh);
}

void mp3_decode(benchmark::State& state, bool ours) { Run(state, "cbr128_44100.mp3", ours, "generic"); }
void mp3_decode_320k(benchmark::State& state, bool ours) { Run(state, "cbr320_44100.mp3", ours, "generic"); }
void mp3_decode_vbr(benchmark::State& state, bool ours) { Run(state, "vbr_v2_44100.mp3", ours, "generic"); }
void mp3_decode_22k_mono(benchmark::State& state, bool ours) { Run(state, "mpeg2_22050_mono.mp3", ours, "generic"); }
void mp3_decode_simd(benchmark::State& state, bool ours) { Run(state, "cbr128_44100.mp3", ours, nullptr); }

}  // namespace

BENCHMARK_CAPTURE(mp3_decode, ours, true);
BENCHMARK_CAPTURE(mp3_decode, peer, false);
BENCHMARK_CAPTURE(mp3_decode_320k, ours, true);
BENCHMARK_CAPTURE(mp3_decode_320k, peer, false);
BENCHMARK_CAPTURE(mp3_decode_vbr, ours, true);
BENCHMARK_CAPTURE(mp3_decode_vbr, peer, false);
BENCHMARK_CAPTURE(mp3_decode_22k_mono, ours, true);
BENCHMARK_CAPTURE(mp3_decode_22k_mono, peer, false);
BENCHMARK_CAPTURE(mp3_decode_simd, ours, true);
BENCHMARK_CAPTURE(mp3_decode_simd, peer, false);
BENCHMARK_CAPTURE(full_decode, ours, true);
BENCHMARK_CAPTURE(full_decode, peer, false);
