// Keyword tables: a fixed set of keywords mapped to 32-bit values, found at
// the current position of a text being scanned, ignoring the case of A-Z.
//
// Only the first m_hashLength characters (the length of the shortest
// keyword) are hashed, so a keyword is found without knowing where it ends.
// Keywords that share those characters sit on one probe chain in list
// order, and MatchPrefix takes the first that matches: a keyword must come
// before every shorter keyword that is its prefix ("<brx" before "<br",
// both before "<b").
//
// Tables are built once from constant lists (usually by static objects of
// their owners) and freed at process exit.
#pragma once

#include <cstdint>

class CTokenTable {
public:
    struct Token {
        const char16_t* keyword;  // not copied: lists are constant data
        uint32_t value;
    };

    CTokenTable() = default;
    CTokenTable(unsigned count, const Token* tokens) { Init(count, tokens); }
    ~CTokenTable();
    CTokenTable(const CTokenTable&) = delete;
    CTokenTable& operator=(const CTokenTable&) = delete;

    // Replaces any earlier contents. No keyword may be empty.
    void Init(unsigned count, const Token* tokens);
    // 1 with the value, the cursor moved past the keyword, when a keyword
    // begins at *cursor; else 0 with value (uint32_t)-1.
    int MatchPrefix(const char16_t** cursor, uint32_t* value) const;
    // As MatchPrefix, but the keyword must equal the whole text.
    int Find(const char16_t* text, uint32_t* value) const;

private:
    struct Slot {
        const char16_t* keyword;  // null: empty
        uint32_t value;
        uint32_t hash;
        unsigned length;
    };

    const Slot* Probe(const char16_t* text, bool whole) const;

    Slot* m_table = nullptr;
    unsigned m_mask = 0;
    unsigned m_hashLength = 0;
};
