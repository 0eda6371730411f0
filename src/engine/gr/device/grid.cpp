#include "engine/gr/device/grid.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"

CGrIdObject::CGrIdObject(uint32_t type) { AssignId(type); }

CGrIdObject::~CGrIdObject() {
    ASSERT((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS));
    if (m_id != DDI_INVALID_ID)
        ReleaseId();
}

void CGrIdObject::AssignId(uint32_t type) {
    ASSERT(type < DDI_IDS);
    ASSERT(m_id == DDI_INVALID_ID);
    ASSERT(m_type == DDI_IDS);
    m_id = GrIdMgr(type)->Add(this);
    m_type = type;
}

void CGrIdObject::ReleaseId() {
    ASSERT(m_id != DDI_INVALID_ID);
    ASSERT(m_type < DDI_IDS);
    // The destroy commands go out before the id is free, so that in any one
    // flush the back end drops the old object before the id names a new one.
    GrIdInvalidate(m_type, m_id);
    GrIdMgr(m_type)->Remove(m_id);
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

TIdMgr::TIdMgr() {
    LockInit(&m_lock);
    LockHold hold(&m_lock);
    m_refArray.Add(nullptr);
}

TIdMgr::~TIdMgr() { LockDestroy(&m_lock); }

uint32_t TIdMgr::Add(CGrIdObject* object) {
    ASSERT(object);
    LockHold hold(&m_lock);
    if (m_freeList.Count()) {
        uint32_t id = m_freeList.Top();
        m_freeList.SetCount(m_freeList.Count() - 1);
        m_refArray[id] = object;
        return id;
    }
    return m_refArray.Add(object);
}

void TIdMgr::Remove(uint32_t index) {
    LockHold hold(&m_lock);
    ASSERT(index < m_refArray.Count());
    ASSERT(m_refArray[index]);
    m_refArray[index] = nullptr;
    m_freeList.Add(index);
}

CGrIdObject* TIdMgr::Get(uint32_t index) {
    LockHold hold(&m_lock);
    ASSERT(index < m_refArray.Count());
    ASSERT(!index || m_refArray[index]);
    return m_refArray[index];
}

bool TIdMgr::IsValid(uint32_t index) {
    LockHold hold(&m_lock);
    return index < m_refArray.Count() && m_refArray[index];
}

TIdMgr* GrIdMgr(uint32_t type) {
    ASSERT(type < DDI_IDS);
    // Never torn down: objects that outlive the statics still give their
    // ids back.
    static TIdMgr* s_managers = new TIdMgr[DDI_IDS];
    return &s_managers[type];
}

CGrIdObject* GrIdGet(uint32_t type, uint32_t id) {
    CGrIdObject* ptr = GrIdMgr(type)->Get(id);
    if (!ptr)
        LogMsg(LOG_SEVERITY_ERROR, "Dereferenced id object of type %u is null.\n", type);
    ASSERT(ptr);
    ASSERT_MSG(ptr->IdType() == type, "ptr->m_type == type");
    return ptr;
}
