/*
 * Picks capacities for growable arrays, obtains their storage and copies their elements as bytes.
 * The buffer step does not free the old block: when a different pointer comes back, the caller
 * still owns the old one and has to copy from it and free it.
 */
#include "base/rtl/mem/array.h"

uint32_t ArrayCalcAlloc(uint32_t requested, uint32_t current, uint32_t* chunk) {
    if (!current)
        return requested;
    // Doubled in 64 bits, since a capacity of 2^31 or more would wrap.
    uint64_t twice = uint64_t(current) * 2;
    if (requested >= twice && requested >= *chunk)
        return requested;
    if (requested < *chunk)
        return uint32_t(requested > twice ? requested : twice);
    // chunk <= requested < 2 * current
    if (uint64_t(requested) >= uint64_t(current) + *chunk)
        return uint32_t((uint64_t(requested) + *chunk - 1) / *chunk * *chunk);
    if (uint64_t(requested) >= uint64_t(*chunk) * 16)
        *chunk *= 2;
    return current + *chunk;
}

void* ArrayReallocBuffer(void* old, size_t bytes) {
    if (!bytes)
        return nullptr;
    if (old && MemRealloc(old, bytes, MEM_FLAG_GROW_IN_PLACE, __FILE__, __LINE__))
        return old;
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void ArrayCopy(void* destBlock, const void* sourceBlock, uint32_t elements, size_t elementBytes) {
    auto* dest = static_cast<uint8_t*>(destBlock);
    auto* source = static_cast<const uint8_t*>(sourceBlock);
    size_t count = elements * elementBytes;
    ASSERT((dest + count <= source) || (source + count <= dest));
    MemCopy(dest, source, count);
}
