// Intrusive doubly linked lists.
//
// A node carries its own TLink; the list only knows at which byte offset the
// link sits inside its nodes. Lists never own their nodes: destroying a list
// unlinks them and frees nothing, and destroying a node unlinks it. A listed
// node must not move in memory. None of this locks; a list shared between
// threads is guarded by its owner's lock.
//
// The encoding lets a link unlink itself without knowing its list or offset:
//   prev  the previous link (for the first node: the list's terminator);
//   next  the next node's address (the node, not its link), or, past the last
//         node, the end marker: the terminator's "node address" (terminator
//         minus the list's link offset) with bit 0 set.
// An unlinked link has prev pointing to itself and bit 0 set in next. Since
// prev->next is always this link's own node, (link - that node) recovers the
// offset, and with it the link that follows: the same arithmetic works for
// real nodes and for the terminator.
//
//   struct CTask { uint32_t id; TLink m_link; };
//   TList<CTask> tasks(&CTask::m_link);
//   tasks.Link(task, LIST_LINK_BEFORE);          // at the tail
//   for (CTask* t = tasks.Head(); t; t = tasks.Next(t)) ...
#pragma once

#include "core/error/error.h"

#include <bit>
#include <cstddef>
#include <cstdint>

constexpr uint32_t LINK_OFFSET_UNINIT = 0xdddddddd;

// Where TList::Link puts a node relative to an existing node; a null
// existing node stands for the terminator (AFTER: at the head, BEFORE: at the
// tail).
constexpr uint32_t LIST_LINK_AFTER = 1;
constexpr uint32_t LIST_LINK_BEFORE = 2;

// True for a next word that marks the end of a list rather than a node.
inline bool TermCheck(uintptr_t next) { return next & 1; }
inline bool TermCheck(const void* ptr) { return TermCheck(reinterpret_cast<uintptr_t>(ptr)); }

// Byte offset of a member inside its record, for the containers that find
// their link at an offset. On this ABI a pointer to data member is exactly
// that offset, so no object is needed to measure it.
template <class T, class M>
uint32_t LinkOffset(M T::*member) {
    static_assert(sizeof(member) == sizeof(ptrdiff_t), "a data member pointer is its offset");
    return static_cast<uint32_t>(std::bit_cast<ptrdiff_t>(member));
}

class TLink {
public:
    TLink() { Reset(); }
    ~TLink() { Unlink(); }
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    bool IsLinked() const { return m_prev != this; }

    // Joins the neighbours and leaves this link unlinked; harmless when it
    // already is.
    void Unlink() {
        if (!IsLinked())
            return;
        TLink* next = NextLink();
        m_prev->m_next = m_next;
        next->m_prev = m_prev;
        Reset();
    }

    // Puts two adjacent links (a record on two lists at once) into the
    // unlinked state, for records that live in raw storage.
    static void InitPair(TLink* pair) {
        pair[0].Reset();
        pair[1].Reset();
    }

private:
    template <class T>
    friend class TList;
    friend class CListBase;

    void Reset() {
        m_prev = this;
        m_next = reinterpret_cast<uintptr_t>(this) + 1;
    }

    // The address of this link's own node, as its predecessor records it.
    uintptr_t Node() const { return m_prev->m_next & ~uintptr_t(1); }
    uintptr_t CalcLinkOffset() const { return reinterpret_cast<uintptr_t>(this) - Node(); }
    TLink* NextLink() const {
        return reinterpret_cast<TLink*>((m_next & ~uintptr_t(1)) + CalcLinkOffset());
    }

    // Links node (whose link is link) right after this link.
    void InsertAfter(TLink* link, uintptr_t node, uint32_t linkOffset) {
        ASSERT(linkOffset == CalcLinkOffset());
        TLink* next = reinterpret_cast<TLink*>((m_next & ~uintptr_t(1)) + linkOffset);
        link->m_prev = this;
        link->m_next = m_next;
        m_next = node;
        next->m_prev = link;
    }

    TLink* m_prev;
    uintptr_t m_next;
};

// The part of TList that does not depend on the node type.
class CListBase {
public:
    CListBase(const CListBase&) = delete;
    CListBase& operator=(const CListBase&) = delete;

    // Once, while the list is empty.
    void SetLinkOffset(uint32_t linkOffset) {
        ASSERT(!Head());
        m_linkOffset = linkOffset;
        ResetTerminator();
    }

    // Unlinks every node, last to first, and frees none of them.
    void UnlinkAll();

protected:
    CListBase() : m_linkOffset(LINK_OFFSET_UNINIT) {}
    explicit CListBase(uint32_t linkOffset) : m_linkOffset(linkOffset) { ResetTerminator(); }
    ~CListBase() { UnlinkAll(); }

    void* Head() const {
        uintptr_t next = m_terminator.m_next;
        return TermCheck(next) ? nullptr : reinterpret_cast<void*>(next);
    }
    void* Tail() const { return m_terminator.m_prev == &m_terminator ? nullptr : NodeOf(m_terminator.m_prev); }
    void* Next(const void* node) const {
        uintptr_t next = LinkOf(node)->m_next;
        return TermCheck(next) ? nullptr : reinterpret_cast<void*>(next);
    }
    void* Prev(const void* node) const {
        TLink* prev = LinkOf(node)->m_prev;
        return prev == &m_terminator ? nullptr : NodeOf(prev);
    }

    void Link(void* node, uint32_t linkType, void* existingNode) {
        ASSERT(node != existingNode);
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
        TLink* link = LinkOf(node);
        ASSERT_MSG(!(reinterpret_cast<uintptr_t>(link) & 3), "!((unsigned_ptr)this & 3)");
        ASSERT_MSG(!TermCheck(node), "!TermCheck(ptr)");
        link->Unlink();
        TLink* existing = existingNode ? LinkOf(existingNode) : &m_terminator;
        TLink* prev = linkType == LIST_LINK_AFTER ? existing : existing->m_prev;
        prev->InsertAfter(link, reinterpret_cast<uintptr_t>(node), m_linkOffset);
    }

    void MoveRange(CListBase* list, void* afterNode, void* beforeNode, uint32_t linkType,
                   void* existingNode);

    // Queues link and unlink at the ends far more than anywhere else: the
    // tail's neighbour is the terminator's last link and the head's link is
    // found from the terminator, both of this list, so neither end needs the
    // offset check an insertion beside another node makes.
    [[gnu::always_inline]] void LinkTail(void* node) {
        ASSERT_MSG(node, "node != existingNode");
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        TLink* link = LinkOf(node);
        ASSERT_MSG(!(reinterpret_cast<uintptr_t>(link) & 3), "!((unsigned_ptr)this & 3)");
        ASSERT_MSG(!TermCheck(node), "!TermCheck(ptr)");
        link->Unlink();
        TLink* last = m_terminator.m_prev;
        link->m_prev = last;
        link->m_next = last->m_next;   // this list's end marker
        last->m_next = reinterpret_cast<uintptr_t>(node);
        m_terminator.m_prev = link;
    }
    [[gnu::always_inline]] void* UnlinkHead() {
        uintptr_t first = m_terminator.m_next;
        if (TermCheck(first))
            return nullptr;
        TLink* link = LinkOf(reinterpret_cast<void*>(first));
        uintptr_t next = link->m_next;
        m_terminator.m_next = next;
        // The next node's link, or the terminator past the last node.
        reinterpret_cast<TLink*>((next & ~uintptr_t(1)) + m_linkOffset)->m_prev = &m_terminator;
        link->Reset();
        return reinterpret_cast<void*>(first);
    }

private:
    TLink* LinkOf(const void* node) const {
        return reinterpret_cast<TLink*>(reinterpret_cast<uintptr_t>(node) + m_linkOffset);
    }
    void* NodeOf(const TLink* link) const {
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(link) - m_linkOffset);
    }
    void ResetTerminator() {
        m_terminator.m_prev = &m_terminator;
        m_terminator.m_next = reinterpret_cast<uintptr_t>(NodeOf(&m_terminator)) + 1;
    }

    uint32_t m_linkOffset;
    TLink m_terminator;
};

// The typed face of a list of T whose link is a TLink member of T.
template <class T>
class TList : public CListBase {
public:
    TList() = default;   // SetLinkOffset before use
    explicit TList(TLink T::*link) : CListBase(LinkOffset(link)) {}

    T* Head() const { return static_cast<T*>(CListBase::Head()); }
    T* Tail() const { return static_cast<T*>(CListBase::Tail()); }
    T* Next(const T* node) const { return static_cast<T*>(CListBase::Next(node)); }
    T* Prev(const T* node) const { return static_cast<T*>(CListBase::Prev(node)); }

    // Unlinks node from whatever list holds it, then links it after or
    // before existingNode (null: the terminator).
    [[gnu::always_inline]] void Link(T* node, uint32_t linkType, T* existingNode = nullptr) {
        if (!existingNode && linkType == LIST_LINK_BEFORE)
            CListBase::LinkTail(node);
        else
            CListBase::Link(node, linkType, existingNode);
    }
    // Unlinks the head and returns it; null when the list is empty.
    T* UnlinkHead() { return static_cast<T*>(CListBase::UnlinkHead()); }

    // Moves the nodes strictly between afterNode and beforeNode of list (null
    // on either side: list's terminator, so (null, null) is the whole list)
    // to the place (linkType, existingNode) of this list, in their order and
    // in constant time. An empty range changes nothing.
    void MoveRange(TList* list, T* afterNode, T* beforeNode, uint32_t linkType, T* existingNode = nullptr) {
        CListBase::MoveRange(list, afterNode, beforeNode, linkType, existingNode);
    }
};

// A ring of members that share one owner; a ring of one points to itself.
template <class T>
class TOwnerRing {
public:
    TOwnerRing() = default;
    ~TOwnerRing() { Leave(); }
    TOwnerRing(const TOwnerRing&) = delete;
    TOwnerRing& operator=(const TOwnerRing&) = delete;

    T* Owner() const { return m_owner; }
    bool IsAlone() const { return m_next == this; }

    // Joins member's ring (this member must be alone); the owners stay as
    // they are until the next SetOwner.
    void Join(TOwnerRing* member) {
        ASSERT(IsAlone());
        ASSERT(member != this);
        m_prev = member;
        m_next = member->m_next;
        member->m_next->m_prev = this;
        member->m_next = this;
    }

    // Stores owner in every member of the ring.
    void SetOwner(T* owner) {
        TOwnerRing* member = this;
        do {
            member->m_owner = owner;
            member = member->m_next;
        } while (member != this);
    }

    // Makes every member a ring of one with no owner; a member that is
    // already alone keeps its owner.
    void DetachAll() {
        if (IsAlone())
            return;
        TOwnerRing* member = this;
        do {
            TOwnerRing* next = member->m_next;
            member->m_prev = member;
            member->m_next = member;
            member->m_owner = nullptr;
            member = next;
        } while (member != this);
    }

private:
    // Takes this member out of its ring, so that a destroyed member leaves
    // no dangling neighbours.
    void Leave() {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        m_prev = m_next = this;
    }

    TOwnerRing* m_prev = this;
    TOwnerRing* m_next = this;
    T* m_owner = nullptr;
};
