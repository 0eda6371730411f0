// Growable arrays of plain data and the sorted-array lookup.
//
// Elements are moved as bytes: growing never constructs and shrinking never
// destructs; owners of element types with resources construct and destroy
// them themselves. An array owns its storage, never what its elements point
// to. Every index is checked by a fatal assertion.
#pragma once

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include <cstdint>
#include <cstring>

// The new capacity for a request of `requested` elements with `current`
// allocated: small arrays double, large ones grow by the chunk (which itself
// doubles, stored back through `chunk`, once the array passes 16 chunks), and
// a request beyond both jumps straight to its size.
uint32_t ArrayCalcAlloc(uint32_t requested, uint32_t current, uint32_t* chunk);

// Storage for `bytes`: null for 0; the old block itself when it can grow in
// place; otherwise a fresh block, into which the caller copies the elements
// before freeing the old one.
void* ArrayReallocBuffer(void* old, size_t bytes);

// Copies count elements of elementBytes between blocks that must not overlap.
void ArrayCopy(void* dest, const void* source, uint32_t count, size_t elementBytes);

template <class T>
class TArray {
public:
    TArray() = default;
    explicit TArray(uint32_t chunk) : m_chunk(chunk) {}
    ~TArray() { Free(); }
    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;

    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_alloc; }
    uint32_t Chunk() const { return m_chunk; }
    size_t Bytes() const { return size_t(m_count) * sizeof(T); }
    T* Ptr() { return m_data; }
    const T* Ptr() const { return m_data; }
    T* Term() { return m_data + m_count; }
    const T* Term() const { return m_data + m_count; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    T& Top() {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }
    const T& Top() const {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }
    T& operator[](uint32_t index) {
        ASSERT(index < m_count);
        return m_data[index];
    }
    const T& operator[](uint32_t index) const {
        ASSERT(index < m_count);
        return m_data[index];
    }

    // The growth step in elements (64 unless the owner sets another).
    void SetChunk(uint32_t chunk) {
        ASSERT(chunk);
        m_chunk = chunk;
    }

    // Grows the capacity (never shrinks it) through ArrayCalcAlloc, then sets
    // the count; new elements are not initialised.
    void SetCountAlloc(uint32_t capacity, uint32_t count) {
        ASSERT(count <= capacity);
        uint32_t alloc = capacity > m_alloc ? ArrayCalcAlloc(capacity, m_alloc, &m_chunk) : m_alloc;
        if (count < m_count)
            m_count = count;
        if (alloc != m_alloc)
            Realloc(alloc);
        m_count = count;
    }

    // Sets the capacity to exactly `capacity` (it may shrink, clipping the
    // count), then the count.
    void SetAlloc(uint32_t capacity, uint32_t count) {
        ASSERT(count <= capacity);
        if (count < m_count)
            m_count = count;
        if (capacity != m_alloc)
            Realloc(capacity);
        m_count = count;
    }

    // Shrinks the count; the capacity stays.
    void SetCount(uint32_t count) {
        ASSERT(count <= this->m_count);
        m_count = count;
    }

    // Room for n more elements; the count stays.
    void GrowBy(uint32_t n) { SetCountAlloc(m_count + n, m_count); }

    // Appends and returns the new element's index.
    uint32_t Add(const T& element) {
        uint32_t index = m_count;
        if (m_count < m_alloc) {
            ++m_count;
            m_data[index] = element;
        } else {
            T copy = element;   // element may live in the old storage
            SetCountAlloc(m_count + 1, m_count + 1);
            m_data[index] = copy;
        }
        return index;
    }

    // Appends the n elements at p, which may lie in this array's own storage.
    void Append(const T* p, size_t n) {
        ASSERT(n <= size_t(UINT32_MAX - m_count));
        uint32_t at = m_count;
        uint32_t count = at + uint32_t(n);
        if (count > m_alloc) {
            // A run inside the old storage is found again in the new one.
            uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(m_data);
            bool own = m_data && offset < size_t(at) * sizeof(T);
            SetCountAlloc(count, at);
            if (own)
                p = m_data + offset / sizeof(T);
        }
        if (n)
            std::memcpy(static_cast<void*>(m_data + at), p, n * sizeof(T));
        m_count = count;
    }

    // Inserts at index (up to the count), moving the tail up one place.
    void Insert(uint32_t index, const T& element) {
        T copy = element;
        // The tail length wraps for an index past the end, which Move refuses.
        uint32_t tail = m_count - index;
        SetCountAlloc(m_count + 1, m_count + 1);
        Move(index + 1, index, tail);
        m_data[index] = copy;
    }

    // Frees the storage; data, capacity and count become 0.
    void Free() {
        MemFree(m_data);
        m_data = nullptr;
        m_alloc = 0;
        m_count = 0;
    }

protected:
    // Moves count elements inside the array; the ranges may overlap.
    void Move(uint64_t destIndex, uint64_t sourceIndex, uint64_t count) {
        ASSERT(destIndex + count <= this->m_count);
        ASSERT(sourceIndex + count <= this->m_count);
        MemMove(m_data + destIndex, m_data + sourceIndex, size_t(count) * sizeof(T));
    }

    T* m_data = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_count = 0;
    uint32_t m_chunk = 64;

private:
    void Realloc(uint32_t alloc) {
        void* block = ArrayReallocBuffer(m_data, size_t(alloc) * sizeof(T));
        if (block != m_data) {
            if (block)
                ArrayCopy(block, m_data, m_count, sizeof(T));
            MemFree(m_data);
            m_data = static_cast<T*>(block);
        }
        m_alloc = alloc;
    }
};

template <class T>
uint32_t SortArrayKey(const T& record) {
    static_assert(sizeof(T) >= sizeof(uint32_t), "records begin with a 32-bit key");
    uint32_t key;
    std::memcpy(&key, &record, sizeof(key));
    return key;
}

// Lower-bound lookup in an array of records that begin with an unsigned
// 32-bit key and are kept in ascending key order. Stores the position of the
// first record whose key is not below key in insertIndex (the place for
// TArray::Insert) and returns that record when its key equals key.
template <class T>
T* SortArrayFind(const TArray<T>& array, uint32_t key, uint32_t* insertIndex) {
    const T* data = array.Ptr();
    uint32_t lo = 0;
    uint32_t hi = array.Count();
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (SortArrayKey(data[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    *insertIndex = lo;
    if (lo < array.Count() && SortArrayKey(data[lo]) == key)
        return const_cast<T*>(&data[lo]);
    return nullptr;
}
