// A ring queue of small plain values (ids, cell indices): pushed at the
// tail, taken from the head, growing as needed. Values are copied as bytes,
// as TArray does.
#pragma once

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
class TFifo {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TFifo() = default;
    ~TFifo() { MemFree(m_data); }
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;

    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_alloc; }

    // The index-th value from the head.
    T& operator[](uint32_t index) {
        ASSERT(index < m_count);
        return m_data[Slot(index)];
    }
    const T& operator[](uint32_t index) const {
        ASSERT(index < m_count);
        return m_data[Slot(index)];
    }
    T& Head() { return (*this)[0]; }
    const T& Head() const { return (*this)[0]; }

    void Push(const T& value) {
        if (m_count == m_alloc) {
            T copy = value;   // value may live in the old storage
            Grow(m_alloc ? m_alloc * 2 : 16);
            m_data[Slot(m_count++)] = copy;
            return;
        }
        m_data[Slot(m_count++)] = value;
    }

    T Pop() {
        ASSERT(m_count);
        T value = m_data[m_head];
        m_head = m_head + 1 == m_alloc ? 0 : m_head + 1;
        --m_count;
        return value;
    }

    void Clear() {
        m_head = 0;
        m_count = 0;
    }

    // Room for at least `capacity` values (it never shrinks), keeping at
    // most the first `count` of the queued ones; count cannot add values.
    void SetCountAlloc(uint32_t capacity, uint32_t count) {
        ASSERT(count <= capacity);
        ASSERT(count <= m_count);
        m_count = count;
        if (capacity > m_alloc)
            Grow(capacity);
    }

private:
    uint32_t Slot(uint32_t index) const {
        uint32_t slot = m_head + index;
        return slot >= m_alloc ? slot - m_alloc : slot;
    }

    // Moves the queue to a block of `capacity` slots with the head at 0.
    void Grow(uint32_t capacity) {
        ASSERT(capacity > m_count);
        T* data = static_cast<T*>(MEM_ALLOC(size_t(capacity) * sizeof(T)));
        uint32_t first = m_alloc - m_head < m_count ? m_alloc - m_head : m_count;
        if (first)
            std::memcpy(static_cast<void*>(data), m_data + m_head, size_t(first) * sizeof(T));
        if (m_count > first)
            std::memcpy(static_cast<void*>(data + first), m_data, size_t(m_count - first) * sizeof(T));
        MemFree(m_data);
        m_data = data;
        m_alloc = capacity;
        m_head = 0;
    }

    T* m_data = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_head = 0;
    uint32_t m_count = 0;
};
