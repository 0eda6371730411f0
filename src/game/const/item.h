// The tables behind items: attribute and description texts, books, crafting
// elements and formulas, starter items, and the PvP item and unlock
// catalogue.
//
// Ids reach these from servers and content: an id out of range is logged and
// answered with the accessor's empty answer (null, TEXT_STRING_NONE, 0).
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t ITEM_ATTRIBUTES = 549;
constexpr uint32_t ITEM_DESCRIPTIONS = 354;
constexpr uint32_t ITEM_BOOKS = 33;
constexpr uint32_t ITEM_ELEMENTS = 41;
constexpr uint32_t ITEM_FORMULAS = 1498;
constexpr uint32_t ITEM_STARTER_TYPES = 6;
constexpr uint32_t MISSION_CHAPTER_COUNT = 5;   // the campaigns 1 to 5 with starter items
constexpr uint32_t ITEM_PVP_ITEM_COUNT = 340;
constexpr uint32_t ITEM_PVP_UNLOCK_COUNT = 390;

struct ConstItemBook {
    uint32_t id;   // ITEM_BOOKS: a row without a book
    uint32_t code1;
    uint32_t code2;
    TextStringId title;   // TEXT_STRING_NONE for none
    uint32_t fileId;      // 0 for none
    const uint32_t* pagesBegin;   // null for none
    const uint32_t* pagesEnd;
};

struct ConstItemElement {
    TextStringId name;
    uint32_t code;
    uint32_t number;
};

struct ConstItemFormula {
    float value;
    uint32_t cost;
    uint32_t flags;
    uint32_t count;              // materials, 1 to 4
    const uint32_t* materials;
};

struct ConstItemPvpItem {
    uint32_t id;
    TextStringId name;   // TEXT_STRING_NONE for none
    uint32_t kind;
    uint32_t code1;
    uint32_t profession;
    uint32_t code2;
    uint32_t flags;
    uint32_t code3;
    const void* upgrade;
};

struct ConstItemPvpUnlock {
    uint32_t id;
    TextStringId name;
    uint32_t kind;
    uint32_t code1;
    uint32_t flags;
    uint32_t code2;
    uint32_t profession;
    uint32_t key;   // unique
    uint32_t code3;
    const void* data;
};

TextStringId ConstItemGetAttributeName(uint32_t attribute);
TextStringId ConstItemGetDescription(uint32_t description);
const ConstItemBook* ConstItemGetBook(uint32_t book);
const ConstItemElement* ConstItemGetElement(uint32_t element);
const ConstItemFormula* ConstItemGetFormula(uint32_t formula);
// The starter item of a type for a campaign (1 to MISSION_CHAPTER_COUNT) and
// profession: the first value, the second in *second when given.
uint32_t ConstItemGetStarter(uint32_t type, uint32_t campaign, uint32_t profession, uint32_t* second);
const ConstItemPvpItem* ConstItemPvpGetItem(uint32_t index);
const ConstItemPvpUnlock* ConstItemPvpGetUnlock(uint32_t index);
