#include "base/crypt/bignum.h"

#include "base/crypt/bnwords.h"
#include "base/crypt/crypt.h"
#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The seed generator of SetRandom: the mixing constant for a seed limb's
// first use, and the two generator constants. The kernel's random bytes are
// what makes the output unpredictable; the generator only keeps the seed
// moving as callers expect.
constexpr uint32_t SEED_MIX = 0x5A3C96E1;
constexpr uint32_t SEED_FACTOR = 0x2C9277B5;
constexpr uint32_t SEED_DIVISOR = 0x1F3D;

uint32_t SeedStep(uint32_t value) {
    return (value * SEED_FACTOR + value / SEED_DIVISOR) & 0x7FFFFFFF;
}

// Stack scratch sizes: enough for operands of 4096 bits (64 words) and
// products of two of them; larger numbers spill to the heap.
constexpr size_t SCRATCH_ARITH = 272;
constexpr size_t SCRATCH_MODEXP = 9 * 64;
constexpr size_t SCRATCH_BASE = 130;

uint32_t WordsOf(const Bignum& a) {
    return BnWordsForLimbs(a.Count());
}

void ToWords(BnWord* words, const Bignum& a) {
    BnLimbsToWords(words, a.Data(), a.Count());
}

void FromWords(Bignum* result, const BnWord* words, uint32_t n) {
    n = BnWordsNormalised(words, n);
    result->SetCount(0);
    result->SetCount(2 * n);
    BnWordsToLimbs(result->Data(), words, n);
    result->Normalise();
}

void AssertDivisor(const Bignum& b) {
    ASSERT(b.Count() && b[b.Count() - 1]);
}

}  // namespace

Bignum::Bignum() = default;

Bignum::Bignum(uint32_t value) {
    SetU32(value);
}

Bignum::Bignum(Val* storage, uint32_t capacity)
    : m_data(storage), m_capacity(capacity), m_lent(true) {
    ASSERT(storage || !capacity);
}

Bignum::~Bignum() {
    if (!m_lent && m_data) {
        // Numbers carry private exponents and shared secrets.
        explicit_bzero(m_data, m_capacity * sizeof(Val));
        MemFree(m_data);
    }
}

void Bignum::Reserve(uint32_t count) {
    if (count <= m_capacity)
        return;
    uint64_t capacity = (static_cast<uint64_t>(count) + GROW_LIMBS - 1) / GROW_LIMBS * GROW_LIMBS;
    ASSERT(capacity * sizeof(Val) < MAX_ALLOC);
    auto* data = static_cast<Val*>(MEM_ALLOC(capacity * sizeof(Val)));
    if (m_count)
        std::memcpy(data, m_data, m_count * sizeof(Val));
    if (!m_lent && m_data) {
        explicit_bzero(m_data, m_capacity * sizeof(Val));
        MemFree(m_data);
    }
    m_data = data;
    m_capacity = static_cast<uint32_t>(capacity);
    m_lent = false;
}

void Bignum::SetCount(uint32_t count) {
    Reserve(count);
    if (count > m_count)
        std::memset(m_data + m_count, 0, (count - m_count) * sizeof(Val));
    m_count = count;
}

void Bignum::Normalise() {
    while (m_count && !m_data[m_count - 1])
        --m_count;
}

Bignum::Val Bignum::operator[](uint32_t index) const {
    ASSERT(index < m_count);
    return m_data[index];
}

Bignum::Val& Bignum::operator[](uint32_t index) {
    ASSERT(index < m_count);
    return m_data[index];
}

void Bignum::SetBytes(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    auto* src = static_cast<const uint8_t*>(data);
    auto* own = reinterpret_cast<const uint8_t*>(m_data);
    if (bytes && src < own + size_t(m_capacity) * sizeof(Val) && own < src + bytes) {
        // The bytes are this number's own limbs: take them out first.
        void* copy = MemDup(src, bytes, 0, __FILE__, __LINE__);
        SetBytes(bytes, copy);
        MemFree(copy);
        return;
    }
    uint32_t count = bytes / 4 + (bytes % 4 != 0);
    SetCount(0);
    SetCount(count);
    for (uint32_t k = 0; k < bytes; ++k)
        m_data[k / 4] |= static_cast<Val>(src[k]) << (8 * (k % 4));
    Normalise();
}

void Bignum::FromBytes(uint32_t bytes, const void* data) {
    SetBytes(bytes, data);
}

const Bignum::Val* Bignum::GetData(uint32_t* bytes) const {
    if (bytes)
        *bytes = m_count * sizeof(Val);
    return m_data;
}

void Bignum::SetU32(uint32_t value) {
    SetCount(0);
    if (value) {
        SetCount(1);
        m_data[0] = value;
    }
}

void Bignum::Copy(const Bignum& source) {
    if (&source == this)
        return;
    SetCount(0);
    SetCount(source.m_count);
    for (uint32_t i = source.m_count; i--;)
        m_data[i] = source.m_data[i];
}

int Bignum::Compare(const Bignum& other) const {
    uint32_t thisCount = m_count;
    uint32_t compCount = other.m_count;
    const Bignum& a = other;
    ASSERT(!thisCount || (*this)[thisCount - 1]);
    ASSERT(!compCount || a[compCount - 1]);
    if (thisCount != compCount)
        return thisCount < compCount ? -1 : 1;
    for (uint32_t i = thisCount; i--;) {
        if (m_data[i] != a.m_data[i])
            return m_data[i] < a.m_data[i] ? -1 : 1;
    }
    return 0;
}

void Bignum::SetBitRange(uint32_t first, uint32_t count) {
    SetCount(0);
    if (!count)
        return;
    uint64_t last = static_cast<uint64_t>(first) + count - 1;
    ASSERT(last / 32 < 0xFFFFFFFFu);
    SetCount(static_cast<uint32_t>(last / 32 + 1));
    for (uint64_t bit = first; bit <= last; ++bit)
        m_data[bit / 32] |= Val(1) << (bit % 32);
}

void Bignum::SetRandom(uint32_t bits, Bignum* seed) {
    ASSERT(seed);
    ASSERT(seed != this);
    uint32_t count = bits / 32 + (bits % 32 != 0);
    if (!seed->m_count)
        seed->SetCount(1);
    SetCount(0);
    SetCount(count);
    CryptRandomFill(m_data, count * sizeof(Val));

    uint32_t seedCount = seed->m_count;
    uint32_t i = 0;
    for (uint32_t j = 0; j < count; ++j) {
        Val value = seed->m_data[i];
        if (j == i)
            value ^= SEED_MIX;
        value = SeedStep(value);
        Val low = value & 0xFFFF;
        value = SeedStep(value);
        m_data[j] ^= low | (value & 0xFFFF) << 16;
        seed->m_data[i] = value;
        if (++i == seedCount)
            i = 0;
    }
    if (bits % 32)
        m_data[count - 1] &= (Val(1) << (bits % 32)) - 1;
    Normalise();
    if (i)
        std::rotate(seed->m_data, seed->m_data + i, seed->m_data + seedCount);
}

void BignumMul(Bignum* result, const Bignum& a, const Bignum& b) {
    ASSERT(result);
    uint32_t na = WordsOf(a);
    uint32_t nb = WordsOf(b);
    if (!na || !nb) {
        result->SetCount(0);
        return;
    }
    BnScratch<SCRATCH_ARITH> scratch(2 * (size_t(na) + nb));
    BnWord* wa = scratch.Get();
    BnWord* wb = wa + na;
    BnWord* product = wb + nb;
    ToWords(wa, a);
    ToWords(wb, b);
    BnWordsMul(product, wa, na, wb, nb);
    FromWords(result, product, na + nb);
}

void BignumSquare(Bignum* result, const Bignum& a) {
    ASSERT(result);
    uint32_t n = WordsOf(a);
    if (!n) {
        result->SetCount(0);
        return;
    }
    BnScratch<SCRATCH_ARITH> scratch(3 * size_t(n));
    BnWord* wa = scratch.Get();
    BnWord* product = wa + n;
    ToWords(wa, a);
    BnWordsSquare(product, wa, n);
    FromWords(result, product, 2 * n);
}

void BignumShiftLeft(Bignum* result, const Bignum& a, uint32_t bits) {
    ASSERT(result);
    uint32_t b = bits;
    ASSERT_MSG(b < 8 * sizeof(Bignum::Val), "b < 8 * sizeof(Val)");
    if (!bits) {
        result->Copy(a);
        return;
    }
    uint32_t n = a.Count();
    if (!n) {
        result->SetCount(0);
        return;
    }
    result->SetCount(std::max(result->Count(), n + 1));
    // After the resize, so that a result that is also the source reads the
    // limbs where they now are.
    const Bignum::Val* src = result == &a ? result->Data() : a.Data();
    Bignum::Val* dst = result->Data();
    dst[n] = src[n - 1] >> (32 - bits);
    for (uint32_t i = n; i--;)
        dst[i] = src[i] << bits | (i ? src[i - 1] >> (32 - bits) : 0);
    result->SetCount(n + 1);
    result->Normalise();
}

void BignumShiftRight(Bignum* result, const Bignum& a, uint32_t bits) {
    ASSERT(result);
    uint32_t b = bits;
    ASSERT_MSG(b < 8 * sizeof(Bignum::Val), "b < 8 * sizeof(Val)");
    if (!bits) {
        result->Copy(a);
        return;
    }
    uint32_t n = a.Count();
    result->SetCount(std::max(result->Count(), n));
    const Bignum::Val* src = result == &a ? result->Data() : a.Data();
    Bignum::Val* dst = result->Data();
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = src[i] >> bits | (i + 1 < n ? src[i + 1] << (32 - bits) : 0);
    result->SetCount(n);
    result->Normalise();
}

void BignumDivide(const Bignum& a, const Bignum& b, Bignum* remainder, Bignum* quotient) {
    Bignum* instance = quotient;
    ASSERT_MSG(!remainder || instance != remainder, "instance != remainder");
    AssertDivisor(b);
    if (a.Compare(b) < 0) {
        if (remainder)
            remainder->Copy(a);
        if (quotient)
            quotient->SetCount(0);
        return;
    }

    // Both are shifted left until the divisor's top word has its high bit
    // set, which keeps every quotient estimate within a few of the truth.
    uint32_t nd = WordsOf(b);
    uint32_t na = WordsOf(a);
    uint32_t nr = na + 1;
    uint32_t nq = nr - nd;
    BnScratch<SCRATCH_ARITH> scratch(2 * size_t(nd) + nr + nq);
    BnWord* d = scratch.Get();
    BnWord* r = d + nd;
    BnWord* q = r + nr;
    BnWord* negated = q + nq;
    ToWords(d, b);
    ToWords(r, a);
    unsigned shift = std::countl_zero(d[nd - 1]);
    BnWordsShiftLeft(d, d, nd, shift);
    r[na] = BnWordsShiftLeft(r, r, na, shift);
    BnDivisor divisor;
    BnDivisorInit(&divisor, d, negated, nd);
    BnWordsDivRem(q, r, nr, divisor);
    BnWordsShiftRight(r, r, nd, shift);
    if (quotient)
        FromWords(quotient, q, nq);
    if (remainder)
        FromWords(remainder, r, nd);
}

void BignumMod(Bignum* result, const Bignum& a, const Bignum& m) {
    ASSERT(result);
    const Bignum& b = m;
    AssertDivisor(b);
    ASSERT_MSG(std::countl_zero(b[b.Count() - 1]) == 0,
               "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
    BignumDivide(a, m, result, nullptr);
}

namespace {

// The modulus of one exponentiation, shifted left by `shift` bits so that
// its top word has the high bit set. Remainders by it keep a factor 2^shift,
// so an accumulator that carries that factor needs no shift per reduction.
struct ScaledModulus {
    BnDivisor divisor;
    uint32_t count;
    unsigned shift;
};

// Reduces a product of two numbers below the scaled modulus m' (2 x count
// words) modulo m'; the remainder is left in the low count words. Such a
// product is below m' x 2^(64 count), so its top half is already below m'
// and the division needs no extra word on top.
void ReduceProduct(BnWord* product, const ScaledModulus& m) {
    BnWordsDivRem(nullptr, product, 2 * m.count, m.divisor);
}

}  // namespace

void BignumModExp(Bignum* result, const Bignum& base, const Bignum& exponent,
                  const Bignum& modulus) {
    ASSERT(result);
    AssertDivisor(modulus);
    uint32_t nm = WordsOf(modulus);
    size_t words = 9 * size_t(nm);
    BnScratch<SCRATCH_MODEXP> scratch(words);
    BnWord* mod = scratch.Get();
    BnWord* entry[4] = {nullptr, mod + nm, mod + 2 * nm, mod + 3 * nm};
    // The accumulator and the product trade places after each reduction,
    // since the remainder is left in the product's low words.
    BnWord* acc = mod + 4 * nm;       // 2 x nm words
    BnWord* product = mod + 6 * nm;   // 2 x nm words
    BnWord* negated = mod + 8 * nm;

    ToWords(mod, modulus);
    ScaledModulus m{{}, nm, static_cast<unsigned>(std::countl_zero(mod[nm - 1]))};
    BnWordsShiftLeft(mod, mod, nm, m.shift);
    BnDivisorInit(&m.divisor, mod, negated, nm);

    // The base may come from a peer and be of any length: it is reduced
    // before anything else, so that every entry and product below fits the
    // scratch sized from the modulus.
    uint32_t nb = WordsOf(base);
    if (nb < nm) {
        std::memset(entry[1], 0, nm * sizeof(BnWord));
        ToWords(entry[1], base);
    } else {
        BnScratch<SCRATCH_BASE> reduced(size_t(nb) + 2);
        BnWord* r = reduced.Get();
        ToWords(r, base);
        r[nb] = BnWordsShiftLeft(r, r, nb, m.shift);
        r[nb + 1] = 0;
        BnWordsDivRem(nullptr, r, nb + 2, m.divisor);
        BnWordsShiftRight(entry[1], r, nm, m.shift);
    }

    // base^2 and base^3 mod the modulus, unscaled: (x << shift) mod m' is
    // (x mod m) << shift.
    for (int d = 2; d <= 3; ++d) {
        BnWordsMul(product, entry[d - 1], nm, entry[1], nm);
        BnWordsShiftLeft(product, product, 2 * nm, m.shift);
        ReduceProduct(product, m);
        BnWordsShiftRight(entry[d], product, nm, m.shift);
    }

    // Left to right over 2-bit digits. The accumulator holds
    // (value mod m) << shift: a square carries the factor twice and gives one
    // back by a right shift; a product with an unscaled entry keeps it.
    bool started = false;
    for (uint32_t limb = exponent.Count(); limb--;) {
        uint32_t bits = exponent[limb];
        for (int at = 30; at >= 0; at -= 2) {
            uint32_t digit = bits >> at & 3;
            if (started) {
                for (int k = 0; k < 2; ++k) {
                    BnWordsSquare(product, acc, nm);
                    BnWordsShiftRight(product, product, 2 * nm, m.shift);
                    ReduceProduct(product, m);
                    std::swap(acc, product);
                }
            }
            if (!digit)
                continue;
            if (!started) {
                // 1 x entry needs no reduction: the entry is below m.
                BnWordsShiftLeft(acc, entry[digit], nm, m.shift);
                started = true;
                continue;
            }
            BnWordsMul(product, acc, nm, entry[digit], nm);
            ReduceProduct(product, m);
            std::swap(acc, product);
        }
    }

    if (!started) {
        // x^0 is 1, which modulo 1 is 0. (The scaled modulus cannot tell:
        // every power of two scales to the same word.)
        bool modulusIsOne = modulus.Count() == 1 && modulus[0] == 1;
        result->SetU32(modulusIsOne ? 0 : 1);
        return;
    }
    BnWordsShiftRight(acc, acc, nm, m.shift);
    FromWords(result, acc, nm);
}
