/*
 * Stores ids in a power-of-two table: the low bits of an id pick its start slot, and a collision
 * steps to the next slot, wrapping at the end. Single ids are not removed, so Add and Contains can
 * both stop at the first empty slot.
 */
#include "base/rtl/container/idset.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include <bit>

void CIdCache::Resize(uint32_t slots) {
    // The mask needs a power of two: 6 slots become 8, mask 7.
    slots = std::bit_ceil(slots ? slots : 1u);
    m_slots.SetAlloc(slots, slots);
    m_mask = slots - 1;
    Clear();
}

void CIdCache::Init(uint32_t n) {
    ASSERT(!m_count);
    Resize(2 * n);
}

int CIdCache::Add(uint32_t id) {
    if (NEVER(!m_slots.Count()))
        Resize(2);   // a set that was never sized
    uint32_t* slots = m_slots.Ptr();
    uint32_t start = id & m_mask;
    uint32_t index = start;
    for (;;) {
        if (slots[index] == id)
            return 0;
        if (!slots[index]) {
            slots[index] = id;
            ++m_count;
            return 1;
        }
        index = (index + 1) & m_mask;
        ASSERT(index != start);
    }
}

void CIdCache::AddMany(uint32_t n, const uint32_t* ids) {
    // Repeats and ids already present count as new, so a rebuild can come early. A table without
    // slots always takes the rebuild.
    if (uint64_t(m_count + n) * 3 < uint64_t(m_slots.Count()) * 2) {
        for (uint32_t i = 0; i < n; ++i)
            Add(ids[i]);
        return;
    }
    // Copied out first, because Resize wipes the slots.
    TArray<uint32_t> all;
    all.SetAlloc(m_count + n, 0);
    for (uint32_t id : m_slots) {
        if (id)
            all.Add(id);
    }
    for (uint32_t i = 0; i < n; ++i)
        all.Add(ids[i]);
    m_count = 0;
    Resize(2 * all.Count());
    for (uint32_t id : all)
        Add(id);
}

int CIdCache::Contains(uint32_t id) const {
    // 0 would find the first empty slot.
    if (!m_count || !id)
        return 0;
    const uint32_t* slots = m_slots.Ptr();
    uint32_t start = id & m_mask;
    uint32_t index = start;
    do {
        if (slots[index] == id)
            return 1;
        if (!slots[index])
            return 0;
        index = (index + 1) & m_mask;
    } while (index != start);
    return 0;
}

void CIdCache::Clear() {
    m_count = 0;
    if (m_slots.Count())
        MemZero(m_slots.Ptr(), m_slots.Bytes());
}
