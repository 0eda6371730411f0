// The item name composer: every item text the player sees (the name in a
// bag slot, the coloured detail lines of the tooltip, the counted form) is
// composed here as coded text from the server's base name, the item's type,
// flags, quantity, gold values and item code, so that wording, articles and
// plurals stay in the string files.
//
// One composer is reused for every call; its results live in its own
// buffers until the next call. Nested texts are made in the text system's
// rotating buffers, so a call belongs to a frame of the calling thread. The item code and the base name come from
// the server: a table index out of range takes "no string"
// (TEXT_STRING_NONE), a property whose argument names nothing leaves its
// text out, and a base name that is not valid coded text (or is nested too
// deep to be wrapped) is replaced by "no string". Nothing here asserts on
// them.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/text/text.h"

#include <cstdint>

// What the caller asks for (requestFlags).
constexpr uint32_t ITEM_NAME_REQ_COLOR = 0x1;          // colour the texts
constexpr uint32_t ITEM_NAME_REQ_EXTRA_GOLD = 0x8;     // show the extra gold
constexpr uint32_t ITEM_NAME_REQ_TYPE_LINE = 0x20;
constexpr uint32_t ITEM_NAME_REQ_TYPE_HEADER = 0x40;
constexpr uint32_t ITEM_NAME_REQ_VALUE_LINE = 0x80;
constexpr uint32_t ITEM_NAME_REQ_NO_NAME_PARTS = 0x100;
constexpr uint32_t ITEM_NAME_REQ_QUALIFIER = 0x200;    // the second qualifier wrapper
constexpr uint32_t ITEM_NAME_REQ_QUANTITY = 0x400;     // always show the quantity
// What the item records cache: everything of bits 0-7.
constexpr uint32_t ITEM_NAME_REQ_RECORD = 0xFF;

// The composer's flags (CItemName::Flags after a call).
constexpr uint32_t ITEM_NAME_RARITY_COLOR = 0x1;
constexpr uint32_t ITEM_NAME_DAMAGE_PREFIX = 0x2;
constexpr uint32_t ITEM_NAME_COLOR = 0x4;
constexpr uint32_t ITEM_NAME_QUANTITY = 0x8;
constexpr uint32_t ITEM_NAME_UPGRADE_SEEN = 0x10;
constexpr uint32_t ITEM_NAME_PREFIX_SEEN = 0x20;
constexpr uint32_t ITEM_NAME_SUFFIX_SEEN = 0x40;
constexpr uint32_t ITEM_NAME_SKIP_CODE = 0x80;
constexpr uint32_t ITEM_NAME_EXTRA_GOLD = 0x100;
constexpr uint32_t ITEM_NAME_QUALIFIER = 0x200;
constexpr uint32_t ITEM_NAME_REQUIREMENT = 0x400;
constexpr uint32_t ITEM_NAME_TYPE_LINE = 0x800;
constexpr uint32_t ITEM_NAME_SKIP_NAME_PARTS = 0x1000;
constexpr uint32_t ITEM_NAME_DYED = 0x2000;

class CItemName {
public:
    CItemName() = default;
    CItemName(const CItemName&) = delete;
    CItemName& operator=(const CItemName&) = delete;

    // Composes an item's texts: name for quantity (for type 20 for value),
    // singularName for a quantity of 1 and description, the detail lines
    // (null when they are all empty). Each output is optional: a null
    // pointer asks for nothing. The texts stay valid until the next call.
    // code holds codeCount words; a terminator ends them early. baseName is
    // the server's coded text. Returns the last text made.
    const char16_t* Compose(const char16_t* baseName, uint32_t quantity, uint32_t itemType, uint32_t scaleLevel,
                            uint32_t requestFlags, uint32_t itemFlags, uint32_t value, uint32_t extraGold,
                            uint32_t codeCount, const uint32_t* code, const char16_t** name,
                            const char16_t** singularName, const char16_t** description);
    // Frees the buffers.
    void Clear();

    // The composer's flags after a call (ITEM_NAME_*).
    uint32_t Flags() const { return m_flags; }

private:
    void Reset(const char16_t* baseName, uint32_t itemType, uint32_t scaleLevel, uint32_t requestFlags,
               uint32_t itemFlags, uint32_t extraGold, uint32_t codeCount, const uint32_t* code);
    void Header();
    void Code();
    void Property(uint32_t index, uint32_t groupBegin, uint32_t mark);
    bool AttributeProperty(uint32_t property, uint32_t word);
    void Footer(uint32_t quantity, uint32_t value, uint32_t extraGold);
    const char16_t* FinalName(uint32_t count, TArray<char16_t>* out);
    const char16_t* Description();

    // The building blocks.
    TArray<char16_t>* Put(uint32_t line, uint32_t color);
    TArray<char16_t>* Extra();
    void ExtraId(TextStringId id);
    void Flush();
    void SetPrefix(const char16_t* text);
    void SetSuffix(const char16_t* text);
    void Requirement();
    void DamageLine(uint32_t a, uint32_t b, TextStringId requirementText, bool withRequirement);
    void PerTypeTriple(uint32_t line, uint32_t color, TextStringId s, const char16_t* text, uint32_t v);
    void ListLine(TextStringId s, const char16_t* text, uint32_t v, TextStringId e, const uint32_t* list,
                  uint32_t count);
    void SkillLine(uint32_t skill, uint32_t rank, uint32_t mark);
    void SignedLine(TextStringId pos, TextStringId neg, const char16_t* text, int32_t v);
    const char16_t* Ranked(TextStringId name, uint32_t rank);
    bool FollowedBy(uint32_t index, uint32_t propertyId) const;

    const char16_t* m_baseName = nullptr;
    const uint32_t* m_code = nullptr;
    uint32_t m_codeCount = 0;
    uint32_t m_requirementValue = 0;
    uint32_t m_attribRestrict = 0;
    uint32_t m_colorCurr = 0;
    uint32_t m_damageType = 0;
    uint32_t m_flags = 0;
    TextStringId m_upgradeLabel = TEXT_STRING_NONE;
    uint32_t m_itemFlags = 0;
    uint32_t m_itemType = 46;
    uint32_t m_scaleLevel = 0;
    uint32_t m_kind = 0;
    uint32_t m_attribute2 = 0;
    uint32_t m_line = 0;
    uint32_t m_requestFlags = 0;

    TArray<char16_t> m_extra;
    TArray<char16_t> m_prefix;
    TArray<char16_t> m_current;
    TArray<char16_t> m_lines[3];
    TArray<char16_t> m_suffix;
    TArray<char16_t> m_name;
    TArray<char16_t> m_singular;
    TArray<char16_t> m_description;
};

// Whether a coded text from outside can stand as an item's base name: valid
// coded text that still is when the composer and the windows nest it.
bool ItemNameBaseIsValid(const char16_t* baseName);
