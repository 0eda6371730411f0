/*
 * New takes a released index before it grows the record array; Delete nulls the slot whose index
 * it pushes.
 */
#include "base/rtl/container/idmanager.h"

CIdManager::CIdManager() { m_refArray.Add(nullptr); }

uint32_t CIdManager::New(void* record) {
    ASSERT(record);
    if (m_freeList.Count()) {
        uint32_t id = m_freeList.Top();
        m_freeList.SetCount(m_freeList.Count() - 1);
        m_refArray[id] = record;
        return id;
    }
    return m_refArray.Add(record);
}

bool CIdManager::Delete(uint32_t id) {
    if (!Validate(id))
        return false;
    m_refArray[id] = nullptr;
    m_freeList.Add(id);
    return true;
}

void CIdManager::Clear() {
    m_refArray.Free();
    m_freeList.Free();
    // Fills index 0 again, so that New cannot return 0.
    m_refArray.Add(nullptr);
}
