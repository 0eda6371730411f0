/*
 * Holds the constant tables of effects, auras, glows and streak classes and hands out single rows
 * by index. A lookup goes by position, not by searching the id field, so the order of the rows
 * matters.
 */
#include "game/const/visual.h"

#include "game/const/tablecheck.h"

#include <iterator>

namespace {

const ConstEffectData s_effect[] = {
#include "effect.inc"
};
// Ties the row count to the constant callers use as their limit; it does not check that ids match
// positions.
static_assert(std::size(s_effect) == CONST_EFFECTS);

const ConstAuraData s_aura[] = {
#include "aura.inc"
};
static_assert(std::size(s_aura) == CONST_AURAS);

// Each id repeats the row's position, so a new glow goes at the end.
const ConstGlowData s_glow[] = {
    {0, 0x005E94}, {1, 0x409400}, {2, 0xC00000}, {3, 0x008000}, {4, 0x800080},  {5, 0x0000C0},
    {6, 0xE987A7}, {7, 0xC8C800}, {8, 0x848EB5}, {9, 0x8CF7F7}, {10, 0x606000},
};
static_assert(std::size(s_glow) == CONST_GLOWS);

// Class 0 is no streak.
const ConstStreakClass s_streakClass[] = {
    {0, 0.0f, 0, 0, 0, 0, 0},
    {128, 0.1f, 0, 0, 156, 100, 32},
    {128, 0.1f, 0, 0, 156, 100, 64},
    {128, 0.3f, 0, 19, 0, 246, 128},
    {128, 0.3f, 0, 6, 50, 10, 128},
    {128, 0.2f, 9192, 35, 10, 30, 192},
    {128, 0.2f, 9192, 0, 0, 0, 192},
    {128, 0.2f, 85014, 91, 4, 249, 192},
    {128, 0.2f, 85014, 39, 98, 0, 192},
    {128, 1.5f, 9192, 136, 136, 136, 200},
    {128, 0.5f, 0, 46, 20, 125, 100},
    {128, 1.0f, 9192, 254, 120, 120, 128},
};
static_assert(std::size(s_streakClass) == STREAK_CLASSES);

}  // namespace

const ConstEffectData* ConstEffectGetData(uint32_t index) {
    return CONST_TABLE_ROW(s_effect, index, "index < arrsize(s_effect)");
}

const ConstAuraData* ConstAuraGetData(uint32_t index) {
    return CONST_TABLE_ROW(s_aura, index, "index < arrsize(s_aura)");
}

const ConstGlowData* ConstGlowGetData(uint32_t index) {
    return CONST_TABLE_ROW(s_glow, index, "index < arrsize(s_glow)");
}

const ConstStreakClass* ConstStreakGetClass(uint32_t index) {
    // Class 0 has a row of its own, so it yields a row of zeros and not null.
    return CONST_TABLE_ROW(s_streakClass, index, "index < arrsize(s_streakClass)");
}
