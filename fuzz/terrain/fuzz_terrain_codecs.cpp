// The terrain codecs on the data downloaded maps carry. The first byte picks
// the codec:
//   0  a height stream: one byte each for the blocks per row and column
//      (1..4), then the stream; a success fills exactly the announced
//      samples and consumes no more than the bytes;
//   1  a Huffman table (width bits 1..8 from the next byte) and symbols
//      decoded with it; a table that reads must build and decode in range;
//   2  shadow runs for rows of 1..272 bits (two bytes) and 1..272 rows
//      (two bytes); decoded bits code and decode to themselves;
//   3  a bit-packed byte list; what reads writes back to the same bytes.
#include "engine/map/terrain/trncodecheight.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trnencode_testing.h"
#include "engine/map/terrain/trnhuffman.h"
#include "core/error/error.h"
#include "testing/fuzz_input.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* TARGET = "fuzz_terrain_codecs";

void Heights(FuzzReader& in) {
    const TrnCoord dims{(in.Byte() % 4 + 1) * CHUNK_SIZE, (in.Byte() % 4 + 1) * CHUNK_SIZE};
    const uint8_t* cursor = in.data + in.at;
    const uint8_t* end = in.data + in.size;
    TArray<uint8_t> out;
    out.Add(1);
    if (TrnHeightDecode(dims, &cursor, end, &out)) {
        if (out.Count() != 1 + dims.x * dims.y * 4)
            FuzzFail(TARGET, "height samples", out.Count(), dims.x * dims.y);
        if (cursor > end || cursor < in.data + in.at)
            FuzzFail(TARGET, "height cursor", uint32_t(cursor - in.data), uint32_t(in.size));
    } else if (out.Count() != 1 || cursor != in.data + in.at) {
        FuzzFail(TARGET, "failed height decode changed its output", out.Count(), 0);
    }
}

void Huffman(FuzzReader& in) {
    const uint32_t widthBits = in.Byte() % 8 + 1;
    CTrnBitReader reader;
    reader.Init(in.data + in.at, in.size - in.at);
    CTrnHuffmanTable table;
    table.Init(TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE);
    if (!table.Read(reader, widthBits))
        return;
    CTrnHuffmanDecoder decoder;
    decoder.Build(table);
    for (int i = 0; i < 4096 && reader.BitsLeft(); ++i) {
        const uint32_t symbol = decoder.Decode(reader);
        if (symbol >= TRN_HEIGHT_SYMBOLS)
            FuzzFail(TARGET, "symbol out of range", symbol, 0);
    }
}

void Shadows(FuzzReader& in) {
    const uint32_t bitsPerRow = in.Word16() % TRN_SHADOW_BITS + 1;
    const uint32_t rows = in.Word16() % TRN_SHADOW_ROWS + 1;
    const uint32_t stride = (bitsPerRow + 7) / 8 + 1;   // a spare byte that must stay
    std::vector<uint8_t> bits(size_t(stride) * rows, 0xEE);
    if (!TrnShadowDecode(in.data + in.at, in.size - in.at, bits.data(), bitsPerRow, stride, rows)) {
        for (uint32_t r = 0; r < rows; ++r)
            if (bits[size_t(r) * stride + stride - 1] != 0xEE)
                FuzzFail(TARGET, "shadow decode wrote past a row", r, bitsPerRow);
        return;
    }
    std::vector<uint8_t> runs(size_t(rows) * (bitsPerRow + 1));
    size_t count = 0;
    if (!TrnShadowEncode(bits.data(), bitsPerRow, stride, rows, runs.data(), runs.size(), &count))
        FuzzFail(TARGET, "shadow encode overflowed its worst case", uint32_t(count), rows);
    std::vector<uint8_t> again(bits.size(), 0xEE);
    if (!TrnShadowDecode(runs.data(), count, again.data(), bitsPerRow, stride, rows) || again != bits)
        FuzzFail(TARGET, "shadow round trip", bitsPerRow, rows);
}

void BitList(FuzzReader& in) {
    const uint8_t* start = in.data + in.at;
    const uint8_t* cursor = start;
    uint8_t values[255];
    uint32_t count = 0;
    if (!TrnBitListRead(&cursor, in.data + in.size, values, &count))
        return;
    if (cursor <= start || cursor > in.data + in.size)
        FuzzFail(TARGET, "bit list cursor", uint32_t(cursor - start), uint32_t(in.size));
    // Values of w bits are below 128; written back with their own width
    // they read as the same list.
    uint8_t bytes[300];
    CTrnBitWriter writer(bytes, bytes + sizeof bytes);
    TrnBitListWrite(writer, values, count);
    writer.Flush();
    const uint8_t* again = bytes;
    uint8_t back[255];
    uint32_t backCount = 0;
    if (!TrnBitListRead(&again, writer.Ptr(), back, &backCount) || backCount != count ||
        std::memcmp(back, values, count))
        FuzzFail(TARGET, "bit list round trip", count, backCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    ErrorSetUnexpectedHandler(FuzzAbortOnAssert);
    FuzzReader in{data, size};
    switch (in.Byte() % 4) {
    case 0:
        Heights(in);
        break;
    case 1:
        Huffman(in);
        break;
    case 2:
        Shadows(in);
        break;
    default:
        BitList(in);
        break;
    }
    return 0;
}
