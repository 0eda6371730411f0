#include "base/crypt/bnwords.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include <cstring>


namespace {

using BnDWord = unsigned __int128;

// r += a x m over n words; returns the carry word.
inline BnWord AddMul1(BnWord* r, const BnWord* a, uint32_t n, BnWord m) {
    BnWord carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        BnDWord t = static_cast<BnDWord>(a[i]) * m + r[i] + carry;
        r[i] = static_cast<BnWord>(t);
        carry = static_cast<BnWord>(t >> 64);
    }
    return carry;
}

// r = a x m over n words; returns the carry word.
inline BnWord Mul1(BnWord* r, const BnWord* a, uint32_t n, BnWord m) {
    BnWord carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        BnDWord t = static_cast<BnDWord>(a[i]) * m + carry;
        r[i] = static_cast<BnWord>(t);
        carry = static_cast<BnWord>(t >> 64);
    }
    return carry;
}

// (hi:lo) / d for a normalised d and hi < d, so that the quotient fits a
// word; inverse is BnWordsInverse(d). A multiplication by the reciprocal
// and at most two corrections replace a hardware division, which costs
// several times as much on the critical path of every quotient word.
inline BnWord Div2By1(BnWord hi, BnWord lo, BnWord d, BnWord inverse, BnWord* rem) {
    BnDWord t = static_cast<BnDWord>(inverse) * hi + ((static_cast<BnDWord>(hi) << 64) | lo);
    BnWord q = static_cast<BnWord>(t >> 64) + 1;
    BnWord r = lo - q * d;
    if (r > static_cast<BnWord>(t)) {
        --q;
        r += d;
    }
    if (r >= d) {
        ++q;
        r -= d;
    }
    *rem = r;
    return q;
}

// r = a + b over n words; returns the carry out.
inline BnWord AddWords(BnWord* r, const BnWord* a, const BnWord* b, uint32_t n) {
    BnWord carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        BnDWord t = static_cast<BnDWord>(a[i]) + b[i] + carry;
        r[i] = static_cast<BnWord>(t);
        carry = static_cast<BnWord>(t >> 64);
    }
    return carry;
}

}  // namespace

void BnLimbsToWords(BnWord* words, const uint32_t* limbs, uint32_t limbCount) {
    uint32_t pairs = limbCount / 2;
    for (uint32_t i = 0; i < pairs; ++i)
        words[i] = limbs[2 * i] | static_cast<BnWord>(limbs[2 * i + 1]) << 32;
    if (limbCount & 1)
        words[pairs] = limbs[limbCount - 1];
}

void BnWordsToLimbs(uint32_t* limbs, const BnWord* words, uint32_t wordCount) {
    for (uint32_t i = 0; i < wordCount; ++i) {
        limbs[2 * i] = static_cast<uint32_t>(words[i]);
        limbs[2 * i + 1] = static_cast<uint32_t>(words[i] >> 32);
    }
}

uint32_t BnWordsNormalised(const BnWord* a, uint32_t n) {
    while (n && !a[n - 1])
        --n;
    return n;
}

BnWord BnWordsShiftLeft(BnWord* r, const BnWord* a, uint32_t n, uint32_t bits) {
    ASSERT(bits < 64);
    if (!bits) {
        if (r != a)
            std::memmove(r, a, n * sizeof(BnWord));
        return 0;
    }
    BnWord out = 0;
    for (uint32_t i = n; i--;) {
        BnWord w = a[i];
        if (i + 1 == n)
            out = w >> (64 - bits);
        else
            r[i + 1] |= w >> (64 - bits);
        r[i] = w << bits;
    }
    return out;
}

void BnWordsShiftRight(BnWord* r, const BnWord* a, uint32_t n, uint32_t bits) {
    ASSERT(bits < 64);
    if (!bits) {
        if (r != a)
            std::memmove(r, a, n * sizeof(BnWord));
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        BnWord hi = i + 1 < n ? a[i + 1] << (64 - bits) : 0;
        r[i] = (a[i] >> bits) | hi;
    }
}

void BnWordsMul(BnWord* r, const BnWord* a, uint32_t na, const BnWord* b, uint32_t nb) {
    if (!na || !nb) {
        std::memset(r, 0, (na + nb) * sizeof(BnWord));
        return;
    }
    r[na] = Mul1(r, a, na, b[0]);
    for (uint32_t j = 1; j < nb; ++j)
        r[na + j] = AddMul1(r + j, a, na, b[j]);
}

void BnWordsSquare(BnWord* r, const BnWord* a, uint32_t n) {
    if (!n)
        return;
    // Cross products a[i] x a[j], i < j, once each; each row ends on a word
    // no earlier row reached, so only the two ends need clearing.
    r[0] = 0;
    r[2 * n - 1] = 0;
    if (n > 1)
        r[n] = Mul1(r + 1, a + 1, n - 1, a[0]);
    for (uint32_t i = 1; i + 1 < n; ++i)
        r[i + n] = AddMul1(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    // Counted twice, plus the squares on the diagonal, in one pass. The
    // doubled sum is below a^2, so nothing falls off the top.
    BnWord shifted = 0;   // the bit shifted out of the word before
    BnWord carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        BnWord lo = r[2 * i];
        BnWord hi = r[2 * i + 1];
        BnWord lo2 = lo << 1 | shifted;
        BnWord hi2 = hi << 1 | lo >> 63;
        shifted = hi >> 63;
        BnDWord sq = static_cast<BnDWord>(a[i]) * a[i];
        BnDWord t = static_cast<BnDWord>(lo2) + static_cast<BnWord>(sq) + carry;
        r[2 * i] = static_cast<BnWord>(t);
        BnDWord u = static_cast<BnDWord>(hi2) + static_cast<BnWord>(sq >> 64) + static_cast<BnWord>(t >> 64);
        r[2 * i + 1] = static_cast<BnWord>(u);
        carry = static_cast<BnWord>(u >> 64);
    }
    ASSERT(!carry && !shifted);
}

BnWord BnWordsInverse(BnWord d) {
    ASSERT(d >> 63);
    // floor((2^128 - 1) / d) - 2^64 = floor((~d : ~0) / d); ~d < d.
    BnDWord n = (static_cast<BnDWord>(~d) << 64) | ~BnWord(0);
    return static_cast<BnWord>(n / d);
}

void BnDivisorInit(BnDivisor* divisor, const BnWord* words, BnWord* negated, uint32_t count) {
    ASSERT(count && words[count - 1] >> 63);
    // 2^(64 count) - d: the complement plus one.
    BnWord carry = 1;
    for (uint32_t i = 0; i < count; ++i) {
        BnDWord t = static_cast<BnDWord>(~words[i]) + carry;
        negated[i] = static_cast<BnWord>(t);
        carry = static_cast<BnWord>(t >> 64);
    }
    divisor->words = words;
    divisor->negated = negated;
    divisor->count = count;
    divisor->inverse = BnWordsInverse(words[count - 1]);
}

void BnWordsDivRem(BnWord* q, BnWord* r, uint32_t nr, const BnDivisor& divisor) {
    const BnWord* d = divisor.words;
    uint32_t nd = divisor.count;
    ASSERT(nd && nr > nd);
    BnWord top = d[nd - 1];
    BnWord next = nd > 1 ? d[nd - 2] : 0;
    for (uint32_t j = nr - nd; j--;) {
        BnWord* window = r + j;   // nd + 1 words, below d x 2^64
        BnWord rTop = window[nd];
        BnWord rNext = window[nd - 1];
        BnWord rThird = nd > 1 ? window[nd - 2] : 0;
        // The estimate from the window's top two words over the divisor's
        // top word is never too small and at most two too large; checking it
        // against the next words of both leaves it exact but for a rare one.
        // The window is below the divisor, so rTop <= top: when they are
        // equal the quotient would not fit a word, and the largest word is
        // the estimate instead of a division that would overflow.
        BnWord estimate;
        BnWord rem;
        bool remFits = true;
        if (rTop >= top) {
            estimate = ~BnWord(0);
            // rem = (rTop:rNext) - estimate x top = rNext + top
            rem = rNext + top;
            remFits = rem >= rNext;
        } else {
            estimate = Div2By1(rTop, rNext, top, divisor.inverse, &rem);
        }
        while (remFits && static_cast<BnDWord>(estimate) * next >
                              ((static_cast<BnDWord>(rem) << 64) | rThird)) {
            --estimate;
            rem += top;
            remFits = rem >= top;
        }
        if (estimate) {
            // window - estimate x d, as window + estimate x (2^(64 nd) - d)
            // with estimate taken off the top word: an addition, which runs
            // faster than a subtraction of products.
            BnWord carry = AddMul1(window, divisor.negated, nd, estimate);
            BnWord newTop = rTop + carry - estimate;
            if (newTop) {
                // One too large after all: the window went below zero (its
                // top word is all ones) and gets the divisor back once.
                ASSERT_MSG(newTop == ~BnWord(0), "!borrow");
                BnWord back = AddWords(window, window, d, nd);
                ASSERT_MSG(back == 1, "!carry");
                --estimate;
            }
        } else {
            ASSERT_MSG(!rTop, "!borrow");
        }
        window[nd] = 0;
        if (q)
            q[j] = estimate;
    }
}

void* BnScratchAlloc(size_t words) {
    return MEM_ALLOC(words * sizeof(BnWord));
}

void BnScratchFree(void* block, BnWord* words, size_t size) {
    explicit_bzero(words, size * sizeof(BnWord));
    MemFree(block);
}
