// The cards' programs and material blocks: a vertex program that sways each
// card about its foot by the phase in "znAfs", a pixel program that lights
// the atlas by the terrain's light map, and the four built-in blocks whose
// technique runs both where the device takes shaders but not program
// materials.
//
// The cluster geometry they read (model space turned a quarter about x, so
// that the generated coordinates of set 1 carry each card's foot):
//   position  (x, z, -y) of the point in map units from the cluster's centre
//   set 0     the card's place in the atlas
//   set 1     (x, z) of the card's foot, as the position gives them
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t ZONES_CARD_PIXEL = 0;
constexpr uint32_t ZONES_CARD_VERTEX = 1;

// Tokens of a program, assembled once from its listing; null when the
// listing does not assemble.
const uint32_t* ZonesCardProgramTokens(uint32_t program, uint32_t* bytes);
// The constants of a program by register (c0, c1, ...).
const char* const* ZonesCardProgramConstants(uint32_t program, uint32_t* count);

// Block index: soft (cards of the further flag: blended at their edges)
// times two, plus filtered (the map's high-detail mode: filtered between
// mip levels).
constexpr uint32_t ZONES_CARD_BLOCKS = 4;
const std::vector<uint8_t>& ZonesCardBlockBytes(uint32_t block);

// The device-wide constants the programs read, set once; "znAfs" is the
// sway's phase, set every drawn frame.
void ZonesCardSetConstants();
void ZonesCardSetPhase(float phase);

// The per-cluster rows that take a map position (x, y) from the cluster's
// centre to its terrain chunk's light map: (x, y, 0, 1) dotted with each.
constexpr const char* ZONES_CARD_LIGHT_ROW_U = "grTexTrans0T0";
constexpr const char* ZONES_CARD_LIGHT_ROW_V = "grTexTrans0T1";
