/*
 * Implements two unrelated generators. Random and its range and float forms draw from a state in
 * the current property context's random slot, which a create callback fills with default seeds and
 * RandomSeed restarts. The RandomMinStd functions work only on the generator the caller passes in
 * and need no context.
 */
#include "base/rtl/context/pseudorandom.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"

namespace {

static_assert(sizeof(RandomState) == 16);

// The default context's generator: never freed.
RandomState s_defaultState = {RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2, RANDOM_DEFAULT_SEED1,
                              RANDOM_DEFAULT_SEED2};

void* RandomSlotCreate() { return RandomCreateState(); }

// Process exit runs this for the default context too, whose state is static and must not reach
// MemFree.
void RandomSlotDestroy(void* value) {
    if (value != &s_defaultState)
        MemFree(value);
}

struct RandomSlotRegistrar {
    RandomSlotRegistrar() {
        // Create callbacks do not run for the default context, so its slot is filled by hand; no
        // context is current during static initialisation.
        PropContextSetSlot(PROP_SLOT_RANDOM, &s_defaultState);
        PropRegisterSlotCreate(PROP_SLOT_RANDOM, RandomSlotCreate);
        PropRegisterSlotDestroy(PROP_SLOT_RANDOM, RandomSlotDestroy);
    }
} s_slotRegistrar;

RandomState* ContextState() {
    PropContext* context = PropContextGet();
    ASSERT(context);
    return static_cast<RandomState*>(context->slot[PROP_SLOT_RANDOM]);
}

constexpr float TWO_POW_MINUS_32 = 1.0f / 4294967296.0f;
constexpr float TWO_POW_MINUS_31 = 1.0f / 2147483648.0f;

}  // namespace

// Each half multiplies its low 16 bits and adds its high 16 as carry; neither sum exceeds 32 bits.
// From the default seeds the halves become 0x20870000 + 0x2087's low part shifted out, giving
// 0x30ED45A2.
uint32_t Random() {
    RandomState* state = ContextState();
    uint32_t state2 = 36969 * (state->state2 & 0xFFFF) + (state->state2 >> 16);
    // A half at 0 would stay 0 for good, so it restarts from its default.
    if (!state2)
        state2 = RANDOM_DEFAULT_SEED2;
    uint32_t state1 = 18000 * (state->state1 & 0xFFFF) + (state->state1 >> 16);
    if (!state1)
        state1 = RANDOM_DEFAULT_SEED1;
    state->state2 = state2;
    state->state1 = state1;
    return (state2 << 16) + state1;
}

int32_t RandomRange(int32_t min, int32_t max) {
    if (NEVER(max <= min))
        return min;
    // The span is taken unsigned so that ranges wider than 2^31 work too.
    uint32_t span = uint32_t(max) - uint32_t(min);
    return int32_t(uint32_t(min) + Random() % span);
}

// Conversion to float rounds draws near 2^32 up to 2^32, which is why 1 is included.
float RandomFloat() { return float(Random()) * TWO_POW_MINUS_32; }

float RandomFloatRange(float min, float max) { return min + RandomFloat() * (max - min); }

void RandomSeed(uint32_t seed1, uint32_t seed2) {
    RandomState* state = ContextState();
    state->seed1 = seed1 ? seed1 : RANDOM_DEFAULT_SEED1;
    state->seed2 = seed2 ? seed2 : RANDOM_DEFAULT_SEED2;
    state->state1 = state->seed1;
    state->state2 = state->seed2;
}

RandomState* RandomCreateState() {
    // The memory is not zeroed, so all four fields are set.
    RandomState* state = static_cast<RandomState*>(MEM_ALLOC(sizeof(RandomState)));
    *state = {RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2, RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2};
    return state;
}

void RandomMinStdSeed(RandomMinStd* generator, uint32_t seed) {
    if (!seed)
        seed = RANDOM_MINSTD_DEFAULT_SEED;
    generator->seed = seed;
    generator->state = seed;
}

uint32_t RandomMinStdNext(RandomMinStd* generator) {
    // Schrage's method in wrapping 32-bit arithmetic: the wrapped product and
    // the wrapped correction differ by 48271 * (s mod 44488) - 3399 * (s / 44488).
    uint32_t s = generator->state;
    // For s = 48271 the quotient is 1, and 48271 * 48271 - 0x7FFFFFFF gives 182605794.
    uint32_t v = s * 48271u - (s / 44488u) * 0x7FFFFFFFu;
    // Clearing the sign bit adds 2^31, not the modulus 2^31 - 1: a difference of -1 becomes
    // 0x7FFFFFFF.
    if (int32_t(v) < 0)
        v &= 0x7FFFFFFFu;
    // A state of 0 would repeat for ever. State 0x7FFFFFFF leads here.
    if (!v)
        v = RANDOM_MINSTD_DEFAULT_SEED;
    generator->state = v;
    return v;
}

float RandomMinStdFloat(RandomMinStd* generator) {
    return float(RandomMinStdNext(generator)) * TWO_POW_MINUS_31;
}

int32_t RandomMinStdRange(RandomMinStd* generator, int32_t min, int32_t max) {
    // Both ends count, so 5 to 5 has span 1 and gives 5, yet still uses up one draw.
    uint32_t span = uint32_t(max) - uint32_t(min) + 1;
    uint32_t next = RandomMinStdNext(generator);
    // A span of 0 is the whole 32-bit range.
    return int32_t(uint32_t(min) + (span ? next % span : next));
}
