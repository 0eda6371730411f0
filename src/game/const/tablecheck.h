// The index check that every accessor of the game data tables makes. Inside
// the module only.
#pragma once

#include <cstddef>
#include <cstdint>

// True when index < count; otherwise logs the failed bound (check, the text
// the bound is known by) with the index, at most once in a while per place,
// and returns false so that the accessor gives its empty answer.
bool ConstCheckIndex(uint32_t index, uint32_t count, const char* check, const char* file, int line);

#define CONST_CHECK_INDEX(index, count, check) ConstCheckIndex((index), (count), (check), __FILE__, __LINE__)

// A row of a table, or null (logged) when index is out of range.
#define CONST_TABLE_ROW(table, index, check)                                                    \
    (CONST_CHECK_INDEX((index), uint32_t(sizeof(table) / sizeof((table)[0])), (check)) ? &(table)[(index)] \
                                                                                   : nullptr)
