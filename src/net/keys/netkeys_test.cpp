// The built-in key material is what the key file says, and the test keys'
// halves belong together.
#include "base/crypt/bignum.h"
#include "net/keys/netkeys.h"
#include "net/keys/netkeys_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <fstream>

namespace {

// A value of the file as the program stores it: little-endian, padded.
std::vector<uint8_t> LittleEndian(const std::vector<uint8_t>& bigEndian, size_t bytes) {
    std::vector<uint8_t> out(bigEndian.rbegin(), bigEndian.rend());
    // Pads at the most significant end: 0F at 4 bytes becomes 0F 00 00 00. A value longer than
    // bytes keeps its length, so the block's size check and the modulus comparison show it instead
    // of passing on a cut value.
    out.resize(std::max(bytes, out.size()), 0);
    return out;
}

void SetNumber(Bignum* number, const std::vector<uint8_t>& bigEndian) {
    // The file has the most significant byte first and SetBytes is given the least significant
    // first: 01 00 goes over as 00 01 and stands for 256.
    std::vector<uint8_t> le(bigEndian.rbegin(), bigEndian.rend());
    number->SetBytes(uint32_t(le.size()), le.data());
}

NetKeyValues Read(const char* path) {
    NetKeyValues values;
    std::string error;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed read is
    // recorded here and the caller's at() then throws on the missing name.
    EXPECT_TRUE(NetKeyFileRead(path, &values, &error)) << error;
    return values;
}

TEST(NetKeys, BuiltInValuesAreTheKeyFiles) {
    NetKeyValues file = Read(NetKeysTestingKeyFile());

    uint32_t bytes = 0;
    const uint8_t* block = NetKeysGetKeyExchangeBlock(&bytes);
    ASSERT_EQ(bytes, NET_KEY_EXCHANGE_BLOCK_BYTES);
    std::vector<uint8_t> expected;
    // The order is the block's layout: format at 0, generator at 4, prime at 8, public value at
    // 72, 136 bytes in all.
    for (auto [name, size] : {std::pair{"kx_format", 4}, {"kx_generator", 4}, {"kx_prime", 64},
                              {"kx_server_public", 64}}) {
        std::vector<uint8_t> part = LittleEndian(file.at(name), size);
        ASSERT_EQ(part.size(), size_t(size)) << name;
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(block, block + bytes), expected);

    const uint32_t* mix = NetKeysGetMixConstants();
    for (uint32_t k = 0; k < NET_KEY_MIX_CONSTANTS; ++k) {
        std::vector<uint8_t> le = LittleEndian(file.at("key_mix_" + std::to_string(k)), 4);
        // The top byte is widened before its shift; as a plain int, a value of 0x80 or more would
        // run into the sign bit.
        EXPECT_EQ(mix[k], uint32_t(le[0] | le[1] << 8 | le[2] << 16 | uint32_t(le[3]) << 24)) << k;
    }

    const uint8_t* modulus = NetKeysGetStoreRsaModulus();
    EXPECT_EQ(std::vector<uint8_t>(modulus, modulus + NET_STORE_RSA_MODULUS_BYTES),
              LittleEndian(file.at("store_rsa_modulus"), NET_STORE_RSA_MODULUS_BYTES));
    // A full-size modulus and prime: the top bytes are not padding.
    EXPECT_GE(modulus[NET_STORE_RSA_MODULUS_BYTES - 1], 0x80);
    // The prime follows the two 4-byte words, so its last and most significant byte is at 8 + 64 -
    // 1 = 71.
    EXPECT_GE(block[8 + NET_KEY_EXCHANGE_NUMBER_BYTES - 1], 0x80);
}

TEST(NetKeys, TestKeysPrivateHalvesMatch) {
    NetKeyValues pub = Read(NetKeysTestingKeyFile());
    NetKeyValues priv = Read(NetKeysTestingPrivateFile());

    Bignum p, q, n, product;
    SetNumber(&p, priv.at("store_rsa_prime_1"));
    SetNumber(&q, priv.at("store_rsa_prime_2"));
    SetNumber(&n, pub.at("store_rsa_modulus"));
    BignumMul(&product, p, q);
    // The private file belongs to the test keys alone. When its primes do not multiply to the
    // configured modulus, the build has other keys and the comparisons below would fail for no
    // fault of the program.
    if (product.Compare(n) != 0)
        GTEST_SKIP() << "the build's key file is not the project's test keys";

    // The server value is the generator to the secret.
    Bignum g, prime, secret, server, computed;
    SetNumber(&g, pub.at("kx_generator"));
    SetNumber(&prime, pub.at("kx_prime"));
    SetNumber(&secret, priv.at("kx_server_secret"));
    SetNumber(&server, pub.at("kx_server_public"));
    BignumModExp(&computed, g, secret, prime);
    EXPECT_EQ(computed.Compare(server), 0);

    // The private exponent undoes the public one.
    Bignum d, e(NET_STORE_RSA_EXPONENT), m, c, back;
    SetNumber(&d, priv.at("store_rsa_private_exponent"));
    // With its terminator the message is 13 bytes, far below the 256-byte modulus. It must be
    // smaller than n, since the result comes back modulo n.
    const uint8_t message[] = "store fields";
    m.SetBytes(sizeof(message), message);
    BignumModExp(&c, m, e, n);
    BignumModExp(&back, c, d, n);
    EXPECT_EQ(back.Compare(m), 0);
}

TEST(NetKeys, KeyFileReaderRefusesWhatIsNotAKeyLine) {
    std::string dir = ZvTestTempDir();
    struct {
        const char* text;
        bool ok;
    } const cases[] = {
        {"# only a comment\n\n  a = 0f  # and a trailing one\nb=ABC\n", true},
        {"a 0f\n", false},
        {"a = 0x0f\n", false},
        {"a = \n", false},
        {"= 0f\n", false},
        {"A = 0f\n", false},
        {"a = 0f\na = 10\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = dir + "/keys.txt";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the reader opens the file.
        std::ofstream(path) << c.text;
        NetKeyValues values;
        std::string error;
        EXPECT_EQ(NetKeyFileRead(path.c_str(), &values, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(values.at("a"), std::vector<uint8_t>{0x0F});
            EXPECT_EQ(values.at("b"), (std::vector<uint8_t>{0x0A, 0xBC}));
        }
    }
}

}  // namespace
