// The intrusive binary min-heap: timers, event contexts, search queues.
//
// Each queued object carries a priority link that records which queue holds
// it and at which heap index; the queue is an array of object pointers and
// owns neither the objects nor their links. Destroying a queued object takes
// it out of its queue, so no heap entry ever dangles.
//
// The order lives in the link type: a link class derives from CPriLink and
// provides `static bool Before(const Link& a, const Link& b)`, true when a
// comes strictly before b. TPriority orders 32-bit integers by the sign of
// their difference, so wrapping millisecond times order correctly as long as
// they stay within 2^31 of each other; floating-point priorities order by <.
//
//   struct CTimer { TPriority<> m_due; ... };
//   TPriQueue<CTimer> timers(&CTimer::m_due);
//   timers.SetPriority(timer, now + 500);
//   timers.Add(timer);
//   while (CTimer* t = timers.Root()) ...
#pragma once

#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/container/list.h"

#include <cstdint>
#include <type_traits>

class CPriQueueBase {
public:
    // Takes the object at a heap index out of the queue.
    virtual void Remove(uint32_t index) = 0;

protected:
    ~CPriQueueBase() = default;
};

// The base link: (queue, heap index) while queued, (null, 0) otherwise.
class CPriLink {
public:
    CPriLink() = default;
    virtual ~CPriLink() {
        if (m_queue)
            m_queue->Remove(m_index);
    }
    CPriLink(const CPriLink&) = delete;
    CPriLink& operator=(const CPriLink&) = delete;

    bool IsLinked() const { return m_queue != nullptr; }
    CPriQueueBase* Queue() const { return m_queue; }
    uint32_t Index() const { return m_index; }

private:
    template <class T, class P>
    friend class TPriQueue;

    CPriQueueBase* m_queue = nullptr;
    uint32_t m_index = 0;
};

// A link with one priority, smallest first: 32-bit integers compare by the
// sign of their difference, floating-point values by <.
template <class V = int32_t>
class TPriority : public CPriLink {
    static_assert(std::is_floating_point_v<V> || (std::is_integral_v<V> && sizeof(V) == 4),
                  "priorities are 32-bit integers or floating-point values");

public:
    explicit TPriority(V priority = V()) : m_priority(priority) {}

    V Priority() const { return m_priority; }

    static bool Before(const TPriority& a, const TPriority& b) {
        if constexpr (std::is_integral_v<V>)
            return int32_t(uint32_t(a.m_priority) - uint32_t(b.m_priority)) < 0;
        else
            return a.m_priority < b.m_priority;
    }

private:
    template <class T, class P>
    friend class TPriQueue;

    bool Set(V priority) {
        if (m_priority == priority)
            return false;
        m_priority = priority;
        return true;
    }

    V m_priority;
};

// The scheduler's link of an event context: a due time and a sequence number.
// Re-sorting orders by due time, then sequence (both by the sign of their
// difference); plain insertion orders by due time alone, so that contexts
// due at the same time keep the order in which they were added.
class CContextPriority : public CPriLink {
public:
    uint32_t DueTime() const { return m_dueTime; }
    uint32_t Sequence() const { return m_sequence; }

    static bool Before(const CContextPriority& a, const CContextPriority& b) {
        if (a.m_dueTime != b.m_dueTime)
            return int32_t(a.m_dueTime - b.m_dueTime) < 0;
        return int32_t(a.m_sequence - b.m_sequence) < 0;
    }
    static bool BeforeOnAdd(const CContextPriority& a, const CContextPriority& b) {
        return int32_t(a.m_dueTime - b.m_dueTime) < 0;
    }

private:
    template <class T, class P>
    friend class TPriQueue;

    bool Set(uint32_t dueTime, uint32_t sequence) {
        if (m_dueTime == dueTime && m_sequence == sequence)
            return false;
        m_dueTime = dueTime;
        m_sequence = sequence;
        return true;
    }

    uint32_t m_dueTime = 0;
    uint32_t m_sequence = 0;
};

// The link of timed objects that must fire in a fixed order when they are
// due together: a 32-bit target time ordered by the sign of the difference,
// ties broken by an order key compared unsigned, smaller first (the agent
// model keys its agents by id, so equal times fire in id order).
class CTimeKeyPriority : public CPriLink {
public:
    uint32_t TargetTime() const { return m_targetTime; }
    uint32_t Key() const { return m_key; }

    static bool Before(const CTimeKeyPriority& a, const CTimeKeyPriority& b) {
        if (a.m_targetTime != b.m_targetTime)
            return int32_t(a.m_targetTime - b.m_targetTime) < 0;
        return a.m_key < b.m_key;
    }

private:
    template <class T, class P>
    friend class TPriQueue;

    bool Set(uint32_t targetTime, uint32_t key) {
        if (m_targetTime == targetTime && m_key == key)
            return false;
        m_targetTime = targetTime;
        m_key = key;
        return true;
    }

    uint32_t m_targetTime = 0;
    uint32_t m_key = 0;
};

// A heap of T ordered by the link of type P that every T carries. The heap:
// element 0 is the top, the children of i are 2i+1 and 2i+2.
template <class T, class P = TPriority<>>
class TPriQueue final : public CPriQueueBase, private TArray<T*> {
    static_assert(std::is_base_of_v<CPriLink, P>, "the link derives from CPriLink");
    using Heap = TArray<T*>;

public:
    TPriQueue() = default;   // SetLinkOffset before use
    explicit TPriQueue(P T::*link) : m_linkOffset(LinkOffset(link)) {}
    // Every member is left unlinked.
    ~TPriQueue() { RemoveAll(); }

    void SetLinkOffset(uint32_t linkOffset) {
        ASSERT(!this->m_count);
        m_linkOffset = linkOffset;
    }

    using Heap::Count;
    using Heap::SetChunk;
    using Heap::operator[];

    T* Root() const { return this->m_count ? this->m_data[0] : nullptr; }

    P* GetLink(T* object) const {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        return LinkOf(object);
    }

    // Adds an object that is in no queue; among equal priorities it goes
    // behind those already there.
    void Add(T* object) {
        P* priority = GetLink(object);
        ASSERT(!priority->IsLinked());
        uint32_t index = Heap::Add(object);
        SiftUp<true>(object, index);
    }

    // Takes the object at a heap index out; its link becomes (null, 0).
    void Remove(uint32_t index) override {
        ASSERT(this->m_count);
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        ClearNodeLink(index);
        uint32_t last = --this->m_count;
        if (index == last)
            return;
        // The last element fills the gap: up when it comes before the gap's
        // parent, and whatever then sits in the gap down.
        T* moved = this->m_data[last];
        if (index && Before(moved, this->m_data[(index - 1) / 2])) {
            SiftUp<false>(moved, index);
            SiftDown(this->m_data[index], index);
        } else {
            SiftDown(moved, index);
        }
    }

    // Stores a new priority (for CContextPriority: due time and sequence; for
    // CTimeKeyPriority: target time and key); a queued object is then
    // re-sorted. An unchanged value does nothing.
    template <class... V>
    void SetPriority(T* object, V... values) {
        P* link = GetLink(object);
        if (!link->Set(values...))
            return;
        if (!link->IsLinked())
            return;
        ASSERT(link->m_queue == this);
        Remove(link->m_index);
        uint32_t index = Heap::Add(object);
        SiftUp<false>(object, index);
    }

    // Unlinks every member, last to first, and frees the heap.
    void RemoveAll() {
        for (uint32_t index = this->m_count; index--;)
            ClearNodeLink(index);
        this->Free();
    }

    // Bookkeeping for callers that run their own sift loops.
    void SetNodeIndex(uint32_t index) {
        P* link = GetLink((*this)[index]);
        link->m_queue = this;
        link->m_index = index;
    }
    void ClearNodeLink(uint32_t index) {
        P* link = GetLink((*this)[index]);
        link->m_queue = nullptr;
        link->m_index = 0;
    }

private:
    static P* LinkAt(T* object, uint32_t linkOffset) {
        return reinterpret_cast<P*>(reinterpret_cast<uint8_t*>(object) + linkOffset);
    }
    P* LinkOf(T* object) const { return LinkAt(object, m_linkOffset); }

    bool Before(T* a, T* b) const { return P::Before(*LinkOf(a), *LinkOf(b)); }

    // The sift loops keep the offset and the storage in locals: the link
    // stores they make could otherwise alias the queue's own members.
    struct Sift {
        TPriQueue* queue;
        T** data;
        uint32_t linkOffset;

        P* Link(T* object) const { return LinkAt(object, linkOffset); }
        bool Before(T* a, T* b) const { return P::Before(*Link(a), *Link(b)); }
        bool BeforeOnAdd(T* a, T* b) const {
            if constexpr (requires { P::BeforeOnAdd(*Link(a), *Link(b)); })
                return P::BeforeOnAdd(*Link(a), *Link(b));
            else
                return Before(a, b);
        }
        void Place(T* object, uint32_t index) const {
            data[index] = object;
            P* link = Link(object);
            link->m_queue = queue;
            link->m_index = index;
        }
    };

    Sift Sifter() {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        return {this, this->m_data, m_linkOffset};
    }

    // Parents move down until the object no longer comes before its parent,
    // so it never rises above an equal priority.
    template <bool onAdd>
    void SiftUp(T* object, uint32_t index) {
        const Sift s = Sifter();
        while (index) {
            uint32_t parent = (index - 1) / 2;
            T* up = s.data[parent];
            if (!(onAdd ? s.BeforeOnAdd(object, up) : s.Before(object, up)))
                break;
            s.Place(up, index);
            index = parent;
        }
        s.Place(object, index);
    }

    // Children move up until the object comes strictly before the smaller
    // one, so it sinks below children of equal priority. Done as the hole
    // first runs down the path of smaller children to a leaf and the object
    // then rises back while it comes strictly before the parent: along that
    // path the priorities never decrease, so it lands on the same place with
    // one comparison per level instead of two.
    void SiftDown(T* object, uint32_t index) {
        const Sift s = Sifter();
        uint32_t top = index;
        uint32_t count = this->m_count;
        for (uint32_t child; (child = 2 * index + 1) < count; index = child) {
            if (child + 1 < count && s.Before(s.data[child + 1], s.data[child]))
                ++child;
            s.Place(s.data[child], index);
        }
        while (index > top) {
            uint32_t parent = (index - 1) / 2;
            T* up = s.data[parent];
            if (!s.Before(object, up))
                break;
            s.Place(up, index);
            index = parent;
        }
        s.Place(object, index);
    }

    uint32_t m_linkOffset = LINK_OFFSET_UNINIT;
};
