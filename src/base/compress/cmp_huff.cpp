// Huffman code lengths and canonical codes for the encoder, and the table
// layout every block sends.
#include "base/compress/cmp_internal.h"

#include "core/error/error.h"

#include <algorithm>

bool CmpHuffAssignCodes(const uint8_t* lengths, unsigned symbols, uint32_t* codes) {
    unsigned count[CMP_MAX_CODE_BITS + 1] = {};
    for (unsigned s = 0; s < symbols; ++s)
        count[lengths[s]]++;

    // The running value starts at 0 and becomes 2 * value + 1 at each longer
    // length; the symbols of a length take it in symbol order, counting down.
    int64_t next[CMP_MAX_CODE_BITS + 1] = {};
    int64_t value = 0;
    for (unsigned len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        value = 2 * value + 1;
        if (count[len] > value + 1)
            return false;
        next[len] = value;
        value -= count[len];
    }
    for (unsigned s = 0; s < symbols; ++s)
        codes[s] = lengths[s] ? static_cast<uint32_t>(next[lengths[s]]--) : 0;
    return true;
}

namespace {

// Writes lengths[0..symbols) as the table layout: the count, then runs of
// equal lengths (at most 8 symbols each) from the highest symbol down.
void WriteTable(const uint8_t* lengths, unsigned symbols, CmpBitWriter* writer) {
    CmpBitWriterWrite(writer, symbols, 16);
    unsigned s = symbols;
    while (s > 0) {
        unsigned len = lengths[s - 1];
        unsigned run = 1;
        while (run < 8 && s - run > 0 && lengths[s - run - 1] == len)
            ++run;
        unsigned sym = ((run - 1) << 5) | len;
        CmpBitWriterWrite(writer, s_codeLenCodeValue[sym], s_codeLenCodeBits[sym]);
        s -= run;
    }
}

}  // namespace

void CmpHuffBuildCodes(const uint32_t* freq, unsigned symbols, uint8_t* lengths, uint32_t* codes,
                       CmpBitWriter* writer) {
    ASSERT(symbols <= CMP_MAX_ALPHABET);
    std::fill(lengths, lengths + symbols, uint8_t(0));
    std::fill(codes, codes + symbols, 0u);

    // The table is cut after the last symbol that occurs.
    unsigned used = symbols;
    while (used > 0 && freq[used - 1] == 0)
        --used;

    // Symbols by descending frequency, ties by ascending symbol; those that
    // do not occur drop off the end.
    uint16_t sorted[CMP_MAX_ALPHABET];
    unsigned occurring = 0;
    for (unsigned s = 0; s < used; ++s)
        if (freq[s])
            sorted[occurring++] = static_cast<uint16_t>(s);
    std::sort(sorted, sorted + occurring,
              [freq](uint16_t a, uint16_t b) { return freq[a] != freq[b] ? freq[a] > freq[b] : a < b; });

    if (occurring >= 2) {
        // Two queues in one array: leaves are taken from the least frequent
        // end and appended while they are not more frequent than the sum of
        // the two oldest unmerged nodes; otherwise those two are merged into a
        // node appended behind them. Nodes therefore enter in weight order.
        uint64_t weight[2 * CMP_MAX_ALPHABET];
        uint16_t parent[2 * CMP_MAX_ALPHABET];
        int16_t leafOf[2 * CMP_MAX_ALPHABET];   // rank in `sorted`, or -1 for a merged node
        unsigned nodes = 0;
        unsigned oldest = 0;
        unsigned nextLeaf = 0;   // counts from the least frequent leaf
        for (;;) {
            unsigned unmerged = nodes - oldest;
            if (nextLeaf < occurring &&
                (unmerged < 2 || freq[sorted[occurring - 1 - nextLeaf]] <= weight[oldest] + weight[oldest + 1])) {
                unsigned rank = occurring - 1 - nextLeaf++;
                weight[nodes] = freq[sorted[rank]];
                leafOf[nodes++] = static_cast<int16_t>(rank);
            } else if (unmerged >= 2) {
                weight[nodes] = weight[oldest] + weight[oldest + 1];
                leafOf[nodes] = -1;
                parent[oldest++] = static_cast<uint16_t>(nodes);
                parent[oldest++] = static_cast<uint16_t>(nodes);
                ++nodes;
            } else {
                break;
            }
        }
        ASSERT(nodes == 2 * occurring - 1);

        // Parents come after their children, so one pass from the root down
        // gives every depth.
        uint8_t depth[2 * CMP_MAX_ALPHABET];
        unsigned depthCount[MAX_POSSIBLE_BITS + 1] = {};
        depth[nodes - 1] = 0;
        for (unsigned i = nodes - 1; i-- > 0;) {
            depth[i] = static_cast<uint8_t>(depth[parent[i]] + 1);
            ASSERT(depth[i] <= MAX_POSSIBLE_BITS);
            if (leafOf[i] >= 0)
                depthCount[depth[i]]++;
        }

        // Fold depths beyond the longest code, as JPEG does: two leaves of the
        // deepest level become one leaf a level up, and a leaf of the deepest
        // shallower level that holds any becomes two leaves one level down.
        for (unsigned i = MAX_POSSIBLE_BITS; i > CMP_MAX_CODE_BITS; --i) {
            while (depthCount[i] > 0) {
                unsigned j = i - 2;
                while (depthCount[j] == 0)
                    --j;
                depthCount[i] -= 2;
                depthCount[i - 1] += 1;
                depthCount[j + 1] += 2;
                depthCount[j] -= 1;
            }
        }

        // The most frequent symbols take the shortest lengths.
        unsigned rank = 0;
        for (unsigned len = 1; len <= CMP_MAX_CODE_BITS; ++len)
            for (unsigned k = 0; k < depthCount[len]; ++k)
                lengths[sorted[rank++]] = static_cast<uint8_t>(len);
        ASSERT(rank == occurring);
        bool valid = CmpHuffAssignCodes(lengths, used, codes);
        ASSERT(valid);
    }
    // With fewer than two symbols the one that occurs (if any) keeps length 0:
    // the reader gives the highest symbol of an all-zero table a 0-bit code.

    if (writer)
        WriteTable(lengths, used, writer);
}
