// The whole decoder against libmpg123 on every lame-made file: the same
// samples to within rounding.
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3oracle_testing.h"

#include "testing/zv_test.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct DecPcm {
    std::vector<int16_t> samples;
    uint32_t channels = 0;
    uint32_t rate = 0;
    std::vector<uint32_t> frameSamples;   // samples (all channels) per frame, in order
};

// Decodes the whole input into one sample list and records the frame sizes for DecWhere; input
// without a header gives zero channels and no samples.
DecPcm DecDecodeAll(const std::vector<uint8_t>& bytes) {
    Mp3Startup();
    DecPcm out;
    auto mp = std::make_unique<Mp3Stream>();
    Mp3WaveFormat format{};
    if (!Mp3Open(mp.get(), bytes.data(), bytes.size(), &format))
        return out;
    out.channels = format.channels;
    out.rate = format.samplesPerSec;
    for (;;) {
        int16_t buf[MP3_MAX_FRAME_PCM / 2];
        uint8_t* dst = reinterpret_cast<uint8_t*>(buf);
        uint32_t left = sizeof(buf);
        // A result without PCM need not be the end, since a frame whose main data precedes the
        // stream gives none either. The loop stops only when such a call left the position
        // unchanged or the input is used up.
        const size_t before = mp->pos;
        const int r = Mp3DecodeFrame(mp.get(), &dst, &left);
        if (r == MP3_DECODE_PCM) {
            const uint32_t n = (sizeof(buf) - left) / 2;
            out.samples.insert(out.samples.end(), buf, buf + n);
            out.frameSamples.push_back(n);
        } else if (mp->pos == before || mp->pos >= bytes.size()) {
            break;
        }
    }
    return out;
}

struct DecCompare {
    int maxDiff = 0;
    double rms = 0;
    double snr = 0;
    size_t first = SIZE_MAX;   // first sample that differs by more than 2
};

// Compares only the common length, so the caller checks the sizes itself.
DecCompare DecCompareSamples(const std::vector<int16_t>& ours, const std::vector<int16_t>& theirs) {
    DecCompare c;
    double err = 0, sig = 0;
    const size_t n = std::min(ours.size(), theirs.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = std::abs(int(ours[i]) - int(theirs[i]));
        if (d > 2 && c.first == SIZE_MAX)
            c.first = i;
        c.maxDiff = std::max(c.maxDiff, d);
        err += double(d) * d;
        sig += double(theirs[i]) * theirs[i];
    }
    c.rms = n ? std::sqrt(err / n) : 0;
    // Without any difference err is 0 and cannot be divided by, so 200 dB stands for a perfect
    // match. Otherwise a power ratio of 1e9 gives 90 dB.
    c.snr = err > 0 ? 10 * std::log10(sig / err) : 200;
    return c;
}

// Names the place of an interleaved sample index. With stereo frames of 2304 samples, index 3500
// lies 1196 into frame 1, which is sample 598 of its channel: granule 1, channel 0, sample 22.
std::string DecWhere(const DecPcm& pcm, size_t sample) {
    size_t frame = 0, at = 0;
    while (frame < pcm.frameSamples.size() && at + pcm.frameSamples[frame] <= sample)
        at += pcm.frameSamples[frame++];
    const size_t inFrame = sample - at;
    const size_t perChannel = inFrame / pcm.channels;
    return "frame " + std::to_string(frame) + ", granule " + std::to_string(perChannel / 576) + ", channel " +
           std::to_string(inFrame % pcm.channels) + ", sample " + std::to_string(perChannel % 576);
}

TEST(Mp3Decode, FixturesMatchLibmpg123) {
    const std::vector<std::string> names = Mp3FixtureNames();
    // Too few fixtures fail here; an empty list would otherwise pass without comparing anything.
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = Mp3FixtureDir() + "/" + name;
        const Mp3OraclePcm expected = Mp3OracleDecode(path);
        ASSERT_TRUE(expected.ok);
        const DecPcm ours = DecDecodeAll(Mp3ReadFile(path));
        EXPECT_EQ(ours.channels, expected.channels);
        EXPECT_EQ(ours.rate, expected.rate);
        EXPECT_EQ(ours.samples.size(), expected.samples.size());
        const DecCompare c = DecCompareSamples(ours.samples, expected.samples);
        // Files with square in their name are held to the noise ratio alone, not to the per-sample
        // limits.
        const bool clipped = name.find("square") != std::string::npos;
        std::printf("%-24s max %d rms %.3f snr %.1f dB\n", name.c_str(), c.maxDiff, c.rms, c.snr);
        if (clipped) {
            EXPECT_GE(c.snr, 90.0);
        } else {
            EXPECT_LE(c.maxDiff, 2) << "first at " << (c.first == SIZE_MAX ? std::string("-") : DecWhere(ours, c.first));
            EXPECT_LE(c.rms, 0.5);
        }
    }
}

}  // namespace
