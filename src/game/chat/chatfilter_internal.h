// The chat filter's word lists, for its tests, fuzz target and benchmark.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>
#include <vector>

struct HandleRecord;

// A list's words as one automaton over the text's units (ASCII case
// folded): a text is walked once, and every entry's first occurrence falls
// out of the walk. Units are sorted into at most CLASSES classes; where
// several units share a class (a list of many different units, or one so
// large that the table would pass its budget) a match is checked against
// the word itself. Entries holding a hyphen (which censoring writes, so
// that they may match only afterwards) are searched for in the text as it
// stands when their turn comes.
struct ChatFilterIndex {
    static constexpr uint32_t CLASSES = 64;
    // The transition table's cells at most (states x classes).
    static constexpr uint32_t TABLE_CELLS = 1u << 22;
    static constexpr uint32_t NONE = ~0u;
    struct Entry {
        uint32_t word;     // offset of the word in the list
        uint32_t length;
        bool wholeWord;
    };
    std::vector<Entry> entries;             // in the list's order
    std::vector<uint8_t> classOf;           // by unit (65536), 0: in no word
    uint32_t classes = 1;
    bool classesShared = false;             // a match must be checked
    // By state (a row's first cell is state x classes): the row of the
    // next state, in 16 bits where the table is small enough (it then
    // stays in the fastest cache), else in 32. States where words end are
    // numbered last: their rows start at endRow. The others follow the
    // words' units breadth first, so that the shallow ones a text walks
    // through most of the time lie together.
    std::vector<uint16_t> next16;
    std::vector<uint32_t> next32;
    uint32_t endRow = 0;
    // By state: the entries whose words end there (outputs[outputStart[s]]
    // up to outputStart[s + 1]), and the nearest state on its fallback
    // chain where words end (NONE: none).
    std::vector<uint32_t> outputStart;
    std::vector<uint32_t> outputs;
    std::vector<uint32_t> moreEnd;
    std::vector<uint32_t> alwaysSearched;   // entry numbers, ascending
};

// A run of entries {mode ('w' whole word, 'a' anywhere), word, 0} and a
// final 0; loaded lists always hold the final 0, and both lists' entries
// one after the other (the suppress list's first) with their index, so
// that a text is walked once for both.
struct ChatFilterLists {
    TArray<char16_t> suppress;
    TArray<char16_t> censor;
    TArray<char16_t> both;
    ChatFilterIndex bothIndex;
    uint32_t suppressEntries = 0;
};

// The index of a loaded list.
void ChatFilterIndexList(const TArray<char16_t>& list, ChatFilterIndex* index);
// ChatFilterRunList's result through the list's index: the same text.
bool ChatFilterRunIndexed(char16_t* text, const TArray<char16_t>& list, const ChatFilterIndex& index,
                          bool suppress);
// Joins both terminated lists and indexes them.
void ChatFilterIndexLists(ChatFilterLists* lists);
// The suppress list, and when it did not blank the text the censor list,
// through the joined index: true when the text was blanked.
bool ChatFilterRunLists(char16_t* text, const ChatFilterLists& lists);

// Reads the section "ChatFilter" of a profile into both lists (emptied
// first) and terminates them.
void ChatFilterReadProfile(HandleRecord* profile, ChatFilterLists* lists);
// Runs a loaded list over the text: true when a suppress list blanked it.
bool ChatFilterRunList(char16_t* text, const TArray<char16_t>& list, bool suppress);
