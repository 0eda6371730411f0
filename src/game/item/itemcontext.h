// The item client's state for one engine context (property slot 16): the
// item table, the bags and inventories, the assignment timers of items on
// the ground, the book texts, the content files items need, and the hook
// that binds the world's item agents to the item records. Inside the
// module, its tests and its tools only; the windows use itemcli.h.
#pragma once

#include "engine/agent/agenttimer.h"
#include "game/item/itembag.h"
#include "game/item/itemname.h"
#include "game/item/itemtable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ItemClient {

// A timer on the server world's agent clock with entries sorted by due
// time; entries due at one time fire last-added first.
class CItemTimer : public CAgentTimer {
public:
    CItemTimer() = default;
    // Entries still pending are cancelled.
    ~CItemTimer() override;

    // A delay of 0 fires the entry at once (which may destroy the timer).
    void Add(uint32_t key, uint32_t delayMs, uint32_t value);
    // The first entry of the key, cancelled; false when there is none.
    bool Remove(uint32_t key);
    bool Empty() const { return m_entries.empty(); }

protected:
    virtual void FireEntry(uint32_t key, uint32_t value) = 0;
    virtual void EntryCancelled(uint32_t, uint32_t) {}
    // Cancels every entry.
    void CancelAll();

private:
    void OnTimer() final;
    void Schedule();

    struct Entry {
        uint32_t dueMs;
        uint32_t key;
        uint32_t value;
    };
    std::vector<Entry> m_entries;   // the first due first
};

// The timer of an item's assignment: while it runs the item on the ground is
// reserved for the owner agent the server named.
class CAssignTimer : public CItemTimer {
public:
    CAssignTimer(uint32_t itemId, uint32_t owner) : itemId(itemId), owner(owner) {}
    ~CAssignTimer() override;
    const uint32_t itemId;
    uint32_t owner;

protected:
    void FireEntry(uint32_t key, uint32_t value) override;
};

// One page of a book: four short texts.
using ItemBookCell = std::array<std::u16string, 4>;
constexpr uint32_t ITEM_BOOK_TEXT_MAX = 8;   // characters of one text, terminator included

struct ItemFileTable {
    std::unordered_map<uint32_t, bool> ready;   // by file id: the downloads have completed
    std::vector<uint32_t> pending;              // items waiting for their files
    bool registered = false;                    // the download-complete callback
    bool watch = false;
};

struct ItemCliContext {
    std::unordered_map<uint32_t, std::unique_ptr<CAssignTimer>> assignTimers;
    CBagTable bagTable;
    std::vector<std::vector<ItemBookCell>> books;
    ItemFileTable files;
    CItemName composer;
    CItemTable itemTable{&composer};
    std::unordered_map<uint32_t, std::unique_ptr<CInventory>> inventories;
    CInventory* playerInventory = nullptr;
};

}  // namespace ItemClient

// The calling engine context's item state; null when its slot holds none.
ItemClient::ItemCliContext* ItemCliGetContext();
// Deletes every inventory, bag and item and forgets the content files.
void ItemCliContextReset(ItemClient::ItemCliContext* context);

// The real answers of itemcli.h's calls (the start-up installs them).
struct ItemCliFake;
void ItemCliSetRealCalls(const ItemCliFake* real);

// Puts the item client's own entries into g_itemHooks: the end of an
// assignment, the file fetch and the windows' broadcast (the start-up does
// it; tests that emptied the hooks do it again).
void ItemCliInstallHooks();
// Registers the item agents' definition (4) with the calling context's
// agent model (the context's creation does it when that model exists).
void ItemCliRegisterAgentDef();

// Inventories.
ItemClient::CInventory* ItemCliFindInventory(uint32_t inventoryId);
// False (logged) when the id is taken.
bool ItemCliCreateInventory(uint32_t inventoryId, bool notPlayer);
bool ItemCliDeleteInventory(uint32_t inventoryId);
// A bag leaves its inventory (with the windows told) and the bag table.
void ItemCliDeleteBag(ItemClient::CBag* bag);
// An item leaves its bag, the hands and equip sets that hold it and the
// item table.
bool ItemCliDeleteItem(uint32_t itemId);

// Assignments: the item must be live; a running assignment is ended first.
void ItemCliStartAssignment(uint32_t durationMs, uint32_t owner, uint32_t itemId);
void ItemCliEndAssignment(uint32_t itemId);
ItemClient::CAssignTimer* ItemCliFindAssignTimer(uint32_t itemId);

// Book texts: a book below ITEM_BOOK_NONE; texts are cut to 7 characters.
bool ItemCliSetBookText(uint32_t book, uint32_t page, const char16_t* const texts[4]);
// Null outputs when the page has no texts (false).
bool ItemCliGetBookText(uint32_t book, uint32_t page, const char16_t* texts[4]);

// Content files.
void ItemCliFetchItemFiles(uint32_t itemId, uint32_t count, const uint32_t* fileIds);
void ItemCliFetchCompositeFiles(uint32_t fileId);

// The download flags the item client asks with.
constexpr uint32_t ITEM_DOWNLOAD_FLAGS_ITEM = 0x14;
constexpr uint32_t ITEM_DOWNLOAD_FLAGS_COMPOSITE = 0x10;
