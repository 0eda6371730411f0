/*
 * Packs greedily: at each position the longest run of equal bytes, up to 128, or else literals up
 * to the next pair.
 */
#include "engine/gr/img/imgpsd_testing.h"

void ImgPsdTestPackRow(const uint8_t* row, uint32_t count, std::vector<uint8_t>* out) {
    for (uint32_t x = 0; x < count;) {
        uint32_t run = 1;
        while (x + run < count && run < 128 && row[x + run] == row[x])
            ++run;
        if (run > 1) {
            out->push_back(uint8_t(257 - run));
            out->push_back(row[x]);
            x += run;
            continue;
        }
        uint32_t n = 1;
        // For 1, 2, 2 the literal packet holds only the 1, because a pair starts behind it.
        while (x + n < count && n < 128 && !(x + n + 1 < count && row[x + n] == row[x + n + 1]))
            ++n;
        out->push_back(uint8_t(n - 1));
        out->insert(out->end(), row + x, row + x + n);
        x += n;
    }
}
