// Unsigned multi-precision integers for the public-key work: the key
// exchange that opens a server connection and the RSA encryption of store
// fields both come down to modular exponentiation of numbers of a few
// thousand bits.
//
// A number is an array of 32-bit limbs, least significant first. Every
// operation leaves its result normalised: no zero limb at the top, and zero
// has no limbs. Only non-negative numbers exist.
//
// Numbers that arrive from a peer (a key-exchange value) may be of any size
// and any value; every operation gives the exact result for them. Only the
// program's own mistakes (a zero divisor, aliased outputs, a shift of 32 bits
// or more) are fatal assertions.
#pragma once

#include <cstdint>

class Bignum {
public:
    using Val = uint32_t;

    // Owned storage grows in chunks of this many limbs.
    static constexpr uint32_t GROW_LIMBS = 64;

    Bignum();
    explicit Bignum(uint32_t value);
    // Runs on storage lent by the owner (a stack buffer of `capacity` limbs),
    // which is never freed here. A number that outgrows it moves to the heap.
    Bignum(Val* storage, uint32_t capacity);
    ~Bignum();
    Bignum(const Bignum&) = delete;
    Bignum& operator=(const Bignum&) = delete;

    // ceil(bytes / 4) limbs from little-endian bytes, the last limb
    // zero-extended, then normalised. FromBytes does the same.
    void SetBytes(uint32_t bytes, const void* data);
    void FromBytes(uint32_t bytes, const void* data);
    // The limbs; the byte count is 4 x the limb count, so the byte form is
    // little-endian and may end in zero bytes.
    const Val* GetData(uint32_t* bytes) const;

    void SetU32(uint32_t value);
    void Copy(const Bignum& source);
    // -1, 0 or 1. Both numbers must be normalised.
    int Compare(const Bignum& other) const;
    // The number whose bits first .. first + count - 1 are set.
    void SetBitRange(uint32_t first, uint32_t count);
    // `bits` random bits for key material. The kernel's random source makes
    // them unpredictable; the seed is stepped through the old generator and
    // advanced as before, so callers that keep a seed work unchanged.
    void SetRandom(uint32_t bits, Bignum* seed);

    uint32_t Count() const { return m_count; }
    Val operator[](uint32_t index) const;
    Val& operator[](uint32_t index);

    // Raw access for the operations below: SetCount keeps the low limbs and
    // zero-fills new ones; Normalise drops zero limbs from the top.
    void SetCount(uint32_t count);
    void Normalise();
    Val* Data() { return m_data; }
    const Val* Data() const { return m_data; }

private:
    void Reserve(uint32_t count);

    Val* m_data = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    bool m_lent = false;
};

// result = a x b. result may be a or b.
void BignumMul(Bignum* result, const Bignum& a, const Bignum& b);
// result = a x a.
void BignumSquare(Bignum* result, const Bignum& a);
// Shifts by 0 to 31 bits.
void BignumShiftLeft(Bignum* result, const Bignum& a, uint32_t bits);
void BignumShiftRight(Bignum* result, const Bignum& a, uint32_t bits);
// quotient and remainder of a / b; either may be null, they must differ, and
// they may be the inputs. b must be non-zero.
void BignumDivide(const Bignum& a, const Bignum& b, Bignum* remainder, Bignum* quotient);
// result = a mod m, for a modulus whose top limb has bit 31 set.
void BignumMod(Bignum* result, const Bignum& a, const Bignum& m);
// result = base ^ exponent mod modulus, for any base (also one longer than
// the modulus) and any non-zero modulus, odd or even. result may be the base
// or the exponent.
void BignumModExp(Bignum* result, const Bignum& base, const Bignum& exponent, const Bignum& modulus);
