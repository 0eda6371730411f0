// The key exchange and the keying of the stream cipher, both ends.
#pragma once

#include "base/crypt/crypt.h"

#include <cstdint>

// The block's format word; a block with another word (or another size)
// skips the exchange.
constexpr uint32_t MSG_KX_FORMAT = 1;
constexpr uint32_t MSG_KX_BLOCK_BYTES = 136;
constexpr uint32_t MSG_KX_NUMBER_BYTES = 64;
constexpr uint32_t MSG_KX_KEY_BYTES = 20;
// A handshake record: its type byte, its length byte (the whole record's,
// the head included), then what the type carries.
constexpr uint32_t MSG_KX_RECORD_TYPE = 0;
constexpr uint32_t MSG_KX_RECORD_LENGTH = 1;
constexpr uint32_t MSG_KX_RECORD_HEAD_BYTES = 2;
// Handshake record types and the server's answer's size.
constexpr uint8_t MSG_KX_RECORD_CLIENT_VALUE = 0;
constexpr uint8_t MSG_KX_RECORD_KEY = 1;
constexpr uint8_t MSG_KX_RECORD_REFUSED = 2;
constexpr uint32_t MSG_KX_KEY_RECORD_BYTES = MSG_KX_RECORD_HEAD_BYTES + MSG_KX_KEY_BYTES;
// The largest client record: the head and a 64-byte value.
constexpr uint32_t MSG_KX_CLIENT_RECORD_MAX = MSG_KX_RECORD_HEAD_BYTES + MSG_KX_NUMBER_BYTES;

// The client's half. From the 20 seed bytes, the private exponent; then the
// key material (the low 20 bytes of S^x mod p, zero-filled) and the client's
// handshake record {0, n + 2, C}. Returns the record's size, or 0 when the
// block is not a key-exchange block (the key material is then zero).
uint32_t MsgKxClient(uint32_t blockBytes, const void* block, const uint8_t seed[MSG_KX_KEY_BYTES],
                     uint8_t keyMaterial[MSG_KX_KEY_BYTES], uint8_t record[MSG_KX_CLIENT_RECORD_MAX]);

// The server's half, from the client's value as it came (valueBytes bytes,
// little-endian) and the server's secret exponent (little-endian): the
// answer record {1, 22, key XOR key material} that gives the client the
// connection key. False, before any arithmetic, for a value longer than the
// prime or outside 2 .. p - 2, or a block that is none.
bool MsgKxServerAccept(uint32_t blockBytes, const void* block, uint32_t secretBytes, const void* secret,
                       uint32_t valueBytes, const void* value, const uint8_t key[MSG_KX_KEY_BYTES],
                       uint8_t record[MSG_KX_KEY_RECORD_BYTES]);

// Keys one RC4 state: at most 20 key bytes (more is fatal), folded into 20
// zero bytes, mixed with the built-in constants, then the standard schedule.
void Rc4Init(CryptKey* state, const void* key, uint32_t bytes);
