/*
 * Answers item lookups from constant tables whose rows are compiled in from .inc files. An id is
 * the row index, and the static assertions keep each table as long as the count named in its
 * check. Text lookups go through TextOf to turn a missing row into TEXT_STRING_NONE, while record
 * lookups hand out a pointer into the table. Only the starter items combine several ids into one
 * index.
 */
#include "game/const/item.h"

#include "game/const/tablecheck.h"

#include <iterator>

namespace {

const TextStringId s_itemAttribute[] = {
#include "itemattribute.inc"
};
static_assert(std::size(s_itemAttribute) == ITEM_ATTRIBUTES);

const TextStringId s_itemDescription[] = {
#include "itemdescription.inc"
};
static_assert(std::size(s_itemDescription) == ITEM_DESCRIPTIONS);

const ConstItemBook s_itemBook[] = {
#include "itembook.inc"
};
static_assert(std::size(s_itemBook) == ITEM_BOOKS);

const ConstItemElement s_itemElement[] = {
#include "itemelement.inc"
};
static_assert(std::size(s_itemElement) == ITEM_ELEMENTS);

const ConstItemFormula s_itemFormula[] = {
#include "itemformula.inc"
};
static_assert(std::size(s_itemFormula) == ITEM_FORMULAS);

// Row (type * MISSION_CHAPTER_COUNT + campaign - 1) * CHAR_PROFESSIONS + profession.
const uint32_t s_itemStarter[][2] = {
#include "itemstarter.inc"
};
static_assert(std::size(s_itemStarter) == ITEM_STARTER_TYPES * MISSION_CHAPTER_COUNT * CHAR_PROFESSIONS);

const ConstItemPvpItem s_pvpItem[] = {
#include "pvpitem.inc"
};
static_assert(std::size(s_pvpItem) == ITEM_PVP_ITEM_COUNT);

const ConstItemPvpUnlock s_pvpUnlock[] = {
#include "pvpunlock.inc"
};
static_assert(std::size(s_pvpUnlock) == ITEM_PVP_UNLOCK_COUNT);

// Copies the text id out of a row, or gives TEXT_STRING_NONE for the null that stands for an id
// out of range.
TextStringId TextOf(const TextStringId* text) { return text ? *text : TEXT_STRING_NONE; }

}  // namespace

TextStringId ConstItemGetAttributeName(uint32_t attribute) {
    return TextOf(CONST_TABLE_ROW(s_itemAttribute, attribute, "attribute < ITEM_ATTRIBUTES"));
}

TextStringId ConstItemGetDescription(uint32_t description) {
    return TextOf(CONST_TABLE_ROW(s_itemDescription, description, "description < ITEM_DESCRIPTIONS"));
}

const ConstItemBook* ConstItemGetBook(uint32_t book) {
    return CONST_TABLE_ROW(s_itemBook, book, "book < ITEM_BOOKS");
}

const ConstItemElement* ConstItemGetElement(uint32_t element) {
    return CONST_TABLE_ROW(s_itemElement, element, "element < ITEM_ELEMENTS");
}

const ConstItemFormula* ConstItemGetFormula(uint32_t formula) {
    return CONST_TABLE_ROW(s_itemFormula, formula, "formula < ITEM_FORMULAS");
}

// Clears the second value first, so that every failing path leaves it 0. The checks run in the
// order campaign, profession, type and stop at the first failure. All three are needed, because an
// excessive profession could otherwise land on a valid row of the next campaign.
uint32_t ConstItemGetStarter(uint32_t type, uint32_t campaign, uint32_t profession, uint32_t* second) {
    if (second)
        *second = 0;
    // Campaign 0 wraps round to the top and fails.
    if (!CONST_CHECK_INDEX(campaign - 1, MISSION_CHAPTER_COUNT, "chapter && chapter <= MISSION_CHAPTER_COUNT") ||
        !CONST_CHECK_INDEX(profession, CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS") ||
        !CONST_CHECK_INDEX(type, ITEM_STARTER_TYPES, "type < ITEM_STARTER_TYPES"))
        return 0;
    // With 11 professions, type 5, campaign 5 and profession 10 give (5 * 5 + 4) * 11 + 10 = 329,
    // the last of 330 rows.
    const uint32_t* row = s_itemStarter[(type * MISSION_CHAPTER_COUNT + campaign - 1) * CHAR_PROFESSIONS + profession];
    if (second)
        *second = row[1];
    return row[0];
}

const ConstItemPvpItem* ConstItemPvpGetItem(uint32_t index) {
    return CONST_TABLE_ROW(s_pvpItem, index, "index < ITEM_PVP_ITEM_COUNT");
}

const ConstItemPvpUnlock* ConstItemPvpGetUnlock(uint32_t index) {
    return CONST_TABLE_ROW(s_pvpUnlock, index, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
}
