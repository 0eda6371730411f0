// Open-addressed tables from integer keys to record numbers, for the mesh
// services: a lookup is one mix and a short probe, and linear probing with
// backward-shift removal keeps the probes short without tombstones. A table
// starts at the size its mesh most likely needs and doubles when that is
// passed, so a mesh that needs far less than its worst case does not pay
// for it in memory. A table kept from one mesh to the next keeps its
// memory, so a later mesh of no greater size touches no fresh pages.
#pragma once

#include "core/error/error.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t MESH_NONE = 0xFFFFFFFFu;

// Mesh keys are packed coordinates and vertex numbers that run in steps: a
// full mix keeps them from gathering in runs of slots. Its high bits are the
// best mixed; the tables take them.
inline uint64_t MeshMix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h;
}

template <class K>
class TMeshTable {
    struct Slot {
        K key;
        uint32_t value;
    };

public:
    // Starts with room for expectedKeys at most three quarters full (a
    // larger table costs more in memory first touched and in cache than
    // the longer probe runs do); grows (doubling,
    // keys rehashed) when more come, up to maxKeys, past which a key is an
    // error of the caller's count.
    void Init(uint32_t expectedKeys, uint32_t maxKeys) {
        ASSERT(expectedKeys <= maxKeys);
        m_maxKeys = maxKeys;
        m_count = 0;
        SetSize(expectedKeys);
    }

    uint32_t Find(K key) const {
        for (uint32_t slot = Home(key);; slot = (slot + 1) & m_mask) {
            const Slot& s = m_slots[slot];
            if (s.value == MESH_NONE || s.key == key)
                return s.value;
        }
    }

    // The value already held for key; otherwise stores value and returns
    // MESH_NONE.
    uint32_t FindOrAdd(K key, uint32_t value) {
        ASSERT(value != MESH_NONE);
        uint32_t slot = Home(key);
        for (; m_slots[slot].value != MESH_NONE; slot = (slot + 1) & m_mask)
            if (m_slots[slot].key == key)
                return m_slots[slot].value;
        ASSERT(m_count < m_maxKeys);
        if (m_count + 1 > (m_mask + 1) / 4 * 3) {
            Resize(m_count + 1);
            for (slot = Home(key); m_slots[slot].value != MESH_NONE; slot = (slot + 1) & m_mask) {
            }
        }
        ++m_count;
        m_slots[slot] = {key, value};
        return MESH_NONE;
    }

    void Remove(K key) {
        uint32_t hole = Home(key);
        for (; m_slots[hole].key != key || m_slots[hole].value == MESH_NONE; hole = (hole + 1) & m_mask)
            ASSERT(m_slots[hole].value != MESH_NONE);
        --m_count;
        // Later keys of the probe run move back into the hole unless their
        // home lies cyclically after the hole, up to where they sit.
        for (uint32_t slot = hole;;) {
            m_slots[hole].value = MESH_NONE;
            for (;;) {
                slot = (slot + 1) & m_mask;
                if (m_slots[slot].value == MESH_NONE)
                    return;
                uint32_t home = Home(m_slots[slot].key);
                bool stays = hole <= slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
                if (!stays)
                    break;
            }
            m_slots[hole] = m_slots[slot];
            hole = slot;
        }
    }

private:
    // Empty slots for keys at most three quarters full.
    void SetSize(uint32_t keys) {
        uint32_t bits = 4;
        while ((uint64_t(1) << bits) / 4 * 3 < uint64_t(keys))
            ++bits;
        m_shift = 64 - bits;
        m_mask = (uint32_t(1) << bits) - 1;
        m_slots.assign(size_t(m_mask) + 1, Slot{K(), MESH_NONE});
    }

    // The slots of before wait in the spare while they are filed again;
    // both keep their memory for the next mesh.
    void Resize(uint32_t keys) {
        m_spare.swap(m_slots);
        SetSize(keys);
        for (const Slot& s : m_spare) {
            if (s.value == MESH_NONE)
                continue;
            uint32_t slot = Home(s.key);
            while (m_slots[slot].value != MESH_NONE)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = s;
        }
        m_spare.clear();
    }

    uint32_t Home(K key) const { return uint32_t(MeshMix(uint64_t(key)) >> m_shift); }

    std::vector<Slot> m_slots;
    std::vector<Slot> m_spare;
    uint32_t m_shift = 60;
    uint32_t m_mask = 0;
    uint32_t m_count = 0;
    uint32_t m_maxKeys = 0;
};
