// The key-code table: virtual keys (bit 31 for the extended key) and key ids
// by the key's place on a US keyboard, sorted both ways at build time.
#include "engine/event/oskeys.h"

#include "engine/event/osinput.h"

#include <algorithm>
#include <array>

namespace {

struct KeyRow {
    uint32_t code;
    uint32_t id;
};

constexpr uint32_t EXT = OS_VK_EXTENDED;
constexpr size_t KEY_ROWS = 111;

constexpr std::array<KeyRow, KEY_ROWS> BuildRows() {
    std::array<KeyRow, KEY_ROWS> rows{};
    size_t n = 0;
    for (uint32_t c = 'A'; c <= 'Z'; ++c)
        rows[n++] = {c, c};
    for (uint32_t c = '0'; c <= '9'; ++c)
        rows[n++] = {c, c};
    for (uint32_t i = 0; i < 10; ++i)
        rows[n++] = {96 + i, 95 + i};   // keypad digits
    for (uint32_t i = 0; i < 12; ++i)
        rows[n++] = {112 + i, 32 + i};  // F1..F12
    constexpr KeyRow kOthers[] = {
        // Modifiers and the keys every keyboard has.
        {18, 0}, {17, 1}, {16, 2}, {20, 5}, {8, 18}, {27, 9}, {13, 20}, {32, 21}, {9, 22}, {21, 112}, {25, 113},
        // Keypad operators and the keypad's centre key.
        {107, 91}, {109, 106}, {106, 94}, {111, 93}, {110, 92}, {12, 100},
        // The keypad's keys as they come without Num Lock.
        {46, 92}, {45, 95}, {35, 96}, {40, 97}, {34, 98}, {37, 99}, {39, 101}, {36, 102}, {38, 103}, {33, 104},
        // Punctuation.
        {186, 14}, {187, 8}, {188, 6}, {189, 7}, {190, 12}, {191, 15}, {192, 17}, {219, 10}, {220, 4}, {221, 13},
        {222, 3},
        // The extended keys.
        {46 | EXT, 19}, {191 | EXT, 93}, {35 | EXT, 23}, {36 | EXT, 24}, {45 | EXT, 25}, {34 | EXT, 26},
        {33 | EXT, 27}, {40 | EXT, 28}, {37 | EXT, 29}, {39 | EXT, 30}, {38 | EXT, 31}, {144 | EXT, 11},
        {13 | EXT, 105}, {18 | EXT, 114}, {17 | EXT, 115},
    };
    for (const KeyRow& row : kOthers)
        rows[n++] = row;
    return rows;
}

constexpr std::array<KeyRow, KEY_ROWS> kByCode = [] {
    std::array<KeyRow, KEY_ROWS> rows = BuildRows();
    std::sort(rows.begin(), rows.end(), [](const KeyRow& a, const KeyRow& b) { return a.code < b.code; });
    return rows;
}();

constexpr std::array<KeyRow, KEY_ROWS> kById = [] {
    std::array<KeyRow, KEY_ROWS> rows = BuildRows();
    std::sort(rows.begin(), rows.end(),
              [](const KeyRow& a, const KeyRow& b) { return a.id < b.id || (a.id == b.id && a.code < b.code); });
    return rows;
}();

constexpr bool CodesUnique() {
    for (size_t i = 1; i < KEY_ROWS; ++i)
        if (kByCode[i - 1].code == kByCode[i].code)
            return false;
    return true;
}
static_assert(CodesUnique(), "one row per code");
static_assert(kById[KEY_ROWS - 1].id < OS_KEY_UNKNOWN, "ids below the unknown key's");

}  // namespace

uint32_t OsKeyFromVirtualKey(uint32_t code) {
    auto at = std::lower_bound(kByCode.begin(), kByCode.end(), code,
                               [](const KeyRow& row, uint32_t value) { return row.code < value; });
    return at != kByCode.end() && at->code == code ? at->id : OS_KEY_UNKNOWN;
}

uint32_t OsKeyToVirtualKey(uint32_t key) {
    auto at = std::lower_bound(kById.begin(), kById.end(), key,
                               [](const KeyRow& row, uint32_t value) { return row.id < value; });
    return at != kById.end() && at->id == key ? at->code : 0;
}
