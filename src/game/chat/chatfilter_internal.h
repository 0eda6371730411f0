// The chat filter's word lists, for its tests, fuzz target and benchmark.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

struct HandleRecord;

// A run of entries {mode ('w' whole word, 'a' anywhere), word, 0} and a
// final 0; loaded lists always hold the final 0.
struct ChatFilterLists {
    TArray<char16_t> suppress;
    TArray<char16_t> censor;
};

// Reads the section "ChatFilter" of a profile into both lists (emptied
// first) and terminates them.
void ChatFilterReadProfile(HandleRecord* profile, ChatFilterLists* lists);
// Runs a loaded list over the text: true when a suppress list blanked it.
bool ChatFilterRunList(char16_t* text, const TArray<char16_t>& list, bool suppress);
