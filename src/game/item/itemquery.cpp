// The queries on single items and the item texts of itemapi.h.
#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "game/const/item.h"
#include "game/item/itemapi.h"
#include "game/item/itemapi_internal.h"
#include "game/item/itemcode.h"
#include "game/item/itemcontext.h"
#include "game/item/itemtype.h"

using namespace ItemClient;

namespace {

constexpr uint32_t ITEM_PROP_DYE = 590;
constexpr uint32_t ITEM_PROP_CARRY_STYLE = 598;
constexpr uint32_t ITEM_PROP_UNLOCK_VALUE = 614;
constexpr uint32_t ITEM_PROP_PVP_INDEX = 630;
// This property and property 1 both carry an attribute and its value. ItemApiScanPvpAttribute
// takes this one as final and property 1 as provisional.
constexpr uint32_t ITEM_PROP_PVP_ATTRIBUTE = 633;
constexpr uint32_t ITEM_PROP_ATTRIBUTE = 1;

// The string ids the item texts put between and after parts.
constexpr TextStringId ITEM_TEXT_SEPARATOR = 2;
constexpr TextStringId ITEM_TEXT_CUSTOM = 2503;
constexpr TextStringId ITEM_TEXT_NOTE = 77462;

constexpr uint32_t ITEM_NAME_FLAG_CUSTOM_TEXT = 0x04;
constexpr uint32_t ITEM_NAME_FLAG_NOTE = 0x10;

// An index past the table trips the assertion, but the row can still be null, so a caller that
// reads it tests for that first.
const ConstItemPvpItem* PvpItem(uint32_t index) {
    ASSERT_MSG(index < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    return ConstItemPvpGetItem(index);
}

// Puts the separator in only when there is text before it, so the result never starts with an
// empty line. Null and "" count alike as no text.
const char16_t* Append(const char16_t* extra, TextStringId id) {
    return extra && *extra ? TextAppendId(TextAppendId(extra, ITEM_TEXT_SEPARATOR), id) : TextEncodeId(id);
}

}  // namespace

CInventory* ItemApiPlayerInventory() {
    ItemCliContext* context = ItemCliGetContext();
    CInventory* inventory = context ? context->playerInventory : nullptr;
    ASSERT_MSG(inventory, "inventory");
    return inventory;
}

CInventory* ItemApiKnownInventory(uint32_t inventoryId) {
    // The context is tested first, so the search is not started without one; both misses end in
    // the same assertion.
    CInventory* inventory = ItemCliGetContext() ? ItemCliFindInventory(inventoryId) : nullptr;
    ASSERT_MSG(inventory, "inventory");
    return inventory;
}

// Item id 0 means no item and is not looked up. It ends in the same assertion as an unknown id or
// a missing context, with the caller's text in it.
CItem* ItemApiLiveItem(uint32_t itemId, const char* what) {
    ItemCliContext* context = ItemCliGetContext();
    CItem* item = context && itemId ? context->itemTable.Get(itemId) : nullptr;
    ASSERT_MSG(item, what);
    return item;
}

// Queries that read code words or the profession come through here, because for them a live item
// is not enough. Formula, slot index and bag slot need only ItemApiLiveItem.
CItem* ItemApiDetailedItem(uint32_t itemId, const char* what) {
    CItem* item = ItemApiLiveItem(itemId, what);
    ASSERT_MSG(item->IsDetailHigh(), "item->IsDetailHigh()");
    return item;
}

// Adds the player-visible extras after the composed lines, custom text before note. Each needs
// both its request bit and the data on the item. With neither, extra comes back as it was, so null
// stays null.
const char16_t* ItemApiAppendNotes(const CItem& item, uint32_t flags, const char16_t* extra) {
    if ((flags & ITEM_NAME_FLAG_CUSTOM_TEXT) && !item.customName.empty()) {
        const char16_t* custom = item.customName.c_str();
        if (extra && *extra)
            extra = TextAppend(TextAppendId(extra, ITEM_TEXT_SEPARATOR), ITEM_TEXT_CUSTOM, TEXT_PARAM_LITERAL_FIRST,
                               custom, 0);
        else
            extra = TextEncode(ITEM_TEXT_CUSTOM, TEXT_PARAM_LITERAL_FIRST, custom, 0);
    }
    if ((flags & ITEM_NAME_FLAG_NOTE) && (item.flags & ITEM_FLAG_EXTRA_NOTE))
        extra = Append(extra, ITEM_TEXT_NOTE);
    return extra;
}

// ---------------------------------------------------------------------------
// Item queries.

uint32_t ItemCliGetFormula(uint32_t itemId) { return ItemApiLiveItem(itemId)->formula; }

uint32_t ItemCliGetFormulaValue(uint32_t itemId) {
    const CItem* item = ItemApiLiveItem(itemId);
    return item->formula == ITEM_FORMULA_NONE ? 0 : item->formulaParam;
}

uint32_t ItemCliGetProfession(uint32_t itemId) { return ItemApiDetailedItem(itemId)->profession; }

// An item outside an equip bag gives ITEM_EQUIP_SLOTS as "none", so test for that before using the
// result as a slot.
uint32_t ItemCliGetEquipSlot(uint32_t itemId) {
    const CItem* item = ItemApiLiveItem(itemId);
    return item->parentBag && item->parentBag->kind == ITEM_BAG_KIND_EQUIP ? item->slot : ITEM_EQUIP_SLOTS;
}

uint32_t ItemCliGetBagSlot(uint32_t itemId) {
    const CItem* item = ItemApiLiveItem(itemId);
    return item->parentBag ? item->parentBag->bagSlot : ITEM_BAG_SLOT_NONE;
}

uint32_t ItemCliGetSlotIndex(uint32_t itemId) { return ItemApiLiveItem(itemId)->slot; }

bool ItemCliIsInInventory(uint32_t itemId) { return ItemApiLiveItem(itemId)->IsInInventory(); }

// Unlike its neighbours this does not assert: id 0, an unknown item, an item in no bag and a bag
// without an inventory all give 0.
uint32_t ItemCliGetInventoryId(uint32_t itemId) {
    ItemCliContext* context = ItemCliGetContext();
    const CItem* item = context && itemId ? context->itemTable.Get(itemId) : nullptr;
    const CInventory* inventory = item && item->parentBag ? item->parentBag->inventory : nullptr;
    return inventory ? inventory->id : 0;
}

uint32_t ItemCliGetItemBag(uint32_t itemId, uint32_t* itemCount) {
    const CItem* item = ItemApiLiveItem(itemId);
    *itemCount = 0;
    // parentBag is the bag an item lies in, while bag is the one the item itself provides. A bag
    // item that has none attached reports a count of 0 and no slot.
    if (item->type != ITEM_TYPE_BAG || !item->bag)
        return ITEM_BAG_SLOT_NONE;
    *itemCount = item->bag->itemCount;
    return item->bag->bagSlot;
}

bool ItemCliCanEquip(uint32_t itemId) {
    const CItem* item = ItemApiDetailedItem(itemId);
    // Items in a loose bag are refused, but an item in no bag at all goes on to the type test.
    if (item->parentBag && item->parentBag->kind == ITEM_BAG_KIND_LOOSE)
        return false;
    return item->type != 0 && ItemTypeGetEquipMask(item->type) != 0;
}

uint32_t ItemCliGetEquipSlotMask(uint32_t itemId) { return ItemTypeGetEquipMask(ItemApiDetailedItem(itemId)->type); }

uint32_t ItemCliTypeGetEquipSlot(uint32_t itemType) { return ItemTypeGetEquipSlot(itemType); }

uint32_t ItemCliGetWeaponSetMask(uint32_t itemId) { return ItemApiLiveItem(itemId)->equipSetMask; }

bool ItemCliHasCustomText(uint32_t itemId) { return !ItemApiDetailedItem(itemId)->customName.empty(); }

bool ItemCliIsPlain(uint32_t itemId) {
    const CItem* item = ItemApiLiveItem(itemId);
    return item->quantity <= 1 && item->customName.empty() && !(item->flags & ITEM_FLAG_NOT_PLAIN);
}

namespace {

bool ItemDefOfKind(uint32_t itemId, uint32_t* itemDef, bool secondKind) {
    *itemDef = 0;
    ItemCliContext* context = ItemCliGetContext();
    const CItem* item = context && itemId ? context->itemTable.Get(itemId) : nullptr;
    // The cast to bool matters: the masked flag is 0 or the flag's own bit value, which need not
    // equal true. For one item, at most one of the two public queries below succeeds.
    if (!item || !item->IsDetailHigh() || bool(item->flags & ITEM_FLAG_DEF_SECOND_KIND) != secondKind)
        return false;
    *itemDef = item->defId;
    return true;
}

}  // namespace

bool ItemCliGetItemDef(uint32_t itemId, uint32_t* itemDef) { return ItemDefOfKind(itemId, itemDef, false); }
bool ItemCliGetFlaggedItemDef(uint32_t itemId, uint32_t* itemDef) { return ItemDefOfKind(itemId, itemDef, true); }

uint32_t ItemCliGetDamageType(uint32_t itemId) {
    return ItemApiDetailedItem(itemId)->GetCodeArg(ITEM_PROP_DAMAGE_TYPE, ITEM_DAMAGE_TYPE_NONE);
}

uint32_t ItemCliGetDye(uint32_t itemId, uint32_t* components) {
    ASSERT_MSG(components, "components");
    const CItem* item = ItemApiDetailedItem(itemId);
    *components = item->GetCodeValue(ITEM_PROP_DYE, 0);
    // Without the dye property the components are 0 and the result is ITEM_DYE_NONE; the two reads
    // differ only in that fallback.
    return item->GetCodeValue(ITEM_PROP_DYE, ITEM_DYE_NONE);
}

// ITEM_ELEMENTS means no element. ItemCliGetElementName accepts it and answers with
// TEXT_STRING_NONE.
uint32_t ItemCliGetElement(uint32_t itemId) {
    return ItemApiDetailedItem(itemId)->GetCodeArg(ITEM_PROP_CRAFT_ELEMENT, ITEM_ELEMENTS);
}

uint32_t ItemCliGetCarryStyle(uint32_t itemId) {
    return ItemApiDetailedItem(itemId)->GetCodeValue(ITEM_PROP_CARRY_STYLE, 0);
}

uint32_t ItemCliGetTool(uint32_t itemId) { return ItemApiDetailedItem(itemId)->GetCodeArg(ITEM_PROP_TOOL_KIND, ITEM_TOOLS); }

uint32_t ItemCliGetUnlockValue(uint32_t itemId) {
    return ItemApiDetailedItem(itemId)->GetCodeValue(ITEM_PROP_UNLOCK_VALUE, 0);
}

uint32_t ItemCliGetBook(uint32_t itemId) { return ItemApiDetailedItem(itemId)->GetCodeValue(ITEM_PROP_BOOK, ITEM_BOOKS); }

uint32_t ItemCliGetBookPageMask(uint32_t itemId) { return ItemApiDetailedItem(itemId)->GetCodeValue(ITEM_PROP_648, 0); }

uint32_t ItemCliGetUpgradeItemType(uint32_t itemId) {
    const CItem* item = ItemApiDetailedItem(itemId);
    return item->type == ITEM_TYPE_COMPONENT ? item->GetCodeArg(ITEM_PROP_UPGRADE_CLASS, ITEM_TYPES) : ITEM_TYPES;
}

uint32_t ItemCliGetPvpItemIndex(uint32_t itemId) {
    const CItem* item = ItemApiDetailedItem(itemId);
    if (!(item->flags & ITEM_FLAG_PVP))
        return 0;
    const uint32_t index = item->GetCodeValue(ITEM_PROP_PVP_INDEX, 0);
    // The index comes from the item's code, so one out of range gives 0 here, where PvpItem would
    // assert. A row whose id is 0 also counts as no item.
    if (index >= ITEM_PVP_ITEM_COUNT)
        return 0;
    const ConstItemPvpItem* row = ConstItemPvpGetItem(index);
    return row && row->id ? index : 0;
}

bool ItemCliGetBookEntry(uint32_t itemId, uint32_t entry, ItemCliBookEntry* out) {
    const CItem* item = ItemApiDetailedItem(itemId);
    *out = {};
    const uint32_t book = item->GetCodeValue(ITEM_PROP_BOOK, ITEM_BOOKS);
    // An item that is no book passes ITEM_BOOKS on. The entry is cleared again on failure so that
    // no half-filled text reaches the caller.
    if (!ItemCliGetBookText(book, entry, out->text)) {
        *out = {};
        return false;
    }
    return true;
}

bool ItemCliCanApplyUpgrade(uint32_t baseItemId, uint32_t componentItemId) {
    const CItem* base = ItemApiDetailedItem(baseItemId);
    const CItem* component = ItemApiDetailedItem(componentItemId);
    if (component->type != ITEM_TYPE_COMPONENT)
        return false;
    // A component without a profession fits any base; one with a profession needs an exact match.
    if (component->profession != ITEM_PROFESSION_NONE && component->profession != base->profession)
        return false;
    if (!ItemUpgradeFitsFlags(component->flags, base->type, base->flags, true))
        return false;
    for (uint32_t k = 0; k < component->code.Count(); ++k) {
        const uint32_t word = component->code[k];
        // Words after the first non-property word are not part of the code. One upgrade class that
        // fits the base is enough, and a component that names none is refused.
        if (!ItemCodeIsProperty(word))
            break;
        if (ItemCodeProperty(word) == ITEM_PROP_UPGRADE_CLASS && ItemUpgradeFitsClass(ItemCodeArg1(word), base->type))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Names and texts.

void ItemCliBuildNameDefault(uint32_t itemId, uint32_t flags, uint32_t quantity, const char16_t** name,
                             const char16_t** extra) {
    // Called for its assertions alone; the item it returns is not used.
    ItemApiDetailedItem(itemId);
    // ItemCliBuildName takes extra before name, the reverse of this function. Both have the same
    // type, so the compiler would not catch a swap.
    ItemCliBuildName(itemId, flags, quantity, 0, extra, name);
}

const char16_t* ItemCliGetDescription(uint32_t itemId, uint32_t flags, uint32_t arg) {
    const CItem* item = ItemApiDetailedItem(itemId);
    const char16_t* extra = nullptr;
    // The stored description serves only when all bits of 0xE5 are requested and no scale level is
    // given; flags of 0xF5 pass too. A level needs a fresh composition, since it changes the
    // numbers in the lines.
    if (!arg && (flags & 0xE5) == 0xE5) {
        extra = item->description.c_str();
    } else {
        ItemCliGetContext()->composer.Compose(item->baseName.c_str(), item->quantity, item->type, arg, flags,
                                              item->flags, item->value, item->extraGold, item->code.Count(),
                                              item->code.Ptr(), nullptr, nullptr, &extra);
    }
    extra = ItemApiAppendNotes(*item, flags, extra);
    // The composer gives null when every detail line is empty.
    return extra ? extra : u"";
}

const char16_t* ItemCliGetElementName(uint32_t element) {
    const ConstItemElement* row = element < ITEM_ELEMENTS ? ConstItemGetElement(element) : nullptr;
    return TextEncodeId(row ? row->name : TEXT_STRING_NONE);
}

const char16_t* ItemCliGoldText(uint32_t amount, uint32_t flag) { return ItemGoldText(amount, flag != 0); }

void ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t flags, const char16_t** name, const char16_t** extra) {
    const ConstItemPvpItem* row = PvpItem(pvpItemIndex);
    *name = nullptr;
    if (extra)
        *extra = nullptr;
    ItemCliContext* context = ItemCliGetContext();
    if (!row || !context)
        return;
    // The catalogue row carries no modifier words: the name and the type's
    // lines are all the composer has to go on.
    const char16_t* baseName = TextEncodeId(row->name);
    // Bit 1 of the request chooses between the full name and the singular form, both returned
    // through name. Clearing bit 0 of the item flags keeps out the value line, which depends on
    // it.
    context->composer.Compose(baseName, 1, row->kind, 0, flags, row->flags & ~1u, 0, 0, 0, nullptr,
                              (flags & 2) ? name : nullptr, (flags & 2) ? nullptr : name, extra);
}

// Property 633 ends the search with true. Property 1 fills the outputs but the search goes on, so
// they can be set although the result is false: 1 with (3, 9) alone leaves 3 and 9 and returns
// false, while a later 633 with (5, 8) replaces them and returns true.
bool ItemApiScanPvpAttribute(const uint32_t* words, uint32_t count, uint32_t* attribute, uint32_t* value) {
    *attribute = ITEM_PVP_ATTRIBUTE_NONE;
    *value = 0;
    for (uint32_t k = 0; k < count && ItemCodeIsProperty(words[k]); ++k) {
        const uint32_t property = ItemCodeProperty(words[k]);
        if (property != ITEM_PROP_PVP_ATTRIBUTE && property != ITEM_PROP_ATTRIBUTE)
            continue;
        *attribute = ItemCodeArg1(words[k]);
        *value = ItemCodeArg2(words[k]);
        if (property == ITEM_PROP_PVP_ATTRIBUTE)
            return true;
    }
    return false;
}

bool ItemCliGetPvpItemAttribute(uint32_t pvpItemIndex, uint32_t* attribute, uint32_t* value) {
    // Called for its range check. With a count of 0 the scan never touches the null pointer and
    // leaves ITEM_PVP_ATTRIBUTE_NONE and 0.
    PvpItem(pvpItemIndex);
    // The catalogue's rows carry no modifier words: no attribute is named.
    return ItemApiScanPvpAttribute(nullptr, 0, attribute, value);
}

bool ItemCliPvpUnlockDescribe(uint32_t unlockIndex, uint32_t mode, uint32_t layoutType, const uint32_t* values,
                              uint32_t valueCount, const char16_t** text, uint32_t* value) {
    ASSERT_MSG(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    *text = nullptr;
    *value = 0;
    const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(unlockIndex);
    ItemCliContext* context = ItemCliGetContext();
    if (!row || !context)
        return false;
    // The values are modifier words from the account's record or the
    // catalogue: at most a code's worth is read, and a terminator ends them.
    TArray<uint32_t> code;
    // A null values pointer gives an empty code, whatever valueCount says.
    for (uint32_t k = 0; values && k < valueCount && k < ITEM_CODE_WORDS_MAX; ++k)
        code.Add(values[k]);
    // layoutType travels in the argument that ItemCliGetDescription uses for the item's value.
    // What goes out through value is the composer's flags, which have to be read before the next
    // composition.
    const char16_t* result =
        context->composer.Compose(TextEncodeId(row->name), 1, ITEM_TYPE_COMPONENT, 0, mode, row->flags & ~1u,
                                  layoutType, 0, code.Count(), code.Ptr(), nullptr, nullptr, text);
    *value = context->composer.Flags();
    // Compose returns the description pointer, so true means that there is description text.
    return result != nullptr;
}
