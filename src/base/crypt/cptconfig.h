// Built-in constants of the key derivation. The tools that write enciphered
// string records derive their keys with the same values, so a change here is
// a change of that format: keep them in this one place.
#pragma once

#include <cstdint>

// Rounds of the mixing, and one additive constant per group of five steps.
constexpr uint32_t CRYPT_DERIVE_ROUNDS = 4;
constexpr uint32_t CRYPT_DERIVE_CONSTANTS[CRYPT_DERIVE_ROUNDS] = {0x3C6EF372, 0x9B05688C,
                                                                  0x1F83D9AB, 0xA54FF53A};
