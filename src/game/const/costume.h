// The costume sets: body sets and hat sets, numbered from 1, each with a
// value and the model keys that dress each profession.
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t COSTUME_BODY_COUNT = 23;
constexpr uint32_t COSTUME_HAT_COUNT = 59;
constexpr uint32_t COSTUME_BODY_SLOTS = 4;

// 0 for a set or argument out of range.
uint32_t ConstCostumeGetBody(uint32_t set);
uint32_t ConstCostumeGetBodyModel(uint32_t set, uint32_t slot, uint32_t profession);
uint32_t ConstCostumeGetHat(uint32_t set);
uint32_t ConstCostumeGetHatModel(uint32_t set, uint32_t profession);
// The first set whose key for the profession (slot 0 of a body set) is key,
// or 0 for none.
uint32_t ConstCostumeFindBody(uint32_t profession, uint32_t key);
uint32_t ConstCostumeFindHat(uint32_t profession, uint32_t key);
