#include "engine/map/terrain/trncodecshadow.h"

#include "core/error/error.h"

#include <cstring>

namespace {

// Stores the bytes of one run of n bits (n may be 0 only for the empty first
// run); false once the limit cut a byte off.
inline bool PutRun(uint8_t*& out, const uint8_t* limit, uint32_t n) {
    while (n > 254) {
        if (out >= limit)
            return false;
        *out++ = 255;
        n -= 254;
    }
    if (out >= limit)
        return false;
    *out++ = uint8_t(n);
    return true;
}

// The position of the first bit at or after `from` (below `to`) whose value
// differs from `value`, or `to`. Whole 64-bit words at a time.
inline uint32_t RunEnd(const uint8_t* row, uint32_t from, uint32_t to, uint32_t value) {
    const uint64_t flip = value ? ~uint64_t(0) : 0;
    uint32_t at = from;
    while (at < to) {
        // The next up to 57 bits starting at bit `at`, first bit highest.
        const uint32_t byte = at / 8;
        const uint32_t bytesLeft = (to + 7) / 8 - byte;
        uint64_t word = 0;
        if (bytesLeft >= 8) {
            std::memcpy(&word, row + byte, 8);
            word = __builtin_bswap64(word);
        } else {
            for (uint32_t i = 0; i < bytesLeft; ++i)
                word = word << 8 | row[byte + i];
            word <<= 8 * (8 - bytesLeft);
        }
        const uint32_t skip = at % 8;
        uint32_t span = (bytesLeft >= 8 ? 64 : 8 * bytesLeft) - skip;
        if (span > to - at)
            span = to - at;
        const uint64_t differ = (word ^ flip) << skip;
        if (differ) {
            const uint32_t lead = uint32_t(__builtin_clzll(differ));
            if (lead < span)
                return at + lead;
        }
        at += span;
    }
    return to;
}

// Sets bits [from, from + n) of a row to 1.
inline void SetOnes(uint8_t* row, uint32_t from, uint32_t n) {
    uint32_t end = from + n;
    uint32_t first = from / 8, last = (end - 1) / 8;
    const uint8_t headMask = uint8_t(0xFF >> (from % 8));
    const uint8_t tailMask = uint8_t(0xFF << (7 - (end - 1) % 8));
    if (first == last) {
        row[first] |= headMask & tailMask;
        return;
    }
    row[first] |= headMask;
    if (last > first + 1)
        std::memset(row + first + 1, 0xFF, last - first - 1);
    row[last] |= tailMask;
}

}  // namespace

bool TrnShadowEncode(const uint8_t* bits, uint32_t bitsPerRow, uint32_t stride, uint32_t rows, uint8_t* out,
                     size_t limit, size_t* count) {
    ASSERT(bitsPerRow <= stride * 8);
    uint8_t* const begin = out;
    const uint8_t* const end = out + limit;
    bool fits = true;
    for (uint32_t r = 0; r < rows && fits; ++r) {
        const uint8_t* row = bits + size_t(r) * stride;
        uint32_t at = 0;
        uint32_t value = 0;
        if (bitsPerRow && (row[0] & 0x80)) {
            fits = PutRun(out, end, 0);
            value = 1;
        }
        while (at < bitsPerRow && fits) {
            const uint32_t next = RunEnd(row, at, bitsPerRow, value);
            fits = PutRun(out, end, next - at);
            at = next;
            value ^= 1;
        }
    }
    *count = size_t(out - begin);
    return fits;
}

bool TrnShadowDecode(const uint8_t* runs, size_t runBytes, uint8_t* bits, uint32_t bitsPerRow, uint32_t stride,
                     uint32_t rows) {
    ASSERT(bitsPerRow <= stride * 8);
    const uint8_t* in = runs;
    const uint8_t* const end = runs + runBytes;
    const uint32_t rowBytes = (bitsPerRow + 7) / 8;
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* row = bits + size_t(r) * stride;
        std::memset(row, 0, rowBytes);
        uint32_t value = 0;
        uint32_t sum = 0;
        while (sum < bitsPerRow && in < end) {
            const uint32_t v = *in++;
            const uint32_t n = v == 255 ? 254 : v;
            // A run that passes the row's end writes only up to it; the sum
            // then fails the row below.
            const uint32_t room = bitsPerRow - sum;
            if (value && n)
                SetOnes(row, sum, n < room ? n : room);
            sum += n;
            if (v != 255)
                value ^= 1;
        }
        if (sum != bitsPerRow)
            return false;
    }
    return true;
}
