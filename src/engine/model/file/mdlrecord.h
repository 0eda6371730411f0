// The shared records of a model file: its geometry and its skeleton, read
// once and used by every instance made from the file.
//
// A record counts its holders. When the last one lets go the record is not
// destroyed but joins the unused list for at least a second, so that a model
// that goes and soon comes back (an agent leaving view and returning) does
// not read its file again. ModelPurgeUnused destroys what has waited long
// enough. Everything here runs on the thread that owns the models.
#pragma once

#include "base/rtl/shared/handle.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/container/list.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/model.h"

#include <cstdint>
#include <vector>

constexpr uint32_t MDL_RECORD_SKELETON = 0;
constexpr uint32_t MDL_RECORD_GEOMETRY = 1;
// How long an unused record waits before a purge may destroy it.
constexpr uint32_t MDL_UNUSED_KEEP_MS = 1000;

// The model cache's key: the kind and the file name, the name compared
// without regard to ASCII case.
struct CMdlCacheKey {
    uint32_t m_kind = 0;   // MDL_RECORD_*
    const char16_t* m_name = u"";

    CMdlCacheKey() = default;
    CMdlCacheKey(uint32_t kind, const char16_t* name) : m_kind(kind), m_name(name) {}
    uint32_t GetHash() const { return StrHashI(m_name); }
    bool operator==(const CMdlCacheKey& other) const {
        return m_kind == other.m_kind && !StrCmpI(m_name, other.m_name);
    }
};

// The common part of both records. The name lives in the same allocation,
// right behind the record, so a record is one block however long its name.
class CMdlFileRecord : public CMdlCacheKey {
public:
    CMdlFileRecord(const CMdlFileRecord&) = delete;
    CMdlFileRecord& operator=(const CMdlFileRecord&) = delete;
    virtual ~CMdlFileRecord();
    // The record and its name were one raw allocation.
    static void operator delete(void* memory) { ::operator delete(memory); }

    const char16_t* Name() const { return m_name; }

    uint32_t m_instanceCount = 0;
    std::vector<uint8_t> m_data;     // the file's bytes as the loader keeps them
    uint32_t m_expiry = 0;           // TimeGetMs after which an unused record may go
    TLink m_unusedLink;
    CHashLink m_cacheLink;           // in the model cache for the record's whole life

protected:
    CMdlFileRecord(uint32_t kind, const char16_t* name);
};

class CMdlGeometryRecord : public CMdlFileRecord {
public:
    explicit CMdlGeometryRecord(const char16_t* name) : CMdlFileRecord(MDL_RECORD_GEOMETRY, name) {}
    ~CMdlGeometryRecord() override;   // closes the graphics handles the builds made
    CModelGeometry m_geom;

    // What the first instance build adds (the binding and the geosets), kept
    // for every later instance of the record.
    bool m_bound = false;
    // The skeleton the content last passed the build's checks with, and
    // whether it did: a refused pair builds placeholders without checking again.
    const CMdlFileRecord* m_checkedSkel = nullptr;
    bool m_refused = false;
    std::vector<uint32_t> m_layeredKeyLists;   // per layered material: 1-based key list at 80, 0 none
    std::vector<uint32_t> m_binaryKeyLists;    // per binary material, likewise
    std::vector<uint32_t> m_layerTexTransform; // per layer: the texture transform slot it reads
    std::vector<uint32_t> m_constKeyLists;     // per binary material constant: 1-based list index, 0 none
    std::vector<uint32_t> m_uvAnimSlots;       // per binary UV animation: its texture transform slot
    std::vector<HHandle> m_grGeosets;          // HGrGeoset: every level 0, then every level 1, then level 2
    // HGrGeoset per collision mesh (null for one without triangles), made
    // by the first collision query or display that needs them.
    std::vector<HHandle> m_collisionGeosets;
    bool m_collisionMade = false;
};

class CMdlSkeletonRecord : public CMdlFileRecord {
public:
    explicit CMdlSkeletonRecord(const char16_t* name) : CMdlFileRecord(MDL_RECORD_SKELETON, name) {}
    // Releases the lineage records it holds, and the parent.
    ~CMdlSkeletonRecord() override;
    CModelSkeleton m_skel;           // starts with the default bounding cylinders (36, 72, 0)
    // A composite's own skeleton (and each of its lineage records) is a copy
    // of the loaded record it was derived from, which it holds one instance
    // count of; null for a loaded record.
    CMdlSkeletonRecord* m_parent = nullptr;
    // The skeleton records of the lineage names (m_skel.lineage), each
    // holding one instance count of this record; null where not loaded.
    std::vector<CMdlSkeletonRecord*> m_lineage;
};

// A skeleton record back to a fresh skeleton: its lineage records are
// released and its bounding cylinders are the defaults again.
void MdlSkeletonRecordEmpty(CMdlSkeletonRecord* record);

// A fresh record with a copy of name (empty for a composite's own geometry),
// held by no one and on no list.
CMdlGeometryRecord* MdlGeometryRecordCreate(const char16_t* name);
CMdlSkeletonRecord* MdlSkeletonRecordCreate(const char16_t* name);

// The model cache: every record that exists, found by kind and name.
CMdlFileRecord* MdlCacheFind(uint32_t kind, const char16_t* name);
// The cached record of that kind and name, or a fresh empty one added to the
// cache (created set) for the caller to fill.
CMdlFileRecord* MdlCacheFindOrCreate(uint32_t kind, const char16_t* name, bool* created);
bool ModelFileIsCached(uint32_t kind, const char16_t* name);

// A new holder: an unused record is taken off the unused list.
void MdlRecordAddInstance(CMdlFileRecord* record);
// A holder lets go. The last one destroys the record at once (destroyNow) or
// puts it at the end of the unused list to expire MDL_UNUSED_KEEP_MS later.
void MdlRecordRelease(CMdlFileRecord* record, bool destroyNow);

// The live instances: when the last goes before the game keeps unused files,
// every unused record is destroyed at once, and the material part shuts down.
void MdlLiveModelAdd();
void MdlLiveModelRemove();
uint32_t MdlLiveModelCount();


// Records that exist, used or not, and those waiting on the unused list.
uint32_t MdlRecordCount();
uint32_t MdlUnusedCount();

// Destroys the unused records that have expired, oldest first.
void ModelPurgeUnused();
// ModelKeepUnusedFiles and ModelShutdown, which the client's start-up and
// close call, are in model.h.
