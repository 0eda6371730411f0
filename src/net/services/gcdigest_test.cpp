// The password digest and challenge response against OpenSSL's SHA-1 of the
// bytes they are defined over, and the log secrets that hide them.
#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "net/services/gcdigest.h"
#include "testing/zv_test.h"

#include <openssl/sha.h>

#include <string>
#include <vector>

namespace {

using Digest = std::vector<uint8_t>;

Digest Ours(const std::u16string& email, const std::u16string& password) {
    Digest out(GC_DIGEST_BYTES);
    GcPasswordDigest(email.c_str(), password.c_str(), out.data());
    return out;
}

// The digest as defined: SHA-1 of the UTF-16LE units of the password and
// then the e-mail address with A-Z lower-cased, each cut to its length.
Digest Model(const std::u16string& email, const std::u16string& password) {
    std::vector<uint8_t> bytes;
    auto add = [&](char16_t c) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    };
    for (size_t k = 0; k < password.size() && k < GC_DIGEST_PASSWORD_CHARS; ++k)
        add(password[k]);
    for (size_t k = 0; k < email.size() && k < GC_DIGEST_EMAIL_CHARS; ++k)
        add(email[k] >= u'A' && email[k] <= u'Z' ? char16_t(email[k] + 32) : email[k]);
    Digest out(SHA_DIGEST_LENGTH);
    SHA1(bytes.data(), bytes.size(), out.data());
    return out;
}

TEST(GcDigest, PasswordDigestIsSha1OfTheTexts) {
    const std::u16string longPassword(GC_DIGEST_PASSWORD_CHARS, u'p');
    const std::u16string longEmail(GC_DIGEST_EMAIL_CHARS, u'E');
    const struct {
        std::u16string email;
        std::u16string password;
    } cases[] = {
        {u"player@example.com", u"Secret1"},
        {u"", u""},
        {u"Player@Example.COM", u"secret1"},
        {u"\u00C4sa@b\u00DF.de", u"p\u00E4ss\u20ACw\U0001F600rd"},
        {longEmail, longPassword},
        {longEmail + u"more", longPassword + u"more"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ours(c.email, c.password), Model(c.email, c.password));
    }
}

TEST(GcDigest, WhatChangesTheDigest) {
    const std::u16string pw = u"Secret1";
    // E-mail addresses differ in the case of A-Z only: the same digest.
    EXPECT_EQ(Ours(u"Player@Example.COM", pw), Ours(u"player@example.com", pw));
    // Other capitals keep their case.
    EXPECT_NE(Ours(u"\u00C4@x.de", pw), Ours(u"\u00E4@x.de", pw));
    // The password keeps its case.
    EXPECT_NE(Ours(u"player@example.com", u"Secret1"), Ours(u"player@example.com", u"secret1"));
    // Only the first 100 and 63 characters count.
    const std::u16string p100(GC_DIGEST_PASSWORD_CHARS, u'a');
    const std::u16string e63(GC_DIGEST_EMAIL_CHARS, u'b');
    EXPECT_EQ(Ours(e63 + u"x", p100 + u"y"), Ours(e63 + u"z", p100 + u"w"));
    EXPECT_NE(Ours(e63, p100.substr(1) + u"y"), Ours(e63, p100));
    // The texts are run together: moving a character across changes nothing
    // the digest can see, which is the definition.
    EXPECT_EQ(Ours(u"bc", u"a"), Ours(u"c", u"ab"));
}

TEST(GcDigest, ChallengeResponseIsSha1OfNonceChallengeAndDigest) {
    Digest digest = Ours(u"player@example.com", u"Secret1");
    for (auto [nonce, challenge] : {std::pair<uint32_t, uint32_t>{0, 0}, {0x01020304, 0xA0B0C0D0},
                                    {0xFFFFFFFF, 7}}) {
        uint8_t input[28] = {uint8_t(nonce), uint8_t(nonce >> 8), uint8_t(nonce >> 16), uint8_t(nonce >> 24),
                             uint8_t(challenge), uint8_t(challenge >> 8), uint8_t(challenge >> 16),
                             uint8_t(challenge >> 24)};
        std::copy(digest.begin(), digest.end(), input + 8);
        Digest expected(SHA_DIGEST_LENGTH);
        SHA1(input, sizeof(input), expected.data());
        Digest out(GC_DIGEST_BYTES);
        GcChallengeResponse(nonce, challenge, digest.data(), out.data());
        EXPECT_EQ(out, expected) << nonce << " " << challenge;
    }
}

TEST(GcDigest, PasswordLength) {
    for (auto [password, ok] : {std::pair<const char16_t*, int>{u"", 0}, {u"123456", 0}, {u"1234567", 1},
                                {u"a much longer password", 1}}) {
        EXPECT_EQ(GcPasswordIsLongEnough(password), ok) << std::u16string(password).size();
    }
}

TEST(GcDigest, SecretsStayOutOfTheLog) {
    const char16_t password[] = u"Hunter2-secret";
    Digest digest = Ours(u"player@example.com", password);
    char lower[41], upper[41];
    for (int k = 0; k < 20; ++k) {
        std::snprintf(lower + 2 * k, 3, "%02x", digest[k]);
        std::snprintf(upper + 2 * k, 3, "%02X", digest[k]);
    }

    LogCapture capture;
    GcPasswordSecrets secrets;
    GcPasswordSecretsAdd(&secrets, password, digest.data());
    LogMsg(LOG_SEVERITY_INFO, u"password %s", password);
    LogMsg(LOG_SEVERITY_INFO, "digest %s and %s", lower, upper);
    std::vector<std::u16string> texts = capture.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], u"password " LOG_SECRET_MASK);
    EXPECT_EQ(texts[1], u"digest " LOG_SECRET_MASK u" and " LOG_SECRET_MASK);

    GcPasswordSecretsRemove(&secrets);
    EXPECT_EQ(secrets.ids[0], 0u);
    capture.Clear();
    LogMsg(LOG_SEVERITY_INFO, u"plain %s", u"text");
    EXPECT_EQ(capture.Texts(), std::vector<std::u16string>{u"plain text"});
}

}  // namespace
