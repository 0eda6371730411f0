#include "base/crypt/bnwords.h"

#include "base/os/error/error.h"
#include "base/rtl/mem.h"

#include <cstring>
#include <string.h>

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

// r -= a x m over n words; returns the word to borrow from above.
inline BnWord SubMul1(BnWord* r, const BnWord* a, uint32_t n, BnWord m) {
    BnWord borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
        BnDWord t = static_cast<BnDWord>(a[i]) * m + borrow;
        BnWord lo = static_cast<BnWord>(t);
        borrow = static_cast<BnWord>(t >> 64) + (r[i] < lo);
        r[i] -= lo;
    }
    return borrow;
}

// (hi:lo) / d for hi < d, so that the quotient fits a word.
inline BnWord Div2By1(BnWord hi, BnWord lo, BnWord d) {
#if defined(__x86_64__)
    BnWord q, rem;
    __asm__("divq %4" : "=a"(q), "=d"(rem) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    return q;
#else
    return static_cast<BnWord>(((static_cast<BnDWord>(hi) << 64) | lo) / d);
#endif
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

int BnWordsCompare(const BnWord* a, const BnWord* b, uint32_t n) {
    while (n--) {
        if (a[n] != b[n])
            return a[n] < b[n] ? -1 : 1;
    }
    return 0;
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

BnWord BnWordsSub(BnWord* r, const BnWord* a, const BnWord* b, uint32_t n) {
    BnWord borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
        BnWord x = a[i];
        BnWord y = b[i];
        BnWord d = x - y - borrow;
        borrow = (x < y) | ((x == y) & borrow);
        r[i] = d;
    }
    return borrow;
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
    std::memset(r, 0, 2 * n * sizeof(BnWord));
    // Cross products a[i] x a[j], i < j, once each...
    for (uint32_t i = 0; i + 1 < n; ++i)
        r[i + n] = AddMul1(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    // ...counted twice (the doubled sum is below a^2, so nothing falls off)...
    BnWordsShiftLeft(r, r, 2 * n, 1);
    // ...plus the squares on the diagonal.
    BnWord carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        BnDWord sq = static_cast<BnDWord>(a[i]) * a[i];
        BnDWord lo = static_cast<BnDWord>(r[2 * i]) + static_cast<BnWord>(sq) + carry;
        r[2 * i] = static_cast<BnWord>(lo);
        BnDWord hi = static_cast<BnDWord>(r[2 * i + 1]) + static_cast<BnWord>(sq >> 64) +
                     static_cast<BnWord>(lo >> 64);
        r[2 * i + 1] = static_cast<BnWord>(hi);
        carry = static_cast<BnWord>(hi >> 64);
    }
    ASSERT(!carry);
}

void BnWordsDivRem(BnWord* q, BnWord* r, uint32_t nr, const BnWord* d, uint32_t nd) {
    ASSERT(nd && nr > nd);
    ASSERT(d[nd - 1] >> 63);
    BnWord top = d[nd - 1];
    for (uint32_t j = nr - nd; j--;) {
        BnWord* window = r + j;   // nd + 1 words, below d x 2^64
        BnWord rTop = window[nd];
        // Estimate from the window's two top words and the divisor's top word
        // plus one, which is never too large. The plus one would not fit a
        // word for a top word of all ones: that divides by 2^64, a shift.
        BnWord estimate =
            top == ~BnWord(0) ? rTop : Div2By1(rTop, window[nd - 1], top + 1);
        if (estimate) {
            BnWord borrow = SubMul1(window, d, nd, estimate);
            ASSERT_MSG(rTop >= borrow, "!borrow");
            window[nd] = rTop - borrow;
        }
        // The estimate falls short by a few at most; each step takes one
        // more divisor off while the window is still not below it.
        while (window[nd] || BnWordsCompare(window, d, nd) >= 0) {
            BnWord borrow = BnWordsSub(window, window, d, nd);
            ASSERT_MSG(window[nd] >= borrow, "!carry");
            window[nd] -= borrow;
            ++estimate;
        }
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
