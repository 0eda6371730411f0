// The item records: one for every item the game server has told the client
// about (the inventories' items, items on the ground, merchants' and
// traders' offers), kept in the item table by item id.
//
// Item ids come from the server: the table holds ids below ITEM_ID_LIMIT
// and refuses (and logs) larger ones, so that no server value can make it
// grow without bound. Id 0 is never an item. Lookups of ids that name no
// item answer null; the operations on an item that is not there log and
// report failure, so that the message handlers can drop the message.
#pragma once

#include "base/rtl/mem/array.h"
#include "game/item/itemui.h"

#include <cstdint>
#include <string>

class CItemName;

// Ids from the server are below this: far above the live items of any map
// (a few thousand), small enough that the table of pointers stays a few
// megabytes at worst.
constexpr uint32_t ITEM_ID_LIMIT = 1u << 18;

constexpr uint32_t ITEM_FORMULA_NONE = 1498;   // ITEM_FORMULAS
constexpr uint32_t ITEM_PROFESSION_NONE = 11;
constexpr uint32_t ITEM_BOOK_NONE = 33;        // ITEM_BOOKS
constexpr uint32_t ITEM_EQUIP_SET_MASK = 0x0F;

// Item flags from the server that the item client reads.
constexpr uint32_t ITEM_FLAG_COMPOSITE = 1u << 2;
constexpr uint32_t ITEM_FLAG_LOOT_DEF = 1u << 6;      // defId names a loot definition
constexpr uint32_t ITEM_FLAG_TWO_HANDED = 1u << 21;

// The record's own flags.
constexpr uint32_t ITEM_FLAG_INTERNAL_ASSIGNED = 0x1;
constexpr uint32_t ITEM_FLAG_INTERNAL_DETAIL_HIGH = 0x2;
constexpr uint32_t ITEM_FLAG_INTERNAL_INVENTORY = 0x4;


namespace ItemClient {

class CBag;
class CInventory;

struct CItem {
    uint32_t id = 0;
    uint32_t agentId = 0;            // the world agent showing it on the ground; 0 for none
    CBag* bag = nullptr;             // the bag it provides (bag items only)
    CBag* parentBag = nullptr;       // the bag that holds it
    TArray<uint32_t> code;           // the item code, terminator included (empty before details)
    std::u16string customName;       // the player's inscription; empty for none
    // The item data block, handed out whole.
    uint32_t fileId = 0;             // model file id (31 bits)
    uint8_t type = 0;
    uint8_t modelVariant = 0;
    uint16_t modelDye = 0;
    uint32_t value = 0;              // unit value in gold
    uint32_t flags = 0;
    uint32_t defId = 0;
    // Cached coded texts; empty for none.
    std::u16string description;
    std::u16string baseName;
    std::u16string fullName;
    std::u16string singularName;
    uint32_t internalFlags = 0;
    uint32_t extraGold = 0;
    uint16_t formula = ITEM_FORMULA_NONE;
    uint8_t formulaParam = 0;
    uint16_t quantity = 0;
    uint8_t equipSetMask = 0;        // bit n: one of the two items of equip set n
    uint8_t profession = ITEM_PROFESSION_NONE;
    uint8_t slot = 0;                // its slot in parentBag

    bool IsAssigned() const { return internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED; }
    bool IsDetailHigh() const { return internalFlags & ITEM_FLAG_INTERNAL_DETAIL_HIGH; }
    bool IsInInventory() const { return internalFlags & ITEM_FLAG_INTERNAL_INVENTORY; }
    bool FlagInternalTest(uint32_t flag) const { return internalFlags & flag; }
    // The inventory whose bag holds the item; null when it lies in no bag
    // or in one that belongs to no inventory.
    CInventory* GetInventory() const;
    // The item code lookups (ItemCodeGetArg, ItemCodeGetValue).
    uint32_t GetCodeArg(uint32_t propertyId, uint32_t defaultValue) const;
    uint32_t GetCodeValue(uint32_t propertyId, uint32_t defaultValue) const;
    // Tells the world view, the windows and the worn models that the item
    // changed.
    void NotifyChanged() const;
};

class CItemTable {
public:
    // The table composes the items' texts with composer.
    explicit CItemTable(CItemName* composer) : m_composer(composer) {}
    ~CItemTable() { Clear(); }
    CItemTable(const CItemTable&) = delete;
    CItemTable& operator=(const CItemTable&) = delete;

    // The live item of itemId; null when there is none.
    CItem* Get(uint32_t itemId) const;
    // The number of entries (the largest id so far + 1).
    uint32_t Count() const { return m_itemArray.Count(); }

    // Creates or refreshes the general part of an item. A refresh keeps the
    // item's extra gold and place in an inventory and drops its details.
    // Null for an id the table does not hold (0 or ITEM_ID_LIMIT and above).
    CItem* SetGeneral(uint32_t itemId, uint32_t fileIdWord, uint8_t type, uint8_t modelVariant, uint16_t modelDye,
                      uint16_t formulaPlusOne, uint8_t formulaParam, uint32_t flags, uint32_t value, bool* existed);
    // Loads the details: the code (count words without the terminator, at
    // most ITEM_CODE_WORDS_MAX), base name (coded text) and quantity, and
    // composes the texts. False, with nothing changed, for an item that is
    // not there or a code that is too long or already terminated. A base
    // name that is not fit for the texts is stored as "no string".
    bool SetDetails(uint32_t itemId, uint32_t defId, uint32_t quantity, const char16_t* baseName, uint32_t count,
                    const uint32_t* code);
    bool SetExtraGold(uint32_t itemId, uint32_t amount);
    // A new stack size: the name and description are composed again (the
    // singular name stays).
    bool SetQuantity(uint32_t itemId, uint32_t quantity);
    // The player's inscription, at most ITEM_CUSTOM_NAME_MAX characters
    // kept.
    bool SetCustomName(uint32_t itemId, const char16_t* text);
    bool Delete(uint32_t itemId);
    // Deletes every item and frees the table.
    void Clear();

private:
    CItem* Create(uint32_t itemId);
    void FreeRecord(CItem* item);
    void Recompose(CItem* item, bool singularToo);

    CItemName* m_composer;
    TArray<CItem*> m_itemArray;
    TArray<CItem*> m_pool;
};

}  // namespace ItemClient

constexpr uint32_t ITEM_CUSTOM_NAME_MAX = 32;

// What the table calls in the parts of the item client and of the world
// that come after it; each module fills its entries when it starts, and an
// empty entry does nothing.
struct ItemHooks {
    // The item's assignment timer ends (it is assigned).
    void (*endAssignment)(ItemClient::CItem* item);
    // The content files an item needs are fetched for it.
    void (*fetchFiles)(uint32_t itemId, const uint32_t* fileIds, uint32_t count);
    // The world view of an item on the ground reads it again.
    void (*refreshItemView)(uint32_t agentId);
    // The composite models that wear the item rebuild it.
    void (*compositeItemChanged)(uint32_t itemId);
    // The windows hear of a change: the frame system's broadcast, which the
    // item client's start-up puts here (the table itself stays free of the
    // frame system).
    void (*broadcast)(uint32_t msgId, void* msg, void* out);

    // Filled by the item client's own start-up (the context's slot):
    // The world's item views (the agent views' item operations): a view
    // made for an item agent, removed, reserved for an owner agent (0:
    // none), picked up by a picker, or shown coming out of a source agent.
    void (*itemViewCreate)(uint32_t agentId, uint32_t itemId);
    void (*itemViewRemove)(uint32_t agentId);
    void (*itemViewSetOwner)(uint32_t agentId, uint32_t ownerAgent);
    void (*itemPickUp)(uint32_t itemAgent, uint32_t pickerAgent);
    void (*itemSpawnedFrom)(uint32_t itemAgent, uint32_t sourceAgent);
    // The download layer: a request, and the call when every request so
    // far has completed (answered at once, true, when nothing is
    // outstanding) and its cancellation.
    void (*downloadRequest)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    bool (*downloadCallWhenDone)(bool (*callback)());
    void (*downloadCancelCallback)(bool (*callback)());
    // The files of a composite model (at most max of them written); 0 when
    // none are known.
    uint32_t (*compositeFiles)(uint32_t fileId, uint32_t* fileIds, uint32_t max);
};
extern ItemHooks g_itemHooks;
