#include "game/const/store.h"

#include "core/error/error.h"
#include "game/const/tablecheck.h"

#include <iterator>

namespace {

constexpr ConstStoreData s_store[] = {
#include "store.inc"
};
static_assert(std::size(s_store) == CONST_STORE_ROWS);

// The rows in the order the store shows them: ordered by category byte, and
// within a category in the order the store has always shown them (the order
// an unstable sort once left them in, which players know).
constexpr uint8_t s_storeOrder[] = {
    // category 0
    33, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44, 67,
    31, 32, 63, 34, 35,
    // category 1
    29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 22, 42,
    20, 19, 50, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93,
    94, 95, 96, 97, 98, 99,
};
static_assert(std::size(s_storeOrder) == CONST_STORE_ROWS);

// The order names every row once and keeps the categories together in
// ascending order: content that breaks this fails the build.
constexpr bool OrderIsSortedByCategory() {
    bool seen[CONST_STORE_ROWS] = {};
    for (uint32_t i = 0; i < CONST_STORE_ROWS; ++i) {
        if (s_storeOrder[i] >= CONST_STORE_ROWS || seen[s_storeOrder[i]])
            return false;
        seen[s_storeOrder[i]] = true;
        if (i && s_store[s_storeOrder[i - 1]].category > s_store[s_storeOrder[i]].category)
            return false;
    }
    return true;
}
static_assert(OrderIsSortedByCategory());

constexpr uint32_t CountCategories() {
    uint32_t count = 1;
    for (uint32_t i = 1; i < CONST_STORE_ROWS; ++i)
        count += s_store[s_storeOrder[i]].category != s_store[s_storeOrder[i - 1]].category;
    return count;
}
constexpr uint32_t s_categories = CountCategories();

struct Sorted {
    const ConstStoreData* rows[CONST_STORE_ROWS];
    uint32_t first[s_categories];
    uint32_t last[s_categories];
};

constexpr Sorted MakeSorted() {
    Sorted sorted = {};
    uint32_t group = 0;
    for (uint32_t i = 0; i < CONST_STORE_ROWS; ++i) {
        sorted.rows[i] = &s_store[s_storeOrder[i]];
        if (i && sorted.rows[i]->category != sorted.rows[i - 1]->category) {
            sorted.last[group++] = i - 1;
            sorted.first[group] = i;
        }
    }
    sorted.last[group] = CONST_STORE_ROWS - 1;
    return sorted;
}
constexpr Sorted s_sorted = MakeSorted();

}  // namespace

const ConstStoreData* ConstStoreGetData(uint32_t index) {
    return CONST_TABLE_ROW(s_store, index, "index < arrsize(s_store)");
}

uint32_t ConstStoreGetCategoryCount() { return s_categories; }

bool ConstStoreGetCategory(uint32_t category, const ConstStoreData* const** first, const ConstStoreData* const** last) {
    ASSERT(first && last);
    *first = nullptr;
    *last = nullptr;
    if (!CONST_CHECK_INDEX(category, s_categories, "category < s_categories"))
        return false;
    *first = &s_sorted.rows[s_sorted.first[category]];
    *last = &s_sorted.rows[s_sorted.last[category]];
    return true;
}

uint32_t ConstStoreGetQuantityCode(uint32_t mode, uint32_t type) {
    if (mode != 2)
        return 1;
    switch (type) {
    case 2:
        return 3;
    case 3:
        return 5;
    case 4:
        return 4;
    case 5:
        return 6;
    default:
        return 2;
    }
}
