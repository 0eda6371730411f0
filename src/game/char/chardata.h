// The fixed rules about characters the client carries: how the eight
// appearance choices pack into one appearance word, what attribute ranks
// cost, how much experience buys how many skill points, and the skill price
// list. The character client forwards some of them under its own names
// (charcli.h).
#pragma once

#include <cstdint>

constexpr uint32_t CHAR_APPEARANCE_SLOTS = 8;
constexpr uint32_t CHAR_ATTRIB_RANKS = 13;   // ranks 0 to 12
constexpr uint32_t CHAR_ATTRIB_NO_NEXT = 0xFFFFFFFF;

// A value's bits in its slot (< 8) of an appearance word; bits above the
// slot's width are dropped.
uint32_t CharDataAppearanceEncode(uint32_t slot, uint32_t value);
uint32_t CharDataAppearanceDecode(uint32_t slot, uint32_t word);

// Attribute points a rank (< 13) costs, 0 for rank 0; and the cost of the
// next rank (CHAR_ATTRIB_NO_NEXT after rank 12).
uint32_t CharDataGetAttribPoints(uint32_t rank);
uint32_t CharDataGetAttribPointsNext(uint32_t rank);

// The experience n skill points require.
uint32_t CharDataExperienceGetSkillRequirement(uint32_t skills);
// The requirements of the skill point the experience reached and of the
// next one.
void CharDataExperienceGetSkillRange(uint32_t experience, uint32_t* low, uint32_t* high);

// The price of a skill bought after index others; 1000 past the list.
uint32_t CharDataGetSkillPrice(uint32_t index);
