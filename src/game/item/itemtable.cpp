/*
 * Keeps the client's item records in an array indexed by item id, with deleted records pooled for
 * reuse. SetGeneral creates or refreshes a record; SetDetails then adds the code words and base
 * name, from which Recompose has the composer build the texts. The order matters: a setter for an
 * id without a record logs an error and returns false. A new quantity or extra gold rebuilds the
 * texts only once the details are in. Other parts of the client are reached through the callbacks
 * in g_itemHooks, each tested for null before it is called.
 */
#include "game/item/itemtable.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/const/item.h"
#include "game/item/itemcode.h"
#include "game/item/itemname.h"
#include "game/item/itemtype.h"

ItemHooks g_itemHooks;

namespace ItemClient {

namespace {

// An operation on an item the server never made, or with data the record
// cannot hold: the caller drops the message.
bool Refuse(const char* what, uint32_t itemId, const char* file, int line) {
    // The result is false so that a setter can log and fail in one return statement.
    LogMsgLimited(LOG_SEVERITY_ERROR, file, line, "Item %u: %s", itemId, what);
    return false;
}
// A macro, so that the log names the place that refused and not Refuse itself.
#define ITEM_REFUSE(what, itemId) Refuse((what), (itemId), __FILE__, __LINE__)

// A fresh record: every field 0 or empty but the id, the formula and the
// profession.
void ResetRecord(CItem* item, uint32_t itemId) {
    // Delete runs this before a record enters the pool. A field added to CItem needs a line here,
    // or a reused record could carry the value of the item it was before.
    item->id = itemId;
    item->agentId = 0;
    item->bag = nullptr;
    item->parentBag = nullptr;
    item->code.Free();
    item->customName = std::u16string();
    item->fileId = 0;
    item->type = 0;
    item->modelVariant = 0;
    item->modelDye = 0;
    item->value = 0;
    item->flags = 0;
    item->defId = 0;
    item->description = std::u16string();
    item->baseName = std::u16string();
    item->fullName = std::u16string();
    item->singularName = std::u16string();
    item->internalFlags = 0;
    item->extraGold = 0;
    item->formula = ITEM_FORMULA_NONE;
    item->formulaParam = 0;
    item->quantity = 0;
    item->equipSetMask = 0;
    item->profession = ITEM_PROFESSION_NONE;
    item->slot = 0;
}

// Copies the text, so the record does not depend on the source buffer afterwards; null becomes an
// empty string.
void Store(std::u16string* out, const char16_t* coded) {
    if (coded)
        out->assign(coded);
    else
        out->clear();
}

}  // namespace

uint32_t CItem::GetCodeArg(uint32_t propertyId, uint32_t defaultValue) const {
    return ItemCodeGetArg(code.Ptr(), code.Count(), propertyId, defaultValue);
}

uint32_t CItem::GetCodeValue(uint32_t propertyId, uint32_t defaultValue) const {
    return ItemCodeGetValue(code.Ptr(), code.Count(), propertyId, defaultValue);
}

// An item without an agent has no view to refresh, so agentId 0 skips the first step. The
// broadcast gets the address of a local copy of the id, which a receiver must not keep after the
// call.
void CItem::NotifyChanged() const {
    if (agentId && g_itemHooks.refreshItemView)
        g_itemHooks.refreshItemView(agentId);
    uint32_t msg = id;
    if (g_itemHooks.broadcast)
        g_itemHooks.broadcast(UI_MSG_ITEM_UPDATED, &msg, nullptr);
    if (g_itemHooks.compositeItemChanged)
        g_itemHooks.compositeItemChanged(id);
}

// An id past the end gives null. So does 0, since Create does not accept it and entry 0 stays
// null.
CItem* CItemTable::Get(uint32_t itemId) const {
    return itemId < m_itemArray.Count() ? m_itemArray[itemId] : nullptr;
}

// The id must be in range and its entry empty. Nothing but the id is set here, so the caller runs
// ResetRecord on the result.
CItem* CItemTable::Create(uint32_t itemId) {
    ASSERT(itemId && itemId < ITEM_ID_LIMIT);
    // With 10 entries, id 14 grows the array to 15 and the loop nulls 10 to 14. Get and the assert
    // below rely on unused entries being null.
    if (itemId >= m_itemArray.Count()) {
        uint32_t old = m_itemArray.Count();
        m_itemArray.SetCountAlloc(itemId + 1, itemId + 1);
        for (uint32_t i = old; i <= itemId; ++i)
            m_itemArray[i] = nullptr;
    }
    ASSERT(!m_itemArray[itemId]);
    CItem* item;
    if (m_pool.Count()) {
        item = m_pool.Top();
        m_pool.SetCount(m_pool.Count() - 1);
    } else {
        item = new CItem;
    }
    item->id = itemId;
    m_itemArray[itemId] = item;
    return item;
}

// Empties the record but neither deletes it nor takes it out of the table, so a refresh and a
// deletion can share it. The hook runs first, while the texts and the assigned flag are still
// there.
void CItemTable::FreeRecord(CItem* item) {
    if (item->IsAssigned() && g_itemHooks.endAssignment)
        g_itemHooks.endAssignment(item);
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
    item->code.Free();
    item->customName = std::u16string();
    item->description = std::u16string();
    item->baseName = std::u16string();
    item->fullName = std::u16string();
    item->singularName = std::u16string();
}

CItem* CItemTable::SetGeneral(uint32_t itemId, uint32_t fileIdWord, uint8_t type, uint8_t modelVariant,
                              uint16_t modelDye, uint16_t formulaPlusOne, uint8_t formulaParam, uint32_t flags,
                              uint32_t value, bool* existed) {
    *existed = false;
    // Tested here because Create asserts on the same range, while a bad id in a message should
    // just be logged and dropped.
    if (itemId == 0 || itemId >= ITEM_ID_LIMIT) {
        ITEM_REFUSE("id out of range", itemId);
        return nullptr;
    }
    CItem* item = Get(itemId);
    if (item) {
        *existed = true;
        // The place in an inventory and the extra gold outlive a refresh;
        // the details do not.
        FreeRecord(item);
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_DETAIL_HIGH;
    } else {
        item = Create(itemId);
        ResetRecord(item, itemId);
    }
    item->type = type;
    item->modelVariant = modelVariant;
    item->modelDye = modelDye;
    item->value = value;
    item->flags = flags;
    // The top bit is a flag and not part of the id: 0x80000123 stores 0x123, and the flag is read
    // again below to decide on the fetch.
    item->fileId = fileIdWord & 0x7FFFFFFF;
    // Holds until SetDetails or SetQuantity brings another number.
    item->quantity = 1;
    // 0 stands for no formula, so that formula 0 can be sent as 1.
    if (formulaPlusOne) {
        item->formula = uint16_t(formulaPlusOne - 1);
        item->formulaParam = formulaParam;
    } else {
        item->formula = ITEM_FORMULA_NONE;
        item->formulaParam = 0;
    }
    item->profession = ITEM_PROFESSION_NONE;
    if (!item->IsInInventory()) {
        item->parentBag = nullptr;
        item->slot = 0;
        item->equipSetMask = 0;
    }
    if ((fileIdWord & 0x80000000) && !(flags & ITEM_FLAG_COMPOSITE) && g_itemHooks.fetchFiles)
        g_itemHooks.fetchFiles(itemId, &item->fileId, 1);
    return item;
}

// The refusals come before the first write, so they leave the record as it was. A bad base name is
// logged but does not refuse: a substitute takes its place.
bool CItemTable::SetDetails(uint32_t itemId, uint32_t defId, uint32_t quantity, const char16_t* baseName,
                            uint32_t count, const uint32_t* code) {
    CItem* item = Get(itemId);
    if (!item)
        return ITEM_REFUSE("details for no item", itemId);
    if (count > ITEM_CODE_WORDS_MAX)
        return ITEM_REFUSE("item code too long", itemId);
    // The terminator is added below, so the input must come without it. Testing count first keeps
    // an empty code from reading before the array.
    if (count && code[count - 1] == ITEM_CODE_TERMINATOR)
        return ITEM_REFUSE("item code already terminated", itemId);
    if (!ItemNameBaseIsValid(baseName)) {
        ITEM_REFUSE("bad base name", itemId);
        baseName = TextEncodeId(TEXT_STRING_NONE);
    }
    item->defId = defId;
    item->quantity = uint16_t(quantity);
    // Replaces the old words: 3 words in give a count of 4 with the terminator.
    item->code.SetCount(0);
    item->code.Append(code, count);
    item->code.Add(ITEM_CODE_TERMINATOR);
    item->baseName.assign(baseName);
    // Has to follow the writes above, since it reads the quantity, code and base name from the
    // record. Extra gold set before the details is picked up here.
    Recompose(item, true);
    item->internalFlags |= ITEM_FLAG_INTERNAL_DETAIL_HIGH;

    if (item->type == ITEM_TYPE_BOOK) {
        uint32_t book = item->GetCodeValue(ITEM_PROP_BOOK, ITEM_BOOK_NONE);
        const ConstItemBook* row = book != ITEM_BOOK_NONE ? ConstItemGetBook(book) : nullptr;
        if (row) {
            TArray<uint32_t> files;
            // Skips pages of 0 and copes with a row that has no page list. The row's own file goes
            // last, and all of them are fetched in one call.
            for (const uint32_t* page = row->pagesBegin; page && page != row->pagesEnd; ++page) {
                if (*page)
                    files.Add(*page);
            }
            if (row->fileId)
                files.Add(row->fileId);
            if (files.Count() && g_itemHooks.fetchFiles)
                g_itemHooks.fetchFiles(itemId, files.Ptr(), files.Count());
        }
    }
    return true;
}

bool CItemTable::SetExtraGold(uint32_t itemId, uint32_t amount) {
    CItem* item = Get(itemId);
    if (!item)
        return ITEM_REFUSE("extra gold for no item", itemId);
    // Stored even before the details arrive; the texts then take it up when SetDetails composes
    // them.
    item->extraGold = amount;
    if (item->IsDetailHigh())
        Recompose(item, true);
    return true;
}

bool CItemTable::SetQuantity(uint32_t itemId, uint32_t quantity) {
    CItem* item = Get(itemId);
    if (!item)
        return ITEM_REFUSE("quantity for no item", itemId);
    // Kept as 16 bits: 65537 would be stored as 1. The singular name is left alone in the rebuild
    // below.
    item->quantity = uint16_t(quantity);
    if (item->IsDetailHigh())
        Recompose(item, false);
    item->NotifyChanged();
    return true;
}

bool CItemTable::SetCustomName(uint32_t itemId, const char16_t* text) {
    CItem* item = Get(itemId);
    if (!item)
        return ITEM_REFUSE("custom name for no item", itemId);
    // Null text leaves the name empty, and longer text is cut at ITEM_CUSTOM_NAME_MAX. The old
    // name is cleared first, so text must not point into it.
    item->customName.clear();
    for (uint32_t i = 0; text && text[i] && i < ITEM_CUSTOM_NAME_MAX; ++i)
        item->customName.push_back(text[i]);
    item->NotifyChanged();
    return true;
}

// The record is emptied while still in the table, then unlinked, reset and pooled. Its memory
// lives on and may become another item, so a pointer to it must not be kept past this call.
bool CItemTable::Delete(uint32_t itemId) {
    CItem* item = Get(itemId);
    if (!item)
        return ITEM_REFUSE("delete of no item", itemId);
    FreeRecord(item);
    ASSERT_MSG(m_itemArray[itemId] == item, "m_itemArray[itemId] == item");
    m_itemArray[itemId] = nullptr;
    ResetRecord(item, 0);
    m_pool.Add(item);
    return true;
}

// Delete moves each record to the pool without shrinking the array, so the loop's bound holds.
// After that the pool owns all the records, and one pass over it frees them.
void CItemTable::Clear() {
    for (uint32_t i = 0; i < m_itemArray.Count(); ++i) {
        if (m_itemArray[i])
            Delete(i);
    }
    m_itemArray.Free();
    for (CItem* item : m_pool)
        delete item;
    m_pool.Free();
}

// The three pointers start as null, so a text the composer leaves unset is stored as empty.
// Without singularToo the composer gets null for that name and the stored one is kept.
void CItemTable::Recompose(CItem* item, bool singularToo) {
    const char16_t* fullName = nullptr;
    const char16_t* singularName = nullptr;
    const char16_t* description = nullptr;
    m_composer->Compose(item->baseName.c_str(), item->quantity, item->type, 0, ITEM_NAME_REQ_RECORD, item->flags,
                        item->value, item->extraGold, item->code.Count(), item->code.Ptr(), &fullName,
                        singularToo ? &singularName : nullptr, &description);
    Store(&item->fullName, fullName);
    if (singularToo)
        Store(&item->singularName, singularName);
    Store(&item->description, description);
}

}  // namespace ItemClient
