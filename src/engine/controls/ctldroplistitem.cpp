#include "engine/controls/ctldroplistitem.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"

namespace {

bool GoesBefore(const CtlDropListItem* a, const CtlDropListItem* b, CtlDropListSortFunc sortFunc) {
    const char16_t* textA = a->Decoded();
    const char16_t* textB = b->Decoded();
    if (!textA || !textB)
        return false;
    return sortFunc(textA, a->data, textB, b->data) != 0;
}

void Swap(CtlDropListItem** items, uint32_t i, uint32_t j) {
    CtlDropListItem* tmp = items[i];
    items[i] = items[j];
    items[j] = tmp;
}

// Partitions [lo, hi] around its middle element and returns the pivot's final
// place: nothing before it goes after the pivot, nothing after it goes before.
// Both scans stop on elements equal to the pivot, so runs of equal (or
// undecoded) items still split evenly.
uint32_t Partition(CtlDropListItem** items, uint32_t lo, uint32_t hi, CtlDropListSortFunc sortFunc) {
    Swap(items, lo, lo + (hi - lo) / 2);
    const CtlDropListItem* pivot = items[lo];
    uint32_t i = lo + 1;
    uint32_t j = hi;
    for (;;) {
        while (i <= j && GoesBefore(items[i], pivot, sortFunc))
            ++i;
        while (i <= j && GoesBefore(pivot, items[j], sortFunc))
            --j;
        if (i >= j)
            break;
        Swap(items, i++, j--);
    }
    Swap(items, lo, j);
    return j;
}

struct Range {
    uint32_t lo;
    uint32_t hi;
};

}   // namespace

void CtlDropListSortItems(CtlDropListItems& items, CtlDropListSortFunc sortFunc) {
    ASSERT_MSG(sortFunc, "prop->sortFunc");
    if (items.Count() < 2)
        return;
    // The larger side is pushed and the smaller one sorted next, so the stack
    // never holds more ranges than the bits of the count.
    Range stack[32];
    unsigned depth = 0;
    CtlDropListItem** data = items.Ptr();
    Range range = {0, items.Count() - 1};
    for (;;) {
        if (range.lo < range.hi) {
            uint32_t p = Partition(data, range.lo, range.hi, sortFunc);
            Range left = {range.lo, p ? p - 1 : 0};
            Range right = {p + 1, range.hi};
            bool leftEmpty = p == range.lo;
            bool rightEmpty = p == range.hi;
            if (leftEmpty) {
                range = right;
                continue;
            }
            if (rightEmpty) {
                range = left;
                continue;
            }
            bool leftLarger = left.hi - left.lo > right.hi - right.lo;
            ASSERT(depth < 32);
            stack[depth++] = leftLarger ? left : right;
            range = leftLarger ? right : left;
            continue;
        }
        if (!depth)
            break;
        range = stack[--depth];
    }
}

void CtlDropListTypeAheadAdd(CtlDropListTypeAhead& typeAhead, char16_t unit) {
    if (typeAhead.count < CTL_DROP_LIST_TYPE_AHEAD_MAX)
        typeAhead.units[typeAhead.count++] = unit;
}

void CtlDropListTypeAheadClear(CtlDropListTypeAhead& typeAhead) {
    typeAhead.count = 0;
}

int CtlDropListTypeAheadFind(const CtlDropListTypeAhead& typeAhead, const CtlDropListItems& items) {
    if (!typeAhead.count)
        return -1;
    char16_t typed[CTL_DROP_LIST_TYPE_AHEAD_MAX + 1];
    for (unsigned i = 0; i < typeAhead.count; ++i)
        typed[i] = typeAhead.units[i];
    typed[typeAhead.count] = 0;
    for (uint32_t index = 0; index < items.Count(); ++index) {
        const char16_t* decoded = items[index]->Decoded();
        if (!decoded)
            continue;
        // Only the first units of a text take part, as many as can be typed.
        char16_t start[CTL_DROP_LIST_TYPE_AHEAD_MAX + 1];
        unsigned n = 0;
        while (n < CTL_DROP_LIST_TYPE_AHEAD_MAX && decoded[n]) {
            start[n] = decoded[n];
            ++n;
        }
        start[n] = 0;
        if (!StrCmpI(start, typed, typeAhead.count))
            return int(index);
    }
    return -1;
}
