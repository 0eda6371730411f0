// The item client's context in slot 16, its inventories and the services
// that hang off it: assignment timers, book texts, content files and the
// item agents' hook.
#include "game/item/itemcontext.h"

#include "base/rtl/context/prop.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "game/const/item.h"
#include "game/item/itemapi.h"
#include "game/item/itemapi_internal.h"
#include "game/item/itemcli.h"

#include <algorithm>
#include <iterator>

using namespace ItemClient;

namespace {

// The result is always false, so a bool function can log and fail in one return statement.
bool Refuse(const char* what, uint32_t value, const char* file, int line) {
    LogMsgLimited(LOG_SEVERITY_ERROR, file, line, "Item client: %s (%u)", what, value);
    return false;
}
// A macro, so that the log names the place that refused and not Refuse itself.
#define CONTEXT_REFUSE(what, value) Refuse((what), (value), __FILE__, __LINE__)

// ---------------------------------------------------------------------------
// The item agents: agent definition 4, one small record per agent.

struct ItemAgentRecord {
    uint32_t agentId;
    uint32_t itemId;
};

// Ties an agent to its item record for as long as the agent exists. The record keeps the item's id
// and not a pointer, so each notification looks the item up again and copes with one that has gone
// meanwhile.
void OnItemAgent(const AgentNotification& n) {
    auto* record = static_cast<ItemAgentRecord*>(n.targetObject);
    if (!record)
        return;
    ItemCliContext* context = ItemCliGetContext();
    CItem* item = context ? context->itemTable.Get(record->itemId) : nullptr;
    if (n.code == NOTIFY_CREATE) {
        record->agentId = n.targetAgent;
        if (!item) {
            CONTEXT_REFUSE("item agent for no item", record->itemId);
            return;
        }
        item->agentId = n.targetAgent;
        if (g_itemHooks.itemViewCreate)
            g_itemHooks.itemViewCreate(n.targetAgent, item->id);
        // An assignment may have started before this agent existed. ItemCliStartAssignment tells
        // the view only when the item has an agent, so the owner is passed on here.
        if (item->IsAssigned()) {
            CAssignTimer* timer = ItemCliFindAssignTimer(item->id);
            if (timer && g_itemHooks.itemViewSetOwner)
                g_itemHooks.itemViewSetOwner(n.targetAgent, timer->owner);
        }
    } else if (n.code == NOTIFY_REMOVE) {
        // The item may already name another agent; only the link to the agent being removed is
        // cleared.
        if (item && item->agentId == n.targetAgent)
            item->agentId = 0;
        if (g_itemHooks.itemViewRemove)
            g_itemHooks.itemViewRemove(n.targetAgent);
        // The factory allocated the record for this agent, and this is its last use.
        delete record;
    }
}

// The definition data of an item agent is its item id. OnItemAgent gets the record back as the
// notification's target object and owns it from then on.
void ItemAgentFactory(AgentId agent, uint32_t defData, uint32_t, AgentNotifyFunc* func, void** object, float*,
                      uint32_t*) {
    *func = OnItemAgent;
    *object = new ItemAgentRecord{agent, defData};
}

// ---------------------------------------------------------------------------
// The slot.

void EndAssignmentHook(CItem* item) { ItemCliEndAssignment(item->id); }
// The hook passes the ids before their count, the fetch call takes them the other way round.
void FetchFilesHook(uint32_t itemId, const uint32_t* fileIds, uint32_t count) {
    ItemCliFetchItemFiles(itemId, count, fileIds);
}

void* ContextCreate() {
    auto* context = new ItemCliContext;
    // The agent model's slot (2) is made before ours.
    if (PropContextGetSlot(PROP_SLOT_AGENT))
        ItemCliRegisterAgentDef();
    return context;
}

void ContextDestroy(void* value) {
    auto* context = static_cast<ItemCliContext*>(value);
    // The context may not be the calling thread's: the timers and items go
    // without the calls that look the context up.
    context->assignTimers.clear();
    // The timers are gone by now, so the flags that speak of them go too: ItemCliEndAssignment
    // returns early for an item without the flag. Valid ids start at 1.
    for (uint32_t id = 1; id < context->itemTable.Count(); ++id) {
        if (CItem* item = context->itemTable.Get(id))
            item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
    }
    ItemCliContextReset(context);
    delete context;
}

// The answers of itemcli.h's calls from the calling context's state.
CItem* LiveItem(uint32_t itemId) {
    // Null stands both for a missing context and for an id that is not live, so callers need one
    // test only.
    ItemCliContext* context = ItemCliGetContext();
    return context ? context->itemTable.Get(itemId) : nullptr;
}

void RealReset() {
    if (ItemCliContext* context = ItemCliGetContext())
        ItemCliContextReset(context);
}

// The composer's name for a quantity (0: the item's own): its first output
// when flag bit 1 is set, its second (the singular form) when it is clear.
const char16_t* ComposeName(const CItem* item, uint32_t flags, uint32_t quantity, uint32_t arg,
                            const char16_t** extra) {
    const char16_t* name = nullptr;
    const bool full = flags & 0x2;
    // The context is not tested here: callers must pass an item that LiveItem found, which proves
    // there is one. A quantity of 0 on a stack of 5 composes for 5.
    ItemCliGetContext()->composer.Compose(item->baseName.c_str(), quantity ? quantity : item->quantity, item->type,
                                          arg, flags, item->flags, item->value, item->extraGold, item->code.Count(),
                                          item->code.Ptr(), full ? &name : nullptr, full ? nullptr : &name, extra);
    return name;
}

const char16_t* RealGetName(uint32_t itemId, uint32_t flags, uint32_t quantity) {
    CItem* item = LiveItem(itemId);
    if (!item)
        return nullptr;
    // Without the details there is nothing to compose from, so flags and quantity have no effect
    // here, and an empty cached name is given as null.
    if (!item->IsDetailHigh())
        return item->fullName.empty() ? nullptr : item->fullName.c_str();
    // The cached full name serves when bits 0 and 1 are both set and no quantity is asked for.
    // Flags 0x3 or 0x7 take it; 0x2, or 0x3 with a quantity of 10, go to the composer.
    if ((flags & 0x3) == 0x3 && !quantity)
        return item->fullName.c_str();
    return ComposeName(item, flags, quantity, 0, nullptr);
}

bool RealBuildName(uint32_t itemId, uint32_t flags, uint32_t quantity, uint32_t agentValue, const char16_t** body,
                   const char16_t** title) {
    CItem* item = LiveItem(itemId);
    if (!item)
        return false;
    if (!item->IsDetailHigh()) {
        // Before the details arrive only the cached texts are there.
        *title = item->fullName.empty() ? nullptr : item->fullName.c_str();
        *body = item->description.empty() ? nullptr : item->description.c_str();
        return true;
    }
    // The mask leaves out bit 1, which only picks the title: 0xFF gives the cached full name and
    // 0xFD the cached singular one. Another flag missing or a quantity given means composing. Both
    // ways then pass the body through the notes call.
    if ((flags & 0xFD) == 0xFD && !quantity) {
        *title = (flags & 0x2) ? item->fullName.c_str() : item->singularName.c_str();
        *body = item->description.c_str();
    } else {
        *title = ComposeName(item, flags, quantity, agentValue, body);
    }
    *body = ItemApiAppendNotes(*item, flags, *body);
    return true;
}

// The built-in PvP rows have no item records: the name call composes the
// row itself. Its index is checked first, as a window may pass a row number
// from a server record.
bool RealBuildPvpDescription(uint32_t pvpItem, uint32_t flags, const char16_t** body, const char16_t** title) {
    if (pvpItem >= ITEM_PVP_ITEM_COUNT || !ConstItemPvpGetItem(pvpItem) || !ItemCliGetContext())
        return false;
    // The name call takes the title before the body, the reverse of this function's order.
    ItemCliGetPvpItemName(pvpItem, flags, title, body);
    return true;
}

// The entries are plain function pointers without state. Each looks up the calling context when it
// is called, so one table serves every context.
const ItemCliFake s_realCalls = {
    .onGameLeft = RealReset,
    .watchFiles =
        [] {
            if (ItemCliContext* context = ItemCliGetContext())
                context->files.watch = true;
        },
    .validate = [](uint32_t itemId) { return LiveItem(itemId) != nullptr; },
    .getName = RealGetName,
    .getQuantity = [](uint32_t itemId) -> uint32_t {
        CItem* item = LiveItem(itemId);
        return item ? item->quantity : 0;
    },
    .getGold = []() -> uint32_t {
        ItemCliContext* context = ItemCliGetContext();
        return context && context->playerInventory ? context->playerInventory->gold : 0;
    },
    .reset = RealReset,
    .getData = [](uint32_t itemId, ItemCliData* data) {
        CItem* item = LiveItem(itemId);
        if (!item)
            return false;
        *data = {item->fileId, item->type, item->flags, item->modelDye, item->modelVariant, item->value, item->defId};
        return true;
    },
    .buildName = RealBuildName,
    .buildPvpDescription = RealBuildPvpDescription,
};

// The constructor runs during static initialization, so linking this file is enough to connect the
// module. The pointer that ItemCliSetRealCalls stores starts as a constant null, set before any
// constructor runs, so the order in which files are initialized cannot wipe it.
struct SlotRegistration {
    SlotRegistration() {
        PropRegisterSlotCreate(PROP_SLOT_ITEM, ContextCreate);
        PropRegisterSlotDestroy(PROP_SLOT_ITEM, ContextDestroy);
        ItemCliInstallHooks();
        ItemCliSetRealCalls(&s_realCalls);
    }
};
const SlotRegistration s_registerSlot;

bool OnDownloadsDone();

void FileTableReset(ItemFileTable* files) {
    files->ready.clear();
    files->watch = false;
    // Cancelled before the flag is cleared; otherwise the next fetch could register the same
    // callback a second time.
    if (files->registered && g_itemHooks.downloadCancelCallback)
        g_itemHooks.downloadCancelCallback(OnDownloadsDone);
    files->registered = false;
    files->pending.clear();
}

// Runs when the requested downloads are complete, possibly from inside the registering call in
// ItemCliFetchItemFiles.
bool OnDownloadsDone() {
    ItemCliContext* context = ItemCliGetContext();
    if (!context)
        return true;
    ItemFileTable& files = context->files;
    std::vector<uint32_t> pending;
    // The list is taken out of the table first, so an item queued by a window that answers the
    // broadcast does not change the list being walked.
    pending.swap(files.pending);
    if (files.watch && g_itemHooks.broadcast) {
        for (uint32_t itemId : pending) {
            uint32_t msg = itemId;
            g_itemHooks.broadcast(UI_MSG_ITEM_FILES_READY, &msg, nullptr);
        }
    }
    // The callback names no file, so every file in the table is marked.
    for (auto& [fileId, ready] : files.ready)
        ready = true;
    // Lets the next fetch that brings a new file register the callback again.
    files.registered = false;
    return true;
}

}  // namespace

// Writes these three entries and leaves the rest of the table as it is, so repeating the call just
// sets the same values.
void ItemCliInstallHooks() {
    g_itemHooks.endAssignment = EndAssignmentHook;
    g_itemHooks.fetchFiles = FetchFilesHook;
    g_itemHooks.broadcast = FrameBroadcastMsg;
}

void ItemCliRegisterAgentDef() { AgentRegisterDef(ZV_AGENTDEF_ITEM, ItemAgentFactory); }

ItemCliContext* ItemCliGetContext() { return static_cast<ItemCliContext*>(PropContextGetSlot(PROP_SLOT_ITEM)); }

void ItemCliContextReset(ItemCliContext* context) {
    // The bags go back through the bag table, so this has to come before the inventories and the
    // table are cleared.
    for (auto& [id, inventory] : context->inventories)
        inventory->ReleaseBags(&context->bagTable);
    context->inventories.clear();
    // A plain pointer to an inventory the map owned, which the clear has just destroyed.
    context->playerInventory = nullptr;
    context->bagTable.Clear();
    context->itemTable.Clear();
    FileTableReset(&context->files);
}

// ---------------------------------------------------------------------------
// Inventories, bags and items.

CInventory* ItemCliFindInventory(uint32_t inventoryId) {
    ItemCliContext* context = ItemCliGetContext();
    if (!context)
        return nullptr;
    auto it = context->inventories.find(inventoryId);
    // The map keeps ownership: the pointer is good until the inventory is deleted or the context
    // is reset.
    return it == context->inventories.end() ? nullptr : it->second.get();
}

bool ItemCliCreateInventory(uint32_t inventoryId, bool notPlayer) {
    ItemCliContext* context = ItemCliGetContext();
    if (!context || context->inventories.count(inventoryId))
        return CONTEXT_REFUSE("inventory exists", inventoryId);
    auto inventory = std::make_unique<CInventory>(inventoryId, notPlayer);
    // Taken before the move below empties the local pointer. The inventory itself stays at its
    // address when the map takes it over. A second player inventory under another id replaces the
    // first one here.
    if (!notPlayer)
        context->playerInventory = inventory.get();
    context->inventories.emplace(inventoryId, std::move(inventory));
    return true;
}

bool ItemCliDeleteInventory(uint32_t inventoryId) {
    ItemCliContext* context = ItemCliGetContext();
    // Without a context the iterator is only a placeholder; the next test checks the context
    // before it compares the iterator.
    auto it = context ? context->inventories.find(inventoryId) : decltype(context->inventories.end()){};
    if (!context || it == context->inventories.end())
        return CONTEXT_REFUSE("no inventory", inventoryId);
    CInventory* inventory = it->second.get();
    // Cleared while the inventory still exists, so that the gold call cannot follow a pointer to a
    // deleted one.
    if (context->playerInventory == inventory)
        context->playerInventory = nullptr;
    inventory->ReleaseBags(&context->bagTable);
    context->inventories.erase(it);
    return true;
}

void ItemCliDeleteBag(CBag* bag) {
    ItemCliContext* context = ItemCliGetContext();
    if (!context)
        return;
    if (CInventory* inventory = bag->inventory) {
        if (!inventory->DetachBag(bag)) {
            // A bag its inventory does not hold where the bag says: it lets
            // go of the inventory all the same.
            bag->inventory = nullptr;
        }
    }
    // Comes last, once the inventory no longer refers to the bag.
    context->bagTable.Delete(bag);
}

// Cuts each link to the item before the table deletes it, as bags and inventories hold plain
// pointers that would be left dangling.
bool ItemCliDeleteItem(uint32_t itemId) {
    ItemCliContext* context = ItemCliGetContext();
    CItem* item = context ? context->itemTable.Get(itemId) : nullptr;
    if (!item)
        return CONTEXT_REFUSE("delete of no item", itemId);
    if (item->parentBag)
        ItemRemoveFromBag(item);
    // Every inventory is asked, not just the one whose bag held the item.
    for (auto& [id, inventory] : context->inventories)
        inventory->ForgetItem(item);
    // This is the bag the item itself stands for, unlike parentBag, which contains it. The bag
    // stays in its table without an item.
    if (CBag* bag = item->bag) {
        if (bag->bagItem == item)
            bag->bagItem = nullptr;
        item->bag = nullptr;
    }
    return context->itemTable.Delete(itemId);
}

// ---------------------------------------------------------------------------
// Item timers.

CItemTimer::~CItemTimer() { CancelAll(); }

// The agent timer's own destructor takes the timer out of its queue.
void CItemTimer::CancelAll() {
    std::vector<Entry> entries;
    // With the entries swapped out, a cancel handler that changes the timer does not disturb this
    // loop.
    entries.swap(m_entries);
    for (const Entry& entry : entries)
        EntryCancelled(entry.key, entry.value);
}

// Sets the agent timer to the first entry's due time. It must be called after every change of the
// front entry.
void CItemTimer::Schedule() {
    if (m_entries.empty())
        AgentTimerUnlink(this);
    else
        AgentTimerSet(this, m_entries.front().dueMs);
}

void CItemTimer::Add(uint32_t key, uint32_t delayMs, uint32_t value) {
    // Never enters the list. FireEntry may have destroyed the timer, so no member is touched
    // before returning.
    if (!delayMs) {
        FireEntry(key, value);
        return;
    }
    const uint32_t now = AgentGetTimeMs();
    // The sum may wrap past 32 bits, so the search below compares by signed difference. A new
    // entry due at 0x10 after the wrap goes behind one due at 0xFFFFFFF8, as the difference is
    // -24. This holds while due times lie less than 2^31 ms apart.
    const Entry entry{now + delayMs, key, value};
    // Before the first entry due at the same time or later.
    auto at = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return int32_t(e.dueMs - entry.dueMs) >= 0; });
    // Noted before the insertion, which invalidates the iterator. Only a new front entry changes
    // when the agent timer has to run.
    const bool first = at == m_entries.begin();
    m_entries.insert(at, entry);
    if (first)
        Schedule();
}

bool CItemTimer::Remove(uint32_t key) {
    // Finds the earliest due entry of the key; later ones with the same key stay.
    auto at = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
    if (at == m_entries.end())
        return false;
    const Entry entry = *at;
    const bool first = at == m_entries.begin();
    m_entries.erase(at);
    if (first)
        Schedule();
    // Told last, from a copy, when the list and the agent timer are already up to date.
    EntryCancelled(entry.key, entry.value);
    return true;
}

// Fires one entry per call. Others due at the same time are left to the calls that follow, since
// Schedule sets the timer to the next entry even if that one is already due.
void CItemTimer::OnTimer() {
    if (m_entries.empty()) {
        AgentTimerUnlink(this);
        return;
    }
    const Entry entry = m_entries.front();
    m_entries.erase(m_entries.begin());
    Schedule();
    // May destroy the timer: nothing of it is touched afterwards.
    FireEntry(entry.key, entry.value);
}

// Cancels here and not just in the base: once this destructor ends, EntryCancelled no longer
// dispatches to this class. The base's own call then finds an empty list.
CAssignTimer::~CAssignTimer() { CancelAll(); }

// The reservation has run out: the view gets owner 0, the flag is cleared and the timer removes
// itself from the map that owns it.
void CAssignTimer::FireEntry(uint32_t, uint32_t) {
    ItemCliContext* context = ItemCliGetContext();
    if (!context)
        return;
    CItem* item = context->itemTable.Get(itemId);
    if (item && item->IsAssigned()) {
        if (item->agentId && g_itemHooks.itemViewSetOwner)
            g_itemHooks.itemViewSetOwner(item->agentId, 0);
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
    }
    // Destroys this timer.
    context->assignTimers.erase(itemId);
}

CAssignTimer* ItemCliFindAssignTimer(uint32_t itemId) {
    ItemCliContext* context = ItemCliGetContext();
    if (!context)
        return nullptr;
    auto it = context->assignTimers.find(itemId);
    // The map owns the timer, which is destroyed when the assignment ends or runs out, so the
    // pointer should not be kept.
    return it == context->assignTimers.end() ? nullptr : it->second.get();
}

void ItemCliStartAssignment(uint32_t durationMs, uint32_t owner, uint32_t itemId) {
    ItemCliContext* context = ItemCliGetContext();
    CItem* item = context ? context->itemTable.Get(itemId) : nullptr;
    if (!item) {
        CONTEXT_REFUSE("assignment of no item", itemId);
        return;
    }
    // Destroys a running timer together with its entry, so the old due time cannot end the new
    // assignment early.
    ItemCliEndAssignment(itemId);
    item->internalFlags |= ITEM_FLAG_INTERNAL_ASSIGNED;
    auto& slot = context->assignTimers[itemId];
    if (!slot)
        slot = std::make_unique<CAssignTimer>(itemId, owner);
    slot->owner = owner;
    // Without an agent nothing is told now; OnItemAgent passes the owner on when the agent is
    // created.
    if (item->agentId && g_itemHooks.itemViewSetOwner)
        g_itemHooks.itemViewSetOwner(item->agentId, owner);
    // Must stay the last step. A duration of 0 fires at once, which clears the flag, sets the
    // view's owner back to 0 and erases this timer, so slot is not valid afterwards.
    slot->Add(0, durationMs, 0);
}

void ItemCliEndAssignment(uint32_t itemId) {
    ItemCliContext* context = ItemCliGetContext();
    CItem* item = context ? context->itemTable.Get(itemId) : nullptr;
    if (!item)
        return;
    if (!item->IsAssigned())
        return;
    // Destroying the timer cancels its entry without firing it, so the view and the flag are put
    // back here, as FireEntry does when the time runs out.
    context->assignTimers.erase(itemId);
    if (item->agentId && g_itemHooks.itemViewSetOwner)
        g_itemHooks.itemViewSetOwner(item->agentId, 0);
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
}

// ---------------------------------------------------------------------------
// Book texts.

bool ItemCliSetBookText(uint32_t book, uint32_t page, const char16_t* const texts[4]) {
    ItemCliContext* context = ItemCliGetContext();
    if (!context)
        return false;
    // The book index is the server's: the rows stop at the book table's end.
    if (book >= ITEM_BOOK_NONE)
        return CONTEXT_REFUSE("book index", book);
    // Rows and pages grow on demand: setting page 3 of a new book makes four pages, the first
    // three with empty texts.
    if (context->books.size() <= book)
        context->books.resize(book + 1);
    auto& cells = context->books[book];
    if (cells.size() <= page)
        cells.resize(page + 1);
    for (uint32_t k = 0; k < 4; ++k) {
        std::u16string& text = cells[page][k];
        text.clear();
        // Stops at a null text, at the terminator or after 7 characters: the last index let
        // through is 6, as 6 + 1 < 8. A text of 10 characters keeps its first 7.
        for (uint32_t i = 0; texts[k] && texts[k][i] && i + 1 < ITEM_BOOK_TEXT_MAX; ++i)
            text.push_back(texts[k][i]);
    }
    return true;
}

bool ItemCliGetBookText(uint32_t book, uint32_t page, const char16_t* texts[4]) {
    // Cleared first, so that each failing return leaves null outputs.
    std::fill(texts, texts + 4, nullptr);
    ItemCliContext* context = ItemCliGetContext();
    if (!context || book >= context->books.size() || page >= context->books[book].size())
        return false;
    // The pointers lead into the stored strings and hold only until the book texts are next
    // changed. A page made only by growing gives empty strings, not null.
    for (uint32_t k = 0; k < 4; ++k)
        texts[k] = context->books[book][page][k].c_str();
    return true;
}

// ---------------------------------------------------------------------------
// Content files.

void ItemCliFetchItemFiles(uint32_t itemId, uint32_t count, const uint32_t* fileIds) {
    ItemCliContext* context = ItemCliGetContext();
    if (!context || !count)
        return;
    ItemFileTable& files = context->files;
    bool anyNew = false;
    // Inserting leaves a known file's entry alone, so a ready file stays ready, and it reports
    // true only for a new id. With file 10 known, the ids 10 and 11 count as new because of 11,
    // and both are requested.
    for (uint32_t k = 0; k < count; ++k)
        anyNew |= files.ready.emplace(fileIds[k], false).second;
    if (!anyNew)
        return;
    if (g_itemHooks.downloadRequest)
        g_itemHooks.downloadRequest(count, fileIds, ITEM_DOWNLOAD_FLAGS_ITEM);
    // Nobody is waiting for the news, so the item is not queued.
    if (!files.watch)
        return;
    if (!files.registered && g_itemHooks.downloadCallWhenDone) {
        // The flag and the queue entry must be set before the call: the callback may run inside
        // it, and it empties the queue and clears the flag. Set afterwards, they would leave the
        // item waiting and the flag stuck.
        files.registered = true;
        files.pending.push_back(itemId);
        // Nothing outstanding: the callback has run already.
        g_itemHooks.downloadCallWhenDone(OnDownloadsDone);
        return;
    }
    // With a callback already registered, that one run tells of this item too.
    files.pending.push_back(itemId);
}

// Only requests the files: they enter neither the ready table nor the waiting list, so no
// broadcast follows from here.
void ItemCliFetchCompositeFiles(uint32_t fileId) {
    if (!g_itemHooks.compositeFiles || !g_itemHooks.downloadRequest)
        return;
    uint32_t fileIds[64];
    // The hook's count is capped at the size of the array: an answer of 70 would be cut to 64.
    const uint32_t count = std::min<uint32_t>(g_itemHooks.compositeFiles(fileId, fileIds, 64), 64);
    if (count)
        g_itemHooks.downloadRequest(count, fileIds, ITEM_DOWNLOAD_FLAGS_COMPOSITE);
}
