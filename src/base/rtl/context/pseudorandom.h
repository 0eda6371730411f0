// Pseudo-random numbers for gameplay and UI: a multiply-with-carry generator
// per property context, and small minimal-standard generators that modules
// embed for sequences that repeat from run to run.
//
// Neither is fit for secrets: key material comes from the kernel through
// CryptRandomFill (base/crypt/crypt.h).
#pragma once

#include <cstdint>

constexpr uint32_t RANDOM_DEFAULT_SEED1 = 0x1F123BB5;
constexpr uint32_t RANDOM_DEFAULT_SEED2 = 0x159A55E5;

// The per-context generator's state, in the context's random slot.
struct RandomState {
    uint32_t seed1;
    uint32_t seed2;
    uint32_t state1;
    uint32_t state2;
};

// The calling thread's context generator; a current property context is
// required (every caller runs inside an event context).
uint32_t Random();
int32_t RandomRange(int32_t min, int32_t max);       // [min, max), max > min
float RandomFloat();                                 // [0, 1]
float RandomFloatRange(float min, float max);
void RandomSeed(uint32_t seed1, uint32_t seed2);     // 0 takes the default seed
RandomState* RandomCreateState();                    // default seeds; MemFree it

// Park-Miller minimal standard with multiplier 48271. Its sign correction is
// one more than the textbook one; stored sequences depend on that.
constexpr uint32_t RANDOM_MINSTD_DEFAULT_SEED = 123459876;
struct RandomMinStd {
    uint32_t seed;
    uint32_t state;
};
void RandomMinStdSeed(RandomMinStd* generator, uint32_t seed);   // 0 takes the default
uint32_t RandomMinStdNext(RandomMinStd* generator);              // 1 .. 2^31 - 1
float RandomMinStdFloat(RandomMinStd* generator);
int32_t RandomMinStdRange(RandomMinStd* generator, int32_t min, int32_t max);   // [min, max]
