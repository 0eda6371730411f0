// A Layer III writer for tests, on the decoder's own Huffman tables: it
// makes what lame never writes (intensity stereo, mixed blocks, linbits at
// their limit, table 0 regions, scfsi reuse, count-1 codes up to the last
// line) and what no encoder should (big_values above 288, undefined
// intensity positions). Every frame keeps its main data to itself
// (main_data_begin 0).
#pragma once

#include <cstdint>
#include <vector>

struct Mp3WriteChannel {
    int16_t values[576] = {};        // quantised lines, magnitude at most 8206
    uint16_t globalGain = 210;
    uint16_t scalefacCompress = 0;
    uint8_t windowSwitching = 0;
    uint8_t blockType = 0;
    uint8_t mixedBlock = 0;
    uint8_t tableSelect[3] = {15, 15, 15};
    uint8_t subblockGain[3] = {};
    uint8_t region0Count = 7;
    uint8_t region1Count = 7;
    uint8_t preflag = 0;
    uint8_t scalefacScale = 0;
    uint8_t count1Table = 0;
    uint8_t scalefacLong[22] = {};
    uint8_t scalefacShort[13][3] = {};
    int bigValues = -1;              // -1: from the values; else written as given
    int count1End = -1;              // -1: from the values; else quadruples up to this line
};

struct Mp3WriteFrame {
    uint8_t version = 1;             // 1, 2 or 25
    uint8_t sampleIndex = 0;
    uint8_t bitrateIndex = 14;
    uint8_t mode = 0;                // 3: mono
    uint8_t modeExtension = 0;
    uint8_t scfsi[2] = {};
    Mp3WriteChannel channel[2][2];   // [granule][channel]
};

// The frames as a stream; a frame whose data does not fit its size fails
// the running test and is cut.
std::vector<uint8_t> Mp3WriteStream(const std::vector<Mp3WriteFrame>& frames);
