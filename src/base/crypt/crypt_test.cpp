/*
 * Checks the digests, the RC4 key stream, the key derivation and the random source against
 * published vectors, OpenSSL's SHA functions and properties that must hold between two calls.
 * Results are compared as lowercase hex strings, so a failure prints readable bytes. The digest
 * tests run twice through a fixture that selects the block functions for the whole process and
 * sets them back afterwards. The cipher tests keep several key states from the same key bytes and
 * rely on each state advancing separately. Precondition tests match the text of the fatal
 * assertion, so rewording an asserted expression breaks them.
 */
#include "base/crypt/crypt.h"

#include "base/crypt/cptsha.h"
#include "testing/zv_test.h"

#include <openssl/sha.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes the high four bits of each byte first, so the byte 0xda becomes "da". The digits are
// lowercase because the expected strings are, and the comparison is exact.
std::string ToHex(const void* data, size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    auto* p = static_cast<const uint8_t*>(data);
    for (size_t k = 0; k < bytes; ++k) {
        out += digits[p[k] >> 4];
        out += digits[p[k] & 15];
    }
    return out;
}

// Reads two digits per byte, so "0102030405" gives the five bytes 1 to 5. The bound k + 1 < size
// drops an odd last digit instead of reading past the end, and makes an empty string give an empty
// vector.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(k, 2), nullptr, 16)));
    return out;
}

// The buffer has room for the larger digest. Only the first 20 bytes are printed for SHA-1, since
// the other 12 are never written and would make the text differ from run to run.
std::string Digest(uint32_t algorithm, const void* data, size_t bytes) {
    uint8_t digest[32];
    CryptHashBuffer(algorithm, digest, uint32_t(bytes), data);
    return ToHex(digest, algorithm == CRYPT_ALGORITHM_SHA1 ? 20 : 32);
}

// Every digest test runs on the portable block functions and, where the
// processor has them, on the SHA instructions.
class CryptDigest : public testing::TestWithParam<bool> {
protected:
    // A skip returns from SetUp at once, so the hardware choice is not made on a processor without
    // the instructions, and the test body does not run.
    void SetUp() override {
        if (GetParam() && !ShaHardwarePresent())
            GTEST_SKIP() << "no SHA instructions on this processor";
        ShaUseHardware(GetParam());
    }
    // The choice is process-wide and outlives the fixture. Without this, a Portable run would
    // leave later tests on the portable functions. It also runs after a skipped test.
    void TearDown() override { ShaUseHardware(true); }
};

// Instantiates each TEST_P of the fixture once with false and once with true.
INSTANTIATE_TEST_SUITE_P(Blocks, CryptDigest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // The text becomes the end of the test's name, as in
                             // Blocks/CryptDigest.StandardVectors/Portable, which is what a test
                             // filter has to match.
                             return info.param ? "Hardware" : "Portable";
                         });

// The message lengths are 0, 3, 56, 112 and 1,000,000 bytes. Padding needs a marker byte and an
// 8-byte length, so 56 bytes need 65 and spill into a second 64-byte block. The million is exactly
// 15,625 blocks, which leaves the padding a block of its own.
TEST_P(CryptDigest, StandardVectors) {
    struct Case {
        std::string message;
        const char* sha1;
        const char* sha256;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Both algorithms hash the same message, and the message length is added to a failure because
    // the message itself may be a million characters long.
    for (const Case& c : cases) {
        EXPECT_EQ(Digest(CRYPT_ALGORITHM_SHA1, c.message.data(), c.message.size()), c.sha1)
            << c.message.size() << " bytes";
        EXPECT_EQ(Digest(CRYPT_ALGORITHM_SHA256, c.message.data(), c.message.size()), c.sha256)
            << c.message.size() << " bytes";
    }
}

// Hashes the known million-byte message from a list of pieces, so the expected digests are the
// same constants as for the single buffer in StandardVectors.
TEST_P(CryptDigest, MillionAsInPiecesOfEveryAlignment) {
    // The million-a message fed as uneven pieces crosses every buffering path.
    std::string a(1000000, 'a');
    // Parallel arrays as CryptHash takes them: entry k of one is the length of the piece at entry
    // k of the other, so both must grow together.
    std::vector<uint32_t> bytes;
    std::vector<const void*> data;
    // The piece lengths run 1, 8, 57, 18, 127, 126 and so on. The remainder is at most 190, so a
    // step lies between 1 and 191 and the loop always moves forward. Pieces both shorter and
    // longer than a 64-byte block occur, starting at changing offsets within a block.
    for (size_t at = 0, step = 1; at < a.size(); at += step, step = step * 7 % 191 + 1) {
        // The last step may reach past the message, so the piece is cut to what is left. The loop
        // then ends because at has passed the size.
        size_t take = std::min(step, a.size() - at);
        bytes.push_back(uint32_t(take));
        data.push_back(a.data() + at);
    }
    // One buffer serves both algorithms: SHA-1 fills its first 20 bytes and is checked before
    // SHA-256 overwrites all 32.
    uint8_t digest[32];
    CryptHash(CRYPT_ALGORITHM_SHA1, digest, uint32_t(bytes.size()), bytes.data(), data.data());
    EXPECT_EQ(ToHex(digest, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, uint32_t(bytes.size()), bytes.data(), data.data());
    EXPECT_EQ(ToHex(digest, 32), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Compares against OpenSSL's one-shot functions, so lengths without a published vector are covered
// too. 55 bytes plus 9 of padding fill one block exactly, while 56 bytes need a second.
TEST_P(CryptDigest, EveryLengthAndSplitMatchesTheModel) {
    // Lengths 0 to 300 cover the one- and two-block paddings (55, 56, 64 bytes
    // and their multiples); each is also hashed as two pieces split anywhere.
    std::vector<uint8_t> message(300);
    // Gives 17, 148, 23 and so on modulo 256. As 131 is odd, no value recurs within 256 bytes, so
    // a byte taken from the wrong place in that span changes the input.
    for (size_t k = 0; k < message.size(); ++k)
        message[k] = uint8_t(k * 131 + 17);
    // The bound is inclusive, so the empty message and the full 300 bytes are both hashed.
    for (uint32_t length = 0; length <= message.size(); ++length) {
        // The model digests depend on the length alone, so they are computed once here and reused
        // for each split below.
        uint8_t model1[20], model256[32];
        SHA1(message.data(), length, model1);
        SHA256(message.data(), length, model256);
        // ASSERT leaves the test at the first mismatch. One broken block function would otherwise
        // report thousands of failures, and the first failing length is the useful one.
        ASSERT_EQ(Digest(CRYPT_ALGORITHM_SHA1, message.data(), length), ToHex(model1, 20)) << length;
        ASSERT_EQ(Digest(CRYPT_ALGORITHM_SHA256, message.data(), length), ToHex(model256, 32)) << length;
        // The gap between splits grows with the split: 0, 1, 2, 3, 5, 7, 10, 14, 19, 26, 35, 47,
        // 63, 85 and so on. Small splits are tried densely, and a 300-byte message needs only 18
        // of them. The step is at least 1, so the loop ends.
        for (uint32_t split = 0; split <= length; split += 1 + split / 3) {
            // The first piece is empty at split 0 and the second is empty when split equals
            // length, so pieces of zero bytes must leave the digest unchanged.
            uint32_t bytes[2] = {split, length - split};
            const void* data[2] = {message.data(), message.data() + split};
            uint8_t digest[32];
            CryptHash(CRYPT_ALGORITHM_SHA1, digest, 2, bytes, data);
            ASSERT_EQ(ToHex(digest, 20), ToHex(model1, 20)) << length << " split " << split;
            CryptHash(CRYPT_ALGORITHM_SHA256, digest, 2, bytes, data);
            ASSERT_EQ(ToHex(digest, 32), ToHex(model256, 32)) << length << " split " << split;
        }
    }
}

// Covers the relation between the two entry points, a piece count of zero, and output that
// overlaps the input.
TEST_P(CryptDigest, PiecesEqualTheWholeAndADigestMayBeHashedInPlace) {
    uint32_t bytes[2] = {2, 1};
    const void* data[2] = {"ab", "c"};
    uint8_t pieces[20], whole[20];
    CryptHash(CRYPT_ALGORITHM_SHA1, pieces, 2, bytes, data);
    CryptHashBuffer(CRYPT_ALGORITHM_SHA1, whole, 3, "abc");
    EXPECT_EQ(ToHex(pieces, 20), ToHex(whole, 20));
    // With a count of zero neither array may be read, so null is allowed for both. The result is
    // the digest of the empty message.
    CryptHash(CRYPT_ALGORITHM_SHA1, pieces, 0, nullptr, nullptr);
    EXPECT_EQ(ToHex(pieces, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    // SHA-1 of the digest of abc, written over the input.
    uint8_t twice[32];
    // The model has to be computed before the in-place call, which destroys the 20 input bytes it
    // reads.
    SHA1(whole, 20, twice);
    CryptHashBuffer(CRYPT_ALGORITHM_SHA1, whole, 20, whole);
    EXPECT_EQ(ToHex(whole, 20), ToHex(twice, 20));
    // The same check for SHA-256, where input and output are both 32 bytes. It would fail if
    // digest bytes were stored before the whole input had been consumed.
    uint8_t wide[32];
    CryptHashBuffer(CRYPT_ALGORITHM_SHA256, wide, 3, "abc");
    SHA256(wide, 32, twice);
    CryptHashBuffer(CRYPT_ALGORITHM_SHA256, wide, 32, wide);
    EXPECT_EQ(ToHex(wide, 32), ToHex(twice, 32));
}

// Each call breaks one precondition and leaves the other arguments valid, so the expected text can
// come only from the check meant.
TEST(Crypt, HashPreconditionsAreFatal) {
    uint8_t digest[32];
    // RC4 is a known algorithm number but not a digest, so it has to be refused in the same way as
    // the unknown number 7 below.
    EXPECT_ASSERT(CryptHashBuffer(CRYPT_ALGORITHM_RC4, digest, 3, "abc"),
                  "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CryptHashBuffer(7, digest, 3, "abc"), "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CryptHashBuffer(CRYPT_ALGORITHM_SHA1, nullptr, 3, "abc"), "digest");
    // Null data is refused only together with a nonzero length. The text is that of the asserted
    // expression, which names the parameter buffer.
    EXPECT_ASSERT(CryptHashBuffer(CRYPT_ALGORITHM_SHA1, digest, 3, nullptr), "buffer || !bytes");
    EXPECT_ASSERT(CryptHashBuffer(CRYPT_ALGORITHM_SHA256, digest, 3, nullptr), "buffer || !bytes");
    EXPECT_ASSERT(ShaInit(nullptr, digest), "shsInfo");
}

// RFC 6229: the key stream at 18 offsets for 14 keys.
struct Rc4Vector {
    // The key in hex, two digits per byte; the test takes the key length from it.
    const char* key;
    // Entry n holds the 16 key-stream bytes, as 32 hex digits, that start at RC4_OFFSETS[n].
    const char* stream[18];
};
// Offsets come in pairs 16 apart, so each pair covers 32 bytes in a row. The pair 240 and 256, for
// example, covers bytes 240 to 271 and so crosses the point where an index over the 256-entry
// permutation wraps.
const uint32_t RC4_OFFSETS[18] = {0,    16,   240,  256,  496,  512,  752,  768,  1008,
                                  1024, 1520, 1536, 2032, 2048, 3056, 3072, 4080, 4096};
// Two families of keys with 5, 7, 8, 10, 16, 24 and 32 bytes. In the first the shorter keys are
// the beginnings of the longest, in the second they are its endings. The order of the 18 strings
// must follow RC4_OFFSETS.
const Rc4Vector RC4_VECTORS[] = {
    {"0102030405",
     {"b2396305f03dc027ccc3524a0a1118a8", "6982944f18fc82d589c403a47a0d0919",
      "28cb1132c96ce286421dcaadb8b69eae", "1cfcf62b03eddb641d77dfcf7f8d8c93",
      "42b7d0cdd918a8a33dd51781c81f4041", "6459844432a7da923cfb3eb4980661f6",
      "ec10327bde2beefd18f9277680457e22", "eb62638d4f0ba1fe9fca20e05bf8ff2b",
      "45129048e6a0ed0b56b490338f078da5", "30abbcc7c20b01609f23ee2d5f6bb7df",
      "3294f744d8f9790507e70f62e5bbceea", "d8729db41882259bee4f825325f5a130",
      "1eb14a0c13b3bf47fa2a0ba93ad45b8b", "cc582f8ba9f265e2b1be9112e975d2d7",
      "f2e30f9bd102ecbf75aaade9bc35c43c", "ec0e11c479dc329dc8da7968fe965681",
      "068326a2118416d21f9d04b2cd1ca050", "ff25b58995996707e51fbdf08b34d875"}},
    {"01020304050607",
     {"293f02d47f37c9b633f2af5285feb46b", "e620f1390d19bd84e2e0fd752031afc1",
      "914f02531c9218810df60f67e338154c", "d0fdb583073ce85ab83917740ec011d5",
      "75f81411e871cffa70b90c74c592e454", "0bb87202938dad609e87a5a1b079e5e4",
      "c2911246b612e7e7b903dfeda1dad866", "32828f91502b6291368de8081de36fc2",
      "f3b9a7e3b297bf9ad804512f9063eff1", "8ecb67a9ba1f55a5a067e2b026a3676f",
      "d2aa902bd42d0d7cfd340cd45810529f", "78b272c96e42eab4c60bd914e39d06e3",
      "f4332fd31a079396ee3cee3f2a4ff049", "05459781d41fda7f30c1be7e1246c623",
      "adfd3868b8e51485d5e610017e3dd609", "ad26581c0c5be45f4cea01db2f3805d5",
      "f3172ceffc3b3d997c85ccd5af1a950c", "e74b0b9731227fd37c0ec08a47ddd8b8"}},
    {"0102030405060708",
     {"97ab8a1bf0afb96132f2f67258da15a8", "8263efdb45c4a18684ef87e6b19e5b09",
      "9636ebc9841926f4f7d1f362bddf6e18", "d0a990ff2c05fef5b90373c9ff4b870a",
      "73239f1db7f41d80b643c0c52518ec63", "163b319923a6bdb4527c626126703c0f",
      "49d6c8af0f97144a87df21d91472f966", "44173a103b6616c5d5ad1cee40c863d0",
      "273c9c4b27f322e4e716ef53a47de7a4", "c6d0e7b226259fa9023490b26167ad1d",
      "1fe8986713f07c3d9ae1c163ff8cf9d3", "8369e1a965610be887fbd0c79162aafb",
      "0a0127abb44484b9fbef5abcae1b579f", "c2cdadc6402e8ee866e1f37bdb47e42c",
      "26b51ea37df8e1d6f76fc3b66a7429b3", "bc7683205d4f443dc1f29dda3315c87b",
      "d5fa5a3469d29aaaf83d23589db8c85b", "3fb46e2c8f0f068edce8cdcd7dfc5862"}},
    {"0102030405060708090a",
     {"ede3b04643e586cc907dc21851709902", "03516ba78f413beb223aa5d4d2df6711",
      "3cfd6cb58ee0fdde640176ad0000044d", "48532b21fb6079c9114c0ffd9c04a1ad",
      "3e8cea98017109979084b1ef92f99d86", "e20fb49bdb337ee48b8d8dc0f4afeffe",
      "5c2521eacd7966f15e056544bea0d315", "e067a7031931a246a6c3875d2f678acb",
      "a64f70af88ae56b6f87581c0e23e6b08", "f449031de312814ec6f319291f4a0516",
      "bdae85924b3cb1d0a2e33a30c6d79599", "8a0feddbac865a09bcd127fb562ed60a",
      "b55a0a5b51a12a8be34899c3e047511a", "d9a09cea3ce75fe39698070317a71339",
      "552225ed1177f44584ac8cfa6c4eb5fc", "7e82cbabfc95381b080998442129c2f8",
      "1f135ed14ce60a91369d2322bef25e3c", "08b6be45124a43e2eb77953f84dc8553"}},
    {"0102030405060708090a0b0c0d0e0f10",
     {"9ac7cc9a609d1ef7b2932899cde41b97", "5248c4959014126a6e8a84f11d1a9e1c",
      "065902e4b620f6cc36c8589f66432f2b", "d39d566bc6bce3010768151549f3873f",
      "b6d1e6c4a5e4771cad79538df295fb11", "c68c1d5c559a974123df1dbc52a43b89",
      "c5ecf88de897fd57fed301701b82a259", "eccbe13de1fcc91c11a0b26c0bc8fa4d",
      "e7a72574f8782ae26aabcf9ebcd66065", "bdf0324e6083dcc6d3cedd3ca8c53c16",
      "b40110c4190b5622a96116b0017ed297", "ffa0b514647ec04f6306b892ae661181",
      "d03d1bc03cd33d70dff9fa5d71963ebd", "8a44126411eaa78bd51e8d87a8879bf5",
      "fabeb76028ade2d0e48722e46c4615a3", "c05d88abd50357f935a63c59ee537623",
      "ff38265c1642c1abe8d3c2fe5e572bf8", "a36a4c301ae8ac13610ccbc12256cacc"}},
    {"0102030405060708090a0b0c0d0e0f101112131415161718",
     {"0595e57fe5f0bb3c706edac8a4b2db11", "dfde31344a1af769c74f070aee9e2326",
      "b06b9b1e195d13d8f4a7995c4553ac05", "6bd2378ec341c9a42f37ba79f88a32ff",
      "e70bce1df7645adb5d2c4130215c3522", "9a5730c7fcb4c9af51ffda89c7f1ad22",
      "0485055fd4f6f0d963ef5ab9a5476982", "591fc66bcda10e452b03d4551f6b62ac",
      "2753cc83988afa3e1688a1d3b42c9a02", "93610d523d1d3f0062b3c2a3bbc7c7f0",
      "96c248610aadedfeaf8978c03de8205a", "0e317b3d1c73b9e9a4688f296d133a19",
      "bdf0e6c3cca5b5b9d533b69c56ada120", "88a218b6e2ece1e6246d44c759d19b10",
      "6866397e95c140534f94263421006e40", "32cb0a1e9542c6b3b8b398abc3b0f1d5",
      "29a0b8aed54a132324c62e423f54b4c8", "3cb0f3b5020a98b82af9fe154484a168"}},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
     {"eaa6bd25880bf93d3f5d1e4ca2611d91", "cfa45c9f7e714b54bdfa80027cb14380",
      "114ae344ded71b35f2e60febad727fd8", "02e1e7056b0f623900496422943e97b6",
      "91cb93c787964e10d9527d999c6f936b", "49b18b42f8e8367cbeb5ef104ba1c7cd",
      "87084b3ba700bade955610672745b374", "e7a7b9e9ec540d5ff43bdb12792d1b35",
      "c799b596738f6b018c76c74b1759bd90", "7fec5bfd9f9b89ce6548309092d7e958",
      "40f250b26d1f096a4afd4c340a588815", "3e34135c79db010200767651cf263073",
      "f656abccf88dd827027b2ce917d464ec", "18b62503bfbc077fbabb98f20d98ab34",
      "8aed95ee5b0dcbfbef4eb21d3a3f52f9", "625a1ab00ee39a5327346bddb01a9c18",
      "a13a7c79c7e119b5ab0296ab28c300b9", "f3e4c0a2e02d1d01f7f0a74618af2b48"}},
    {"833222772a",
     {"80ad97bdc973df8a2e879e92a497efda", "20f060c2f2e5126501d3d4fea10d5fc0",
      "faa148e99046181fec6b2085f3b20ed9", "f0daf5bab3d596839857846f73fbfe5a",
      "1c7e2fc4639232fe297584b296996bc8", "3db9b249406cc8edffac55ccd322ba12",
      "e4f9f7e0066154bbd125b745569bc897", "75d5ef262b44c41a9cf63ae14568e1b9",
      "6da453dbf81e82334a3d8866cb50a1e3", "7828d074119cab5c22b294d7a9bfa0bb",
      "adb89cea9a15fbe617295bd04b8ca05c", "6251d87fd4aaae9a7e4ad5c217d3f300",
      "e7119bd6dd9b22afe8f89585432881e2", "785b60fd7ec4e9fcb6545f350d660fab",
      "afecc037fdb7b0838eb3d70bcd268382", "dbc1a7b49d57358cc9fa6d61d73b7cf0",
      "6349d126a37afcba89794f9804914fdc", "bf42c3018c2f7c66bfde524975768115"}},
    {"1910833222772a",
     {"bc9222dbd3274d8fc66d14ccbda6690b", "7ae627410c9a2be693df5bb7485a63e3",
      "3f0931aa03defb300f060103826f2a64", "beaa9ec8d59bb68129f3027c96361181",
      "74e04db46d28648d7dee8a0064b06cfe", "9b5e81c62fe023c55be42f87bbf932b8",
      "ce178fc1826efecbc182f57999a46140", "8bdf55cd55061c06dba6be11de4a578a",
      "626f5f4dce652501f3087d39c92cc349", "42daac6a8f9ab9a7fd137c6037825682",
      "cc03fdb79192a207312f53f5d4dc33d9", "f70f14122a1c98a3155d28b8a0a8a41d",
      "2a3a307ab2708a9c00fe0b42f9c2d6a1", "862617627d2261eab0b1246597ca0ae9",
      "55f877ce4f2e1ddbbf8e13e2cde0fdc8", "1b1556cb935f173337705fbb5d501fc1",
      "ecd0e96602be7f8d5092816cccf2c2e9", "027881fab4993a1c262024a94fff3f61"}},
    {"641910833222772a",
     {"bbf609de9413172d07660cb680716926", "46101a6dab43115d6c522b4fe93604a9",
      "cbe1fff21c96f3eef61e8fe0542cbdf0", "347938bffa4009c512cfb4034b0dd1a7",
      "7867a786d00a7147904d76ddf1e520e3", "8d3e9e1caefcccb3fbf8d18f64120b32",
      "942337f8fd76f0fae8c52d7954810672", "b8548c10f51667f6e60e182fa19b30f7",
      "0211c7c6190c9efd1237c34c8f2e06c4", "bda64f65276d2aacb8f90212203a808e",
      "bd3820f732ffb53ec193e79d33e27c73", "d0168616861907d482e36cdac8cf5749",
      "97b0f0f224b2d2317114808fb03af7a0", "e59616e469787939a063ceea9af956d1",
      "c47e0dc1660919c11101208f9e69aa1f", "5ae4f12896b8379a2aad89b5b553d6b0",
      "6b6b098d0c293bc2993d80bf0518b6d9", "8170cc3ccd92a698621b939dd38fe7b9"}},
    {"8b37641910833222772a",
     {"ab65c26eddb287600db2fda10d1e605c", "bb759010c29658f2c72d93a2d16d2930",
      "b901e8036ed1c383cd3c4c4dd0a6ab05", "3d25ce4922924c55f064943353d78a6c",
      "12c1aa44bbf87e75e611f69b2c38f49b", "28f2b3434b65c09877470044c6ea170d",
      "bd9ef822de5288196134cf8af7839304", "67559c23f052158470a296f725735a32",
      "8bab26fbc2c12b0f13e2ab185eabf241", "31185a6d696f0cfa9b42808b38e132a2",
      "564d3dae183c5234c8af1e51061c44b5", "3c0778a7b5f72d3c23a3135c7d67b9f4",
      "f34369890fcf16fb517dcaae4463b2dd", "02f31c81e8200731b899b028e791bfa7",
      "72da646283228c14300853701795616f", "4e0a8c6f7934a788e2265e81d6d0c8f4",
      "438dd5eafea0111b6f36b4b938da2a68", "5f6bfc73815874d97100f086979357d8"}},
    {"ebb46227c6cc8b37641910833222772a",
     {"720c94b63edf44e131d950ca211a5a30", "c366fdeacf9ca80436be7c358424d20b",
      "b3394a40aabf75cba42282ef25a0059f", "4847d81da4942dbc249defc48c922b9f",
      "08128c469f275342adda202b2b58da95", "970dacef40ad98723bac5d6955b81761",
      "3cb89993b07b0ced93de13d2a11013ac", "ef2d676f1545c2c13dc680a02f4adbfe",
      "b60595514f24bc9fe522a6cad7393644", "b515a8c5011754f59003058bdb81514e",
      "3c70047e8cbc038e3b9820db601da495", "1175da6ee756de46a53e2b075660b770",
      "00a542bba02111cc2c65b38ebdba587e", "5865fdbb5b48064104e830b380f2aede",
      "34b21ad2ad44e999db2d7f0863f0d9b6", "84a9218fc36e8a5f2ccfbeae53a27d25",
      "a2221a11b833ccb498a59540f0545f4a", "5bbeb4787d59e5373fdbea6c6f75c29b"}},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a",
     {"54b64e6b5a20b5e2ec84593dc7989da7", "c135eee237a85465ff97dc03924f45ce",
      "cfcc922fb4a14ab45d6175aabbf2d201", "837b87e2a446ad0ef798acd02b94124f",
      "17a6dbd664926a0636b3f4c37a4f4694", "4a5f9f26aeeed4d4a25f632d305233d9",
      "80a3d01ef00c8e9a4209c17f4eeb358c", "d15e7d5ffaaabc0207bf200a117793a2",
      "349682bf588eaa52d0aa1560346aeafa", "f5854cdb76c889e3ad63354e5f7275e3",
      "532c7ceccb39df3236318405a4b1279c", "baefe6d9ceb651842260e0d1e05e3b90",
      "e82d8c6db54e3c633f581c952ba04207", "4b16e50abd381bd70900a9cd9a62cb23",
      "3682ee33bd148bd9f58656cd8f30d9fb", "1e5a0b8475045d9b20b2628624edfd9e",
      "63edd684fb826282fe528f9c0e9237bc", "e4dd2e98d6960fae0b43545456743391"}},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a",
     {"dd5bcb0018e922d494759d7c395d02d3", "c8446f8f77abf737685353eb89a1c9eb",
      "af3e30f9c095045938151575c3fb9098", "f8cb6274db99b80b1d2012a98ed48f0e",
      "25c3005a1cb85de076259839ab7198ab", "9dcbc183e8cb994b727b75be3180769c",
      "a1d3078dfa9169503ed9d4491dee4eb2", "8514a5495858096f596e4bcd66b10665",
      "5f40d59ec1b03b33738efa60b2255d31", "3477c7f764a41baceff90bf14f92b7cc",
      "ac4e95368d99b9eb78b8da8f81ffa795", "8c3c13f8c2388bb73f38576e65b7c446",
      "13c4b9c1dfb66579eddd8a280b9f7316", "ddd27820550126698efaadc64b64f66e",
      "f08f2e66d28ed143f3a237cf9de73559", "9ea36c525531b880ba124334f57b0b70",
      "d5a39e3dfcc50280bac4a6b5aa0dca7d", "370b1c1fe655916d97fd0d47ca1d72b8"}},
};

// Each vector gets a fresh key state, since offsets count from the first byte after the key
// schedule.
TEST(Crypt, Rc4KeyStreamMatchesRfc6229) {
    for (const Rc4Vector& v : RC4_VECTORS) {
        std::vector<uint8_t> key = FromHex(v.key);
        CryptKey k;
        CryptKeyInit(&k, CRYPT_ALGORITHM_RC4, uint32_t(key.size()), key.data());
        // Enciphering zeros yields the key stream itself, because zero XOR a byte is that byte.
        // The size is the last offset plus one sample: 4096 + 16 = 4112.
        std::vector<uint8_t> zeros(4112), stream(4112);
        CryptKeyProcess(&k, uint32_t(zeros.size()), zeros.data(), stream.data());
        for (int o = 0; o < 18; ++o)
            EXPECT_EQ(ToHex(stream.data() + RC4_OFFSETS[o], 16), v.stream[o]) << v.key << " at " << RC4_OFFSETS[o];
        CryptKeyWipe(&k);
    }
}

// Shows that how the calls divide the bytes does not matter, and that a second state from the same
// key undoes the first.
TEST(Crypt, Rc4IsOneContinuousStreamAndItsOwnInverse) {
    const uint8_t keyBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    std::string plain = "sixteen bytes!!!";
    // Three states from one key. They start equal and then advance separately, so none can stand
    // in for another once it has processed bytes.
    CryptKey once, split, back;
    CryptKeyInit(&once, CRYPT_ALGORITHM_RC4, 5, keyBytes);
    CryptKeyInit(&split, CRYPT_ALGORITHM_RC4, 5, keyBytes);
    CryptKeyInit(&back, CRYPT_ALGORITHM_RC4, 5, keyBytes);
    uint8_t a[16], b[16];
    CryptKeyProcess(&once, 16, plain.data(), a);
    // The second call has to go on at key-stream byte 10. If the stream restarted with each call,
    // the last 6 bytes would differ from those of the single 16-byte call.
    CryptKeyProcess(&split, 10, plain.data(), b);
    CryptKeyProcess(&split, 6, plain.data() + 10, b + 10);
    EXPECT_EQ(ToHex(a, 16), ToHex(b, 16));
    // Guards against a cipher that merely copies its input, which would pass the comparison above
    // and the round trip below.
    EXPECT_NE(ToHex(a, 16), ToHex(plain.data(), 16));
    // The state back has processed nothing yet, so its first 16 key-stream bytes are the ones that
    // made a, and XOR with them again restores the text.
    CryptKeyProcess(&back, 16, a, a);   // in place
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 16), plain);
    // A length of zero must be accepted with null pointers.
    CryptKeyProcess(&back, 0, nullptr, nullptr);

    // A key of one byte, and one longer than the permutation, repeat cyclically.
    std::vector<uint8_t> longKey(300);
    // Bytes are taken modulo 256, so k = 20 gives 260 - 256 = 4.
    for (size_t k = 0; k < longKey.size(); ++k)
        longKey[k] = uint8_t(k * 13);
    CryptKey oneByte, longer;
    // The shortest key allowed. It only has to pass the key schedule without an assertion; the
    // comparison below is between the other two.
    CryptKeyInit(&oneByte, CRYPT_ALGORITHM_RC4, 1, "\x42");
    // The key schedule makes 256 steps with one key byte each, so a 256-byte key is used exactly
    // once through and the 300-byte key has to give the same permutation.
    CryptKeyInit(&longer, CRYPT_ALGORITHM_RC4, 256, longKey.data());
    CryptKey longest;
    CryptKeyInit(&longest, CRYPT_ALGORITHM_RC4, 300, longKey.data());
    EXPECT_EQ(std::memcmp(longer.perm, longest.perm, 256), 0);   // bytes past 256 unused

    // Wiping has to leave zeros in the permutation. A working state holds each value from 0 to 255
    // once, so it can never look like this.
    CryptKeyWipe(&once);
    EXPECT_EQ(once.i, 0);
    for (uint8_t v : once.perm)
        ASSERT_EQ(v, 0);
}

// SHA-1 is a valid number elsewhere but has no key schedule. The length and the pointer are then
// broken one at a time, so that each assertion is seen by itself.
TEST(Crypt, KeyPreconditionsAreFatal) {
    CryptKey k;
    EXPECT_ASSERT(CryptKeyInit(&k, CRYPT_ALGORITHM_SHA1, 5, "abcde"),
                  "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CryptKeyInit(&k, CRYPT_ALGORITHM_RC4, 0, "abcde"), "bytes");
    EXPECT_ASSERT(CryptKeyInit(&k, CRYPT_ALGORITHM_RC4, 5, nullptr), "data");
    uint8_t out[20];
    // Derivation makes keys for the cipher, so a digest number is refused here even though the
    // other arguments are valid.
    EXPECT_ASSERT(CryptKeyDeriveBytes(CRYPT_ALGORITHM_SHA256, 0, 5, "abcde", out),
                  "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CryptKeyDeriveBytes(CRYPT_ALGORITHM_RC4, 0, 0, "abcde", out), "bytes");
}

// Tests the folding without access to it: two inputs that fold to the same 20 bytes must give the
// same key, whatever the mixing does.
TEST(Crypt, KeyDerivationFoldsTheStringOntoTwentyBytes) {
    uint8_t one[20], repeated[20];
    // A single byte fills all 20 positions, so it must match twenty copies of itself.
    CryptKeyDeriveBytes(CRYPT_ALGORITHM_RC4, 0, 1, "x", one);
    std::string twenty(20, 'x');
    CryptKeyDeriveBytes(CRYPT_ALGORITHM_RC4, 99, 20, twenty.data(), repeated);
    EXPECT_EQ(ToHex(one, 20), ToHex(repeated, 20));   // the second argument is unused
    EXPECT_NE(ToHex(one, 20), ToHex(twenty.data(), 20));   // and the result is mixed

    // A 7-byte string starts as the string repeated; 45 bytes fold by
    // exclusive or onto the first 20.
    std::string seven = "secret!";
    std::string cycled;
    // Builds "secret!secret!secret", which is two whole copies and the first 6 characters of a
    // third.
    for (int k = 0; k < 20; ++k)
        cycled += seven[k % 7];
    uint8_t a[20], b[20];
    CryptKeyDeriveBytes(CRYPT_ALGORITHM_RC4, 0, 7, seven.data(), a);
    CryptKeyDeriveBytes(CRYPT_ALGORITHM_RC4, 0, 20, cycled.data(), b);
    EXPECT_EQ(ToHex(a, 20), ToHex(b, 20));
    std::vector<uint8_t> longer(45);
    uint8_t folded[20] = {};
    // Byte k lands on position k % 20, so positions 0 to 4 collect three bytes and the other
    // fifteen collect two. Position 0 takes bytes 0, 20 and 40, which are 3, 71 and 139, and 3 XOR
    // 71 XOR 139 = 207.
    for (size_t k = 0; k < longer.size(); ++k) {
        longer[k] = uint8_t(k * 29 + 3);
        folded[k % 20] ^= longer[k];
    }
    CryptKeyDeriveBytes(CRYPT_ALGORITHM_RC4, 0, 45, longer.data(), a);
    // Exactly 20 bytes fold onto themselves unchanged, so this call applies the mixing alone to
    // the result folded by hand.
    CryptKeyDeriveBytes(CRYPT_ALGORITHM_RC4, 0, 20, folded, b);
    EXPECT_EQ(ToHex(a, 20), ToHex(b, 20));

    // The derived keys are part of the enciphered string records' format,
    // which our tools write: the mixing must never change silently.
    CryptKeyDeriveBytes(CRYPT_ALGORITHM_RC4, 0, 3, "key", a);
    // Pins the exact output. The comparisons above would still hold after a change to the mixing,
    // as both sides would change together.
    EXPECT_EQ(ToHex(a, 20), "4e53b4a380626b9f3bb6feb73700b376757689b0");
}

// Randomness cannot be compared with expected bytes, so this looks for repeats and for stretches
// left unfilled.
TEST(Crypt, RandomFillFromTheKernelOnManyThreads) {
    uint8_t a[64] = {}, b[64] = {};
    CryptRandomFill(a, sizeof(a));
    CryptRandomFill(b, sizeof(b));
    EXPECT_NE(ToHex(a, 64), ToHex(b, 64));
    // Null is allowed when no bytes are asked for.
    CryptRandomFill(nullptr, 0);
    // Larger than one kernel call returns at a time.
    std::vector<uint8_t> big(1 << 20);
    // The vector starts as zeros, so a part that was never filled shows up in the count below.
    CryptRandomFill(big.data(), big.size());
    size_t zeros = 0;
    for (uint8_t v : big)
        zeros += v == 0;
    // Random bytes are zero once in 256, about 4,096 times in 1,048,576. The limit is twice that,
    // 8,192, while the usual spread is only about 64, so chance will not reach it but a large
    // unfilled part will.
    EXPECT_LT(zeros, big.size() / 128);

    // Atomic because the four threads add to it at the same time.
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The reference stays valid because all threads are joined before the counter goes out of
        // scope.
        threads.emplace_back([&differing] {
            uint8_t x[32], y[32];
            for (int k = 0; k < 200; ++k) {
                CryptRandomFill(x, sizeof(x));
                CryptRandomFill(y, sizeof(y));
                // The comparison adds 1 when the two draws differ and 0 when they are equal.
                differing += std::memcmp(x, y, sizeof(x)) != 0;
            }
        });
    }
    // Joining first makes every addition visible to the read below; destroying a thread that is
    // still joinable would end the process.
    for (std::thread& t : threads)
        t.join();
    // 4 threads times 200 rounds; a single repeated pair makes the total fall short.
    EXPECT_EQ(differing.load(), 800);
}

}  // namespace
