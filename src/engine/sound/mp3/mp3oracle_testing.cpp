/*
 * Decodes MP3 data through libmpg123 so that tests can compare another decoder with it, and finds
 * and reads the fixture files. Handles come from OpenOracle, which sets the library up on first
 * use; whoever receives one must close and delete it. One path steps through the frames and
 * records their header fields, the other collects 16-bit samples. Bytes in memory take the second
 * path by way of a temporary file. The build must define the fixture folder or compilation stops.
 */
#include "engine/sound/mp3/mp3oracle_testing.h"

#include "testing/zv_test.h"

#include <mpg123.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef ZV_MP3_FIXTURES
#error "ZV_MP3_FIXTURES names the folder of the lame-made test files"
#endif

namespace {

struct Mpg123Library {
    Mpg123Library() { mpg123_init(); }
};

mpg123_handle* OpenOracle(const std::string& path, const char* decoder) {
    static Mpg123Library s_library;
    int err = 0;
    mpg123_handle* mh = mpg123_new(decoder && *decoder ? decoder : nullptr, &err);
    if (!mh)
        return nullptr;
    // Setting the flags replaces the library's defaults, gapless decoding among them. Encoder
    // delay and padding therefore stay in the output, and sample counts can be compared directly.
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0.0);
    // A limit of -1 lets the search for the next header run through any amount of junk.
    mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0.0);
    // Clears the accepted formats, then allows signed 16-bit alone, at each rate and in mono or
    // stereo. Mp3OracleDecode relies on this when it reads the output as int16_t.
    mpg123_format_none(mh);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
        mpg123_delete(mh);
        return nullptr;
    }
    return mh;
}

}  // namespace

std::string Mp3FixtureDir() {
    return ZV_MP3_FIXTURES;
}

std::vector<std::string> Mp3FixtureNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Mp3FixtureDir()))
        if (entry.path().extension() == ".mp3")
            names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order; sorting keeps test runs alike.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> Mp3ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<Mp3OracleFrame> Mp3OracleFrames(const std::string& path) {
    std::vector<Mp3OracleFrame> frames;
    mpg123_handle* mh = OpenOracle(path, "generic");
    if (!mh) {
        ADD_FAILURE() << "libmpg123 cannot open " << path;
        return frames;
    }
    for (;;) {
        const int r = mpg123_framebyframe_next(mh);
        // A new format is reported together with a parsed frame, so it counts as a frame here.
        // Leaving it out would lose the first one.
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
            break;
        mpg123_frameinfo info;
        if (mpg123_info(mh, &info) != MPG123_OK)
            break;
        Mp3OracleFrame f;
        f.bitrate = static_cast<uint32_t>(info.bitrate) * 1000;
        f.rate = static_cast<uint32_t>(info.rate);
        f.mode = static_cast<uint32_t>(info.mode);
        f.channels = info.mode == MPG123_M_MONO ? 1 : 2;
        f.modeExtension = static_cast<uint32_t>(info.mode_ext);
        f.version = info.version == MPG123_1_0 ? 1 : info.version == MPG123_2_0 ? 2 : 25;
        f.crc = (info.flags & MPG123_CRC) != 0;
        frames.push_back(f);
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return frames;
}

Mp3OraclePcm Mp3OracleDecode(const std::string& path, const char* decoder) {
    Mp3OraclePcm pcm;
    mpg123_handle* mh = OpenOracle(path, decoder);
    if (!mh)
        return pcm;
    long rate = 0;
    int channels = 0, encoding = 0;
    for (;;) {
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        off_t frame = 0;
        const int r = mpg123_decode_frame(mh, &frame, &audio, &bytes);
        // Unlike in the frame listing, this result comes before any audio. The next call delivers
        // the samples of that frame.
        if (r == MPG123_NEW_FORMAT) {
            mpg123_getformat(mh, &rate, &channels, &encoding);
            continue;
        }
        if (r != MPG123_OK)
            break;
        const int16_t* s = reinterpret_cast<const int16_t*>(audio);
        pcm.samples.insert(pcm.samples.end(), s, s + bytes / 2);
    }
    // The rate stays 0 if no format was ever reported, as with input that holds no frame.
    pcm.ok = rate != 0;
    pcm.rate = static_cast<uint32_t>(rate);
    pcm.channels = static_cast<uint32_t>(channels);
    mpg123_close(mh);
    mpg123_delete(mh);
    return pcm;
}

Mp3OraclePcm Mp3OracleDecodeBytes(const std::vector<uint8_t>& bytes, const char* decoder) {
    // Each call overwrites the same file, so calls sharing a temporary folder must not overlap.
    const std::string path = ZvTestTempDir() + "/oracle.mp3";
    {
        // The inner scope closes the stream, and so flushes it, before libmpg123 opens the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return Mp3OracleDecode(path, decoder);
}
