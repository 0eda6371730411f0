// The frame layer: the header search and its limit, locking to the first
// header, frame sizes, CRC words, the bit reservoir, and the frame figures
// of every lame-made file against libmpg123's.
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3frame.h"
#include "engine/sound/mp3/mp3oracle_testing.h"

#include "testing/zv_test.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Header words of MPEG-1 Layer III frames at 44.1 kHz: 128 kbit/s, stereo,
// no CRC; the fields below are or-ed in.
constexpr uint32_t FRM_HEADER_128K = 0xFFFB9000;
constexpr uint32_t FRM_PADDING = 1u << 9;
constexpr uint32_t FRM_NO_PROTECTION = 1u << 16;   // set in FRM_HEADER_128K
constexpr uint32_t FRM_RATE_48K = 1u << 10;
constexpr uint32_t FRM_MONO = 3u << 6;

uint32_t FrmBytes(uint32_t header) {
    // 144 * bit rate / rate (+ padding), for the two rates used here.
    const uint32_t rate = (header & FRM_RATE_48K) ? 48000 : 44100;
    return 144 * 128000 / rate + ((header & FRM_PADDING) ? 1 : 0);
}

// One frame: its header, CRC word when protected, side information with
// main_data_begin = mdb and every granule empty, then main data filled with
// fill (counting up from it when count is set).
void FrmAppend(std::vector<uint8_t>* out, uint32_t header, uint32_t mdb = 0, uint8_t fill = 0, bool count = false) {
    const size_t start = out->size();
    for (int i = 3; i >= 0; --i)
        out->push_back(static_cast<uint8_t>(header >> (8 * i)));
    if (!(header & FRM_NO_PROTECTION)) {
        out->push_back(0x12);
        out->push_back(0x34);
    }
    const bool mono = (header & FRM_MONO) == FRM_MONO;
    std::vector<uint8_t> side(mono ? 17 : 32, 0);
    side[0] = static_cast<uint8_t>(mdb >> 1);
    side[1] = static_cast<uint8_t>((mdb & 1) << 7);
    out->insert(out->end(), side.begin(), side.end());
    uint8_t v = fill;
    while (out->size() - start < FrmBytes(header))
        out->push_back(count ? v++ : fill);
}

struct FrmStream {
    FrmStream() : mp(new Mp3Stream) { Mp3Startup(); }
    bool Open(const std::vector<uint8_t>& bytes, Mp3WaveFormat* format = nullptr) {
        data = bytes;
        return Mp3Open(mp.get(), data.data(), data.size(), format);
    }
    // Decodes into a fresh buffer of the given size; returns the result and
    // the bytes written.
    int Decode(uint32_t room, uint32_t* written = nullptr) {
        pcm.assign(room + 16, 0xA5);
        uint8_t* dst = pcm.data();
        uint32_t left = room;
        const int r = Mp3DecodeFrame(mp.get(), &dst, &left);
        if (written)
            *written = room - left;
        EXPECT_EQ(dst, pcm.data() + (room - left));
        return r;
    }
    // Frames that gave PCM until the decoder reports none.
    int DecodeAll() {
        int frames = 0;
        while (Decode(MP3_MAX_FRAME_PCM) == MP3_DECODE_PCM)
            ++frames;
        return frames;
    }
    std::unique_ptr<Mp3Stream> mp;
    std::vector<uint8_t> data;
    std::vector<uint8_t> pcm;
};

TEST(Mp3Frame, SearchStopsAfter4096Bytes) {
    // A header whose last byte is the 4096th byte read is found; one byte
    // later it is not.
    for (size_t junk : {size_t(0), size_t(100), size_t(4092), size_t(4093), size_t(5000)}) {
        std::vector<uint8_t> bytes(junk, 0x5A);
        FrmAppend(&bytes, FRM_HEADER_128K);
        FrmStream s;
        Mp3WaveFormat format{};
        EXPECT_EQ(s.Open(bytes, &format), junk <= 4092) << junk;
        if (junk <= 4092) {
            EXPECT_EQ(format.channels, 2);
            EXPECT_EQ(format.samplesPerSec, 44100u);
            EXPECT_EQ(format.avgBytesPerSec, 44100u * 4);
            EXPECT_EQ(format.blockAlign, 4);
            EXPECT_EQ(format.bitsPerSample, 16);
            uint32_t written = 0;
            EXPECT_EQ(s.Decode(MP3_MAX_FRAME_PCM, &written), MP3_DECODE_PCM);
            EXPECT_EQ(written, 4608u);
            EXPECT_EQ(s.Decode(MP3_MAX_FRAME_PCM), MP3_DECODE_NONE);
        }
    }
}

TEST(Mp3Frame, RejectsFalseSyncsAndOtherLayers) {
    // Sync words with bit rate 15, sampling index 3, Layer II or a junk
    // tail go by; the search goes on one byte further each time.
    std::vector<uint8_t> bytes = {0xFF, 0xFB, 0xF0, 0x00,    // bit rate index 15
                                  0xFF, 0xFB, 0x9C, 0x00,    // sampling index 3
                                  0xFF, 0xFD, 0x90, 0x00,    // Layer II
                                  0xFF, 0xFF, 0xFF};
    FrmAppend(&bytes, FRM_HEADER_128K);
    FrmStream s;
    ASSERT_TRUE(s.Open(bytes));
    EXPECT_EQ(s.mp->pos, 15u + 4 + 32);
    EXPECT_EQ(s.DecodeAll(), 1);
}

TEST(Mp3Frame, NoHeaderOrTooShort) {
    FrmStream s;
    EXPECT_FALSE(s.Open({}));
    EXPECT_FALSE(s.Open(std::vector<uint8_t>(10000, 0)));
    EXPECT_FALSE(Mp3Open(s.mp.get(), nullptr, 0, nullptr));
    // A header whose side information is cut.
    std::vector<uint8_t> bytes;
    FrmAppend(&bytes, FRM_HEADER_128K);
    bytes.resize(20);
    EXPECT_FALSE(s.Open(bytes));
}

TEST(Mp3Frame, FrameSizesPaddingAndCrc) {
    struct Case {
        uint32_t header;
        uint32_t headerBytes;
        uint32_t mainBytes;
    } cases[] = {
        {FRM_HEADER_128K, 4, 417 - 32 - 4},
        {FRM_HEADER_128K | FRM_PADDING, 4, 418 - 32 - 4},
        {FRM_HEADER_128K & ~FRM_NO_PROTECTION, 6, 417 - 32 - 6},
        {FRM_HEADER_128K | FRM_MONO, 4, 417 - 17 - 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        FrmAppend(&bytes, c.header);
        FrmAppend(&bytes, c.header);
        FrmStream s;
        ASSERT_TRUE(s.Open(bytes));
        EXPECT_EQ(s.mp->frameLength, 417u);
        EXPECT_EQ(s.mp->headerBytes, c.headerBytes);
        EXPECT_EQ(s.mp->mainDataBytes, c.mainBytes);
        EXPECT_EQ(s.mp->bitrate, 128000u);
        if (c.headerBytes == 6) {
            EXPECT_EQ(s.mp->crc, 0x1234);
        }
        // Each frame's main data is skipped exactly: both frames decode.
        EXPECT_EQ(s.DecodeAll(), 2);
        EXPECT_EQ(s.mp->pos, bytes.size());
    }
}

TEST(Mp3Frame, RateChangeSkipsFramesUntilTheFirstRateReturns) {
    // Two 44.1 kHz frames, then 48 kHz frames, then one at 44.1 kHz again:
    // the 48 kHz frames are searched through byte by byte, and the last
    // frame is found only while it lies within 4096 bytes.
    for (int changed : {3, 12}) {
        std::vector<uint8_t> bytes;
        FrmAppend(&bytes, FRM_HEADER_128K);
        FrmAppend(&bytes, FRM_HEADER_128K);
        for (int i = 0; i < changed; ++i)
            FrmAppend(&bytes, FRM_HEADER_128K | FRM_RATE_48K);
        FrmAppend(&bytes, FRM_HEADER_128K);
        FrmStream s;
        ASSERT_TRUE(s.Open(bytes));
        EXPECT_EQ(s.DecodeAll(), changed * 384 <= 4096 - 4 ? 3 : 2) << changed;
    }
}

TEST(Mp3Frame, ModeProtectionAndBitRateMayChange) {
    std::vector<uint8_t> bytes;
    FrmAppend(&bytes, FRM_HEADER_128K);
    FrmAppend(&bytes, FRM_HEADER_128K | FRM_MONO);
    FrmAppend(&bytes, FRM_HEADER_128K & ~FRM_NO_PROTECTION);
    FrmStream s;
    ASSERT_TRUE(s.Open(bytes));
    uint32_t written = 0;
    ASSERT_EQ(s.Decode(MP3_MAX_FRAME_PCM, &written), MP3_DECODE_PCM);
    EXPECT_EQ(written, 4608u);
    ASSERT_EQ(s.Decode(MP3_MAX_FRAME_PCM, &written), MP3_DECODE_PCM);
    EXPECT_EQ(written, 2304u);
    ASSERT_EQ(s.Decode(MP3_MAX_FRAME_PCM, &written), MP3_DECODE_PCM);
    EXPECT_EQ(written, 4608u);
    EXPECT_EQ(s.Decode(MP3_MAX_FRAME_PCM), MP3_DECODE_NONE);
}

TEST(Mp3Frame, DestinationTooSmall) {
    std::vector<uint8_t> bytes;
    FrmAppend(&bytes, FRM_HEADER_128K);
    FrmAppend(&bytes, FRM_HEADER_128K);
    FrmStream s;
    ASSERT_TRUE(s.Open(bytes));
    uint32_t written = 1;
    EXPECT_EQ(s.Decode(4607, &written), MP3_DECODE_SMALL);
    EXPECT_EQ(written, 0u);
    for (uint8_t b : s.pcm)
        ASSERT_EQ(b, 0xA5);
    // That frame's PCM is lost; the next one decodes.
    EXPECT_EQ(s.Decode(4608, &written), MP3_DECODE_PCM);
    EXPECT_EQ(written, 4608u);
    EXPECT_EQ(s.Decode(4608), MP3_DECODE_NONE);
}

TEST(Mp3Frame, MainDataBeforeTheStreamAndCutFrames) {
    // A stream cut from the middle: its first frame's main data lies before
    // the start, so it yields no PCM; its bytes serve the next frame.
    std::vector<uint8_t> bytes;
    FrmAppend(&bytes, FRM_HEADER_128K, 200);
    FrmAppend(&bytes, FRM_HEADER_128K, 200);
    FrmAppend(&bytes, FRM_HEADER_128K, 0);
    FrmStream s;
    ASSERT_TRUE(s.Open(bytes));
    EXPECT_EQ(s.Decode(MP3_MAX_FRAME_PCM), MP3_DECODE_NONE);
    EXPECT_EQ(s.mp->fill, 381u);
    EXPECT_EQ(s.Decode(MP3_MAX_FRAME_PCM), MP3_DECODE_PCM);
    EXPECT_EQ(s.mp->readBit, (381 - 200) * 8);
    EXPECT_EQ(s.Decode(MP3_MAX_FRAME_PCM), MP3_DECODE_PCM);
    EXPECT_EQ(s.Decode(MP3_MAX_FRAME_PCM), MP3_DECODE_NONE);

    // A last frame cut by the end of the input yields nothing, and nothing
    // of it reaches the reservoir.
    bytes.resize(bytes.size() - 1);
    ASSERT_TRUE(s.Open(bytes));
    s.Decode(MP3_MAX_FRAME_PCM);
    s.Decode(MP3_MAX_FRAME_PCM);
    EXPECT_EQ(s.mp->fill, 2 * 381u);
    EXPECT_EQ(s.Decode(MP3_MAX_FRAME_PCM), MP3_DECODE_NONE);
    EXPECT_EQ(s.mp->fill, 2 * 381u);
}

TEST(Mp3Frame, ReservoirKeepsEarlierFramesAcrossItsShift) {
    // Every main-data byte counts up from its frame's number; each frame
    // points main_data_begin back into the frames before it. The byte at
    // the read position must be the input byte that many bytes before the
    // frame's own main data, also after the reservoir dropped its lower
    // half.
    std::vector<uint8_t> bytes;
    std::vector<size_t> mainStart;
    std::vector<uint32_t> mdbs;
    for (uint32_t i = 0; i < 60; ++i) {
        const uint32_t mdb = i == 0 ? 0 : (i * 37) % 511;
        const size_t at = bytes.size();
        FrmAppend(&bytes, FRM_HEADER_128K | ((i % 3) ? FRM_PADDING : 0), mdb, static_cast<uint8_t>(i * 7), true);
        mainStart.push_back(at + 36);
        mdbs.push_back(mdb);
    }
    FrmStream s;
    ASSERT_TRUE(s.Open(bytes));
    size_t held = 0;   // main-data bytes seen so far
    for (size_t i = 0; i < mdbs.size(); ++i) {
        const int r = s.Decode(MP3_MAX_FRAME_PCM);
        const bool reaches = mdbs[i] <= held;
        ASSERT_EQ(r, reaches ? MP3_DECODE_PCM : MP3_DECODE_NONE) << "frame " << i;
        ASSERT_LT(s.mp->fill, MP3_RESERVOIR_BYTES);
        held += s.mp->mainDataBytes;
        if (!reaches)
            continue;
        // Walk back mdb bytes through the earlier frames' main data.
        size_t frame = i, offset = 0;
        uint32_t back = mdbs[i];
        while (back > offset) {
            back -= static_cast<uint32_t>(offset);
            --frame;
            offset = (frame + 1 < mainStart.size() ? mainStart[frame + 1] - 36 : bytes.size()) - mainStart[frame];
        }
        const uint8_t expected = bytes[mainStart[frame] + offset - back];
        ASSERT_EQ(s.mp->reservoir[s.mp->readBit / 8], expected) << "frame " << i;
    }
}

TEST(Mp3Frame, AssertsAndFrameBytes) {
    FrmStream s;
    std::vector<uint8_t> bytes;
    FrmAppend(&bytes, FRM_HEADER_128K);
    ASSERT_TRUE(s.Open(bytes));
    uint8_t buf[8];
    uint8_t* dst = buf;
    uint32_t left = sizeof(buf);
    EXPECT_ASSERT(Mp3DecodeFrame(nullptr, &dst, &left), "mp");
    EXPECT_ASSERT(Mp3DecodeFrame(s.mp.get(), nullptr, &left), "dstPtr");
    EXPECT_ASSERT(Mp3DecodeFrame(s.mp.get(), &dst, nullptr), "dstBytes");
    EXPECT_EQ(Mp3GetFrameBytes(44100, 2, 2), 4608u);
    EXPECT_EQ(Mp3GetFrameBytes(32000, 1, 2), 2304u);
    EXPECT_EQ(Mp3GetFrameBytes(22050, 1, 2), 1152u);
    EXPECT_EQ(Mp3GetFrameBytes(8000, 2, 2), 2304u);
    EXPECT_ASSERT(Mp3GetFrameBytes(44100, 3, 2), "channels==1 || channels==2");
    EXPECT_ASSERT(Mp3GetFrameBytes(44100, 2, 4), "bytesPerSample == 2");
}

// Every lame-made file: the frames we find, with their bit rate, rate,
// channels, mode and version, are the frames libmpg123 finds.
TEST(Mp3Frame, FixturesMatchLibmpg123FrameInfo) {
    const std::vector<std::string> names = Mp3FixtureNames();
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = Mp3FixtureDir() + "/" + name;
        const std::vector<Mp3OracleFrame> expected = Mp3OracleFrames(path);
        ASSERT_FALSE(expected.empty());
        FrmStream s;
        Mp3WaveFormat format{};
        ASSERT_TRUE(s.Open(Mp3ReadFile(path), &format));
        EXPECT_EQ(format.samplesPerSec, expected[0].rate);
        EXPECT_EQ(format.channels, expected[0].channels);
        size_t frame = 0;
        for (;; ++frame) {
            uint32_t written = 0;
            const int r = s.Decode(MP3_MAX_FRAME_PCM, &written);
            if (r != MP3_DECODE_PCM)
                break;
            ASSERT_LT(frame, expected.size());
            const Mp3OracleFrame& e = expected[frame];
            EXPECT_EQ(s.mp->bitrate, e.bitrate) << "frame " << frame;
            EXPECT_EQ(s.mp->sampleRate, e.rate) << "frame " << frame;
            EXPECT_EQ(s.mp->channels, e.channels) << "frame " << frame;
            EXPECT_EQ(s.mp->header.mode, e.mode) << "frame " << frame;
            if (e.mode == 1) {
                EXPECT_EQ(s.mp->header.modeExtension, e.modeExtension) << "frame " << frame;
            }
            const uint32_t version = s.mp->header.versionBit ? 1 : s.mp->header.mpeg25 ? 25 : 2;
            EXPECT_EQ(version, e.version) << "frame " << frame;
            EXPECT_EQ(s.mp->headerBytes, e.crc ? 6u : 4u) << "frame " << frame;
            EXPECT_EQ(written, Mp3GetFrameBytes(e.rate, e.channels, 2)) << "frame " << frame;
            if (name.find("nores") != std::string::npos) {
                EXPECT_EQ(s.mp->side.mainDataBegin, 0) << "frame " << frame;
            }
            // The side information's bits fit the frame's main data and
            // what the reservoir held before it.
            uint32_t bits = 0;
            for (uint32_t gr = 0; gr < s.mp->granules; ++gr)
                for (uint32_t ch = 0; ch < s.mp->channels; ++ch) {
                    const Mp3GranuleInfo& g = s.mp->side.granule[gr][ch];
                    bits += g.part23Length;
                    EXPECT_LE(g.bigValues, 288) << "frame " << frame;
                    if (!g.windowSwitching) {
                        EXPECT_EQ(g.blockType, 0);
                    }
                }
            EXPECT_LE(bits, (s.mp->side.mainDataBegin + s.mp->mainDataBytes) * 8u) << "frame " << frame;
        }
        EXPECT_EQ(frame, expected.size());
    }
}

}  // namespace
