// The in-game store's catalogue and its categories.
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t CONST_STORE_ROWS = 100;

struct ConstStoreData {
    uint32_t id;
    uint8_t category;   // 0 or 1
    uint8_t extra[3];
    uint32_t code;      // 0 to 6
    TextStringId name;
    TextStringId description;
    uint32_t display;   // how the store window lays the entry out, 0 to 3
    TextStringId detail;
    // Downloaded and opened when the entry shows; 0 for none. For the
    // display codes 0 and 1 the first three are the detail text's numbers.
    uint32_t fileId[4];
};

// Null (logged) beyond the last row.
const ConstStoreData* ConstStoreGetData(uint32_t index);
// The number of categories, and the rows of one in the order the store
// shows them: *first to *last, both included. False (logged) for a category
// that is not there.
uint32_t ConstStoreGetCategoryCount();
bool ConstStoreGetCategory(uint32_t category, const ConstStoreData* const** first, const ConstStoreData* const** last);
// How the store counts an entry: 1 unless mode is 2; then by type.
uint32_t ConstStoreGetQuantityCode(uint32_t mode, uint32_t type);
