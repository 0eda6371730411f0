#include "ui/game/skills/gmsktexcache.h"

#include "base/rtl/container/hash.h"
#include "base/rtl/container/list.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "ui/controls/uiclassart.h"

namespace {

// Loaded in the background and kept in memory (texture flags 16 and 32).
constexpr uint32_t ICON_TEXTURE_FLAGS = 48;
constexpr uint32_t CACHE_SLOTS = 8;

struct CTextureRecord : THashKeyVal<uint32_t> {
    CHashLink m_hashLink;
    TLink m_useLink;
    HGrTexture texture = nullptr;
    uint32_t m_referenceCount = 0;
};

struct CIconTextureCache {
    THash<CTextureRecord, THashKeyVal<uint32_t>> m_textureTable{&CTextureRecord::m_hashLink};
    TList<CTextureRecord> m_useOrder{&CTextureRecord::m_useLink};   // least recently used first
    uint32_t m_textureCount = 0;
    bool m_hasFormat = false;
    IconCacheFormat m_format{};

    CIconTextureCache() { m_textureTable.SetSlotCount(CACHE_SLOTS); }
};

CIconTextureCache* s_cache = nullptr;

CTextureRecord* Find(uint32_t fileId) {
    ASSERT_MSG(s_cache, "s_iconTextureCache");
    return s_cache->m_textureTable.Find(THashKeyVal<uint32_t>(fileId));
}

HGrTexture LoadTexture(uint32_t fileId) {
    HGrTexture loaded = GrTextureCreateFromFile(UiArtName(fileId), ICON_TEXTURE_FLAGS);
    if (!s_cache->m_hasFormat)
        return loaded;
    const GrDims dims{s_cache->m_format.width, s_cache->m_format.height};
    HGrTexture converted = GrTextureCreateEmpty(s_cache->m_format.format, &dims, 0, ICON_TEXTURE_FLAGS);
    const GrPoint origin{0, 0};
    GrTextureBltWhole(converted, &origin, loaded, 0);
    HandleClose(loaded);
    return converted;
}

CTextureRecord* FindOrLoad(uint32_t fileId) {
    if (CTextureRecord* record = Find(fileId))
        return record;
    auto* record = new CTextureRecord;
    record->m_key = fileId;
    record->texture = LoadTexture(fileId);
    s_cache->m_textureTable.Add(record, THashKeyVal<uint32_t>::GetHash(fileId));
    s_cache->m_useOrder.Link(record, LIST_LINK_BEFORE);
    ++s_cache->m_textureCount;
    return record;
}

void Free(CTextureRecord* record) {
    HandleClose(record->texture);
    record->m_hashLink.Unlink();
    record->m_useLink.Unlink();
    delete record;
    --s_cache->m_textureCount;
}

void Touch(CTextureRecord* record) { s_cache->m_useOrder.Link(record, LIST_LINK_BEFORE); }

}  // namespace

void IconCacheCreate() {
    ASSERT_MSG(!s_cache, "!s_iconTextureCache");
    s_cache = new CIconTextureCache;
}

void IconCacheDestroy() {
    ASSERT_MSG(s_cache, "s_iconTextureCache");
    while (CTextureRecord* record = s_cache->m_useOrder.Head()) {
        ASSERT_MSG(!record->m_referenceCount, "!texture->m_referenceCount");
        Free(record);
    }
    ASSERT_MSG(!s_cache->m_textureCount, "!m_textureCount");
    delete s_cache;
    s_cache = nullptr;
}

bool IconCacheExists() { return s_cache != nullptr; }

void IconCacheSetFormat(const IconCacheFormat* format) {
    ASSERT_MSG(s_cache, "s_iconTextureCache");
    s_cache->m_hasFormat = format != nullptr;
    s_cache->m_format = format ? *format : IconCacheFormat{};
}

void IconCacheAddRef(uint32_t fileId, HGrTexture* out) {
    CTextureRecord* record = FindOrLoad(fileId);
    ++record->m_referenceCount;
    if (out)
        *out = HandleDuplicate(record->texture);
    Touch(record);
}

void IconCacheGet(uint32_t fileId, HGrTexture* out) {
    CTextureRecord* record = Find(fileId);
    ASSERT_MSG(record, "texture");
    ASSERT_MSG(record->m_referenceCount, "texture->m_referenceCount");
    ASSERT_MSG(out, "texture");
    *out = HandleDuplicate(record->texture);
    Touch(record);
}

void IconCacheRelease(uint32_t fileId) {
    CTextureRecord* record = Find(fileId);
    ASSERT_MSG(record, "texture");
    ASSERT_MSG(record->m_referenceCount, "texture->m_referenceCount");
    --record->m_referenceCount;
}

void IconCachePreload(uint32_t fileId) { FindOrLoad(fileId); }

void IconCacheTrim(uint32_t keep) {
    ASSERT_MSG(s_cache, "s_iconTextureCache");
    CTextureRecord* record = s_cache->m_useOrder.Head();
    while (record && s_cache->m_textureCount > keep) {
        CTextureRecord* next = s_cache->m_useOrder.Next(record);
        if (!record->m_referenceCount)
            Free(record);
        record = next;
    }
}

uint32_t IconCacheCount() { return s_cache ? s_cache->m_textureCount : 0; }

uint32_t IconCacheRefCount(uint32_t fileId) {
    const CTextureRecord* record = s_cache ? Find(fileId) : nullptr;
    return record ? record->m_referenceCount : 0;
}

bool IconCacheHas(uint32_t fileId) { return s_cache && Find(fileId); }

std::vector<uint32_t> IconCacheOrder() {
    std::vector<uint32_t> order;
    if (s_cache)
        for (const CTextureRecord* r = s_cache->m_useOrder.Head(); r; r = s_cache->m_useOrder.Next(r))
            order.push_back(r->m_key);
    return order;
}
