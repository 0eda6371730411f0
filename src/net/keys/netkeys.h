// The key material built into the program: the key-exchange block of the
// server connections, the constants of their stream cipher's key mix, and
// the public key under which store fields are encrypted. None of it is
// secret (the servers hold the private halves), but all of it must match the
// servers, so it is configuration: the key file that ZV_KEY_FILE names when
// the build is configured (by default the project's test keys), never code.
#pragma once

#include <cstdint>

// The key-exchange block: u32 format word, u32 generator, the 64-byte prime
// and the 64-byte server public value, all little-endian.
constexpr uint32_t NET_KEY_EXCHANGE_BLOCK_BYTES = 136;
constexpr uint32_t NET_KEY_EXCHANGE_NUMBER_BYTES = 64;
constexpr uint32_t NET_KEY_MIX_CONSTANTS = 10;
constexpr uint32_t NET_STORE_RSA_MODULUS_BYTES = 256;
constexpr uint32_t NET_STORE_RSA_EXPONENT = 65537;

// Sets bytes to NET_KEY_EXCHANGE_BLOCK_BYTES.
const uint8_t* NetKeysGetKeyExchangeBlock(uint32_t* bytes);
// NET_KEY_MIX_CONSTANTS words.
const uint32_t* NetKeysGetMixConstants();
// The modulus, NET_STORE_RSA_MODULUS_BYTES bytes, least significant first.
const uint8_t* NetKeysGetStoreRsaModulus();
