// Cipher keys as handles: one handle is one continuous key stream that the
// modules share by reference.
#pragma once

#include "base/crypt/crypt.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"

constexpr uint32_t CRYPT_KEY_TAG = HandleTag("cryp");

using HCryptKey = HHandle;

// Runs the key schedule over bytes (at least one) of key data. Close the
// handle with HandleClose; the key state is wiped when the last reference goes.
HCryptKey CryptKeyCreate(uint32_t algorithm, uint32_t bytes, const void* data);
// Sets output to bytes bytes: input combined with the key's next key-stream
// bytes. Enciphering and deciphering are the same.
void CryptProcess(HCryptKey key, TArray<uint8_t>* output, uint32_t bytes, const void* input);
// Sets output to the 20-byte key derived from bytes bytes of data.
void CryptKeyDerive(uint32_t algorithm, uint32_t unused, uint32_t bytes, const void* data,
                    TArray<uint8_t>* output);
