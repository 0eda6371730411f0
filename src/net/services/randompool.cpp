/*
 * Keeps one process-wide 20-byte state and draws random bytes from it. A fill folds the caller's
 * bytes into the state, stirs in clocks and performance counters, hashes the state with SHA-1 and
 * XORs the digest into both the buffer and the state. The lock is held from seeding to the final
 * wipe, so concurrent callers take turns and each starts from the state the last one left.
 */
#include "net/services/randompool.h"

#include "base/crypt/crypt.h"
#include "core/error/error.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/mem/lock.h"
#include "net/services/gcdigest.h"

#include <bit>

namespace {

// The I/O performance counters mixed into every fill: they move with the
// machine's own activity, which the clocks alone do not show.
constexpr uint32_t POOL_IOPERF_COUNTER_A = 5;
constexpr uint32_t POOL_IOPERF_COUNTER_B = 4;

struct RandomPool {
    Lock lock;
    bool seeded = false;
    uint8_t bytes[RANDOM_POOL_BYTES] = {};

    RandomPool() { LockInit(&lock); }
    ~RandomPool() {
        GcWipe(bytes, sizeof(bytes));
        LockDestroy(&lock);
    }
};

RandomPool& Pool() {
    static RandomPool s_pool;
    return s_pool;
}

uint32_t Word(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void PutWord(uint8_t* at, uint32_t value) {
    for (int k = 0; k < 4; ++k)
        at[k] = uint8_t(value >> (8 * k));
}

}  // namespace

void RandomPoolFill(uint32_t bytes, void* buf) {
    ASSERT(bytes);
    ASSERT(buf);
    auto* out = static_cast<uint8_t*>(buf);
    RandomPool& pool = Pool();
    LockEnter(&pool.lock);

    // Clocks and counters alone are guessable; the kernel's randomness under
    // them makes the pool's output unpredictable from the first fill on.
    if (!pool.seeded) {
        CryptRandomFill(pool.bytes, sizeof(pool.bytes));
        pool.seeded = true;
    }

    // Running to the larger size uses every byte on both sides: with bytes 4, each input byte
    // reaches five pool bytes; with 64, input bytes 0, 20, 40 and 60 fold into pool byte 0. bytes
    // is a divisor here, so it must not be 0.
    const uint32_t n = bytes > RANDOM_POOL_BYTES ? bytes : RANDOM_POOL_BYTES;
    for (uint32_t k = 0; k < n; ++k)
        pool.bytes[k % RANDOM_POOL_BYTES] ^= out[k % bytes];

    uint32_t p[5];
    for (int k = 0; k < 5; ++k)
        p[k] = Word(pool.bytes + 4 * k);
    p[0] ^= ExeTimeGetMs();
    p[1] ^= std::rotl(p[0], 1);
    p[2] ^= uint32_t(ExeTimeGetFileTime());
    p[3] ^= std::rotl(p[0], 1);
    p[0] ^= IoPerfCounterGet(POOL_IOPERF_COUNTER_A);
    p[1] ^= std::rotl(p[0], 1);
    p[2] ^= IoPerfCounterGet(POOL_IOPERF_COUNTER_B);
    p[3] ^= std::rotl(p[0], 1);
    for (int k = 0; k < 5; ++k)
        PutWord(pool.bytes + 4 * k, p[k]);

    uint8_t h[CRYPT_SHA1_DIGEST_BYTES];
    CryptHashBuffer(CRYPT_ALGORITHM_SHA1, h, sizeof(pool.bytes), pool.bytes);
    // With bytes 4, out[0] takes in h[0], h[4], h[8], h[12] and h[16].
    for (uint32_t k = 0; k < n; ++k)
        out[k % bytes] ^= h[k % RANDOM_POOL_BYTES];
    // Moves the state on before the lock is released, so the next fill hashes a different pool.
    for (uint32_t k = 0; k < RANDOM_POOL_BYTES; ++k)
        pool.bytes[k] ^= h[k];

    GcWipe(h, sizeof(h));
    GcWipe(p, sizeof(p));
    LockLeave(&pool.lock);
}
