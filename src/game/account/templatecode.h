// Build templates as bits and as the short text codes players paste: a skill
// build (professions, attributes, eight skills) or an equipment build (up to
// seven PvP items). The bit layouts are shared by the codes and by the
// account client's template files.
//
// Writing asserts on data outside the ranges below (callers validate first);
// reading never fails hard: a malformed, cut or foreign code reads as false
// (or TEMPLATE_READ_INVALID) with the output cleared.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

class CBitReader;
class CBitWriter;
struct ConstSkillData;

constexpr uint32_t TEMPLATE_CODE_SKILL = 14;
constexpr uint32_t TEMPLATE_CODE_EQUIPMENT = 15;
constexpr uint32_t TEMPLATE_CODE_VERSION = 0;

constexpr uint32_t TEMPLATE_ATTRIBS = 12;
constexpr uint32_t TEMPLATE_SKILLS = 8;
constexpr uint32_t TEMPLATE_EQUIP_ITEMS = 7;
constexpr uint32_t TEMPLATE_EQUIP_UPGRADES = 3;
constexpr uint32_t TEMPLATE_EQUIP_SLOTS = 9;
// The slots an equipment code can name: its slot field has three bits, so
// an item in the last slot (8) has no code, and the writers refuse it.
constexpr uint32_t TEMPLATE_EQUIP_CODE_SLOTS = 8;
constexpr uint32_t TEMPLATE_PVP_ITEMS = 340;
constexpr uint32_t TEMPLATE_DYES = 14;   // 0 none, 2 to 13; 1 is invalid
constexpr uint32_t TEMPLATE_ATTRIB_POINTS_MAX = 12;

// 35 words, in this order.
struct TemplateSkillData {
    uint32_t profPrimary;     // 1 to 10 (0 none)
    uint32_t profSecondary;   // 0 to 10
    uint32_t attribCount;     // used entries of attrib / attribValue
    uint32_t attrib[TEMPLATE_ATTRIBS];
    uint32_t attribValue[TEMPLATE_ATTRIBS];
    uint32_t skill[TEMPLATE_SKILLS];   // 0 is an empty slot
};
static_assert(sizeof(TemplateSkillData) == 35 * 4);

struct TemplateEquipItem {
    uint32_t slot;           // 0 to 8
    uint32_t pvpItem;        // below TEMPLATE_PVP_ITEMS
    uint32_t upgradeCount;   // 0 to 3
    uint32_t upgrade[TEMPLATE_EQUIP_UPGRADES];   // PvP unlock ids
    uint32_t dye;
};

// 50 words: the item count and seven items.
struct TemplateEquipData {
    uint32_t itemCount;   // 0 to 7
    TemplateEquipItem item[TEMPLATE_EQUIP_ITEMS];
};
static_assert(sizeof(TemplateEquipData) == 50 * 4);

// What TemplateBitsReadAny found.
constexpr uint32_t TEMPLATE_READ_SKILL = 0;
constexpr uint32_t TEMPLATE_READ_EQUIPMENT = 1;
constexpr uint32_t TEMPLATE_READ_INVALID = 2;

// The status word of the parse calls: 3 on success, 0 on failure.
constexpr uint32_t TEMPLATE_STATUS_FAILED = 0;
constexpr uint32_t TEMPLATE_STATUS_OK = 3;

// Codes: NUL-terminated wide text, the array resized to fit. An equipment
// build with an item the code cannot name (TemplateEquipFitsCode) gets the
// empty code and false.
void TemplateCode(const TemplateSkillData& data, TArray<char16_t>* code);
bool TemplateCodeFromEquip(const TemplateEquipData& data, TArray<char16_t>* code);
bool TemplateCodeToSkills(const char16_t* code, TemplateSkillData* data, uint32_t* status);
bool TemplateCodeToEquip(const char16_t* code, TemplateEquipData* data, uint32_t* status);

// Bits, at the stream's position. The equipment writer writes nothing and
// returns false for an item the code cannot name.
void TemplateBitsWriteSkill(CBitWriter* writer, const TemplateSkillData& data);
bool TemplateBitsWriteEquipment(CBitWriter* writer, const TemplateEquipData& data);
// Whether every used item's slot has a code (below TEMPLATE_EQUIP_CODE_SLOTS).
bool TemplateEquipFitsCode(const TemplateEquipData& data);
bool TemplateBitsReadSkill(TemplateSkillData* data, CBitReader* reader);
bool TemplateBitsReadEquipment(TemplateEquipData* data, CBitReader* reader);
uint32_t TemplateBitsReadAny(CBitReader* reader, TemplateSkillData* skillData, TemplateEquipData* equipData);

// Text ↔ bytes: six bits a character, least significant bits first. The text
// ends at its first character outside the alphabet (its NUL included); a
// wide text also ends at its first unit outside ASCII.
void TemplateCodeTextToBytes(TArray<uint8_t>* bytes, const char* text);
void TemplateCodeWideToBytes(TArray<uint8_t>* bytes, const char16_t* text);
// Appends the characters, no terminator.
void TemplateCodeBytesToText(TArray<char>* text, const TArray<uint8_t>& bytes);

// The game data the validation reads: the skill and attribute tables unless
// a test puts its own rows in (null restores the tables).
struct TemplateRules {
    const ConstSkillData* (*skill)(uint32_t skill);   // null past the table
    uint32_t (*attribProfession)(uint32_t attrib);     // 11 for none
    bool (*attribIsPrimary)(uint32_t attrib);          // of its profession's primary only
};
void TemplateSetRules(const TemplateRules* rules);

// A skill that build templates may hold (and the player may have): its row
// marks it so. False for 0 and for ids past the table.
bool TemplateSkillAllowed(uint32_t skill);

bool TemplateSkillsUsesSecondary(const TemplateSkillData& data);
void TemplateSkillsDropUnusedSecondary(TemplateSkillData* data);
