// The password digest that stands for the password on the wire, the
// challenge response that proves knowledge of a digest, and the password
// length rule.
//
// The digest is a password equivalent: whoever has it can log in. Keep it
// and the password out of the log while a request holds them
// (GcPasswordSecretsAdd) and wipe both after use.
#pragma once

#include <cstdint>

constexpr uint32_t GC_DIGEST_BYTES = 20;
// How much of each text the digest takes.
constexpr uint32_t GC_DIGEST_PASSWORD_CHARS = 100;
constexpr uint32_t GC_DIGEST_EMAIL_CHARS = 63;

// SHA-1 over the password (up to 100 UTF-16 units, as typed) followed by the
// e-mail address (up to 63 units, A-Z lower-cased), as UTF-16LE bytes.
void GcPasswordDigest(const char16_t* email, const char16_t* password, uint8_t out[GC_DIGEST_BYTES]);

// SHA-1 over the nonce and the server's challenge (u32 little-endian each)
// and the digest.
void GcChallengeResponse(uint32_t nonce, uint32_t challenge, const uint8_t digest[GC_DIGEST_BYTES],
                         uint8_t out[GC_DIGEST_BYTES]);

// 1 when the password has more than 6 characters.
int GcPasswordIsLongEnough(const char16_t* password);

// Log secrets for a password and its digest: the password as typed and the
// digest as hexadecimal text in either case, the way a log line would show
// them. Remove them (which also clears the record) when the request is done.
struct GcPasswordSecrets {
    uint32_t ids[3];
};
void GcPasswordSecretsAdd(GcPasswordSecrets* secrets, const char16_t* password,
                          const uint8_t digest[GC_DIGEST_BYTES]);
void GcPasswordSecretsRemove(GcPasswordSecrets* secrets);

// Overwrites bytes in a way the compiler may not drop, for secrets that go
// out of use.
void GcWipe(void* data, uint32_t bytes);
