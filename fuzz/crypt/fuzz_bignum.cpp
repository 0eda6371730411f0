// Big numbers on peer-chosen values, checked against GMP: a key-exchange
// value can be of any length and any bit pattern, and every operation must
// give the exact result without touching memory it does not own.
//
// Input: base length (2 bytes), modulus length (2), exponent length (1),
// little-endian; then the base, modulus and exponent bytes. Lengths are cut
// to what the input holds.
#include "base/crypt/bignum.h"

#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void ToMpz(mpz_t out, const Bignum& n) {
    uint32_t bytes = 0;
    const Bignum::Val* limbs = n.GetData(&bytes);
    mpz_import(out, bytes / 4, -1, 4, 0, 0, limbs);
}

void Check(const Bignum& ours, const mpz_t model) {
    mpz_t got;
    mpz_init(got);
    ToMpz(got, ours);
    bool normalised = !ours.Count() || ours[ours.Count() - 1];
    if (mpz_cmp(got, model) != 0 || !normalised)
        std::abort();
    mpz_clear(got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    size_t baseLen = data[0] | data[1] << 8;
    size_t modLen = data[2] | data[3] << 8;
    size_t expLen = data[4];
    data += 5;
    size -= 5;
    baseLen = baseLen < size ? baseLen : size;
    modLen = modLen < size - baseLen ? modLen : size - baseLen;
    expLen = expLen < size - baseLen - modLen ? expLen : size - baseLen - modLen;
    const uint8_t* base = data;
    const uint8_t* mod = base + baseLen;
    const uint8_t* exp = mod + modLen;

    Bignum b, m, e, r, q;
    b.SetBytes(uint32_t(baseLen), base);
    m.SetBytes(uint32_t(modLen), mod);
    e.SetBytes(uint32_t(expLen), exp);
    mpz_t mb, mm, me, expected, expectedQ;
    mpz_inits(mb, mm, me, expected, expectedQ, nullptr);
    ToMpz(mb, b);
    ToMpz(mm, m);
    ToMpz(me, e);

    BignumMul(&r, b, m);
    mpz_mul(expected, mb, mm);
    Check(r, expected);

    if (m.Count()) {
        BignumDivide(b, m, &r, &q);
        mpz_fdiv_qr(expectedQ, expected, mb, mm);
        Check(q, expectedQ);
        Check(r, expected);

        BignumModExp(&r, b, e, m);
        mpz_powm(expected, mb, me, mm);
        Check(r, expected);
    }
    mpz_clears(mb, mm, me, expected, expectedQ, nullptr);
    return 0;
}
