// The search's open queue: a binary heap of search nodes, least f = g + h
// on top, ordered exactly as the runtime's intrusive queue (TPriQueue) of a
// float priority orders them (ties keep the earlier node above, a removal
// fills the gap with the last entry), but with each node's f kept beside its
// pointer in the heap, so that the sift loops compare without touching the
// nodes. Internal to the path layer.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t PATH_NOT_QUEUED = 0xFFFFFFFF;

struct PathNode;

struct PathQueueEntry {
    float f;
    PathNode* node;
};

class CPathQueue {
public:
    uint32_t Count() const { return m_heap.Count(); }
    PathNode* Root() const { return m_heap.Count() ? m_heap.Ptr()[0].node : nullptr; }
    void Add(PathNode* node, float f);
    // Takes the entry at a heap index out; its node's index becomes
    // PATH_NOT_QUEUED.
    void Remove(uint32_t index);
    // Empties the heap and keeps its storage.
    void Clear();

private:
    void Place(const PathQueueEntry& entry, uint32_t index);
    void SiftUp(PathQueueEntry entry, uint32_t index);
    void SiftDown(PathQueueEntry entry, uint32_t index);

    TArray<PathQueueEntry> m_heap{256};
};
