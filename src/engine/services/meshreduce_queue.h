// The mesh reduction's queue of edges, cheapest first: a binary min-heap of
// (priority, edge number) pairs. It makes the same moves as the engine's
// intrusive queue with f32 priorities, in the same order, so equal
// priorities come off in the same order; but a comparison reads the heap
// alone instead of the two edges it compares, which lie anywhere in a large
// mesh, and nothing in it is virtual.
#pragma once

#include "core/error/error.h"

#include <cstdint>
#include <vector>

namespace IMeshReduce {

constexpr uint32_t QUEUE_NONE = 0xFFFFFFFFu;

// What the queue keeps in each edge: its priority (kept while the edge is
// out of the queue) and its place in the heap, or QUEUE_NONE.
struct QueueLink {
    float priority = 0;
    uint32_t heapIndex = QUEUE_NONE;
};

class CEdgeQueue {
public:
    struct Entry {
        float priority;
        uint32_t edge;
    };

    // links has a QueueLink for every edge number the queue will see, and
    // stays where it is while the queue is used.
    void Init(QueueLink* links, uint32_t capacity) {
        m_links = links;
        m_heap.clear();
        m_heap.reserve(capacity);
    }

    uint32_t Count() const { return uint32_t(m_heap.size()); }
    uint32_t Root() const { return m_heap[0].edge; }
    bool IsQueued(uint32_t edge) const { return m_links[edge].heapIndex != QUEUE_NONE; }
    float Priority(uint32_t edge) const { return m_links[edge].priority; }

    // Among equal priorities a new edge goes behind those already there.
    void Add(uint32_t edge) {
        ASSERT(!IsQueued(edge));
        m_heap.push_back({m_links[edge].priority, edge});
        SiftUp(m_heap.back(), uint32_t(m_heap.size()) - 1);
    }

    void Remove(uint32_t index) {
        ASSERT(index < m_heap.size());
        m_links[m_heap[index].edge].heapIndex = QUEUE_NONE;
        const uint32_t last = uint32_t(m_heap.size()) - 1;
        const Entry moved = m_heap[last];
        m_heap.pop_back();
        if (index == last)
            return;
        // The last entry fills the gap: up when it comes before the gap's
        // parent, and whatever then sits in the gap down.
        if (index && moved.priority < m_heap[(index - 1) / 2].priority) {
            SiftUp(moved, index);
            SiftDown(m_heap[index], index);
        } else {
            SiftDown(moved, index);
        }
    }

    // A queued edge whose priority changes is taken out and added again;
    // an unchanged priority does nothing.
    void SetPriority(uint32_t edge, float priority) {
        QueueLink& link = m_links[edge];
        if (link.priority == priority)
            return;
        link.priority = priority;
        if (link.heapIndex == QUEUE_NONE)
            return;
        Remove(link.heapIndex);
        m_heap.push_back({priority, edge});
        SiftUp(m_heap.back(), uint32_t(m_heap.size()) - 1);
    }

private:
    void Place(const Entry& entry, uint32_t index) {
        m_heap[index] = entry;
        m_links[entry.edge].heapIndex = index;
    }

    // Parents move down until the entry no longer comes before its parent,
    // so it never rises above an equal priority.
    void SiftUp(Entry entry, uint32_t index) {
        while (index) {
            const uint32_t parent = (index - 1) / 2;
            const Entry up = m_heap[parent];
            if (!(entry.priority < up.priority))
                break;
            Place(up, index);
            index = parent;
        }
        Place(entry, index);
    }

    // The hole runs down the path of smaller children to a leaf, and the
    // entry then rises back while it comes strictly before the parent, so it
    // sinks below children of equal priority.
    void SiftDown(Entry entry, uint32_t index) {
        const uint32_t top = index;
        const uint32_t count = uint32_t(m_heap.size());
        for (uint32_t child; (child = 2 * index + 1) < count; index = child) {
            if (child + 1 < count && m_heap[child + 1].priority < m_heap[child].priority)
                ++child;
            Place(m_heap[child], index);
        }
        while (index > top) {
            const uint32_t parent = (index - 1) / 2;
            const Entry up = m_heap[parent];
            if (!(entry.priority < up.priority))
                break;
            Place(up, index);
            index = parent;
        }
        Place(entry, index);
    }

    QueueLink* m_links = nullptr;
    std::vector<Entry> m_heap;
};

}  // namespace IMeshReduce
