/*
 * Turns a password and e-mail address into a digest, mixes that digest with a nonce and a
 * challenge into a response, and registers the password and digest as log secrets. Buffers that
 * held secret text are wiped before each function returns.
 */
#include "net/services/gcdigest.h"

#include "base/crypt/crypt.h"
#include "core/error/error.h"
#include "base/rtl/log/log.h"

#include <cstring>

void GcWipe(void* data, uint32_t bytes) {
    ASSERT(data || !bytes);
    if (bytes)
        explicit_bzero(data, bytes);
}

void GcPasswordDigest(const char16_t* email, const char16_t* password, uint8_t out[GC_DIGEST_BYTES]) {
    ASSERT(email);
    ASSERT(password);
    ASSERT(out);
    // Two bytes for each UTF-16 unit, 326 in all, which the limits of the two loops can't exceed.
    uint8_t text[2 * (GC_DIGEST_PASSWORD_CHARS + GC_DIGEST_EMAIL_CHARS)];
    uint32_t bytes = 0;
    for (uint32_t k = 0; k < GC_DIGEST_PASSWORD_CHARS && password[k]; ++k) {
        text[bytes++] = uint8_t(password[k]);
        text[bytes++] = uint8_t(password[k] >> 8);
    }
    // The address follows the password directly, with no separator or terminator hashed.
    for (uint32_t k = 0; k < GC_DIGEST_EMAIL_CHARS && email[k]; ++k) {
        char16_t c = email[k];
        // Only ASCII capitals are folded, so the digest doesn't depend on locale; other letters go
        // in as typed.
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        text[bytes++] = uint8_t(c);
        text[bytes++] = uint8_t(c >> 8);
    }
    CryptHashBuffer(CRYPT_ALGORITHM_SHA1, out, bytes, text);
    GcWipe(text, sizeof(text));
}

void GcChallengeResponse(uint32_t nonce, uint32_t challenge, const uint8_t digest[GC_DIGEST_BYTES],
                         uint8_t out[GC_DIGEST_BYTES]) {
    ASSERT(digest);
    ASSERT(out);
    uint8_t input[8 + GC_DIGEST_BYTES];
    for (int k = 0; k < 4; ++k) {
        // Shifting writes the low byte first whatever the host's byte order: 0x01020304 is stored
        // as 04 03 02 01.
        input[k] = uint8_t(nonce >> (8 * k));
        input[4 + k] = uint8_t(challenge >> (8 * k));
    }
    for (uint32_t k = 0; k < GC_DIGEST_BYTES; ++k)
        input[8 + k] = digest[k];
    CryptHashBuffer(CRYPT_ALGORITHM_SHA1, out, sizeof(input), input);
    GcWipe(input, sizeof(input));
}

int GcPasswordIsLongEnough(const char16_t* password) {
    ASSERT(password);
    uint32_t chars = 0;
    // Counting stops at 7, which is enough to decide: six characters give 0, seven or more give 1.
    while (password[chars] && chars <= 6)
        ++chars;
    return chars > 6;
}

void GcPasswordSecretsAdd(GcPasswordSecrets* secrets, const char16_t* password,
                          const uint8_t digest[GC_DIGEST_BYTES]) {
    ASSERT(secrets);
    ASSERT(password);
    ASSERT(digest);
    secrets->ids[0] = LogAddSecret(password);
    char hex[2 * GC_DIGEST_BYTES + 1];
    for (int upper = 0; upper < 2; ++upper) {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        for (uint32_t k = 0; k < GC_DIGEST_BYTES; ++k) {
            // High nibble first, so the byte 0x4F becomes "4f" in the first pass and "4F" in the
            // second.
            hex[2 * k] = digits[digest[k] >> 4];
            hex[2 * k + 1] = digits[digest[k] & 15];
        }
        hex[2 * GC_DIGEST_BYTES] = 0;
        secrets->ids[1 + upper] = LogAddSecret(hex);
    }
    GcWipe(hex, sizeof(hex));
}

void GcPasswordSecretsRemove(GcPasswordSecrets* secrets) {
    ASSERT(secrets);
    // An id of 0 is skipped, and the wipe below zeroes the ids, so a repeated call removes nothing
    // twice.
    for (uint32_t id : secrets->ids)
        if (id)
            LogRemoveSecret(id);
    GcWipe(secrets, sizeof(*secrets));
}
