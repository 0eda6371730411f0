#include "base/rtl/container/list.h"

void CListBase::UnlinkAll() {
    if (m_linkOffset == LINK_OFFSET_UNINIT)
        return;   // nothing can have been linked
    // Last to first through the prev links; each link is left unlinked with
    // its own node address + 1 in next.
    for (TLink* link = m_terminator.m_prev; link != &m_terminator;) {
        TLink* prev = link->m_prev;
        link->m_prev = link;
        link->m_next = reinterpret_cast<uintptr_t>(NodeOf(link)) + 1;
        link = prev;
    }
    ResetTerminator();
}

void CListBase::MoveRange(CListBase* list, void* afterNode, void* beforeNode, uint32_t linkType,
                          void* existingNode) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT(m_linkOffset == list->m_linkOffset);
    TLink* sourceTerminator = &list->m_terminator;
    ASSERT(sourceTerminator != &m_terminator);

    TLink* afterLink = afterNode ? LinkOf(afterNode) : sourceTerminator;
    TLink* beforeLink = beforeNode ? LinkOf(beforeNode) : sourceTerminator;
    uintptr_t afterNext = afterLink->m_next;
    void* firstNode = TermCheck(afterNext) ? nullptr : reinterpret_cast<void*>(afterNext);
    TLink* firstLink = firstNode ? LinkOf(firstNode) : sourceTerminator;
    if (firstLink == beforeLink)
        return;   // empty range (or empty list)
    // Fails for a range that runs past the source's end: afterNode is the
    // last node but beforeNode is not the terminator.
    ASSERT(firstNode);
    TLink* lastLink = beforeLink->m_prev;

    TLink* prev;
    switch (linkType) {
        case LIST_LINK_AFTER:
            prev = existingNode ? LinkOf(existingNode) : &m_terminator;
            break;
        case LIST_LINK_BEFORE:
            prev = (existingNode ? LinkOf(existingNode) : &m_terminator)->m_prev;
            break;
        default:
            ASSERT_NO_DEFAULT(linkType);
    }
    TLink* next = reinterpret_cast<TLink*>((prev->m_next & ~uintptr_t(1)) + m_linkOffset);

    // Close the gap in the source; lastLink->m_next is beforeNode or the
    // source's end marker.
    afterLink->m_next = lastLink->m_next;
    beforeLink->m_prev = afterLink;

    // Splice in between prev and next; the last moved link takes over prev's
    // next word, which is the next node or this list's end marker.
    firstLink->m_prev = prev;
    lastLink->m_next = prev->m_next;
    prev->m_next = afterNext;
    next->m_prev = lastLink;
}
