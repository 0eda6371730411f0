/*
 * Builds an open-addressed hash table from a keyword list and looks texts up in it. Init must run
 * first: it sets the hashed length, which Probe has to use as well for the hashes to agree.
 * MatchPrefix and Find share Probe and differ only in how much of the text must match.
 */
#include "base/services/tokentable.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"

CTokenTable::~CTokenTable() { MemFree(m_table); }

void CTokenTable::Init(unsigned count, const Token* tokens) {
    ASSERT(count);
    m_hashLength = STR_UNBOUNDED;
    for (unsigned i = 0; i < count; ++i) {
        unsigned length = StrLen(tokens[i].keyword);
        if (length < m_hashLength)
            m_hashLength = length;
    }
    ASSERT(m_hashLength);

    // At least half the slots stay empty, so every probe ends.
    unsigned size = 1;
    // A power of two lets a mask wrap the index: 3 keywords give 8 slots and mask 7, 21 give 64
    // and mask 63.
    while (size < 2 * count)
        size <<= 1;
    MemFree(m_table);
    m_table = static_cast<Slot*>(MemAlloc(size * sizeof(Slot), MEM_FLAG_ZERO, __FILE__, __LINE__));
    m_mask = size - 1;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t hash = StrHashI(tokens[i].keyword, m_hashLength);
        unsigned index = hash & m_mask;
        while (m_table[index].keyword)
            index = (index + 1) & m_mask;
        m_table[index] = {tokens[i].keyword, tokens[i].value, hash, StrLen(tokens[i].keyword)};
    }
}

const CTokenTable::Slot* CTokenTable::Probe(const char16_t* text, bool whole) const {
    if (!m_table)
        return nullptr;
    uint32_t hash = StrHashI(text, m_hashLength);
    for (unsigned index = hash & m_mask; m_table[index].keyword; index = (index + 1) & m_mask) {
        const Slot& slot = m_table[index];
        if (slot.hash != hash)
            continue;
        // Equal hashes prove nothing beyond the hashed characters, so the keyword is compared too:
        // over its own length for a prefix, or to the end of both texts.
        if (!StrCmpI(slot.keyword, text, whole ? STR_UNBOUNDED : slot.length))
            return &slot;
    }
    return nullptr;
}

int CTokenTable::MatchPrefix(const char16_t** cursor, uint32_t* value) const {
    const Slot* slot = Probe(*cursor, false);
    if (!slot) {
        *value = (uint32_t)-1;
        return 0;
    }
    *value = slot->value;
    *cursor += slot->length;
    return 1;
}

int CTokenTable::Find(const char16_t* text, uint32_t* value) const {
    const Slot* slot = Probe(text, true);
    if (!slot) {
        *value = (uint32_t)-1;
        return 0;
    }
    *value = slot->value;
    return 1;
}
