// Intrusive hash tables.
//
// Like the lists, a table never owns its nodes: each node carries a hash link
// block (its precomputed hash, its link in the table's full list and its link
// in one slot list), and the owner allocates and frees the nodes. Only the
// slot array is ever allocated. Iteration goes through the full list, in
// insertion order unless the owner moves nodes with Relink, so the hash
// function never shows in any order the program can observe.
//
// The slot count is a power of two from 8 (set at initialisation) up to
// HASH_MAX_SLOTS. Growth follows chain length rather than load: an Add whose
// slot already holds HASH_GROW_CHAIN nodes first doubles the slots, until the
// maximum; past it, chains just grow. Rehashing reuses the stored hashes.
//
// Duplicate keys are not detected (owners look the key up first); Find
// returns the earliest node of the key's slot list that matches, which for
// equal keys is the one added first.
//
//   struct CFile : THashKeyVal<unsigned> {
//       CHashLink m_hashLink;
//       ...
//   };
//   THash<CFile> files(&CFile::m_hashLink);
//   file->m_key = id;
//   files.Add(file, THashKeyVal<unsigned>::GetHash(id));
//   CFile* found = files.Find(THashKeyVal<unsigned>(id));
//   for (CFile* f = files.Head(); f; f = files.Next(f)) ...
//   delete file;   // its links unlink themselves
//
// None of this locks; a table shared between threads is guarded by its
// owner's lock. A node on a table must not move in memory.
#pragma once

#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/container/list.h"
#include "base/rtl/str/str.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

constexpr uint32_t HASH_INITIAL_SLOTS = 8;
constexpr uint32_t HASH_MAX_SLOTS = 1024;
// The chain length at which an Add doubles the slots first.
constexpr uint32_t HASH_GROW_CHAIN = 4;

// The system's table of 256 pseudo-random 32-bit words that spreads keys
// over slots. Shared by everything that mixes bytes in memory; nothing that
// reaches disk or wire depends on it.
extern const uint32_t HASH_MIX_TABLE[256];
constexpr uint32_t HASH_MIX_START = 0x325D1EAE;

// The byte mix of every value-keyed table: from HASH_MIX_START, each byte in
// memory order adds (T[h >> 24] ^ T[byte] ^ (h >> 6)), wrapping at 32 bits.
inline uint32_t HashMixBytes(const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = HASH_MIX_START;
#pragma GCC unroll 16
    for (size_t i = 0; i < bytes; ++i)
        h += HASH_MIX_TABLE[h >> 24] ^ HASH_MIX_TABLE[p[i]] ^ (h >> 6);
    return h;
}

// The hash link block inside each node.
struct CHashLink {
    uint32_t m_hash = 0;
    TLink m_linkToFull;   // in the table's full list
    TLink m_linkToSlot;   // in the list of slot (m_hash & slot mask)

    bool IsLinked() const { return m_linkToFull.IsLinked(); }
    // Takes the node out of its table; harmless when it is not on one.
    void Unlink() {
        m_linkToFull.Unlink();
        m_linkToSlot.Unlink();
    }
};

// Keys. A node derives from its key type; a key type gives GetHash() and
// operator==, and Find takes a key object of that type.

// A key that is one value (unsigned by default) at the start of the node,
// hashed by the byte mix over its bytes.
template <class V = unsigned>
struct THashKeyVal {
    static_assert(std::is_trivially_copyable_v<V>, "keys are hashed as bytes");

    V m_key;

    THashKeyVal() = default;
    explicit THashKeyVal(const V& key) : m_key(key) {}

    static uint32_t GetHash(const V& key) { return HashMixBytes(&key, sizeof(key)); }
    uint32_t GetHash() const { return GetHash(m_key); }
    bool operator==(const THashKeyVal& other) const { return m_key == other.m_key; }
};

// A wide string key, case-insensitive for A-Z: StrHashI of the whole string,
// compared with StrCmpI. The key points at its text and does not own it; a
// node keeps its own copy alive while it is on the table.
class CHashKeyStrI {
public:
    CHashKeyStrI() = default;
    explicit CHashKeyStrI(const char16_t* string) : m_string(string) {}

    const char16_t* GetString() const { return m_string; }
    void SetString(const char16_t* string) { m_string = string; }

    uint32_t GetHash() const { return StrHashI(m_string); }
    bool operator==(const CHashKeyStrI& other) const { return !StrCmpI(m_string, other.m_string); }

private:
    const char16_t* m_string = nullptr;
};

// A key whose value is already its own hash (a name hashed elsewhere): the
// slot is that value masked.
struct CHashKeyPrehashed {
    uint32_t m_hash;

    CHashKeyPrehashed() = default;
    explicit CHashKeyPrehashed(uint32_t hash) : m_hash(hash) {}

    uint32_t GetHash() const { return m_hash; }
    bool operator==(const CHashKeyPrehashed& other) const { return m_hash == other.m_hash; }
};

template <class T, class K = THashKeyVal<>>
class THash {
public:
    THash() = default;   // Initialize before use
    explicit THash(CHashLink T::*link) { Initialize(link); }
    ~THash() { Destroy(); }
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    // Once, on an empty table: where the nodes keep their link blocks, and
    // the first HASH_INITIAL_SLOTS slots.
    void Initialize(CHashLink T::*link) {
        ASSERT(!m_fullList.Head());
        ASSERT(!m_slotListArray.Count());
        ASSERT(!m_slotMask);
        m_hashLinkOffset = LinkOffset(link);
        m_fullList.SetLinkOffset(m_hashLinkOffset + FULL_LINK_OFFSET);
        if (!m_slotMask)
            SetSlotCount(HASH_INITIAL_SLOTS);
    }

    // Stores hash in node and appends it to the full list and to its slot's
    // list, doubling the slots first when that slot already holds
    // HASH_GROW_CHAIN nodes and the maximum allows.
    void Add(T* node, uint32_t hash) {
        ASSERT(m_slotMask);
        GetLink(node)->m_hash = hash;
        TList<T>* slot = &m_slotListArray.Ptr()[hash & m_slotMask];
        uint32_t slots = m_slotMask + 1;
        if (HASH_MAX_SLOTS >= 2 * slots && ChainReaches(*slot, HASH_GROW_CHAIN)) {
            SetSlotCount(2 * slots);
            slot = &m_slotListArray.Ptr()[hash & m_slotMask];
        }
        m_fullList.Link(node, LIST_LINK_BEFORE);
        slot->Link(node, LIST_LINK_BEFORE);
    }

    // The first node of the key's slot with the key's hash that compares
    // equal to key; null when there is none.
    T* Find(const K& key) const {
        static_assert(std::is_base_of_v<K, T>, "a node begins with its key");
        if (!m_slotMask)
            return nullptr;
        uint32_t hash = key.GetHash();
        const TList<T>& slot = m_slotListArray.Ptr()[hash & m_slotMask];
        for (T* node = slot.Head(); node; node = slot.Next(node)) {
            if (GetLink(node)->m_hash == hash && static_cast<const K&>(*node) == key)
                return node;
        }
        return nullptr;
    }

    // Rebuilds the slots as count empty lists (a power of two, at least 2)
    // and relinks every node, in full-list order, at the tail of its slot.
    // Nothing happens when the count is unchanged.
    void SetSlotCount(uint32_t count) {
        ASSERT(!(count & (count - 1)));
        ASSERT(count >= 2);
        ASSERT(m_hashLinkOffset != LINK_OFFSET_UNINIT);
        if (count == m_slotMask + 1)
            return;
        DestroySlots();
        m_slotListArray.SetAlloc(count, count);
        TList<T>* slots = m_slotListArray.Ptr();
        for (uint32_t i = 0; i < count; ++i)
            new (&slots[i]) TList<T>();
        for (uint32_t i = 0; i < count; ++i)
            slots[i].SetLinkOffset(m_hashLinkOffset + SLOT_LINK_OFFSET);
        m_slotMask = count - 1;
        for (T* node = m_fullList.Head(); node; node = m_fullList.Next(node))
            slots[GetLink(node)->m_hash & m_slotMask].Link(node, LIST_LINK_BEFORE);
    }

    // Moves node, which must be on this table, within the full list (the
    // iteration order) to the place (linkType, existingNode) as TList::Link
    // takes it; its slot does not change.
    void Relink(T* node, uint32_t linkType, T* existingNode = nullptr) {
        CHashLink& link = *GetLink(node);
        ASSERT(link.m_linkToFull.IsLinked());
        m_fullList.Link(node, linkType, existingNode);
    }

    // Frees the slot array and unlinks every node, freeing none of them;
    // the table may then be initialised again.
    void Destroy() {
        DestroySlots();
        m_slotListArray.Free();
        m_slotMask = 0;
        m_fullList.UnlinkAll();
    }

    // The full list: every node in insertion order.
    T* Head() const { return m_fullList.Head(); }
    T* Tail() const { return m_fullList.Tail(); }
    T* Next(const T* node) const { return m_fullList.Next(node); }
    T* Prev(const T* node) const { return m_fullList.Prev(node); }

    // 0 before Initialize; then a power of two from 8 to HASH_MAX_SLOTS
    // (or what SetSlotCount set).
    uint32_t SlotCount() const { return m_slotMask ? m_slotMask + 1 : 0; }

    // For owners that look up by more than the key: the nodes of the slot
    // that hash falls into, in slot order. Only those whose NodeHash equals
    // hash can match.
    T* SlotHead(uint32_t hash) const {
        return m_slotMask ? m_slotListArray.Ptr()[hash & m_slotMask].Head() : nullptr;
    }
    T* SlotNext(const T* node) const { return m_slotListArray.Ptr()[0].Next(node); }
    uint32_t NodeHash(const T* node) const { return GetLink(node)->m_hash; }

    CHashLink* GetLink(const T* node) const {
        return reinterpret_cast<CHashLink*>(reinterpret_cast<uintptr_t>(node) + m_hashLinkOffset);
    }

private:
    static constexpr uint32_t FULL_LINK_OFFSET = offsetof(CHashLink, m_linkToFull);
    static constexpr uint32_t SLOT_LINK_OFFSET = offsetof(CHashLink, m_linkToSlot);

    static bool ChainReaches(const TList<T>& slot, uint32_t length) {
        uint32_t n = 0;
        for (T* node = slot.Head(); node; node = slot.Next(node))
            if (++n >= length)
                return true;
        return false;
    }

    // Unlinks every slot list and ends its life; the array keeps its storage.
    void DestroySlots() {
        TList<T>* slots = m_slotListArray.Ptr();
        for (uint32_t i = 0; i < m_slotListArray.Count(); ++i)
            slots[i].~TList<T>();
    }

    TList<T> m_fullList;
    uint32_t m_hashLinkOffset = LINK_OFFSET_UNINIT;
    TArray<TList<T>> m_slotListArray;
    uint32_t m_slotMask = 0;
};
