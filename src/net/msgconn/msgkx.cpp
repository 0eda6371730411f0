#include "net/msgconn/msgkx.h"

#include "base/crypt/bignum.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "net/keys/netkeys.h"

#include <cstring>

static_assert(MSG_KX_BLOCK_BYTES == NET_KEY_EXCHANGE_BLOCK_BYTES, "one key-exchange block size");
static_assert(MSG_KX_NUMBER_BYTES == NET_KEY_EXCHANGE_NUMBER_BYTES, "one key-exchange number size");

namespace {

constexpr uint32_t BLOCK_FORMAT = 0;
constexpr uint32_t BLOCK_GENERATOR = 4;
constexpr uint32_t BLOCK_PRIME = 8;
constexpr uint32_t BLOCK_SERVER_VALUE = BLOCK_PRIME + MSG_KX_NUMBER_BYTES;

constexpr uint32_t NUMBER_LIMBS = MSG_KX_NUMBER_BYTES / 4;

const uint8_t* BlockBytes(uint32_t blockBytes, const void* block) {
    if (blockBytes != MSG_KX_BLOCK_BYTES || !block)
        return nullptr;
    auto* bytes = static_cast<const uint8_t*>(block);
    return EndianLoad32(bytes + BLOCK_FORMAT) == MSG_KX_FORMAT ? bytes : nullptr;
}

// A number's low `bytes` bytes, little-endian and zero-filled.
void LowBytes(const Bignum& number, uint8_t* out, uint32_t bytes) {
    std::memset(out, 0, bytes);
    uint32_t have = 0;
    const Bignum::Val* limbs = number.GetData(&have);
    for (uint32_t k = 0; k < bytes && k < have; ++k)
        out[k] = uint8_t(limbs[k / 4] >> (8 * (k % 4)));
}

uint32_t Rotl(uint32_t value, uint32_t bits) { return value << bits | value >> (32 - bits); }

}  // namespace

uint32_t MsgKxClient(uint32_t blockBytes, const void* block, const uint8_t seed[MSG_KX_KEY_BYTES],
                     uint8_t keyMaterial[MSG_KX_KEY_BYTES], uint8_t record[MSG_KX_CLIENT_RECORD_MAX]) {
    std::memset(keyMaterial, 0, MSG_KX_KEY_BYTES);
    const uint8_t* b = BlockBytes(blockBytes, block);
    if (!b)
        return 0;
    Bignum::Val storage[6][NUMBER_LIMBS + 2];
    Bignum prime(storage[0], NUMBER_LIMBS + 2), server(storage[1], NUMBER_LIMBS + 2);
    Bignum generator(storage[2], NUMBER_LIMBS + 2), exponent(storage[3], NUMBER_LIMBS + 2);
    Bignum shared(storage[4], NUMBER_LIMBS + 2), client(storage[5], NUMBER_LIMBS + 2);
    Bignum seedNumber;
    prime.SetBytes(MSG_KX_NUMBER_BYTES, b + BLOCK_PRIME);
    server.SetBytes(MSG_KX_NUMBER_BYTES, b + BLOCK_SERVER_VALUE);
    generator.SetU32(EndianLoad32(b + BLOCK_GENERATOR));
    seedNumber.SetBytes(MSG_KX_KEY_BYTES, seed);
    exponent.SetRandom(8 * MSG_KX_NUMBER_BYTES, &seedNumber);
    BignumModExp(&shared, server, exponent, prime);
    BignumModExp(&client, generator, exponent, prime);
    LowBytes(shared, keyMaterial, MSG_KX_KEY_BYTES);

    // The value without leading zero words.
    uint32_t bytes = 0;
    client.GetData(&bytes);
    ASSERT(bytes <= MSG_KX_NUMBER_BYTES);
    record[MSG_KX_RECORD_TYPE] = MSG_KX_RECORD_CLIENT_VALUE;
    record[MSG_KX_RECORD_LENGTH] = uint8_t(MSG_KX_RECORD_HEAD_BYTES + bytes);
    LowBytes(client, record + MSG_KX_RECORD_HEAD_BYTES, bytes);
    // The exponent and the shared value stay in lent storage: wipe them.
    explicit_bzero(storage, sizeof storage);
    return MSG_KX_RECORD_HEAD_BYTES + bytes;
}

bool MsgKxServerAccept(uint32_t blockBytes, const void* block, uint32_t secretBytes, const void* secret,
                       uint32_t valueBytes, const void* value, const uint8_t key[MSG_KX_KEY_BYTES],
                       uint8_t record[MSG_KX_KEY_RECORD_BYTES]) {
    const uint8_t* b = BlockBytes(blockBytes, block);
    // The big-number code takes numbers of any size; the peer's is bounded
    // here, before any of it runs.
    if (!b || !value || valueBytes > MSG_KX_NUMBER_BYTES || !secret || !secretBytes)
        return false;
    Bignum prime, client, limit, secretNumber, shared;
    prime.SetBytes(MSG_KX_NUMBER_BYTES, b + BLOCK_PRIME);
    client.SetBytes(valueBytes, value);
    // 1 and p - 1 (and anything outside the group) would give a shared value
    // the path could guess.
    limit.SetU32(2);
    if (client.Compare(limit) < 0)
        return false;
    Bignum pMinus2;
    pMinus2.Copy(prime);
    // p is odd and large: subtracting 2 touches the lowest limb only.
    ASSERT(pMinus2.Count() && pMinus2[0] >= 2);
    pMinus2[0] -= 2;
    if (client.Compare(pMinus2) > 0)
        return false;
    secretNumber.SetBytes(secretBytes, secret);
    BignumModExp(&shared, client, secretNumber, prime);
    uint8_t material[MSG_KX_KEY_BYTES];
    LowBytes(shared, material, MSG_KX_KEY_BYTES);
    record[MSG_KX_RECORD_TYPE] = MSG_KX_RECORD_KEY;
    record[MSG_KX_RECORD_LENGTH] = MSG_KX_KEY_RECORD_BYTES;
    for (uint32_t k = 0; k < MSG_KX_KEY_BYTES; ++k)
        record[MSG_KX_RECORD_HEAD_BYTES + k] = key[k] ^ material[k];
    explicit_bzero(material, sizeof material);
    return true;
}

void Rc4Init(CryptKey* state, const void* key, uint32_t bytes) {
    ASSERT(state);
    ASSERT_MSG(bytes <= MSG_KX_KEY_BYTES, "init");
    uint8_t folded[MSG_KX_KEY_BYTES] = {};
    auto* in = static_cast<const uint8_t*>(key);
    for (uint32_t k = 0; k < bytes; ++k)
        folded[k] ^= in[k];

    // The program's own mix of the five key words: ten steps of the shape of
    // a hash round, each with its constant, then the words added back. Both
    // ends use the same constants (the key file's key_mix_0 .. key_mix_9).
    const uint32_t* c = NetKeysGetMixConstants();
    uint32_t w[5];
    for (uint32_t k = 0; k < 5; ++k)
        w[k] = EndianLoad32(folded + 4 * k);
    uint32_t a = w[0], b = w[1], cc = w[2], d = w[3], e = w[4];
    for (uint32_t step = 0; step < NET_KEY_MIX_CONSTANTS; ++step) {
        uint32_t f = (step & 1) ? (b ^ cc ^ d) : ((b & cc) | (~b & d));
        uint32_t t = (step & 2) ? Rotl(a, 5) + f + e - c[step] : Rotl(a, 5) + f + e + c[step];
        e = d;
        d = cc;
        cc = Rotl(b, 30);
        b = a;
        a = t;
    }
    EndianStore32(folded + 0, w[0] + a);
    EndianStore32(folded + 4, w[1] + b);
    EndianStore32(folded + 8, w[2] + cc);
    EndianStore32(folded + 12, w[3] + d);
    EndianStore32(folded + 16, w[4] + e);
    CryptKeyInit(state, CRYPT_ALGORITHM_RC4, MSG_KX_KEY_BYTES, folded);
    explicit_bzero(folded, sizeof folded);
}
