// The icon cache.
#include "ui/icons/uiiconcache.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"

// Keeps up to maxCount textures, each entry linked into both a key hash and a recency list. A miss
// loads the texture first, then takes a new record while there is room or recycles the oldest one.
// Callers get the cache's own handle, which a later eviction, Drop or Clear closes.
TIconCache::TIconCache(uint32_t maxCount) : m_maxCount(maxCount) {
    ASSERT_MSG(maxCount, "maxCount");
}

TIconCache::~TIconCache() { Clear(); }

void TIconCache::Destroy(CIconEntry* entry) {
    if (entry->texture)
        HandleClose(entry->texture);
    entry->m_hashLink.Unlink();
    entry->m_recencyLink.Unlink();
    delete entry;
}

HGrTexture TIconCache::Lookup(uint32_t key) {
    ASSERT_MSG(key, "id");
    const THashKeyVal<uint32_t> wanted(key);
    CIconEntry* entry = m_hash.Find(wanted);
    if (!entry) {
        HGrTexture texture = Load(key);
        if (m_count < m_maxCount) {
            entry = new CIconEntry;
            ++m_count;
        } else {
            // The least recently used entry goes; its record takes the new
            // key, which spares an allocation on every miss of a full cache.
            entry = m_recency.Head();
            if (entry->texture)
                HandleClose(entry->texture);
            entry->m_hashLink.Unlink();
        }
        // A recycled record leaves m_count as it was; only the branch that allocates raises it.
        entry->m_key = key;
        entry->texture = texture;
        m_hash.Add(entry, wanted.GetHash());
    }
    // Hits, new entries and recycled ones all pass here. A hit or recycled record is still in the
    // list, so this moves it to the most recent end.
    m_recency.Link(entry, LIST_LINK_BEFORE);
    return entry->texture;
}

void TIconCache::Drop(uint32_t key) {
    CIconEntry* entry = m_hash.Find(THashKeyVal<uint32_t>(key));
    if (!entry)
        return;
    Destroy(entry);
    --m_count;
}

void TIconCache::Clear() {
    while (CIconEntry* entry = m_hash.Head())
        Destroy(entry);
    m_count = 0;
}
