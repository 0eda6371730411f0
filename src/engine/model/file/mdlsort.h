// The one sort of the model engine: ascending by an unsigned key, with the
// order of equal keys exactly the one this procedure leaves, so that every
// table sorted "by quicksort with a middle pivot" (cloud emitters, deformers,
// impostor refreshes, lineage merges, combined materials) comes out in the
// same order on every build.
#pragma once

#include "core/error/error.h"

#include <cstdint>
#include <utility>

// Sorts count records by compare(a, b) (below 0, 0 or above 0 as a is
// before, level with or after b). The middle record of a part is the pivot;
// the smaller part is sorted first and the other waits on a stack of 32
// parts, which the smaller-first order never outgrows.
template <class T, class Compare>
void MdlSortCompare(T* records, uint32_t count, Compare compare) {
    struct Part {
        uint32_t lo, hi;
    };
    Part stack[32];
    uint32_t depth = 0;
    uint32_t lo = 0, hi = count;
    for (;;) {
        if (hi - lo >= 2) {
            std::swap(records[lo], records[lo + (hi - lo) / 2]);
            // The pivot stays at lo until the parts are split.
            const T& pivot = records[lo];
            uint32_t i = lo + 1;
            uint32_t j = hi - 1;
            for (;;) {
                while (i < hi && compare(records[i], pivot) <= 0)
                    ++i;
                while (j > lo && compare(records[j], pivot) >= 0)
                    --j;
                if (j < i)
                    break;
                std::swap(records[i], records[j]);
                ++i;
                --j;
            }
            std::swap(records[lo], records[j]);
            Part left{lo, j}, right{i, hi};
            // The smaller part first; equal lengths take the right part first.
            Part first = (j - lo) < (hi - i) ? left : right;
            Part later = (j - lo) < (hi - i) ? right : left;
            if (later.hi - later.lo >= 2) {
                ASSERT(depth < 32);
                stack[depth++] = later;
            }
            lo = first.lo;
            hi = first.hi;
            continue;
        }
        if (!depth)
            return;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}

// Sorts count records by key(record), ascending.
template <class T, class Key>
void MdlSort(T* records, uint32_t count, Key key) {
    MdlSortCompare(records, count, [&key](const T& a, const T& b) {
        const uint32_t ka = key(a), kb = key(b);
        return ka < kb ? -1 : ka > kb ? 1 : 0;
    });
}
