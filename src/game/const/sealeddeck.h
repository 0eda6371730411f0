// Sealed-deck skill pools.
//
// On sealed-deck maps a player may use only the skills of a pool dealt from
// a seed: per profession some ordinary and some elite skills drawn from its
// candidate lists, a few fixed skills, and two skills open to everyone. The
// server deals the same pools from the same seed, so the dealing here must
// match it draw for draw.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t CONST_SEALED_DECK_ALL = 11;   // every profession, and the common skills
constexpr uint32_t CONST_SEALED_DECK_SIZE = 20;  // the pool size the membership test uses

// Appends the pool of one profession (1 to 10), or of all with
// CONST_SEALED_DECK_ALL, to out; noElites leaves the elite skills out. A
// seed of 0 deals nothing.
void ConstSealedDeckBuild(TArray<uint32_t>* out, uint32_t seed, uint32_t size, uint32_t profession, bool noElites);
// Whether the skill is in the ordinary (elite false) or elite pool of size
// CONST_SEALED_DECK_SIZE of the profession. Seed 0 restricts nothing;
// profession 0 holds only the common skills; professions above 10 hold none.
bool ConstSealedDeckContains(uint32_t skill, uint32_t seed, uint32_t profession, bool elite);
// The counts of a pool size for a profession 1 to 10 (0, logged, for others).
uint32_t ConstSealedDeckEliteCount(uint32_t size, uint32_t profession);
uint32_t ConstSealedDeckOrdinaryCount(uint32_t size, uint32_t profession);
