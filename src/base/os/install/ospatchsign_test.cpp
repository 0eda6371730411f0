/*
 * Tests the signature check with images that must pass and with damaged, wrongly encoded or
 * wrongly keyed ones that must give one particular result code. Most cases make a program with
 * SomeProgram, attach a trailer through SignedImage or WithTrailer, and hand a key directly to
 * OsPatchCheckSignature by way of Check. The last two tests go through OsPatchVerifyImage instead,
 * which takes its key from shared state, so they set that key first and read the captured log.
 */
#include "base/os/install/install_test_util.h"
#include "base/os/install/install_testing.h"
#include "base/os/install/ospatchsign.h"
#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <openssl/sha.h>

namespace {

// The same length always gives the same bytes, starting 7, 138, 13. As 131 is odd, 256
// neighbouring bytes all differ, so a shifted or shortened hash range shows up.
Bytes SomeProgram(size_t bytes) {
    Bytes program(bytes);
    for (size_t i = 0; i < bytes; ++i)
        program[i] = uint8_t(i * 131 + 7);
    return program;
}

uint32_t Check(const Bytes& image, const OsPatchKey& key, uint32_t* programBytes = nullptr) {
    return OsPatchCheckSignature(image.data(), uint32_t(image.size()), key, programBytes);
}

// A PKCS #1 v1.5 block built by hand: 00 type FF.. 00 digestInfo digest
// tail, padded to the modulus length.
Bytes Block(size_t k, uint8_t type, const Bytes& digestInfo, const Bytes& digest, const Bytes& tail = {}) {
    Bytes block{0x00, type};
    // The padding takes whatever the other parts leave, so they must fit in k - 3. For k = 256 the
    // normal block gets 202 bytes of it, and a 40-byte tail cuts that to 162, still well above the
    // minimum of eight.
    size_t padding = k - 3 - digestInfo.size() - digest.size() - tail.size();
    block.insert(block.end(), padding, 0xFF);
    block.push_back(0x00);
    block.insert(block.end(), digestInfo.begin(), digestInfo.end());
    block.insert(block.end(), digest.begin(), digest.end());
    block.insert(block.end(), tail.begin(), tail.end());
    return block;
}

// A separate copy of the prefix, so a wrong byte in the checker's own table makes the tests fail
// instead of being shared by both sides.
const Bytes SHA256_INFO = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                           0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

// Hashes with OpenSSL, independently of the hash function the checker calls.
Bytes Sha256(const Bytes& data) {
    Bytes digest(32);
    SHA256(data.data(), data.size(), digest.data());
    return digest;
}

TEST(OsPatchSign, ImageSignedByOpenSslIsAccepted) {
    for (size_t bytes : {size_t(0), size_t(1), size_t(4096), size_t(70000)}) {
        Bytes program = SomeProgram(bytes);
        // Starts at 1 so that the empty program, whose right answer is 0, proves the check wrote
        // the value.
        uint32_t programBytes = 1;
        EXPECT_EQ(Check(SignedImage(program), TestKey().Key(), &programBytes), OS_PATCH_SIGN_OK) << bytes;
        EXPECT_EQ(programBytes, bytes);
    }
}

TEST(OsPatchSign, DamagedImagesAreRefused) {
    const Bytes program = SomeProgram(5000);
    const Bytes good = SignedImage(program);
    const size_t k = TestKey().Modulus().size();
    const size_t trailer = program.size();
    struct Case {
        const char* what;
        Bytes image;
        uint32_t expected;
    };
    std::vector<Case> cases;
    Bytes image = good;
    image[10] ^= 1;
    cases.push_back({"program byte changed", image, OS_PATCH_SIGN_BAD});
    image = good;
    image[good.size() - 1] ^= 0x80;
    cases.push_back({"signature byte changed", image, OS_PATCH_SIGN_BAD});
    image = good;
    image[trailer] = 'z';
    cases.push_back({"magic changed", image, OS_PATCH_SIGN_NO_TRAILER});
    // The trailer sits where it should and its signature is whole; only the stored length
    // disagrees with the key, so this isolates the length comparison.
    cases.push_back({"length one short", WithTrailer(program, TestKey().Sign(program), uint32_t(k - 1)),
                     OS_PATCH_SIGN_NO_TRAILER});
    cases.push_back({"length one long", WithTrailer(program, TestKey().Sign(program), uint32_t(k + 1)),
                     OS_PATCH_SIGN_NO_TRAILER});
    image = good;
    // The trailer is located from the end, so losing or gaining one byte makes the magic
    // comparison start one byte off.
    image.pop_back();
    cases.push_back({"last byte cut", image, OS_PATCH_SIGN_NO_TRAILER});
    image = good;
    image.push_back(0);
    cases.push_back({"byte appended", image, OS_PATCH_SIGN_NO_TRAILER});
    cases.push_back({"program alone", program, OS_PATCH_SIGN_NO_TRAILER});
    cases.push_back({"empty", Bytes{}, OS_PATCH_SIGN_NO_TRAILER});
    // Only the k signature bytes remain, fewer than the k + 12 a trailer needs, so the size test
    // refuses them.
    cases.push_back({"trailer only, short", Bytes(good.end() - Bytes::difference_type(k), good.end()),
                     OS_PATCH_SIGN_NO_TRAILER});
    // Expecting a mismatch rather than a missing trailer requires the other key's modulus to be as
    // long as the test key's.
    cases.push_back({"another key", SignedImage(program, OtherKey()), OS_PATCH_SIGN_BAD});
    // A genuine signature by the right key, refused because the recovered block holds a different
    // prefix and digest.
    Bytes sha1 = TestKey().Sign(program, EVP_sha1());
    cases.push_back({"SHA-1 signature", WithTrailer(program, sha1, uint32_t(sha1.size())), OS_PATCH_SIGN_BAD});
    // Representatives at or above the modulus are invalid, even when
    // reduced they would match.
    cases.push_back({"signature = modulus", WithTrailer(program, TestKey().Modulus(), uint32_t(k)),
                     OS_PATCH_SIGN_BAD});
    cases.push_back({"signature all ones", WithTrailer(program, Bytes(k, 0xFF), uint32_t(k)), OS_PATCH_SIGN_BAD});
    // Zero is below the modulus, so it passes the range test and is refused by the comparison: it
    // recovers zero, while the expected block has 0x01 as its second byte.
    cases.push_back({"signature zero", WithTrailer(program, Bytes(k, 0), uint32_t(k)), OS_PATCH_SIGN_BAD});

    for (const Case& c : cases)
        EXPECT_EQ(Check(c.image, TestKey().Key()), c.expected) << c.what;
}

// The recovered block must be exactly the one encoding: blocks that a
// lenient parser would take are refused.
TEST(OsPatchSign, OnlyTheExactEncodingCounts) {
    const Bytes program = SomeProgram(777);
    const Bytes digest = Sha256(program);
    const size_t k = TestKey().Modulus().size();
    // The same prefix without the two bytes 05 00, with both enclosing lengths lowered by two to
    // match (0x31 to 0x2f, 0x0d to 0x0b), so it is still well-formed DER.
    Bytes withoutNull = {0x30, 0x2f, 0x30, 0x0b, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01,
                         0x04, 0x20};
    Bytes otherDigest = digest;
    // Changes the very last byte of the block, which a comparison ending early would miss.
    otherDigest[31] ^= 1;
    struct Case {
        const char* what;
        Bytes block;
        uint32_t expected;
    };
    // The first case is the control: it shows that raw signing of a hand-built block can be
    // accepted, so the refusals below come from the blocks' contents.
    const Case cases[] = {
        {"the encoding itself", Block(k, 0x01, SHA256_INFO, digest), OS_PATCH_SIGN_OK},
        {"block type 2", Block(k, 0x02, SHA256_INFO, digest), OS_PATCH_SIGN_BAD},
        {"block type 0", Block(k, 0x00, SHA256_INFO, digest), OS_PATCH_SIGN_BAD},
        {"garbage after the digest", Block(k, 0x01, SHA256_INFO, digest, Bytes(40, 0x5A)), OS_PATCH_SIGN_BAD},
        {"digest info without NULL", Block(k, 0x01, withoutNull, digest), OS_PATCH_SIGN_BAD},
        {"another digest", Block(k, 0x01, SHA256_INFO, otherDigest), OS_PATCH_SIGN_BAD},
        {"no digest info", Block(k, 0x01, Bytes{}, digest), OS_PATCH_SIGN_BAD},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.block.size(), k) << c.what;
        Bytes image = WithTrailer(program, TestKey().SignRaw(c.block), uint32_t(k));
        EXPECT_EQ(Check(image, TestKey().Key()), c.expected) << c.what;
    }
}

TEST(OsPatchSign, UnusableKeysAreNoKey) {
    const Bytes image = SignedImage(SomeProgram(100));
    // The cases below point into these vectors, so they must stay alive and unresized until the
    // loop ends.
    Bytes modulus = TestKey().Modulus();
    TestKeyPair small(1024);
    Bytes even = modulus;
    even.back() &= 0xFE;
    Bytes leadingZero = modulus;
    // The number is unchanged but its byte string grows by one, which would move the place where
    // the trailer is sought.
    leadingZero.insert(leadingZero.begin(), 0);
    struct Case {
        const char* what;
        OsPatchKey key;
    };
    const Case cases[] = {
        {"none", {nullptr, 0, 65537}},
        {"empty", {modulus.data(), 0, 65537}},
        {"1024 bits", small.Key()},
        {"even modulus", {even.data(), uint32_t(even.size()), 65537}},
        {"leading zero byte", {leadingZero.data(), uint32_t(leadingZero.size()), 65537}},
        {"even exponent", {modulus.data(), uint32_t(modulus.size()), 65536}},
        {"exponent 1", {modulus.data(), uint32_t(modulus.size()), 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(image, c.key), OS_PATCH_SIGN_NO_KEY) << c.what;
    // The image is properly signed by the small key, so the refusal comes from the key's size (128
    // bytes against a minimum of 256) and not from a mismatch.
    EXPECT_EQ(Check(SignedImage(SomeProgram(100), small), small.Key()), OS_PATCH_SIGN_NO_KEY);
}

TEST(OsPatchSign, TheBuildKeyIsAPlaceholderThatRefusesEverything) {
    OsPatchTestUseBuildKey();
    // Holds only in builds that leave ZV_PATCH_KEY_FILE unset.
    EXPECT_EQ(OsPatchGetKey().modulusBytes, 0u);
    LogCapture log;
    const Bytes image = SignedImage(SomeProgram(100));
    EXPECT_FALSE(OsPatchVerifyImage("Test", image.data(), uint32_t(image.size())));
    EXPECT_TRUE(log.Saw(u"Test: image refused: this build has no key"));
}

TEST(OsPatchSign, VerifyUsesTheKeyInPlaceAndLogsRefusals) {
    OsPatchTestUseKey(TestKey().Modulus().data(), uint32_t(TestKey().Modulus().size()), 65537);
    const Bytes program = SomeProgram(300);
    Bytes image = SignedImage(program);
    LogCapture log;
    EXPECT_TRUE(OsPatchVerifyImage("Test", image.data(), uint32_t(image.size())));
    // Acceptance is silent; only refusals write to the log.
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_FALSE(OsPatchVerifyImage("Test", program.data(), uint32_t(program.size())));
    EXPECT_TRUE(log.Saw(u"Test: image refused: it carries no signature"));
    image[0] ^= 1;
    EXPECT_FALSE(OsPatchVerifyImage("Test", image.data(), uint32_t(image.size())));
    EXPECT_TRUE(log.Saw(u"Test: image refused: its signature does not match"));
    // The key in place outlasts the test, so the build's key is put back for whatever runs next.
    OsPatchTestUseBuildKey();
}

}  // namespace
