// A set of non-zero 32-bit ids with open addressing, for modules that must
// remember quickly which ids they have seen. 0 marks an empty slot, so it is
// not a valid id. One owner; no lock.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

class CIdCache {
public:
    // Only while the set is empty: room for n ids at half load (2n slots,
    // rounded up to a power of two), all empty.
    void Init(uint32_t n);
    // 1 when added, 0 when already there. The set does not grow here: a full
    // table is a fatal assertion.
    int Add(uint32_t id);
    // Adds n ids, rebuilding the table first when it would pass two thirds.
    void AddMany(uint32_t n, const uint32_t* ids);
    int Contains(uint32_t id) const;
    // Empties every slot and keeps the slot count.
    void Clear();

    uint32_t Count() const { return m_count; }
    uint32_t Slots() const { return m_slots.Count(); }

private:
    void Resize(uint32_t slots);

    uint32_t m_count = 0;
    uint32_t m_mask = 0;   // slot count - 1
    TArray<uint32_t> m_slots;
};
