// The chat filter's word lists, for its tests, fuzz target and benchmark.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>
#include <vector>

struct HandleRecord;

// Where a list's words may start: entries by a hash of their first three
// units (two for two-unit words, ASCII case folded), so that a text is
// walked once instead of once per entry. Entries of one unit, or holding a
// hyphen (which censoring writes, so that they may match only afterwards),
// are always searched for.
struct ChatFilterIndex {
    static constexpr uint32_t BUCKETS = 8192;
    struct Entry {
        uint32_t word;     // offset of the word in the list
        uint32_t length;
        bool wholeWord;
    };
    struct Table {
        std::vector<uint32_t> start;     // BUCKETS + 1 offsets into entries
        std::vector<uint32_t> entries;   // entry numbers, ascending per bucket
    };
    std::vector<Entry> entries;          // in the list's order
    Table byTwo, byThree;
    std::vector<uint32_t> alwaysSearched;   // entry numbers, ascending
};

// A run of entries {mode ('w' whole word, 'a' anywhere), word, 0} and a
// final 0; loaded lists always hold the final 0, and their indexes.
struct ChatFilterLists {
    TArray<char16_t> suppress;
    TArray<char16_t> censor;
    ChatFilterIndex suppressIndex;
    ChatFilterIndex censorIndex;
};

// The index of a loaded list.
void ChatFilterIndexList(const TArray<char16_t>& list, ChatFilterIndex* index);
// ChatFilterRunList's result through the list's index: the same text.
bool ChatFilterRunIndexed(char16_t* text, const TArray<char16_t>& list, const ChatFilterIndex& index,
                          bool suppress);

// Reads the section "ChatFilter" of a profile into both lists (emptied
// first) and terminates them.
void ChatFilterReadProfile(HandleRecord* profile, ChatFilterLists* lists);
// Runs a loaded list over the text: true when a suppress list blanked it.
bool ChatFilterRunList(char16_t* text, const TArray<char16_t>& list, bool suppress);
