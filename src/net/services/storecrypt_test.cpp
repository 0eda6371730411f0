// Store field encryption: OpenSSL decrypts every block with the private half
// of the test key, the length limit sits at 214 bytes, and a number with
// leading zero bytes still fills the whole block.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "base/crypt/bignum.h"
#include "net/keys/netkeys.h"
#include "net/keys/netkeys_testing.h"
#include "net/services/storecrypt.h"
#include "net/services/storecrypt_internal.h"
#include "testing/zv_test.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The store server's side: the private test key, or null when the build's
// key file is another.
class StoreServer {
public:
    // Loads the public and private test key files and builds an OpenSSL key from them. If either
    // file cannot be read, or the primes do not belong to the public modulus, m_rsa stays null and
    // Ready returns false.
    StoreServer() {
        NetKeyValues pub, priv;
        std::string error;
        if (!NetKeyFileRead(NetKeysTestingKeyFile(), &pub, &error) ||
            !NetKeyFileRead(NetKeysTestingPrivateFile(), &priv, &error))
            return;
        const Bytes& n = pub.at("store_rsa_modulus");
        const Bytes& p = priv.at("store_rsa_prime_1");
        const Bytes& q = priv.at("store_rsa_prime_2");
        const Bytes& d = priv.at("store_rsa_private_exponent");
        BN_CTX* ctx = BN_CTX_new();
        BIGNUM* product = BN_new();
        BIGNUM* bp = BN_bin2bn(p.data(), int(p.size()), nullptr);
        BIGNUM* bq = BN_bin2bn(q.data(), int(q.size()), nullptr);
        BIGNUM* bn = BN_bin2bn(n.data(), int(n.size()), nullptr);
        // The two files belong together only if p x q equals the public modulus, so the product is
        // compared before a key is built.
        BN_mul(product, bp, bq, ctx);
        bool matches = BN_cmp(product, bn) == 0;
        BN_free(product);
        BN_CTX_free(ctx);
        if (!matches) {
            // No RSA object has taken these numbers over yet, so they are freed here.
            BN_free(bp);
            BN_free(bq);
            BN_free(bn);
            return;
        }
        m_rsa = RSA_new();
        BIGNUM* e = BN_new();
        BN_set_word(e, NET_STORE_RSA_EXPONENT);
        // The set0 calls hand their numbers to m_rsa. From here on RSA_free releases them, and
        // freeing them separately would free them twice.
        RSA_set0_key(m_rsa, bn, e, BN_bin2bn(d.data(), int(d.size()), nullptr));
        RSA_set0_factors(m_rsa, bp, bq);
        // Kept as big-endian bytes, the order BN_bin2bn reads, for the test that does its own
        // private-key arithmetic.
        m_d = d;
        m_n = n;
    }
    ~StoreServer() {
        if (m_rsa)
            RSA_free(m_rsa);
    }

    bool Ready() const { return m_rsa != nullptr; }

    // The plain text, or nothing when the block does not decrypt.
    bool Decrypt(const uint8_t* block, std::string* text) const {
        std::vector<uint8_t> out(GC_STORE_CRYPT_BYTES);
        // Returns the length of the text, or -1 when the padding does not check out. This padding
        // mode uses SHA-1 and an empty label, matching GcStoreOaepEncode.
        int n = RSA_private_decrypt(GC_STORE_CRYPT_BYTES, block, out.data(), m_rsa, RSA_PKCS1_OAEP_PADDING);
        if (n < 0)
            return false;
        text->assign(out.begin(), out.begin() + n);
        return true;
    }

    const Bytes& D() const { return m_d; }
    const Bytes& N() const { return m_n; }

private:
    RSA* m_rsa = nullptr;
    Bytes m_d, m_n;
};

const StoreServer& Server() {
    // Built on first use and then shared, so the key files are read once per run.
    static StoreServer s_server;
    return s_server;
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body; in a
// helper it would leave just the helper.
#define REQUIRE_TEST_KEYS()                                                             \
    if (!Server().Ready())                                                              \
    GTEST_SKIP() << "the build's key file is not the project's test keys"

Bytes Encrypt(const std::u16string& first, const std::u16string& second) {
    // Eight guard bytes follow the block. The capacity passed is therefore 264, which also shows
    // that the return value is the block size and not the capacity.
    Bytes out(GC_STORE_CRYPT_BYTES + 8, 0xEE);
    EXPECT_EQ(GcEncryptStoreFields(uint32_t(out.size()), out.data(), first.c_str(), second.c_str()),
              GC_STORE_CRYPT_BYTES);
    // Nothing beyond the block is touched.
    EXPECT_EQ(Bytes(out.begin() + GC_STORE_CRYPT_BYTES, out.end()), Bytes(8, 0xEE));
    out.resize(GC_STORE_CRYPT_BYTES);
    return out;
}

TEST(StoreCrypt, OpenSslDecryptsTheFields) {
    REQUIRE_TEST_KEYS();
    // The cases cover empty fields, which leave just the colon, and characters of two, three and
    // four UTF-8 bytes, the last from a surrogate pair. The expected literal is split before "e:"
    // because a hex escape would otherwise take the e as another digit.
    const struct {
        std::u16string first, second;
        std::string text;
    } cases[] = {
        {u"4111111111111111", u"123", "4111111111111111:123"},
        {u"", u"", ":"},
        {u"Gr\u00FC\u00DFe", u"\u20AC\U0001F600", "Gr\xC3\xBC\xC3\x9F" "e:\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {std::u16string(31, u'9'), std::u16string(5, u'1'), std::string(31, '9') + ":" + std::string(5, '1')},
    };
    for (const auto& c : cases) {
        Bytes block = Encrypt(c.first, c.second);
        std::string text;
        ASSERT_TRUE(Server().Decrypt(block.data(), &text));
        EXPECT_EQ(text, c.text);
    }
}

// Equal fields must give different blocks, since each call draws a new seed. No private key is
// needed, so this runs with any key file.
TEST(StoreCrypt, EveryBlockIsFresh) {
    Bytes a = Encrypt(u"4111111111111111", u"123");
    Bytes b = Encrypt(u"4111111111111111", u"123");
    EXPECT_NE(a, b);
}

TEST(StoreCrypt, TextUpTo214Bytes) {
    // 214 bytes: 100 + ":" + 113; and with three-byte characters.
    const std::u16string euros(71, u'\u20AC');   // 213 bytes
    // The colon counts too: 100 + 1 + 114 = 215 is one too many, 71 euro signs and the colon make
    // exactly 213 + 1 = 214, and one more letter makes 215. The limit is thus on UTF-8 bytes, not
    // characters.
    const struct {
        std::u16string first, second;
        bool fits;
    } cases[] = {
        {std::u16string(100, u'a'), std::u16string(113, u'b'), true},
        {std::u16string(100, u'a'), std::u16string(114, u'b'), false},
        {euros, u"", true},
        {euros, u"x", false},
        {u"", euros, true},
        {u"", std::u16string(214, u'c'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.size() + c.second.size());
        if (!c.fits) {
            uint8_t out[GC_STORE_CRYPT_BYTES];
            // The expected string is the text of the asserted condition, so rewording that
            // condition in GcEncryptStoreFields means changing it here too.
            EXPECT_ASSERT(GcEncryptStoreFields(sizeof(out), out, c.first.c_str(), c.second.c_str()),
                          "srcBytes <= destBytes - 2 * HASH_LEN - 2");
            continue;
        }
        Bytes block = Encrypt(c.first, c.second);
        std::string text;
        // Without the test keys the fitting cases still run through Encrypt, which checks the
        // returned size and the guard bytes; just the decryption is left out.
        if (Server().Ready()) {
            ASSERT_TRUE(Server().Decrypt(block.data(), &text));
            EXPECT_EQ(text.size(), GC_STORE_CRYPT_MAX_TEXT_BYTES);
        }
    }
    // One byte short of a block: the capacity is refused even though the text itself is tiny.
    uint8_t small[GC_STORE_CRYPT_BYTES - 1];
    EXPECT_ASSERT(GcEncryptStoreFields(sizeof(small), small, u"a", u"b"), "dstBytes >= outBytes");
}

TEST(StoreCrypt, LeadingZeroBytesKeepTheBlockWhole) {
    REQUIRE_TEST_KEYS();
    const uint8_t* modulus = NetKeysGetStoreRsaModulus();

    // A seed whose block starts with a zero byte: about one in 256.
    const std::string message = "4111111111111111:123";
    Bytes block(GC_STORE_CRYPT_BYTES), em(GC_STORE_CRYPT_BYTES);
    uint8_t seed[20] = {};
    bool found = false;
    // The counter fills the first two seed bytes, and 20000 fits in 16 bits, so no seed repeats.
    // Nothing here is random: with the same key the search ends at the same seed on every run.
    for (uint32_t k = 0; k < 20000 && !found; ++k) {
        seed[0] = uint8_t(k);
        seed[1] = uint8_t(k >> 8);
        GcStoreOaepEncode(reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()), seed,
                          em.data());
        GcStoreRsaEncrypt(em.data(), modulus, block.data());
        found = block[0] == 0;
    }
    ASSERT_TRUE(found);
    std::string text;
    ASSERT_TRUE(Server().Decrypt(block.data(), &text));
    EXPECT_EQ(text, message);

    // A number whose top five bytes are zero (beyond any search): made from
    // the block backwards with the private exponent, it must come out as
    // itself, left-padded.
    Bytes wanted(GC_STORE_CRYPT_BYTES, 0);
    // The first value is 5 * 7 + 1 = 36, not zero, so exactly five zero bytes lead. They also keep
    // the number below the modulus.
    for (uint32_t k = 5; k < GC_STORE_CRYPT_BYTES; ++k)
        wanted[k] = uint8_t(k * 7 + 1);
    // The key bytes and the block are big-endian while SetBytes wants the least significant byte
    // first, hence the reversed copy.
    auto fromBigEndian = [](Bignum* number, const Bytes& be) {
        Bytes le(be.rbegin(), be.rend());
        number->SetBytes(uint32_t(le.size()), le.data());
    };
    Bignum c, d, n, m;
    fromBigEndian(&c, wanted);
    fromBigEndian(&d, Server().D());
    fromBigEndian(&n, Server().N());
    // Raising wanted to the private exponent gives the number whose public-key encryption is
    // wanted again.
    BignumModExp(&m, c, d, n);
    uint32_t mBytes = 0;
    const Bignum::Val* limbs = m.GetData(&mBytes);
    Bytes emBig(GC_STORE_CRYPT_BYTES, 0);
    // Written out big-endian and left-padded, because GcStoreRsaEncrypt reads a full block even if
    // this number is short.
    for (uint32_t k = 0; k < mBytes; ++k)
        emBig[GC_STORE_CRYPT_BYTES - 1 - k] = uint8_t(limbs[k / 4] >> (8 * (k % 4)));
    // emBig is a bare number without OAEP structure, so the result is compared with wanted
    // directly instead of going through Decrypt.
    GcStoreRsaEncrypt(emBig.data(), modulus, block.data());
    EXPECT_EQ(block, wanted);
}

}  // namespace
