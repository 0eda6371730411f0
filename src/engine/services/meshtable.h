// Open-addressed tables from integer keys to record numbers, for the mesh
// services. Each is sized once for the most keys a call can hold and never
// grows, so a lookup is one multiply and a short probe; linear probing with
// backward-shift removal keeps the probes short without tombstones.
#pragma once

#include "core/error/error.h"

#include <cstdint>
#include <vector>

constexpr uint32_t MESH_NONE = 0xFFFFFFFFu;

template <class K>
class TMeshTable {
public:
    // Room for maxKeys keys at most half full.
    void Init(uint32_t maxKeys) {
        uint32_t bits = 4;
        while ((uint64_t(1) << bits) < uint64_t(maxKeys) * 2)
            ++bits;
        m_shift = 64 - bits;
        m_mask = (uint32_t(1) << bits) - 1;
        m_keys.assign(size_t(m_mask) + 1, K());
        m_values.assign(size_t(m_mask) + 1, MESH_NONE);
        m_count = 0;
        m_maxKeys = maxKeys;
    }

    uint32_t Find(K key) const {
        for (uint32_t slot = Home(key);; slot = (slot + 1) & m_mask) {
            uint32_t value = m_values[slot];
            if (value == MESH_NONE || m_keys[slot] == key)
                return value;
        }
    }

    // The value already held for key; otherwise stores value and returns
    // MESH_NONE.
    uint32_t FindOrAdd(K key, uint32_t value) {
        ASSERT(value != MESH_NONE);
        uint32_t slot = Home(key);
        for (; m_values[slot] != MESH_NONE; slot = (slot + 1) & m_mask)
            if (m_keys[slot] == key)
                return m_values[slot];
        // Sized for the most keys a mesh can hold: a table that would have
        // to grow means the caller's count is wrong.
        ASSERT(m_count < m_maxKeys);
        ++m_count;
        m_keys[slot] = key;
        m_values[slot] = value;
        return MESH_NONE;
    }

    void Remove(K key) {
        uint32_t hole = Home(key);
        for (; m_keys[hole] != key || m_values[hole] == MESH_NONE; hole = (hole + 1) & m_mask)
            ASSERT(m_values[hole] != MESH_NONE);
        --m_count;
        // Later keys of the probe run move back into the hole unless their
        // home lies cyclically after the hole, up to where they sit.
        for (uint32_t slot = hole;;) {
            m_values[hole] = MESH_NONE;
            for (;;) {
                slot = (slot + 1) & m_mask;
                if (m_values[slot] == MESH_NONE)
                    return;
                uint32_t home = Home(m_keys[slot]);
                bool stays = hole <= slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
                if (!stays)
                    break;
            }
            m_keys[hole] = m_keys[slot];
            m_values[hole] = m_values[slot];
            hole = slot;
        }
    }

private:
    uint32_t Home(K key) const { return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> m_shift); }

    std::vector<K> m_keys;
    std::vector<uint32_t> m_values;
    uint32_t m_shift = 60;
    uint32_t m_mask = 0;
    uint32_t m_count = 0;
    uint32_t m_maxKeys = 0;
};
