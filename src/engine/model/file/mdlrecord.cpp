#include "engine/model/file/mdlrecord.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/model.h"

#include <cstring>
#include <new>

namespace {

// The records by file, the unused ones, the records' counts and the unused
// list's switch.
struct CMdlRecordState {
    // Records join at the tail as they become unused with an expiry a fixed
    // time ahead, so list order is expiry order and a purge stops at the
    // first record still waiting.
    TList<CMdlFileRecord> unused{&CMdlFileRecord::m_unusedLink};
    THash<CMdlFileRecord, CMdlCacheKey> cache{&CMdlFileRecord::m_cacheLink};
    uint32_t recordCount = 0;
    uint32_t liveModels = 0;
    bool keepUnused = false;
};

CMdlRecordState s_records;

template <class T>
T* RecordCreate(const char16_t* name) {
    static_assert(sizeof(T) % alignof(char16_t) == 0);
    const size_t chars = StrLen(name) + 1;
    void* memory = ::operator new(sizeof(T) + chars * sizeof(char16_t));
    auto* copy = reinterpret_cast<char16_t*>(static_cast<uint8_t*>(memory) + sizeof(T));
    std::memcpy(copy, name, chars * sizeof(char16_t));
    return new (memory) T(copy);
}

void DestroyAllUnused() {
    while (CMdlFileRecord* record = s_records.unused.Head())
        delete record;
}

}  // namespace

CMdlFileRecord::CMdlFileRecord(uint32_t kind, const char16_t* name) : CMdlCacheKey(kind, name) {
    ++s_records.recordCount;
}

// The links leave their lists on their own as members go.
CMdlFileRecord::~CMdlFileRecord() { --s_records.recordCount; }

CMdlGeometryRecord::~CMdlGeometryRecord() {
    // What the instances made in the geometry (textures, material sets) goes
    // with it.
    ModelMtlGeometryFree(&m_geom);
    for (HHandle geoset : m_grGeosets)
        HandleCloseSafe(geoset);
    for (HHandle geoset : m_collisionGeosets)
        HandleCloseSafe(geoset);
}

CMdlSkeletonRecord::~CMdlSkeletonRecord() {
    MdlSkeletonRecordEmpty(this);
    if (m_parent)
        MdlRecordRelease(m_parent, false);
}

void MdlSkeletonRecordEmpty(CMdlSkeletonRecord* record) {
    // Taken out first: a release may destroy a record whose own lineage is
    // released in turn.
    std::vector<CMdlSkeletonRecord*> lineage = std::move(record->m_lineage);
    record->m_lineage.clear();
    record->m_skel = CModelSkeleton();
    for (CMdlSkeletonRecord* ancestor : lineage)
        if (ancestor)
            MdlRecordRelease(ancestor, false);
}

CMdlGeometryRecord* MdlGeometryRecordCreate(const char16_t* name) {
    return RecordCreate<CMdlGeometryRecord>(name ? name : u"");
}

CMdlSkeletonRecord* MdlSkeletonRecordCreate(const char16_t* name) {
    return RecordCreate<CMdlSkeletonRecord>(name ? name : u"");
}

CMdlFileRecord* MdlCacheFind(uint32_t kind, const char16_t* name) {
    return s_records.cache.Find(CMdlCacheKey(kind, name ? name : u""));
}

CMdlFileRecord* MdlCacheFindOrCreate(uint32_t kind, const char16_t* name, bool* created) {
    CMdlFileRecord* record = MdlCacheFind(kind, name);
    *created = !record;
    if (record)
        return record;
    if (kind == MDL_RECORD_GEOMETRY)
        record = MdlGeometryRecordCreate(name);
    else
        record = MdlSkeletonRecordCreate(name);
    s_records.cache.Add(record, record->GetHash());
    return record;
}

bool ModelFileIsCached(uint32_t kind, const char16_t* name) { return MdlCacheFind(kind, name) != nullptr; }

void MdlRecordAddInstance(CMdlFileRecord* record) {
    ASSERT_MSG(record, "node");
    record->m_unusedLink.Unlink();
    ++record->m_instanceCount;
}

void MdlRecordRelease(CMdlFileRecord* record, bool destroyNow) {
    ASSERT(record->m_instanceCount > 0);
    if (--record->m_instanceCount)
        return;
    ASSERT_MSG(!record->m_unusedLink.IsLinked(), "!s_unused.IsLinked(this)");
    if (destroyNow) {
        delete record;
        return;
    }
    record->m_expiry = TimeGetMs() + MDL_UNUSED_KEEP_MS;
    s_records.unused.Link(record, LIST_LINK_BEFORE);
}

void MdlLiveModelAdd() { ++s_records.liveModels; }

void MdlLiveModelRemove() {
    ASSERT_MSG(s_records.liveModels > 0, "s_liveModels > 0");
    if (--s_records.liveModels == 0 && !s_records.keepUnused) {
        DestroyAllUnused();
        ModelTexShutdown();
    }
}

uint32_t MdlLiveModelCount() { return s_records.liveModels; }

uint32_t MdlRecordCount() { return s_records.recordCount; }

uint32_t MdlUnusedCount() {
    uint32_t count = 0;
    for (CMdlFileRecord* record = s_records.unused.Head(); record; record = s_records.unused.Next(record))
        ++count;
    return count;
}

void ModelPurgeUnused() {
    const uint32_t now = TimeGetMs();
    // The tick wraps: compare by signed distance.
    while (CMdlFileRecord* record = s_records.unused.Head()) {
        if (int32_t(now - record->m_expiry) <= 0)
            break;
        delete record;
    }
}

void ModelKeepUnusedFiles(bool keep) { s_records.keepUnused = keep; }

void ModelShutdown() {
    // The queue's models hold records: it goes first.
    ModelPreloadShutdown();
    DestroyAllUnused();
    ModelTexShutdown();
}
