// Test support for the MP3 decoder: the files lame made at build time, and
// libmpg123 as the independent decoder the tests compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The folder of the lame-made files, and their names, sorted.
std::string Mp3FixtureDir();
std::vector<std::string> Mp3FixtureNames();
std::vector<uint8_t> Mp3ReadFile(const std::string& path);

// What libmpg123 reports of one frame.
struct Mp3OracleFrame {
    uint32_t bitrate;      // bits per second
    uint32_t rate;
    uint32_t channels;
    uint32_t mode;         // 0 stereo, 1 joint, 2 dual, 3 mono
    uint32_t modeExtension;
    uint32_t version;      // 1 MPEG-1, 2 MPEG-2, 25 MPEG 2.5
    bool crc;
};
// Every frame of a file, or an empty list with a failure noted.
std::vector<Mp3OracleFrame> Mp3OracleFrames(const std::string& path);

// libmpg123's "generic" decoder (or its default one for an empty name),
// 16-bit output at the file's rate and channels, gapless decoding off.
struct Mp3OraclePcm {
    bool ok = false;
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<int16_t> samples;
};
Mp3OraclePcm Mp3OracleDecode(const std::string& path, const char* decoder = "generic");
Mp3OraclePcm Mp3OracleDecodeBytes(const std::vector<uint8_t>& bytes, const char* decoder = "generic");
