#include "engine/map/path/pathqueue.h"

#include "core/error/error.h"
#include "engine/map/path/pathdata.h"

void CPathQueue::Place(const PathQueueEntry& entry, uint32_t index) {
    m_heap.Ptr()[index] = entry;
    entry.node->heapIndex = index;
}

// Parents move down while the entry comes strictly before them.
void CPathQueue::SiftUp(PathQueueEntry entry, uint32_t index) {
    PathQueueEntry* heap = m_heap.Ptr();
    while (index) {
        const uint32_t parent = (index - 1) / 2;
        if (!(entry.f < heap[parent].f))
            break;
        Place(heap[parent], index);
        index = parent;
    }
    Place(entry, index);
}

// The hole runs down the path of smaller children (the right one only when
// strictly smaller) to a leaf, and the entry rises back while it comes
// strictly before the parent.
void CPathQueue::SiftDown(PathQueueEntry entry, uint32_t index) {
    PathQueueEntry* heap = m_heap.Ptr();
    const uint32_t top = index;
    const uint32_t count = m_heap.Count();
    for (uint32_t child; (child = 2 * index + 1) < count; index = child) {
        if (child + 1 < count && heap[child + 1].f < heap[child].f)
            ++child;
        Place(heap[child], index);
    }
    while (index > top) {
        const uint32_t parent = (index - 1) / 2;
        if (!(entry.f < heap[parent].f))
            break;
        Place(heap[parent], index);
        index = parent;
    }
    Place(entry, index);
}

void CPathQueue::Add(PathNode* node, float f) {
    ASSERT(node->heapIndex == PATH_NOT_QUEUED);
    const uint32_t index = m_heap.Add({f, node});
    SiftUp({f, node}, index);
}

void CPathQueue::Remove(uint32_t index) {
    ASSERT(index < m_heap.Count());
    PathQueueEntry* heap = m_heap.Ptr();
    heap[index].node->heapIndex = PATH_NOT_QUEUED;
    const uint32_t last = m_heap.Count() - 1;
    const PathQueueEntry moved = heap[last];
    m_heap.SetCount(last);
    if (index == last)
        return;
    if (index && moved.f < heap[(index - 1) / 2].f) {
        SiftUp(moved, index);
        SiftDown(heap[index], index);
    } else {
        SiftDown(moved, index);
    }
}

void CPathQueue::Clear() {
    for (const PathQueueEntry& entry : m_heap)
        entry.node->heapIndex = PATH_NOT_QUEUED;
    m_heap.SetCount(0);
}
