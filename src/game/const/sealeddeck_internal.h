// The dealing over a table of lists, which the tests give lists of their own.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

namespace IConstSealedDeck {

constexpr uint32_t PROFESSIONS = 11;   // 1 to 10; row 0 unused
constexpr uint32_t GUARANTEED_LISTS = 2;
constexpr uint32_t FIXED_SKILLS = 2;
constexpr uint32_t SKILL_NONE = 3422;

struct List {
    const uint32_t* skills;
    uint32_t count;
};

struct Profession {
    List candidates;
    List guaranteed[GUARANTEED_LISTS];   // one skill of each is always dealt
    List elites;
    uint32_t fixed[FIXED_SKILLS];        // SKILL_NONE for none
    uint32_t ordinaryAt20;
    uint32_t eliteAt20;
};

// The professions in dealing order: the k-th draws with sub-seeds k and 10 + k.
constexpr uint32_t s_dealOrder[PROFESSIONS - 1] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};

// The built-in lists.
const Profession* Table();

void Build(const Profession* table, TArray<uint32_t>* out, uint32_t seed, uint32_t size, uint32_t profession,
           bool noElites);
bool Contains(const Profession* table, uint32_t skill, uint32_t seed, uint32_t profession, bool elite);
uint32_t EliteCount(const Profession* table, uint32_t size, uint32_t profession);
uint32_t OrdinaryCount(const Profession* table, uint32_t size, uint32_t profession);

}  // namespace IConstSealedDeck
