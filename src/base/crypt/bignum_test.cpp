/*
 * Checks the big-number arithmetic against GMP, which computes each expected value independently.
 * A test draws operands as GMP numbers, loads them into Bignum through SetFromMpz, runs one
 * operation and compares the two results as hexadecimal text. Random supplies repeatable operands,
 * either uniform or made of long runs of equal bits, at sizes chosen around limb edges.
 * ExpectDivision and ExpectModExp bundle the comparison for one set of inputs, so tables and
 * random loops share them. Further tests pin down results that alias inputs, lent storage, seed
 * handling and the preconditions that end in an assertion.
 */
#include "base/crypt/bignum.h"

#include "testing/zv_test.h"

#include <gmp.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// GMP is the model: every result is checked against it.
class Mpz {
public:
    Mpz() { mpz_init(m_value); }
    // Imports the limbs least significant first, four bytes each in host byte order. A Bignum of
    // zero has no limbs, so the count is 0 and GMP yields zero.
    explicit Mpz(const Bignum& n) {
        mpz_init(m_value);
        uint32_t bytes = 0;
        const Bignum::Val* limbs = n.GetData(&bytes);
        mpz_import(m_value, bytes / 4, -1, 4, 0, 0, limbs);
    }
    ~Mpz() { mpz_clear(m_value); }
    // An mpz_t holds a pointer to its digits, so a member-wise copy would make two destructors
    // clear the same block.
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    mpz_ptr get() { return m_value; }
    // Gives lower-case digits without leading zeros, and "0" for zero; the literal strings in the
    // tests have to be written the same way.
    std::string Hex() const {
        char* text = mpz_get_str(nullptr, 16, m_value);
        std::string out(text);
        // With a null buffer, mpz_get_str allocates through GMP's own allocator. The text must go
        // back through the matching free function, which also expects the block size, here the
        // length plus the terminator.
        void (*freeFn)(void*, size_t);
        mp_get_memory_functions(nullptr, nullptr, &freeFn);
        freeFn(text, std::strlen(text) + 1);
        return out;
    }

private:
    mpz_t m_value;
};

// Loads a GMP number into a Bignum. The buffer has one limb more than the value needs: 33 bits
// give (33 + 31) / 32 + 1 = 3 limbs, of which the export fills 2. For zero the export reports a
// count of 0, so SetBytes receives no bytes.
void SetFromMpz(Bignum* n, Mpz& value) {
    size_t count = 0;
    std::vector<uint32_t> limbs((mpz_sizeinbase(value.get(), 2) + 31) / 32 + 1);
    mpz_export(limbs.data(), &count, -1, 4, 0, 0, value.get());
    n->SetBytes(uint32_t(count * 4), limbs.data());
}

// Both sides of a comparison are printed by GMP, so a zero limb left at the top would not show in
// the text. Tests that care about it must also call IsNormalised.
std::string Hex(const Bignum& n) {
    return Mpz(n).Hex();
}

std::string Hex(Mpz& n) {
    return n.Hex();
}

// The count is tested first because for zero, Count() - 1 would wrap to a huge index.
bool IsNormalised(const Bignum& n) {
    return !n.Count() || n[n.Count() - 1];
}

class Random {
public:
    // The fixed seed makes a test draw the same sequence on every run, so a failure can be
    // repeated. Adding or reordering draws changes the operands that follow within that test.
    Random() {
        gmp_randinit_default(m_state);
        gmp_randseed_ui(m_state, 0x5EED);
    }
    ~Random() { gmp_randclear(m_state); }
    // A number of exactly `bits` bits; with `sparse` mostly all-ones or zero
    // limbs, which find carry and estimate faults that uniform limbs miss.
    void Number(Mpz& out, unsigned bits, bool sparse = false) {
        // Zero must leave before the last line, where bits - 1 would wrap.
        if (!bits) {
            mpz_set_ui(out.get(), 0);
            return;
        }
        if (sparse)
            mpz_rrandomb(out.get(), m_state, bits);
        else
            mpz_urandomb(out.get(), m_state, bits);
        // The generators may return a shorter number. Setting the top bit fixes the length exactly
        // and also guarantees a non-zero value, which the division and modulus tests rely on.
        mpz_setbit(out.get(), bits - 1);
    }
    // Uniform in 0 to n - 1; n must not be zero.
    unsigned Below(unsigned n) { return unsigned(gmp_urandomm_ui(m_state, n)); }

private:
    gmp_randstate_t m_state;
};

TEST(Bignum, BytesAreLittleEndianLimbsAndNormalised) {
    // Five bytes need ceil(5 / 4) = 2 limbs. The fifth byte fills the second limb with zeros above
    // it, and GetData then reports 8 bytes, not 5.
    const uint8_t five[] = {1, 2, 3, 4, 5};
    Bignum n;
    n.SetBytes(5, five);
    ASSERT_EQ(n.Count(), 2u);
    EXPECT_EQ(n[0], 0x04030201u);
    EXPECT_EQ(n[1], 0x00000005u);
    uint32_t bytes = 0;
    const Bignum::Val* data = n.GetData(&bytes);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(data[1], 5u);

    const uint8_t zeros[4] = {};
    n.FromBytes(4, zeros);
    EXPECT_EQ(n.Count(), 0u);
    // Seven bytes first make two limbs; the second is zero and has to be dropped.
    const uint8_t trailing[] = {0xFF, 0, 0, 0, 0, 0, 0};
    n.SetBytes(7, trailing);
    EXPECT_EQ(n.Count(), 1u);
    n.SetBytes(0, nullptr);
    EXPECT_EQ(n.Count(), 0u);
    n.SetBytes(5, five);
    // The source is the number's own storage, so SetBytes must not release or clear that before it
    // has read the bytes.
    n.SetBytes(5, n.GetData(&bytes));   // its own bytes
    EXPECT_EQ(Hex(n), "504030201");
    EXPECT_ASSERT(n.SetBytes(1, nullptr), "data || !bytes");
}

TEST(Bignum, SmallValuesCopyAndBitRanges) {
    Bignum zero(0u);
    EXPECT_EQ(zero.Count(), 0u);
    Bignum n(7u);
    ASSERT_EQ(n.Count(), 1u);
    n.SetU32(0);
    EXPECT_EQ(n.Count(), 0u);

    Bignum source(0xDEADBEEFu);
    Bignum copy;
    copy.Copy(source);
    EXPECT_EQ(copy.Compare(source), 0);
    copy.Copy(copy);
    EXPECT_EQ(Hex(copy), "deadbeef");

    struct Case {
        uint32_t first, count;
        const char* hex;
    } cases[] = {
        {0, 0, "0"}, {0, 1, "1"}, {5, 1, "20"}, {0, 32, "ffffffff"}, {31, 2, "180000000"},
        {64, 1, "10000000000000000"}, {4, 8, "ff0"},
    };
    // The same number is reused for all cases, so stale limbs would show: 2^64 takes three limbs,
    // and the following range, bits 4 to 11, must shrink to the single limb 0xff0. The range of
    // two bits from bit 31 crosses a limb boundary.
    for (const Case& c : cases) {
        n.SetBitRange(c.first, c.count);
        EXPECT_EQ(Hex(n), c.hex) << c.first << "+" << c.count;
        EXPECT_TRUE(IsNormalised(n));
    }
}

TEST(Bignum, CompareByLengthThenFromTheTopUnsigned) {
    Bignum a(5u), b(7u), big, alsoBig;
    big.SetBitRange(32, 1);
    alsoBig.SetBitRange(0, 33);
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Compare(a), 1);
    EXPECT_EQ(a.Compare(a), 0);
    EXPECT_EQ(big.Compare(b), 1);
    EXPECT_EQ(Bignum(0xFFFFFFFFu).Compare(big), -1);
    // Here 2^32 meets 2^33 - 1. Both have two limbs with a top limb of 1, so the low limbs decide,
    // 0 against 0xFFFFFFFF. A signed comparison would read the latter as -1 and reverse the
    // answer.
    EXPECT_EQ(big.Compare(alsoBig), -1);
    Bignum unnormalised;
    // SetCount fills with zeros and does not normalise, which leaves a zero limb on top. The
    // number is then tried on each side of Compare, since each side has its own assertion.
    unnormalised.SetCount(2);
    EXPECT_ASSERT(unnormalised.Compare(a), "!thisCount || (*this)[thisCount - 1]");
    EXPECT_ASSERT(a.Compare(unnormalised), "!compCount || a[compCount - 1]");
}

TEST(Bignum, LentStorageIsUsedThenOutgrownWithoutLoss) {
    Bignum::Val storage[2] = {};
    {
        Bignum n(storage, 2);
        n.SetU32(0x12345678);
        EXPECT_EQ(n.Data(), storage);
        Bignum wide;
        // 200 bits occupy 7 limbs; with the one limb of n, the product is given 8, more than the 2
        // that were lent.
        wide.SetBitRange(0, 200);
        BignumMul(&n, n, wide);   // needs 8 limbs: moves to the heap
        EXPECT_NE(n.Data(), storage);
        Mpz expected;
        mpz_set_ui(expected.get(), 0x12345678);
        // The temporary Mpz lives until the end of the full expression, so its pointer stays valid
        // during the multiplication.
        mpz_mul(expected.get(), expected.get(), Mpz(wide).get());
        EXPECT_EQ(Hex(n), Hex(expected));
    }
    // The inner block has ended, so the destructor has already run. The value still present is the
    // one SetU32 stored before the number moved.
    EXPECT_EQ(storage[0], 0x12345678u);   // lent storage is never freed or wiped
}

TEST(Bignum, ProductsAndSquaresMatchTheModel) {
    Random random;
    // The sizes sit on and beside the 32-bit limb and 64-bit word edges. Size 0 covers an operand
    // without limbs, and 9000 bits takes 282 limbs.
    const unsigned sizes[] = {0, 1, 31, 32, 33, 64, 65, 100, 512, 1000, 2048, 4096, 9000};
    for (unsigned sa : sizes) {
        for (unsigned sb : sizes) {
            for (bool sparse : {false, true}) {
                Mpz ma, mb, expected;
                random.Number(ma, sa, sparse);
                random.Number(mb, sb, sparse);
                Bignum a, b, r;
                SetFromMpz(&a, ma);
                SetFromMpz(&b, mb);
                BignumMul(&r, a, b);
                mpz_mul(expected.get(), ma.get(), mb.get());
                ASSERT_EQ(Hex(r), Hex(expected)) << sa << " x " << sb;
                ASSERT_TRUE(IsNormalised(r));
                BignumMul(&a, a, b);   // result aliasing an operand
                ASSERT_EQ(Hex(a), Hex(expected));
            }
        }
        Mpz ma, expected;
        // Odd sizes use the operands with long runs, even sizes the uniform ones.
        random.Number(ma, sa, sa % 2);
        Bignum a, r;
        SetFromMpz(&a, ma);
        BignumSquare(&r, a);
        mpz_mul(expected.get(), ma.get(), ma.get());
        ASSERT_EQ(Hex(r), Hex(expected)) << sa;
        BignumSquare(&a, a);
        ASSERT_EQ(Hex(a), Hex(expected));
    }
}

TEST(Bignum, ShiftsByZeroToThirtyOneBits) {
    Random random;
    for (unsigned size : {0u, 1u, 31u, 32u, 33u, 95u, 96u, 1000u}) {
        Mpz mv;
        random.Number(mv, size, true);
        Bignum v;
        SetFromMpz(&v, mv);
        // Zero is an edge of its own: a carry taken as limb >> (32 - bits) would then shift by 32,
        // which C++ leaves undefined. Lengths change in both directions: a 33-bit value shifted
        // right by one loses its top limb, and a 31-bit value shifted left by two gains one.
        for (uint32_t bits = 0; bits < 32; ++bits) {
            Bignum left, right, inPlace;
            Mpz eLeft, eRight;
            mpz_mul_2exp(eLeft.get(), mv.get(), bits);
            mpz_fdiv_q_2exp(eRight.get(), mv.get(), bits);
            BignumShiftLeft(&left, v, bits);
            BignumShiftRight(&right, v, bits);
            ASSERT_EQ(Hex(left), Hex(eLeft)) << size << " << " << bits;
            ASSERT_EQ(Hex(right), Hex(eRight)) << size << " >> " << bits;
            ASSERT_TRUE(IsNormalised(left) && IsNormalised(right));
            inPlace.Copy(v);
            // In place, a limb overwritten before its neighbour has taken the carried bits from it
            // would give a different result.
            BignumShiftLeft(&inPlace, inPlace, bits);
            ASSERT_EQ(Hex(inPlace), Hex(eLeft));
            inPlace.Copy(v);
            BignumShiftRight(&inPlace, inPlace, bits);
            ASSERT_EQ(Hex(inPlace), Hex(eRight));
        }
    }
    Bignum v(1u), r;
    EXPECT_ASSERT(BignumShiftLeft(&r, v, 32), "b < 8 * sizeof(Val)");
    EXPECT_ASSERT(BignumShiftRight(&r, v, 32), "b < 8 * sizeof(Val)");
}

// Checks one division in every output arrangement; mb must not be zero. A failing ASSERT_ returns
// from this helper only, so the calling loop goes on, and `what` is needed to tell which operands
// failed.
void ExpectDivision(Mpz& ma, Mpz& mb, const char* what) {
    Bignum a, b, q, r;
    SetFromMpz(&a, ma);
    SetFromMpz(&b, mb);
    Mpz eq, er;
    mpz_fdiv_qr(eq.get(), er.get(), ma.get(), mb.get());
    BignumDivide(a, b, &r, &q);
    ASSERT_EQ(Hex(q), Hex(eq)) << what;
    ASSERT_EQ(Hex(r), Hex(er)) << what;
    ASSERT_TRUE(IsNormalised(q) && IsNormalised(r));
    // Each output alone, and outputs that are the inputs.
    Bignum onlyQ, onlyR;
    BignumDivide(a, b, nullptr, &onlyQ);
    BignumDivide(a, b, &onlyR, nullptr);
    ASSERT_EQ(Hex(onlyQ), Hex(eq)) << what;
    ASSERT_EQ(Hex(onlyR), Hex(er)) << what;
    Bignum a2, b2;
    a2.Copy(a);
    b2.Copy(b);
    // The remainder replaces the dividend and the quotient replaces the divisor, so neither output
    // may be written while an input is still being read.
    BignumDivide(a2, b2, &a2, &b2);
    ASSERT_EQ(Hex(b2), Hex(eq)) << what;
    ASSERT_EQ(Hex(a2), Hex(er)) << what;
}

TEST(Bignum, DivisionMatchesTheModel) {
    Random random;
    // The list starts at 1 because a zero divisor is fatal. Each size is paired with every other,
    // so dividends shorter than the divisor, with quotient zero, occur as well.
    const unsigned sizes[] = {1, 31, 32, 33, 63, 64, 65, 96, 128, 500, 512, 1024, 2048, 4096, 9000};
    for (unsigned sa : sizes) {
        for (unsigned sb : sizes) {
            for (bool sparse : {false, true}) {
                Mpz ma, mb;
                random.Number(ma, sa, sparse);
                random.Number(mb, sb, sparse);
                std::string what = std::to_string(sa) + " / " + std::to_string(sb);
                ExpectDivision(ma, mb, what.c_str());
            }
        }
    }
}

TEST(Bignum, DivisionEdgeCases) {
    Random random;
    struct Case {
        const char* a;
        const char* b;
    } cases[] = {
        {"5", "7"},                                   // divisor larger: quotient 0
        {"0", "3"},                                   // zero dividend
        {"7", "7"},
        {"ffffffff", "1"},
        {"123456789abcdef0123456789", "80000000"},   // top limb already normalised
        {"ffffffffffffffffffffffffffffffff", "ffffffff"},
        {"ffffffffffffffffffffffffffffffffffffffff", "ffffffffffffffff"},
        {"fffffffffffffffffffffffffffffffe00000000000000000000000001", "ffffffffffffffffffffffff"},
        {"1000000000000000000000000000000000000000000000000", "ffffffff00000001"},
        {"100000000000000000000000000000000", "ffffffffffffffffffffffffffffffff"},
    };
    for (const Case& c : cases) {
        Mpz ma, mb;
        mpz_set_str(ma.get(), c.a, 16);
        mpz_set_str(mb.get(), c.b, 16);
        std::string what = std::string(c.a) + " / " + c.b;
        ExpectDivision(ma, mb, what.c_str());
    }
    // Divisors whose top 32-bit limb, or top 64-bit word, is all ones: the
    // quotient estimate divides by that plus one.
    for (unsigned words : {1u, 2u, 3u, 8u}) {
        // Odd trials put 32 ones at the top of the divisor, even trials 64; with one word, an even
        // trial therefore divides by exactly 2^64 - 1. The dividend has twice the divisor's bits
        // plus 7 per trial, up to 133 more, so the quotient length varies too.
        for (int trial = 0; trial < 20; ++trial) {
            Mpz mb, ma, ones;
            random.Number(mb, 64 * words);
            mpz_set_ui(ones.get(), 0);
            mpz_setbit(ones.get(), trial % 2 ? 32 : 64);
            mpz_sub_ui(ones.get(), ones.get(), 1);
            mpz_mul_2exp(ones.get(), ones.get(), 64 * words - (trial % 2 ? 32 : 64));
            mpz_ior(mb.get(), mb.get(), ones.get());
            random.Number(ma, 64 * words * 2 + trial * 7, trial % 3 == 0);
            ExpectDivision(ma, mb, "all-ones top");
        }
    }

    Bignum a(10u), zero, q, r, unnormalised;
    EXPECT_ASSERT(BignumDivide(a, zero, &r, &q), "b.Count() && b[b.Count() - 1]");
    EXPECT_ASSERT(BignumDivide(a, a, &r, &r), "instance != remainder");
    // One zero limb has the value zero but a count of 1, so a check of the count alone would let
    // it through.
    unnormalised.SetCount(1);
    EXPECT_ASSERT(BignumDivide(a, unnormalised, &r, &q), "b.Count() && b[b.Count() - 1]");
}

TEST(Bignum, ModWithANormalisedModulus) {
    Random random;
    // These widths are multiples of 32, so the top bit set by Number is bit 31 of the top limb, as
    // BignumMod demands.
    for (unsigned bits : {32u, 64u, 96u, 512u, 2048u}) {
        Mpz mm, ma, expected;
        random.Number(mm, bits);
        random.Number(ma, bits * 2 + 5);
        Bignum m, a, r;
        SetFromMpz(&m, mm);
        SetFromMpz(&a, ma);
        BignumMod(&r, a, m);
        mpz_mod(expected.get(), ma.get(), mm.get());
        EXPECT_EQ(Hex(r), Hex(expected)) << bits;
    }
    // The top limb of 7 has bit 2 as its highest bit, so the call must be refused even though 100
    // mod 7 is well defined.
    Bignum a(100u), m(7u), r;
    EXPECT_ASSERT(BignumMod(&r, a, m), "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
}

// Compares one exponentiation with mpz_powm; mm must not be zero, as GMP cannot reduce by it
// either.
void ExpectModExp(Mpz& mb, Mpz& me, Mpz& mm, const std::string& what) {
    Bignum base, exponent, modulus, result;
    SetFromMpz(&base, mb);
    SetFromMpz(&exponent, me);
    SetFromMpz(&modulus, mm);
    Mpz expected;
    mpz_powm(expected.get(), mb.get(), me.get(), mm.get());
    BignumModExp(&result, base, exponent, modulus);
    ASSERT_EQ(Hex(result), Hex(expected)) << what;
    ASSERT_TRUE(IsNormalised(result));
}

TEST(Bignum, ModExpSmallCases) {
    struct Case {
        const char* base;
        const char* exponent;
        const char* modulus;
        const char* expected;
    } cases[] = {
        {"2", "a", "3e8", "18"},          // 2^10 mod 1000 = 24
        {"1234", "0", "3e8", "1"},        // exponent zero gives 1
        {"0", "0", "3e8", "1"},
        {"0", "5", "3e8", "0"},
        {"1", "ffffffff", "3e8", "1"},
        {"7", "1", "3e8", "7"},
        {"3e9", "1", "3e8", "1"},         // base above the modulus
        {"5", "3", "1", "0"},             // everything modulo 1 is 0...
        {"5", "0", "1", "0"},             // ...also x^0
        {"5", "0", "2", "1"},             // but not modulo a power of two
        {"5", "0", "40000000000", "1"},
        {"5", "0", "80000000", "1"},
        {"5", "3", "2", "1"},
        {"ffffffffffffffff", "2", "100000000", "1"},
    };
    // Each row is checked twice, against the literal and against GMP, so a mistake in the table
    // shows up as well. In the last row the base is -1 modulo 2^32: it reduces to 0xffffffff,
    // whose square 0xfffffffe00000001 ends in 1.
    for (const Case& c : cases) {
        Mpz mb, me, mm;
        mpz_set_str(mb.get(), c.base, 16);
        mpz_set_str(me.get(), c.exponent, 16);
        mpz_set_str(mm.get(), c.modulus, 16);
        Bignum base, exponent, modulus, result;
        SetFromMpz(&base, mb);
        SetFromMpz(&exponent, me);
        SetFromMpz(&modulus, mm);
        BignumModExp(&result, base, exponent, modulus);
        EXPECT_EQ(Hex(result), c.expected) << c.base << "^" << c.exponent << " mod " << c.modulus;
        ExpectModExp(mb, me, mm, c.base);
    }
    Bignum base(2u), exponent(3u), zero, result;
    EXPECT_ASSERT(BignumModExp(&result, base, exponent, zero), "b.Count() && b[b.Count() - 1]");
}

TEST(Bignum, ModExpMatchesTheModelFrom64To4096Bits) {
    Random random;
    const unsigned sizes[] = {64, 96, 128, 160, 256, 333, 512, 768, 1024, 1536, 2048, 3072, 4096};
    for (unsigned bits : sizes) {
        // One exponentiation costs far more as the numbers grow, so the trials fall from 6 to 2
        // and then 1. As a result, the moduli with long runs (trials 2 and 5) occur only up to 512
        // bits, and even moduli only up to 2048.
        int trials = bits <= 512 ? 6 : bits <= 2048 ? 2 : 1;
        for (int trial = 0; trial < trials; ++trial) {
            Mpz mb, me, mm;
            random.Number(mm, bits, trial % 3 == 2);
            if (trial % 2)
                mpz_clrbit(mm.get(), 0);   // even moduli work as well as odd
            else
                mpz_setbit(mm.get(), 0);
            // The base is at least one bit shorter than the modulus and thus already reduced; for
            // 64 bits it has 32 to 63. Longer bases are left to the next test.
            random.Number(mb, bits - 1 - random.Below(bits / 2));
            // From 1024 bits on, the exponent has 160 to 159 + bits bits, so it can also be longer
            // than the modulus.
            random.Number(me, bits < 1024 ? bits : 160 + random.Below(bits));
            ExpectModExp(mb, me, mm, std::to_string(bits) + " bits, trial " + std::to_string(trial));
        }
    }
}

TEST(Bignum, ModExpReducesABaseLongerThanTheModulus) {
    Random random;
    // A peer may send any value: far longer than the modulus, equal to it,
    // a multiple of it, or longer than the stack scratch.
    struct Case {
        unsigned base, modulus;
    } cases[] = {{65, 64}, {128, 64}, {1024, 512}, {4096, 512}, {8192, 2048}, {20000, 512},
                 {20000, 96}, {600, 600}};
    // 65 bits over 64 is the smallest excess. With 600 over 600 either number may be the larger,
    // and the quotient is at most 1.
    for (const Case& c : cases) {
        Mpz mb, me, mm;
        random.Number(mm, c.modulus);
        random.Number(mb, c.base);
        random.Number(me, 64 + random.Below(c.modulus));
        ExpectModExp(mb, me, mm, std::to_string(c.base) + " over " + std::to_string(c.modulus));
    }
    Mpz mm, mb, me;
    random.Number(mm, 512);
    mpz_mul_ui(mb.get(), mm.get(), 12345);   // a multiple of the modulus: 0
    mpz_set_ui(me.get(), 65537);
    ExpectModExp(mb, me, mm, "multiple");
    mpz_add_ui(mb.get(), mb.get(), 1);       // one more: 1
    ExpectModExp(mb, me, mm, "multiple + 1");
    // The exponent 65537 is odd, so a base of -1 stays -1 and the expected result is m - 1.
    mpz_sub_ui(mb.get(), mm.get(), 1);       // -1: +-1
    ExpectModExp(mb, me, mm, "m - 1");
}

TEST(Bignum, ModExpBeyondTheStackScratchAndWithAliasedResult) {
    Random random;
    Mpz mb, me, mm;
    // 5000 is 156 x 32 + 8, so the top limb of this modulus holds only 8 bits. The short exponent
    // keeps the run affordable at this size.
    random.Number(mm, 5000);
    random.Number(mb, 4999);
    random.Number(me, 40);
    ExpectModExp(mb, me, mm, "5000 bits");

    random.Number(mm, 1024);
    random.Number(mb, 2000);
    random.Number(me, 1024);
    Mpz expected;
    mpz_powm(expected.get(), mb.get(), me.get(), mm.get());
    Bignum base, exponent, modulus;
    SetFromMpz(&base, mb);
    SetFromMpz(&exponent, me);
    SetFromMpz(&modulus, mm);
    BignumModExp(&base, base, exponent, modulus);
    EXPECT_EQ(Hex(base), Hex(expected));
    // The call before replaced the base with its result, so it is loaded again. The next call
    // overwrites the exponent, whose bits must all have been used by then.
    SetFromMpz(&base, mb);
    BignumModExp(&exponent, base, exponent, modulus);
    EXPECT_EQ(Hex(exponent), Hex(expected));
}

TEST(Bignum, RandomFillKeepsToItsBitsAndAdvancesTheSeed) {
    Bignum seed(0x1234u), a, b;
    a.SetRandom(33, &seed);
    // 33 bits take two limbs, of which the upper may keep only its lowest bit.
    EXPECT_LE(mpz_sizeinbase(Mpz(a).get(), 2), 33u);
    Bignum before;
    // Copied between the two draws, so the later comparison shows that the second draw alone moved
    // the seed.
    before.Copy(seed);
    b.SetRandom(33, &seed);
    EXPECT_NE(Hex(a), Hex(b));
    EXPECT_NE(Hex(before), Hex(seed));

    // Sizes of the key exchange and around limb edges; over many draws the
    // top bit is sometimes set, so the full width is reached.
    for (uint32_t bits : {1u, 31u, 32u, 64u, 160u, 512u}) {
        // Above one bit, a top bit that is set half the time is missed in all 64 draws with a
        // chance of 2^-64, so a failure here points to a mask that is too narrow.
        bool reachedTop = false;
        for (int draw = 0; draw < 64; ++draw) {
            a.SetRandom(bits, &seed);
            size_t got = mpz_sizeinbase(Mpz(a).get(), 2);
            ASSERT_LE(got, bits);
            ASSERT_TRUE(IsNormalised(a));
            reachedTop |= got == bits;
        }
        EXPECT_TRUE(reachedTop) << bits;
    }

    Bignum empty;
    a.SetRandom(64, &empty);
    EXPECT_EQ(empty.Count(), 1u);   // a seed without limbs is given one
    a.SetRandom(0, &seed);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_ASSERT(a.SetRandom(32, &a), "seed != this");
}

TEST(Bignum, RandomFillRotatesALongSeed) {
    // Five seed limbs and two result limbs: the two used limbs move to the end.
    const uint32_t limbs[] = {1, 2, 3, 4, 5};
    Bignum seed, a;
    // The size is 20 bytes, which gives five limbs equal to the array elements on a little-endian
    // host.
    seed.SetBytes(sizeof(limbs), limbs);
    a.SetRandom(64, &seed);
    ASSERT_EQ(seed.Count(), 5u);
    EXPECT_EQ(seed[0], 3u);
    EXPECT_EQ(seed[1], 4u);
    EXPECT_EQ(seed[2], 5u);
    // The moved limbs must have been stepped, not merely rotated. Only the change is checked, not
    // the new values.
    EXPECT_NE(seed[3], 1u);
    EXPECT_NE(seed[4], 2u);
}

}  // namespace
