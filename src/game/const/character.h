// What a character can be and look like: the names of professions,
// conditions, damage types, factions, creature kinds and mission medals, the
// choices of each appearance property at character creation, and the maps
// between those choices and the appearance values a character stores.
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t CHAR_CONDITIONS = 9;
constexpr uint32_t CHAR_DAMAGE_TYPES = 14;
constexpr uint32_t CHAR_FACTIONS = 4;
constexpr uint32_t CHAR_KINDS = 12;
constexpr uint32_t CHAR_MISSION_MEDALS = 4;
constexpr uint32_t CHAR_MISSION_MEDAL_NONE = 0;

// Appearance properties.
constexpr uint32_t CHAR_APPEARANCES = 8;
constexpr uint32_t CHAR_APPEARANCE_HAIR_COLOR = 1;
constexpr uint32_t CHAR_APPEARANCE_PROPERTY2 = 2;
constexpr uint32_t CHAR_APPEARANCE_PROFESSION = 3;
constexpr uint32_t CHAR_APPEARANCE_RACE = 4;
constexpr uint32_t CHAR_APPEARANCE_SEX = 6;
constexpr uint32_t CHAR_APPEARANCE_SKIN_COLOR = 7;
constexpr uint32_t CHAR_APPEARANCE_SEXES = 2;
constexpr uint32_t CHAR_APPEARANCE_CAMPAIGNS = 3;

// The name tables; TEXT_STRING_NONE out of range (and for medal 0, which is
// no medal).
TextStringId ConstCharGetProfessionName(uint32_t profession);
TextStringId ConstCharGetProfessionAbbrev(uint32_t profession);
uint32_t ConstCharGetProfessionChapter(uint32_t profession);   // the campaign; 0 out of range
TextStringId ConstCharGetConditionName(uint32_t condition);
TextStringId ConstCharGetDamageName(uint32_t damage);
TextStringId ConstCharGetDamageName2(uint32_t damage);
TextStringId ConstCharGetFactionName(uint32_t faction);
TextStringId ConstCharGetKindName(uint32_t kind);
TextStringId ConstCharGetKindSlayingName(uint32_t kind);
TextStringId ConstCharGetMissionMedalName(uint32_t missionMedal);

// The number of choices of appearance property 0, 1, 2 or 7 in a campaign
// (0 to 2) for a profession (1 to 10) and sex (0, 1); 0 for the other
// properties and for arguments out of range.
uint32_t ConstCharGetAppearanceCount(uint32_t appearance, uint32_t campaign, uint32_t profession, uint32_t sex);

// Hair colour (property 1), skin colour (7) and property 2: the value a
// character stores for a choice of a campaign, and back. Values run from 0
// to the value count - 1 without gaps; a value that several choices share
// reads back as the earliest campaign's choice. ToValue gives 0 and FromValue
// false (choice and campaign 0) for arguments out of range.
uint32_t ConstCharHairColorToValue(uint32_t choice, uint32_t campaign, uint32_t profession);
uint32_t ConstCharSkinColorToValue(uint32_t choice, uint32_t campaign, uint32_t profession);
uint32_t ConstCharProperty2ToValue(uint32_t choice, uint32_t campaign, uint32_t profession, uint32_t sex);
bool ConstCharHairColorFromValue(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* campaign);
bool ConstCharSkinColorFromValue(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* campaign);
bool ConstCharProperty2FromValue(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* campaign,
                                 uint32_t sex);
// The value counts; 0 out of range.
uint32_t ConstCharHairColorValueCount(uint32_t profession);
uint32_t ConstCharSkinColorValueCount(uint32_t profession);
uint32_t ConstCharProperty2ValueCount(uint32_t profession, uint32_t sex);
