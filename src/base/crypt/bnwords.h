// Arithmetic on arrays of 64-bit words, the inner loops of the big numbers.
//
// Numbers keep 32-bit limbs, but on this little-endian machine two limbs are
// one 64-bit word; working on words quarters the number of partial products
// of a multiplication and halves the quotient steps of a division. Callers
// convert at the edge (BnLimbsToWords / BnWordsToLimbs), which costs a linear
// pass against the quadratic work inside.
//
// Internal to base/crypt: other modules use bignum.h.
#pragma once

#include <cstddef>
#include <cstdint>

using BnWord = uint64_t;

// ceil(limbs / 2) words from 32-bit limbs; the top half-word of an odd
// count is zero.
void BnLimbsToWords(BnWord* words, const uint32_t* limbs, uint32_t limbCount);
void BnWordsToLimbs(uint32_t* limbs, const BnWord* words, uint32_t wordCount);
inline uint32_t BnWordsForLimbs(uint32_t limbCount) {
    return (limbCount + 1) / 2;
}

// Number of words without the zero words at the top.
uint32_t BnWordsNormalised(const BnWord* a, uint32_t n);

// r = a << bits and r = a >> bits over n words, bits 0 to 63; r may be a.
// Left returns the bits shifted out at the top.
BnWord BnWordsShiftLeft(BnWord* r, const BnWord* a, uint32_t n, uint32_t bits);
void BnWordsShiftRight(BnWord* r, const BnWord* a, uint32_t n, uint32_t bits);

// r (na + nb words) = a x b. r must not overlap a or b.
void BnWordsMul(BnWord* r, const BnWord* a, uint32_t na, const BnWord* b, uint32_t nb);
// r (2n words) = a x a, each cross product computed once and added twice.
void BnWordsSquare(BnWord* r, const BnWord* a, uint32_t n);

// A divisor prepared for BnWordsDivRem: its top word has bit 63 set.
struct BnDivisor {
    const BnWord* words;
    const BnWord* negated;   // 2^(64 count) - words
    uint32_t count;
    BnWord inverse;          // of the top word
};
// negated is scratch of count words that must live as long as the divisor.
void BnDivisorInit(BnDivisor* divisor, const BnWord* words, BnWord* negated, uint32_t count);
// The reciprocal of a word with its high bit set, as the division uses it.
BnWord BnWordsInverse(BnWord d);

// Divides the nr words of r by the divisor, nr > divisor count. The top
// count words of r must already be below the divisor (a zero word on top is
// enough). The remainder is left in the low count words and the words above
// it become zero; q, when given, gets the nr - count quotient words.
void BnWordsDivRem(BnWord* q, BnWord* r, uint32_t nr, const BnDivisor& divisor);

// Scratch words: on the stack up to Inline words, on the heap beyond, so that
// a number of any size works and the usual sizes never allocate. The words
// are wiped on release, since they may have held a private exponent.
template <size_t Inline>
class BnScratch {
public:
    explicit BnScratch(size_t words);
    ~BnScratch();
    BnScratch(const BnScratch&) = delete;
    BnScratch& operator=(const BnScratch&) = delete;
    BnWord* Get() { return m_words; }

private:
    BnWord m_inline[Inline];
    BnWord* m_words;
    size_t m_size;
};

void* BnScratchAlloc(size_t words);
void BnScratchFree(void* block, BnWord* words, size_t size);

template <size_t Inline>
BnScratch<Inline>::BnScratch(size_t words)
    : m_words(words <= Inline ? m_inline : static_cast<BnWord*>(BnScratchAlloc(words))),
      m_size(words) {}

template <size_t Inline>
BnScratch<Inline>::~BnScratch() {
    BnScratchFree(m_words == m_inline ? nullptr : m_words, m_words, m_size);
}
