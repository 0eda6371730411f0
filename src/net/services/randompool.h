// The client's random pool: key-exchange seeds, message nonces, the OAEP
// seed and the seed of the login-address generator all come from it.
//
// The pool is 20 bytes, seeded from the kernel's random source on first use
// and stirred at every fill with the clocks and counters and a SHA-1 of
// itself. Fills take a lock: the game context and the socket thread draw
// from it, and two fills never return the same bytes.
#pragma once

#include <cstdint>

constexpr uint32_t RANDOM_POOL_BYTES = 20;

// Mixes the buffer's current bytes into the pool, then overwrites the
// buffer with pool output. bytes is at least 1.
void RandomPoolFill(uint32_t bytes, void* buf);
