// The drop list's items, their in-place sort by the caller's function and the
// type-ahead search over their decoded texts. Kept apart from the control so
// the sort and the search can be tested on plain arrays.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr unsigned CTL_DROP_LIST_NOT_DECODED = (unsigned)-1;
constexpr unsigned CTL_DROP_LIST_TYPE_AHEAD_MAX = 32;

// Nonzero when A goes before B; called on decoded texts only.
using CtlDropListSortFunc = int (*)(const char16_t* textA, uint32_t dataA, const char16_t* textB,
                                    uint32_t dataB);

struct CtlDropListItem {
    uint32_t cookie = 0;
    unsigned offset = CTL_DROP_LIST_NOT_DECODED;   // of the decoded text inside text
    uint32_t data = 0;
    uint32_t choosable = 1;
    TArray<char16_t> text{128};   // the coded text with its terminator, then the decoded one

    const char16_t* Decoded() const {
        return offset == CTL_DROP_LIST_NOT_DECODED ? nullptr : text.Ptr() + offset;
    }
};

// Items are held by pointer so the sort swaps pointers, never text arrays.
using CtlDropListItems = TArray<CtlDropListItem*>;

// Sorts in place; not stable. An item whose text is not decoded yet is not
// compared, so it stays among its neighbours as if equal to them.
void CtlDropListSortItems(CtlDropListItems& items, CtlDropListSortFunc sortFunc);

struct CtlDropListTypeAhead {
    char16_t units[CTL_DROP_LIST_TYPE_AHEAD_MAX];
    unsigned count = 0;
};

// Appends one unit; ignored once the buffer is full.
void CtlDropListTypeAheadAdd(CtlDropListTypeAhead& typeAhead, char16_t unit);
void CtlDropListTypeAheadClear(CtlDropListTypeAhead& typeAhead);

// The first item whose decoded text begins with the typed units in either
// case, -1 when none does (or nothing is typed).
int CtlDropListTypeAheadFind(const CtlDropListTypeAhead& typeAhead, const CtlDropListItems& items);
