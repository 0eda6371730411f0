/*
 * Turns block-ordered heights into the bit stream that the height decoder reads, and packs short
 * byte lists. For each 32 x 32 block the samples go through the inverse of a 4 x 4 transform, the
 * coefficients are counted, and the counts yield a Huffman code that is written ahead of the coded
 * data. The Huffman functions must run in that order: lengths from frequencies, codes from
 * lengths, then the table, which carries the lengths alone. One bit writer is shared by the blocks
 * of a call.
 */
#include "engine/map/terrain/trnencode_testing.h"

#include "engine/map/terrain/trncodecheight.h"
#include "base/rtl/math/math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <utility>
#include <vector>

namespace {

// Zero still takes one bit, because widths are mostly stored less one and a width of 0 could not
// be stated: 0 gives 1, 5 gives 3, 8 gives 4.
uint32_t BitsFor(uint32_t value) { return value ? MathHighBitPos(value) + 1 : 1; }

// One row per 4 x 4 sub-block, 8 x 8 of them in row order. Coefficient 0 is the sub-block's mean,
// the other 15 hold detail.
struct BlockCode {
    int32_t coefficients[64][16];
};

// The transform's inverse per axis: (a, b, c, d) from the four outputs.
void InverseAxis(const double in[4], double out[4]) {
    // Undoes outputs of the form a-b-c, a-b+c, a+b-d, a+b+d. For 1, 3, 5, 9 this gives a = 4.5, b
    // = 2.5, c = 1 and d = 2.
    out[0] = (in[0] + in[1] + in[2] + in[3]) / 4;
    out[1] = (in[2] + in[3] - in[0] - in[1]) / 4;
    out[2] = (in[1] - in[0]) / 2;
    out[3] = (in[3] - in[2]) / 2;
}

// Coefficients c0..c15 of one sub-block whose samples are s[4 r + k].
void SubBlockCoefficients(const double s[16], int32_t c[16]) {
    double rows[16];
    for (uint32_t r = 0; r < 4; ++r)   // undo the row pass
        InverseAxis(s + 4 * r, rows + 4 * r);
    for (uint32_t k = 0; k < 4; ++k) {   // then the column pass
        const double column[4] = {rows[k], rows[4 + k], rows[8 + k], rows[12 + k]};
        double inverse[4];
        InverseAxis(column, inverse);
        // Rounded only here, after both passes, so the row pass adds no rounding error of its own.
        for (uint32_t r = 0; r < 4; ++r)
            c[4 * r + k] = int32_t(std::lround(inverse[r]));
    }
}

// Works in two passes, since the minima, widths and code lengths must be written before the first
// coefficient. Returns false before writing anything for the block.
bool EncodeBlock(CTrnBitWriter& writer, const float* samples) {
    BlockCode code;
    for (uint32_t i = 0; i < 8; ++i) {
        for (uint32_t j = 0; j < 8; ++j) {
            double s[16];
            // Sub-block i = 1, j = 2 with r = 3, k = 1 is row 7, column 9 of the block, so
            // samples[233].
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t k = 0; k < 4; ++k)
                    s[4 * r + k] = samples[(4 * i + r) * CHUNK_SIZE + 4 * j + k];
            SubBlockCoefficients(s, code.coefficients[8 * i + j]);
        }
    }
    // 64 bits keep the differences below from overflowing, whatever the coefficients are.
    int64_t dcMin = INT64_MAX, dcMax = INT64_MIN, escMin = INT64_MAX, escMax = INT64_MIN;
    uint32_t frequencies[TRN_HEIGHT_SYMBOLS] = {};
    for (const auto& c : code.coefficients) {
        dcMin = std::min<int64_t>(dcMin, c[0]);
        dcMax = std::max<int64_t>(dcMax, c[0]);
        for (uint32_t i = 1; i < 16; ++i) {
            // -512..510 map to symbols 0..1022. Anything else is counted as the escape symbol and
            // later sent as an offset from escMin.
            if (c[i] >= -512 && c[i] <= 510) {
                ++frequencies[c[i] + 512];
            } else {
                ++frequencies[TRN_HEIGHT_ESCAPE];
                escMin = std::min<int64_t>(escMin, c[i]);
                escMax = std::max<int64_t>(escMax, c[i]);
            }
        }
    }
    // Without escapes the limits are still at their start values; zeros pass the checks and give
    // the smallest width.
    if (escMin == INT64_MAX)
        escMin = escMax = 0;
    // The minimum is stored as a signed 16-bit number and the width less one in 4 bits, so a span
    // can take 16 bits at most.
    if (dcMin < -32768 || dcMin > 32767 || dcMax - dcMin > 65535)
        return false;
    if (escMin < -32768 || escMin > 32767 || escMax - escMin > 65535)
        return false;
    // Means of 100..107 span 7 and take 3 bits each; the stream then holds 2 as the width.
    const uint32_t dcWidth = BitsFor(uint32_t(dcMax - dcMin));
    const uint32_t escWidth = BitsFor(uint32_t(escMax - escMin));

    writer.Write(16, uint16_t(int16_t(dcMin)));
    writer.Write(4, dcWidth - 1);
    writer.Write(16, uint16_t(int16_t(escMin)));
    writer.Write(4, escWidth - 1);
    writer.Align();

    uint8_t lengths[TRN_HEIGHT_SYMBOLS];
    uint32_t codes[TRN_HEIGHT_SYMBOLS];
    TrnHuffmanLengths(frequencies, TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE, lengths);
    TrnHuffmanCodes(lengths, TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE, codes);
    TrnHuffmanWriteTable(writer, lengths, TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE, 8);

    // Must sort coefficients into direct and escaped exactly as the counting pass did, or a symbol
    // with no code could come up.
    for (const auto& c : code.coefficients) {
        writer.Write(dcWidth, uint32_t(c[0] - dcMin));
        for (uint32_t i = 1; i < 16; ++i) {
            if (c[i] >= -512 && c[i] <= 510) {
                const uint32_t s = uint32_t(c[i] + 512);
                writer.Write(lengths[s], codes[s]);
            } else {
                writer.Write(lengths[TRN_HEIGHT_ESCAPE], codes[TRN_HEIGHT_ESCAPE]);
                writer.Write(escWidth, uint32_t(c[i] - escMin));
            }
        }
    }
    writer.Align();
    return true;
}

}  // namespace

// Builds the Huffman tree by joining the two rarest nodes until one is left, then takes each
// leaf's depth as its length. Frequencies 5, 2, 1 give lengths 1, 2, 2.
void TrnHuffmanLengths(const uint32_t* frequencies, uint32_t symbolCount, uint32_t maxLength, uint8_t* lengths) {
    std::memset(lengths, 0, symbolCount);
    // Nodes: leaves 0..symbolCount-1, then inner nodes; parent links give
    // each leaf's depth.
    std::vector<int32_t> parent(2 * size_t(symbolCount), -1);
    using Item = std::pair<uint64_t, uint32_t>;
    // Smallest frequency first; equal ones are ordered by node index, so the same input always
    // gives the same lengths.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    uint32_t used = 0;
    for (uint32_t s = 0; s < symbolCount; ++s) {
        if (frequencies[s]) {
            queue.push({frequencies[s], s});
            ++used;
        }
    }
    if (!used)
        return;
    // A lone leaf has no parent and would get depth 0, which means unused.
    if (used == 1) {
        lengths[queue.top().second] = 1;
        return;
    }
    uint32_t next = symbolCount;
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        parent[a.second] = int32_t(next);
        parent[b.second] = int32_t(next);
        queue.push({a.first + b.first, next++});
    }
    uint32_t longest = 0;
    for (uint32_t s = 0; s < symbolCount; ++s) {
        if (!frequencies[s])
            continue;
        uint32_t depth = 0;
        // The root keeps the parent -1, which ends the walk.
        for (int32_t n = parent[s]; n >= 0; n = parent[size_t(n)])
            ++depth;
        lengths[s] = uint8_t(std::min(depth, maxLength));
        longest = std::max(longest, depth);
    }
    if (longest <= maxLength)
        return;
    // Clipped lengths over-subscribe the code: lengthen the longest codes
    // that can still grow until the Kraft sum fits.
    auto kraft = [&] {
        // The Kraft sum scaled by 2^maxLength to stay in integers. With maxLength 3, lengths 1, 2,
        // 3, 3 give 4 + 2 + 1 + 1 = 8, which just fits.
        uint64_t sum = 0;
        for (uint32_t s = 0; s < symbolCount; ++s)
            if (lengths[s])
                sum += uint64_t(1) << (maxLength - lengths[s]);
        return sum;
    };
    // One more bit halves a symbol's share. The longest length below the limit is picked as it
    // gives up the least, and the lowest symbol wins a tie.
    while (kraft() > uint64_t(1) << maxLength) {
        uint32_t pick = symbolCount;
        for (uint32_t s = 0; s < symbolCount; ++s)
            if (lengths[s] && lengths[s] < maxLength && (pick == symbolCount || lengths[s] > lengths[pick]))
                pick = s;
        // Fails if all used symbols are at maxLength and still do not fit, which means more than
        // 2^maxLength of them.
        ASSERT(pick < symbolCount);
        ++lengths[pick];
    }
}

// Counts upward within a length and doubles on moving to the next. Lengths 1, 2, 2 give 0, 10 and
// 11 in binary. Entries of unused symbols are left untouched.
void TrnHuffmanCodes(const uint8_t* lengths, uint32_t symbolCount, uint32_t maxLength, uint32_t* codes) {
    uint32_t code = 0;
    for (uint32_t length = 1; length <= maxLength; ++length) {
        for (uint32_t s = 0; s < symbolCount; ++s)
            if (lengths[s] == length)
                codes[s] = code++;
        code <<= 1;
    }
}

void TrnHuffmanWriteTable(CTrnBitWriter& writer, const uint8_t* lengths, uint32_t symbolCount, uint32_t maxLength,
                          uint32_t widthBits) {
    // Slot 0 collects the unused symbols and is not written. The array size means maxLength must
    // stay below 32.
    uint32_t counts[32] = {};
    for (uint32_t s = 0; s < symbolCount; ++s)
        ++counts[lengths[s]];
    uint32_t largest = 0;
    for (uint32_t length = 1; length <= maxLength; ++length)
        largest = std::max(largest, counts[length]);
    const uint32_t width = BitsFor(largest);
    writer.Write(widthBits, width - 1);
    for (uint32_t length = 1; length <= maxLength; ++length)
        writer.Write(width, counts[length]);
    // Wide enough for the highest symbol value: 8 symbols need 3 bits.
    const uint32_t symbolBits = MathHighBitPos(symbolCount - 1) + 1;
    for (uint32_t length = 1; length <= maxLength; ++length)
        for (uint32_t s = 0; s < symbolCount; ++s)
            if (lengths[s] == length)
                writer.Write(symbolBits, s);
}

// Encodes into a buffer of its own, so out is unchanged when a block cannot be coded.
bool TrnHeightEncode(TrnCoord dims, const float* samples, TArray<uint8_t>* out) {
    ASSERT(dims.x % CHUNK_SIZE == 0 && dims.y % CHUNK_SIZE == 0);
    const size_t blocks = size_t(dims.x / CHUNK_SIZE) * (dims.y / CHUNK_SIZE);
    // A block's table and codes take well under 8 KB.
    std::vector<uint8_t> buffer(blocks * 8192 + 8);
    CTrnBitWriter writer(buffer.data(), buffer.data() + buffer.size());
    for (size_t b = 0; b < blocks; ++b)
        if (!EncodeBlock(writer, samples + b * TRN_HEIGHT_BLOCK_SAMPLES))
            return false;
    writer.Flush();
    ASSERT(!writer.Overflowed());
    out->Append(buffer.data(), size_t(writer.Ptr() - buffer.data()));
    return true;
}

// An empty list is the count byte alone, without a width.
void TrnBitListWrite(CTrnBitWriter& writer, const uint8_t* values, uint32_t count) {
    ASSERT(count <= 255);
    writer.Write(8, count);
    if (count) {
        uint8_t largest = 0;
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT(values[i] < 128);
            largest = std::max(largest, values[i]);
        }
        // Values below 128 need at most 7 bits, so this width fits its 3 bits as it is and is not
        // stored less one. For 3, 9, 4 it is 4.
        const uint32_t width = BitsFor(largest);
        writer.Write(3, width);
        for (uint32_t i = 0; i < count; ++i)
            writer.Write(width, values[i]);
    }
    writer.Align();
}
