// Ids for records that others name by number: an id is an index into an
// array of record pointers (`m_refArray`). Index 0 is null from the start and
// never handed out, so 0 can mean "no record"; a released index goes on a
// free list and the most recently released one is handed out first.
//
// Ids come back from the UI and from files, so Validate bounds every id and
// the look-ups answer null for an id that names nothing. One owner; no lock.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

class CIdManager {
public:
    CIdManager();
    CIdManager(const CIdManager&) = delete;
    CIdManager& operator=(const CIdManager&) = delete;

    // The id of a new entry for record, which must not be null.
    uint32_t New(void* record);
    // Releases a live id; false (and nothing changes) for an id that names
    // no record.
    bool Delete(uint32_t id);
    // True when id is below the array's count and names a live record.
    bool Validate(uint32_t id) const { return id < m_refArray.Count() && m_refArray[id]; }
    // The record of a live id, null otherwise.
    void* Get(uint32_t id) const { return Validate(id) ? m_refArray[id] : nullptr; }
    // Forgets every record; the next id is 1 again.
    void Clear();

    // The array's count: one more than the highest id handed out so far.
    uint32_t Count() const { return m_refArray.Count(); }

    TArray<void*> m_refArray;

private:
    TArray<uint32_t> m_freeList;
};

// The same with the record's type.
template <class T>
class TIdManager : public CIdManager {
public:
    uint32_t New(T* record) { return CIdManager::New(record); }
    T* Get(uint32_t id) const { return static_cast<T*>(CIdManager::Get(id)); }
};
