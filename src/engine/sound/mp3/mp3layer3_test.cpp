// Streams lame never writes, made by the test writer: decoded as libmpg123
// decodes them where they are valid, and by the decoder's own rules where
// they are not.
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3oracle_testing.h"
#include "engine/sound/mp3/mp3tables.h"
#include "engine/sound/mp3/mp3writer_testing.h"

#include "testing/zv_test.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sparse values below line `lines`, magnitudes up to `most`, from a seed.
void L3Fill(Mp3WriteChannel* c, uint32_t seed, uint32_t from, uint32_t lines, int most) {
    // The seed is spread by a multiplier and then stepped by a linear congruential generator.
    // Unsigned overflow wraps, so a seed gives the same lines on each run, and two streams built
    // from the same seeds can be compared sample by sample.
    uint32_t s = seed * 2654435761u + 12345;
    for (uint32_t i = from; i < lines; ++i) {
        s = s * 1103515245u + 12345;
        // About one line in five gets a value. The others keep what the channel already held,
        // because nothing is cleared here. With `most` at 15 the magnitudes run from 1 to 15.
        if ((s >> 16) % 5 == 0) {
            const int m = 1 + static_cast<int>((s >> 8) % static_cast<uint32_t>(most));
            c->values[i] = static_cast<int16_t>((s >> 28) & 1 ? -m : m);
        }
    }
    // A case that needs another gain has to set it after this call, which overwrites it.
    c->globalGain = 170;
}

// Frames of one kind: `make` fills frame n.
std::vector<uint8_t> L3Stream(int frames, const std::function<void(Mp3WriteFrame&, int)>& make) {
    // Fields that `make` leaves alone keep the defaults of a fresh Mp3WriteFrame, so a case sets
    // only what it is about.
    std::vector<Mp3WriteFrame> list(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n)
        make(list[static_cast<size_t>(n)], n);
    return Mp3WriteStream(list);
}

// The stream points into its input, so the bytes live here beside it and must not change while it
// is in use. The tests also read mp->work after decoding, which is why the stream is kept along
// with its samples.
struct L3Decoded {
    std::unique_ptr<Mp3Stream> mp = std::make_unique<Mp3Stream>();
    std::vector<int16_t> samples;
    std::vector<uint8_t> data;
};

// Copies the bytes before opening, then appends PCM until the first result that is not a decoded
// frame. If opening fails the samples stay empty, so a caller comparing two outputs should also
// check that there are any.
void L3Decode(const std::vector<uint8_t>& bytes, L3Decoded* out) {
    Mp3Startup();
    out->data = bytes;
    out->samples.clear();
    if (!Mp3Open(out->mp.get(), out->data.data(), out->data.size(), nullptr))
        return;
    int16_t buf[MP3_MAX_FRAME_PCM / 2];
    for (;;) {
        uint8_t* dst = reinterpret_cast<uint8_t*>(buf);
        // Goes in as the room in bytes and comes back as the room left over. A frame that writes
        // 2304 bytes into the 4608 leaves 2304, so 1152 samples are appended.
        uint32_t left = sizeof(buf);
        if (Mp3DecodeFrame(out->mp.get(), &dst, &left) != MP3_DECODE_PCM)
            break;
        out->samples.insert(out->samples.end(), buf, buf + (sizeof(buf) - left) / 2);
    }
}

void L3SaveSeed(const char* name, const std::vector<uint8_t>& bytes) {
    // Refreshes the fuzz target's seeds when asked to.
    const char* dir = std::getenv("ZV_MP3_WRITER_SEEDS");
    // Without the variable nothing is written. The folder must already exist, because an output
    // stream does not create it.
    if (!dir || !*dir)
        return;
    std::ofstream out(std::string(dir) + "/" + name + ".mp3", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct L3Case {
    const char* name;
    std::function<void(Mp3WriteFrame&, int)> make;
};

// The positions (b + n + gr) % 8 take in 7, which marks a band as not intensity-coded: in frame 0,
// granule 0 that is band 15. With modeExtension 3 such a band goes through middle/side instead,
// and with 1 it stays as it was read.
void L3IntensityMpeg1(Mp3WriteFrame& f, int n, uint8_t modeExtension) {
    f.mode = 1;
    f.modeExtension = modeExtension;
    for (int gr = 0; gr < 2; ++gr) {
        Mp3WriteChannel& l = f.channel[gr][0];
        Mp3WriteChannel& r = f.channel[gr][1];
        L3Fill(&l, 10 * n + gr, 0, 560, 15);
        // The right channel ends below line 52 (band 10 at 44.1 kHz); the
        // bands above take their positions from its scale factors.
        L3Fill(&r, 100 + n + gr, 0, 50, 9);
        r.scalefacCompress = 15;   // slen 4 and 3
        for (int b = 0; b < 21; ++b)
            r.scalefacLong[b] = static_cast<uint8_t>((b + n + gr) % 8);
    }
}

void L3IntensityMpeg2(Mp3WriteFrame& f, int n) {
    f.version = 2;
    f.sampleIndex = 0;
    f.bitrateIndex = 14;
    f.mode = 1;
    // Even frames use intensity alone, odd frames add middle/side. An MPEG-2 frame has a single
    // granule, so only granule 0 is filled.
    f.modeExtension = n % 2 ? 3 : 1;
    Mp3WriteChannel& l = f.channel[0][0];
    Mp3WriteChannel& r = f.channel[0][1];
    L3Fill(&l, 7 * n, 0, 500, 15);
    l.scalefacCompress = 0;
    L3Fill(&r, 70 + n, 0, 40, 9);
    // Class isc < 180 with slen 3, 3, 3; the intensity scale alternates.
    r.scalefacCompress = static_cast<uint16_t>(2 * (36 * 3 + 6 * 3 + 3) + (n & 1));
    // Steps of 3 modulo 8 pass through all eight positions, odd and even, so both branches of the
    // MPEG-2 ratios are used. In frame 0 the illegal 7 falls on bands 5 and 13.
    for (int b = 0; b < 21; ++b)
        r.scalefacLong[b] = static_cast<uint8_t>((b * 3 + n) % 8);   // 7 is the illegal position
}

// In a mixed block the long scale factors cover bands 0 to 7 and the short ones begin at band 3,
// which is why the two loops have these limits. The values stay below 4 to fit the 2 bits that
// compress value 9 gives them.
void L3Mixed(Mp3WriteFrame& f, int n) {
    for (int gr = 0; gr < 2; ++gr)
        for (int ch = 0; ch < 2; ++ch) {
            Mp3WriteChannel& c = f.channel[gr][ch];
            L3Fill(&c, 31 * n + 2 * gr + ch, 0, 400, 15);
            c.windowSwitching = 1;
            c.blockType = 2;
            c.mixedBlock = 1;
            c.scalefacCompress = 9;
            // A gain on the middle window alone makes the three windows differ, so a decoder that
            // swapped windows would not match.
            c.subblockGain[1] = 1;
            for (int b = 0; b < 8; ++b)
                c.scalefacLong[b] = static_cast<uint8_t>(b % 4);
            for (int b = 3; b < 12; ++b)
                for (int w = 0; w < 3; ++w)
                    c.scalefacShort[b][w] = static_cast<uint8_t>((b + w) % 4);
        }
}

void L3CountOneTo574(Mp3WriteFrame& f, int n) {
    for (int gr = 0; gr < 2; ++gr)
        for (int ch = 0; ch < 2; ++ch) {
            Mp3WriteChannel& c = f.channel[gr][ch];
            L3Fill(&c, 11 * n + gr + ch, 0, 100, 15);
            c.values[574] = 1;
            c.values[575] = static_cast<int16_t>(n % 2 ? -1 : 1);
            c.bigValues = 287;
            c.count1End = 578;
            c.count1Table = static_cast<uint8_t>(n & 1);
        }
}

// A quadruple that starts at line 574 reaches past the last line; libmpg123
// decodes none there, this decoder keeps lines 574 and 575 (below), so the
// case is not compared.
std::vector<L3Case> L3ValidCases() {
    // Each name serves as the trace label and as the seed's file name. The cases are called with
    // frame numbers 0 to 5.
    return {
        {"intensity_mpeg1", [](Mp3WriteFrame& f, int n) { L3IntensityMpeg1(f, n, 1); }},
        {"intensity_ms_mpeg1", [](Mp3WriteFrame& f, int n) { L3IntensityMpeg1(f, n, 3); }},
        {"intensity_mpeg2", L3IntensityMpeg2},
        {"mixed_blocks", L3Mixed},
        {"linbits_13",
         [](Mp3WriteFrame& f, int n) {
             for (int gr = 0; gr < 2; ++gr)
                 for (int ch = 0; ch < 2; ++ch) {
                     Mp3WriteChannel& c = f.channel[gr][ch];
                     c.tableSelect[0] = c.tableSelect[1] = c.tableSelect[2] = 23;   // linbits 13
                     c.values[3 + n] = 8206;
                     c.values[40] = -8206;
                     c.values[41] = 300;
                     // 8206 to the power 4/3 is about 165,500. Gain 130 scales it by 2^((130 -
                     // 210) / 4) = 2^-20 to about 0.16, where the 170 of L3Fill would leave about
                     // 162 and clip the output.
                     c.globalGain = 130;
                 }
         }},
        {"table_0",
         [](Mp3WriteFrame& f, int n) {
             for (int gr = 0; gr < 2; ++gr)
                 for (int ch = 0; ch < 2; ++ch) {
                     Mp3WriteChannel& c = f.channel[gr][ch];
                     c.region0Count = 5;   // region 0 ends at line 24
                     L3Fill(&c, 5 * n + ch, 24, 300, 15);
                     c.tableSelect[0] = 0;
                 }
         }},
        {"scfsi_all",
         [](Mp3WriteFrame& f, int n) {
             // All four band groups of both channels are shared, so granule 1 takes its scale
             // factors from granule 0. Band 4 of channel 1, for instance, has 5 in granule 0 and
             // must still have 5 in granule 1, whatever is listed for it below.
             f.scfsi[0] = f.scfsi[1] = 15;
             for (int gr = 0; gr < 2; ++gr)
                 for (int ch = 0; ch < 2; ++ch) {
                     Mp3WriteChannel& c = f.channel[gr][ch];
                     L3Fill(&c, 3 * n + gr + 5 * ch, 0, 500, 15);
                     c.scalefacCompress = 12;
                     c.preflag = 1;
                     for (int b = 0; b < 21; ++b)
                         c.scalefacLong[b] = static_cast<uint8_t>(gr == 0 ? (b + ch) % 6 : 0);
                 }
         }},
    };
}

// The two limits work together. An error of 1 in every sample would pass the maximum of 2 but give
// an RMS of 1, so the second limit catches a small error that is spread over the whole stream.
TEST(Mp3Layer3, WriterStreamsMatchLibmpg123) {
    for (const L3Case& c : L3ValidCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = L3Stream(6, c.make);
        L3SaveSeed(c.name, bytes);
        L3Decoded ours;
        L3Decode(bytes, &ours);
        const Mp3OraclePcm theirs = Mp3OracleDecodeBytes(bytes);
        ASSERT_TRUE(theirs.ok);
        // The loop below indexes both vectors with one counter, so unequal lengths must end the
        // test here. That also ends it for the cases still to come.
        ASSERT_EQ(ours.samples.size(), theirs.samples.size());
        int maxDiff = 0;
        double err = 0, sig = 0;
        size_t first = SIZE_MAX;
        for (size_t i = 0; i < ours.samples.size(); ++i) {
            const int d = std::abs(int(ours.samples[i]) - int(theirs.samples[i]));
            if (d > 2 && first == SIZE_MAX)
                first = i;
            maxDiff = std::max(maxDiff, d);
            err += double(d) * d;
            sig += double(theirs.samples[i]) * theirs.samples[i];
        }
        const double rms = ours.samples.empty() ? 0 : std::sqrt(err / ours.samples.size());
        // Two silent outputs would agree perfectly, so the reference has to contain sound for the
        // comparison to mean anything.
        EXPECT_GT(sig, 0.0);
        EXPECT_LE(maxDiff, 2) << "first at sample " << first;
        EXPECT_LE(rms, 0.5);
    }
}

TEST(Mp3Layer3, CountOneReachesTheLastLine) {
    L3Decoded d;
    const std::vector<uint8_t> bytes = L3Stream(1, L3CountOneTo574);
    L3SaveSeed("count1_to_574", bytes);
    L3Decode(bytes, &d);
    // Lines 574-577 were stored; the count stops at 576.
    EXPECT_EQ(d.mp->work.decodedLines[0], 576u);
    EXPECT_EQ(d.mp->work.quant[0][574], 1);
    EXPECT_EQ(d.mp->work.quant[0][575], 1);
    EXPECT_EQ(d.mp->work.quant[0][576], 0);
}

// Streams outside the standard: what the decoder makes of them.
TEST(Mp3Layer3, DamagedAndUndefinedStreams) {
    // big_values above 288: the pairs beyond line 576 are read and dropped,
    // so the stream decodes as one that stops at 288.
    auto bigValues = [](int bv) {
        // The seeds do not depend on `bv`, so streams made with different counts hold the same 576
        // lines. 300 pairs claim 600 lines, 24 more than there are.
        return [bv](Mp3WriteFrame& f, int n) {
            for (int gr = 0; gr < 2; ++gr)
                for (int ch = 0; ch < 2; ++ch) {
                    Mp3WriteChannel& c = f.channel[gr][ch];
                    L3Fill(&c, 13 * n + gr + ch, 0, 576, 15);
                    c.bigValues = bv;
                }
        };
    };
    {
        L3Decoded over, standard;
        const std::vector<uint8_t> bytes = L3Stream(3, bigValues(300));
        L3SaveSeed("big_values_300", bytes);
        L3Decode(bytes, &over);
        L3Decode(L3Stream(3, bigValues(288)), &standard);
        // Three frames of two granules, 576 lines and two channels. Checking the size first keeps
        // two empty outputs from passing as equal.
        EXPECT_EQ(over.samples.size(), 3u * 2304);
        EXPECT_EQ(over.samples, standard.samples);
        EXPECT_EQ(over.mp->work.decodedLines[1], 576u);
    }
    // MPEG-1 intensity positions 8-15 are undefined: they read as 7 (not
    // intensity-coded).
    auto positions = [](uint8_t pos) {
        return [pos](Mp3WriteFrame& f, int n) {
            f.mode = 1;
            f.modeExtension = 1;
            for (int gr = 0; gr < 2; ++gr) {
                L3Fill(&f.channel[gr][0], 17 * n + gr, 0, 500, 15);
                // The right channel gets no values, so with no last non-zero line its intensity
                // bands start at band 0.
                Mp3WriteChannel& r = f.channel[gr][1];
                r.scalefacCompress = 15;
                // Only bands 0 to 10 have 4-bit scale factors and can hold 8 to 15; the bands from
                // 11 up have 3 bits and stay at 7. Band 0 takes the position under test and the
                // others shift with it: band 1 gets 9 for position 8 and 8 for position 15.
                for (int b = 0; b < 11; ++b)
                    r.scalefacLong[b] = static_cast<uint8_t>(b == 0 ? pos : 8 + (b + pos) % 8);
                for (int b = 11; b < 21; ++b)
                    r.scalefacLong[b] = 7;
            }
        };
    };
    {
        L3Decoded seven;
        L3Decode(L3Stream(3, positions(7)), &seven);
        for (uint8_t pos = 8; pos < 16; ++pos) {
            L3Decoded undefined;
            const std::vector<uint8_t> bytes = L3Stream(3, positions(pos));
            if (pos == 8)
                L3SaveSeed("intensity_undefined", bytes);
            L3Decode(bytes, &undefined);
            EXPECT_EQ(undefined.samples, seven.samples) << int(pos);
        }
    }
    // Position 6 (tan pi/2) puts the whole value left and exactly 0 right.
    {
        // Builds the same left spectrum as joint stereo with intensity or as plain stereo. In
        // plain stereo Mp3ProcessStereo returns at once, so that spectrum is the untouched
        // reference.
        auto stream = [](uint8_t mode) {
            return [mode](Mp3WriteFrame& f, int) {
                f.mode = mode;
                f.modeExtension = mode == 1 ? 1 : 0;
                for (int gr = 0; gr < 2; ++gr) {
                    L3Fill(&f.channel[gr][0], 99, 0, 300, 15);
                    Mp3WriteChannel& r = f.channel[gr][1];
                    r.scalefacCompress = 15;
                    for (int b = 0; b < 21; ++b)
                        r.scalefacLong[b] = 6;
                }
            };
        };
        L3Decoded intensity, plain;
        L3Decode(L3Stream(1, stream(1)), &intensity);
        L3Decode(L3Stream(1, stream(0)), &plain);
        int nonZero = 0;
        for (uint32_t i = 0; i < 576; ++i) {
            // Compared exactly, not within a tolerance: the ratios for position 6 have to be 1 and
            // 0 themselves, not values close to them.
            ASSERT_EQ(intensity.mp->work.spectrum[0][i], plain.mp->work.spectrum[0][i]) << i;
            ASSERT_EQ(intensity.mp->work.spectrum[1][i], 0.0f) << i;
            nonZero += plain.mp->work.spectrum[0][i] != 0.0f;
        }
        // About 60 of the 300 lines should hold a value. Without this check two empty spectra
        // would pass.
        EXPECT_GT(nonZero, 10);
    }
}

}  // namespace
