// A bounded cache of icon textures by 32-bit key with least-recently-used
// eviction: a hash from key to entry and a recency list (oldest first).
// Each kind of icon derives and says how a texture is made for a key.
// The cache keeps its own texture reference per entry; callers duplicate
// what they keep, so a texture stays valid for them after eviction.
#pragma once

#include "base/rtl/container/hash.h"
#include "base/rtl/container/list.h"
#include "engine/gr/gr.h"

#include <cstdint>

struct CIconEntry : THashKeyVal<uint32_t> {
    HGrTexture texture = nullptr;
    CHashLink m_hashLink;
    TLink m_recencyLink;
};

class TIconCache {
public:
    explicit TIconCache(uint32_t maxCount);
    virtual ~TIconCache();
    TIconCache(const TIconCache&) = delete;
    TIconCache& operator=(const TIconCache&) = delete;

    // The cache's own texture for key (nonzero), loaded on a miss; the
    // entry becomes the most recent.
    HGrTexture Lookup(uint32_t key);
    // Drops the key's entry, if any.
    void Drop(uint32_t key);
    // Drops every entry.
    void Clear();

    uint32_t Count() const { return m_count; }
    uint32_t MaxCount() const { return m_maxCount; }
    // The entries from least to most recently used.
    const CIconEntry* Oldest() const { return m_recency.Head(); }
    const CIconEntry* Newer(const CIconEntry* entry) const { return m_recency.Next(entry); }

protected:
    // A new texture for key: the kind's loader. Never null.
    virtual HGrTexture Load(uint32_t key) = 0;

private:
    void Destroy(CIconEntry* entry);

    uint32_t m_maxCount;
    uint32_t m_count = 0;
    THash<CIconEntry, THashKeyVal<uint32_t>> m_hash{&CIconEntry::m_hashLink};
    TList<CIconEntry> m_recency{&CIconEntry::m_recencyLink};
};
