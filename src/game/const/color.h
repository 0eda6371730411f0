// Colours of items, hair, skin, guild tabards and teams.
//
// Every tint ends as a colour record of five floats that the model and
// texture code applies; the tables keep colours in smaller forms (five bytes,
// a packed 16-bit item colour, a packed guild colour byte, a dye
// combination) and these functions unpack them.
//
// Colour numbers that come from servers or content and lie outside a table
// are logged and give the identity record (or 0, or "no text"); they never
// end the program.
#pragma once

#include "engine/text/text.h"

#include <cstdint>

// c2 is a hue angle in radians; the others scale or shift.
struct ConstColorRecord {
    float c[5];
};
constexpr ConstColorRecord CONST_COLOR_IDENTITY = {{0.0f, 1.0f, 0.0f, 1.0f, 1.0f}};

// The form of the item colour table and the hair and skin lists.
struct ConstColorBytes {
    uint8_t b[5];
};

void ConstColorUnpackBytes(const ConstColorBytes& bytes, ConstColorRecord* record);
// rgb[0] blue, rgb[1] green, rgb[2] red.
void ConstColorBytesToRgb(const ConstColorBytes& bytes, uint8_t rgb[3]);
// A hue shift and two scales from signed percentages: out[0] the hue angle
// (a negative hue counts from 100), out[1] and out[2] the scales.
void ConstColorHueScale(int8_t hue, int8_t a, int8_t b, float out[3]);

// ---- Guild colours: colour * 16 + brightness in one byte ----

constexpr uint32_t COLOR_COUNT_GUILD = 16;
constexpr uint32_t COLOR_COUNT_GUILD_BRIGHTNESS = 16;

// 0 when either part is out of range.
uint32_t ConstColorGuildPack(uint32_t color, uint32_t brightness);
// False (and both 0) when packed is not a byte.
bool ConstColorGuildUnpack(uint32_t packed, uint32_t* color, uint32_t* brightness);
// The identity record when either part is out of range.
void ConstColorGuildRecord(uint32_t color, uint32_t brightness, ConstColorRecord* record);

// ---- Team colours 1 to 7; ids above 7 are 7 ----

constexpr uint32_t COLOR_TEAM_FIRST = 1;
constexpr uint32_t COLOR_TEAM_LAST = 7;

// Id 0 (no team) gives 0, "no text" and the identity record.
uint32_t ConstColorGetTeamColorA(uint32_t colorId);
uint32_t ConstColorGetTeamColorB(uint32_t colorId);
TextStringId ConstColorGetTeamColorName(uint32_t colorId);
const ConstColorRecord& ConstColorGetTeamColor(uint32_t colorId);

// ---- Item colours and dyes ----

constexpr uint32_t ITEM_COLORS = 14;       // 0 no dye, 1 to 13
constexpr uint32_t ITEM_MATERIALS = 50;
constexpr uint32_t ITEM_COLOR_IDENTITY = 0;       // the dye combination of no dye
constexpr uint32_t ITEM_COLOR_PACKED_IDENTITY = 57400;   // the packed item colour of no tint
// Item flag: the item's colour is a dye combination (four 4-bit dye colours,
// lowest nibble first), not a packed item colour.
constexpr uint32_t ITEM_FLAG_DYED = 0x20000000;
constexpr uint32_t ITEM_DYE_COLORS = 8;

// The neutral byte colour (its record is the identity) for colours outside
// the table.
const ConstColorBytes& ConstItemGetColor(uint32_t color, uint32_t material);
TextStringId ConstItemGetColorName(uint32_t color);
bool ConstItemColorIsIdentity(uint32_t packed, uint32_t flags);
void ConstItemColorUnpack(uint32_t packed, uint32_t flags, uint32_t material, ConstColorRecord* record);
// Null beyond the last entry.
const uint32_t* ConstItemGetDyeColor(uint32_t index);

// ---- Guild tabard art (archive file ids) ----

uint32_t ConstGuildGetEmblemCount();
uint32_t ConstGuildGetValidEmblemCount();   // the emblems a guild may choose
uint32_t ConstGuildGetEmblemFile(uint32_t index);        // the first emblem beyond the table
uint32_t ConstGuildGetTabardShapeCount();
const uint32_t* ConstGuildGetTabardShape(uint32_t index);   // two file ids; the first shape beyond the table
uint32_t ConstGuildGetTabardPatternCount();
uint32_t ConstGuildGetTabardPattern(uint32_t index);     // the first pattern beyond the table
