/*
 * Compares the handle functions with direct calls on a CryptKey, which serves as the reference.
 * The stream position belongs to the shared object, so the order of the CryptProcess calls decides
 * what each one yields.
 */
#include "base/crypt/cryptkey.h"

#include "testing/zv_test.h"

#include <cstring>
#include <string>

namespace {

TEST(CryptKeyHandle, OneHandleIsOneContinuousStream) {
    const uint8_t keyBytes[] = {1, 2, 3, 4, 5};
    const std::string plain = "sixteen bytes!!!";
    CryptKey reference;
    CryptKeyInit(&reference, CRYPT_ALGORITHM_RC4, 5, keyBytes);
    uint8_t expected[16];
    CryptKeyProcess(&reference, 16, plain.data(), expected);

    HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 5, keyBytes);
    TArray<uint8_t> first, second;
    CryptProcess(key, &first, 10, plain.data());
    CryptProcess(key, &second, 6, plain.data() + 10);
    ASSERT_EQ(first.Count(), 10u);
    ASSERT_EQ(second.Count(), 6u);
    EXPECT_EQ(std::memcmp(first.Ptr(), expected, 10), 0);
    EXPECT_EQ(std::memcmp(second.Ptr(), expected + 10, 6), 0);

    // A duplicate shares the stream: it goes on where the first one stopped.
    HHandle copy = HandleDuplicate(key);
    HCryptKey fresh = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 5, keyBytes);
    TArray<uint8_t> a, b;
    // The original handle has used 10 + 6 = 16 bytes, so the copy continues at key-stream byte 16.
    // The fresh key must process 16 bytes before its next 4 can match.
    CryptProcess(copy, &a, 4, "abcd");
    CryptProcess(fresh, &b, 16, plain.data());
    EXPECT_EQ(std::memcmp(b.Ptr(), expected, 16), 0);
    CryptProcess(fresh, &b, 4, "abcd");
    EXPECT_EQ(std::memcmp(a.Ptr(), b.Ptr(), 4), 0);

    // The array held 4 bytes, so a count of 0 shows that output is resized even when nothing is
    // processed.
    CryptProcess(key, &a, 0, nullptr);
    EXPECT_EQ(a.Count(), 0u);
    HandleClose(copy);
    HandleClose(key);
    HandleClose(fresh);
    CryptKeyWipe(&reference);
}

TEST(CryptKeyHandle, MisuseIsFatal) {
    EXPECT_ASSERT(CryptKeyCreate(CRYPT_ALGORITHM_RC4, 0, "k"), "bytes");
    EXPECT_ASSERT(CryptKeyCreate(CRYPT_ALGORITHM_RC4, 1, nullptr), "data");
}

TEST(CryptKeyHandle, DeriveSetsTwentyBytes) {
    TArray<uint8_t> out;
    // Starting with 3 elements shows that the result replaces the old contents instead of being
    // appended.
    out.SetCountAlloc(3, 3);
    CryptKeyDerive(CRYPT_ALGORITHM_RC4, 0, 3, "key", &out);
    ASSERT_EQ(out.Count(), CRYPT_DERIVED_KEY_BYTES);
    uint8_t direct[CRYPT_DERIVED_KEY_BYTES];
    CryptKeyDeriveBytes(CRYPT_ALGORITHM_RC4, 0, 3, "key", direct);
    EXPECT_EQ(std::memcmp(out.Ptr(), direct, sizeof(direct)), 0);
}

}  // namespace
