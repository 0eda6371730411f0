/*
 * Turns a bit stream of coded heights into floats appended to a byte array. TrnHeightDecode
 * refuses unusable dims and grows the output, then has CTrnHeightCodec::DecodeBlock fill one block
 * on the stack at a time and copies it out. The blocks share a single reader, so they must be
 * decoded in stream order, each starting where the one before it ended. Within a block the 64
 * sub-blocks use the same Huffman table, bases and widths, read from the block's head.
 */
#include "engine/map/terrain/trncodecheight.h"

#include "engine/map/terrain/trnhuffman.h"

#include <cstring>

namespace {

// A block takes at least 40 header bits, 26 table bits and, per sub-block,
// a DC bit and 14 symbols of at least one bit before its last symbol, which
// must start within the data: over 1000 bits. Dims that would need more
// blocks than the bytes hold are refused before anything is allocated.
constexpr size_t BLOCK_MIN_BYTES = 128;

// The narrowing to 16 bits gives the bases their sign: 0xFFFF becomes -1.
int32_t Signed16(uint32_t bits) { return int32_t(int16_t(uint16_t(bits))); }

bool DecodeSubBlock(CTrnBitReader& reader, const CTrnHuffmanDecoder& decoder, int32_t baseDc, uint32_t dcWidth,
                    int32_t baseEscape, uint32_t escapeWidth, int32_t out[16]) {
    if (!reader.BitsLeft())
        return false;
    int32_t c[16];
    c[0] = baseDc + int32_t(reader.Read(dcWidth));
    for (uint32_t i = 1; i < 16; ++i) {
        if (!reader.BitsLeft())
            return false;
        const uint32_t s = decoder.Decode(reader);
        // Symbols 0 to 1022 stand for -512 to 510; a coefficient outside that range needs the
        // escape, whose raw bits are added to baseEscape.
        if (s == TRN_HEIGHT_ESCAPE)
            c[i] = baseEscape + int32_t(reader.Read(escapeWidth));
        else
            c[i] = int32_t(s) - 512;
    }
    TrnHeightTransform(c, out);
    return true;
}

}  // namespace

void TrnHeightTransform(const int32_t coefficients[16], int32_t out[16]) {
    // The first pass combines the coefficients down each column, the second along each row. A pass
    // over a = 10, b = 3, c = 1, d = 2 gives 6, 8, 11, 15. With only coefficient 0 set, all 16
    // samples equal it.
    int32_t t[16];
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t a = coefficients[k], b = coefficients[4 + k], c = coefficients[8 + k], d = coefficients[12 + k];
        t[k] = a - b - c;
        t[4 + k] = a - b + c;
        t[8 + k] = a + b - d;
        t[12 + k] = a + b + d;
    }
    for (uint32_t r = 0; r < 4; ++r) {
        const int32_t a = t[4 * r], b = t[4 * r + 1], c = t[4 * r + 2], d = t[4 * r + 3];
        out[4 * r] = a - b - c;
        out[4 * r + 1] = a - b + c;
        out[4 * r + 2] = a + b - d;
        out[4 * r + 3] = a + b + d;
    }
}

void CTrnHeightCodec::Init(TrnCoord dims) {
    ASSERT(dims.x % CHUNK_SIZE == 0);
    ASSERT(dims.y % CHUNK_SIZE == 0);
    m_blocksPerRow = dims.x / CHUNK_SIZE;
    m_blocksPerColumn = dims.y / CHUNK_SIZE;
    m_blockCount = m_blocksPerRow * m_blocksPerColumn;
    m_sampleCount = dims.x * dims.y;
}

bool CTrnHeightCodec::DecodeBlock(CTrnBitReader& reader, float* samples) {
    const int32_t baseDc = Signed16(reader.Read(16));
    const uint32_t dcWidth = reader.Read(4) + 1;
    const int32_t baseEscape = Signed16(reader.Read(16));
    const uint32_t escapeWidth = reader.Read(4) + 1;
    reader.Align();

    CTrnHuffmanTable table;
    table.Init(TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE);
    if (!table.Read(reader, 8))
        return false;
    CTrnHuffmanDecoder decoder;
    decoder.Build(table);

    for (uint32_t i = 0; i < 8; ++i) {
        for (uint32_t j = 0; j < 8; ++j) {
            int32_t out[16];
            if (!DecodeSubBlock(reader, decoder, baseDc, dcWidth, baseEscape, escapeWidth, out))
                return false;
            // Sub-block i = 1, j = 2 starts at 4 * 32 + 8 = 136, which is row 4, column 8 of the
            // block.
            float* row = samples + 4 * i * CHUNK_SIZE + 4 * j;
            for (uint32_t r = 0; r < 4; ++r, row += CHUNK_SIZE)
                for (uint32_t k = 0; k < 4; ++k)
                    row[k] = float(out[4 * r + k]);
        }
    }
    reader.Align();
    return true;
}

bool TrnHeightDecode(TrnCoord dims, const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* output) {
    if (!dims.x || !dims.y || dims.x % CHUNK_SIZE || dims.y % CHUNK_SIZE)
        return false;
    const size_t bytes = size_t(end - *cursor);
    // Multiplied in 64 bits so that huge dims cannot wrap to a small count. Dims of 64 x 64 give 4
    // blocks and so need at least 512 bytes.
    const uint64_t blocks = uint64_t(dims.x / CHUNK_SIZE) * (dims.y / CHUNK_SIZE);
    if (blocks > bytes / BLOCK_MIN_BYTES)
        return false;
    CTrnHeightCodec codec;
    codec.Init(dims);

    const uint32_t start = output->Count();
    const uint64_t grown = uint64_t(start) + uint64_t(codec.SampleCount()) * sizeof(float);
    if (grown > UINT32_MAX)
        return false;
    output->SetCountAlloc(uint32_t(grown), uint32_t(grown));
    CTrnBitReader reader;
    reader.Init(*cursor, bytes);
    float block[TRN_HEIGHT_BLOCK_SAMPLES];
    uint8_t* out = output->Ptr() + start;
    for (uint32_t b = 0; b < codec.BlockCount(); ++b) {
        if (!codec.DecodeBlock(reader, block)) {
            // Drops the blocks already copied; *cursor has not moved yet, so it needs no undoing.
            output->SetCount(start);
            return false;
        }
        // start need not be a multiple of 4, so the floats go in as bytes, not through a float
        // pointer.
        std::memcpy(out, block, sizeof block);
        out += sizeof block;
    }
    reader.Align();
    *cursor += reader.BytesConsumed();
    return true;
}
