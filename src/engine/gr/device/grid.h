// DDI ids and device residency.
//
// The back end never holds front-end objects: every object it may mirror as
// a device resource carries a DDI id, a small number unique within its id
// type (DDI_ID_*, ddi.h), handed out by the id manager of that type. Command
// packets name objects by (type, id) and the accessors look ids up here.
//
// The residency book records, per device, which ids of each type the
// device's back end has built a resource for (the back end says so through
// IGrIdSetDirty), so that releasing or changing an object sends the destroy
// command (28) only to the devices that hold it. It also keeps, per device,
// the set of textures the back end is asked to upload at the next flush.
//
// The id managers lock and may be used from any thread; the residency book
// takes no lock: it is used on the game context's thread, which is also the
// back end's (the back end marks ids inside a flush).
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/mem/lock.h"
#include "engine/gr/device/ddi.h"

#include <cstdint>

// The base of every object the back end may name. The invariant
// (m_id != DDI_INVALID_ID) == (m_type < DDI_IDS) holds at all times.
class CGrIdObject : public CRefObject {
public:
    // Without an id; AssignId gives it one later.
    CGrIdObject() = default;
    // With an id from the manager of that type.
    explicit CGrIdObject(uint32_t type);
    // Gives the id up (sending command 28 to every device that holds it).
    ~CGrIdObject() override;

    void AssignId(uint32_t type);
    // Gives the id up now: every holding device gets command 28, then the id
    // goes back to its manager and the object has none.
    void ReleaseId();

    uint32_t Id() const { return m_id; }
    uint32_t IdType() const { return m_type; }

protected:
    uint32_t m_id = DDI_INVALID_ID;
    uint32_t m_type = DDI_IDS;
};

// One id manager per type: an array of objects indexed by id, whose entry 0
// never names an object (ids start at 1), and a stack of freed ids, handed
// out again last-in first-out before the array grows. Every operation holds
// the manager's lock.
class TIdMgr {
public:
    TIdMgr();
    ~TIdMgr();
    TIdMgr(const TIdMgr&) = delete;
    TIdMgr& operator=(const TIdMgr&) = delete;

    uint32_t Add(CGrIdObject* object);
    void Remove(uint32_t id);
    // Id 0 gives null; an id never handed out or freed asserts.
    CGrIdObject* Get(uint32_t id);
    // No assertion: whether the id names an object now.
    bool IsValid(uint32_t id);

private:
    Lock m_lock;
    TArray<CGrIdObject*> m_refArray LOCK_GUARDED_BY(m_lock);
    TArray<uint32_t> m_freeList LOCK_GUARDED_BY(m_lock);
};

// The manager of a type (type < DDI_IDS).
TIdMgr* GrIdMgr(uint32_t type);
// The object registered under (type, id). Nothing registered (id 0
// included) logs "Dereferenced id object of type %u is null." and asserts;
// an object of another type asserts.
CGrIdObject* GrIdGet(uint32_t type, uint32_t id);

// ---------------------------------------------------------------------------
// Residency book

// Accessor slot 18: the back end of deviceId now holds a resource for
// (type, id).
void IGrIdSetDirty(uint32_t deviceId, uint32_t type, uint32_t id);
// Whether deviceId's back end holds (type, id).
bool GrIdIsHeld(uint32_t deviceId, uint32_t type, uint32_t id);
// Every device holding (type, id), from the highest device id down, loses it
// and gets command 28 in its queue 0. Costs nothing for a type no device
// ever held.
void GrIdInvalidate(uint32_t type, uint32_t id);
// Every device holding the texture gets command 34 with the region (x0, y0,
// x1, y1) in its queue 1; the devices keep holding it.
void GrIdNotifyTextureModified(uint32_t textureId, const uint32_t* region);
// Marks ids[i] for upload at deviceId's next flush, skipping DDI_INVALID_ID
// and, with fewer than 32 ids, those whose bit i of mask is clear. Returns
// count. depth must not be negative and is not used otherwise.
uint32_t GrIdPreload(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, int32_t depth);
// The start of a flush: command 33 in queue 1 with the preload set, once the
// device has ever asked for one (then every flush sends it, bits or none).
void GrIdSendPreloads(uint32_t deviceId);
// The end of a flush: every preload bit clear, the set's length kept.
void GrIdClearPreloads(uint32_t deviceId);
// A device going away: its held and preload sets are freed.
void GrIdForgetDevice(uint32_t deviceId);
