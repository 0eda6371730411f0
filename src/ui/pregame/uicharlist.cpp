/*
 * Builds the ordered list of character slots, filled ones and empty ones, and works out the byte
 * string that stores a custom order. UiCharListBuild filters the records, sorts them by name, adds
 * empty slots and then applies the chosen mode. Name order is the base for the stored bytes: byte
 * i belongs to the i-th character by name and holds its position plus one.
 * UiCharListSlotOrderWithout uses the same build to get the bytes that remain once a character is
 * gone. The two FromAccount functions collect the records from the client interface and call
 * these.
 */
#include "ui/pregame/uicharlist.h"

#include "game/summary/charsummary.h"

#include <algorithm>
#include <cstring>

namespace {

// Orders by code unit, so case counts and "Z" comes before "a". It stops at a common terminator or
// at the length limit, so a name that fills its room needs no terminator.
int CompareNames(const char16_t* a, const char16_t* b) {
    for (uint32_t i = 0; i < GC_CHARACTER_NAME_CHARS; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (!a[i])
            return 0;
    }
    return 0;
}

// Sets *pvp on every call, to false for an invalid summary. The length must already fit the
// summary's room, which UiCharListBuild sees to.
bool SummaryValid(const GcCharacterInfo& info, bool* pvp) {
    CCharSummary summary;
    bool converted = false;
    const bool valid = info.summaryBytes && summary.Decode(info.summaryBytes, info.summary, &converted) && !converted;
    *pvp = valid && summary.m_pvp != 0;
    return valid;
}

// PvP-first order as one consistent key: filled before empty, valid
// summaries before invalid ones, PvP before the rest, then by name; equal
// keys keep the name order.
struct PvpKey {
    uint32_t rank;
    // Points into the list being sorted, which must stay unchanged until the entries have been
    // copied out.
    const UiCharListEntry* entry;
};

// Lower ranks come first: 0 for PvP, 1 for other valid summaries, 2 for invalid ones, 3 for empty
// slots.
uint32_t PvpRank(const UiCharListEntry& entry) {
    if (entry.empty)
        return 3;
    bool pvp = false;
    if (!SummaryValid(entry.info, &pvp))
        return 2;
    return pvp ? 0 : 1;
}

// Gives the character entries the stored positions; answers false when the
// bytes did not fit (out of range, zero, or a position used twice).
bool ApplySlotOrder(std::vector<UiCharListEntry>* entries, const uint8_t* order, uint32_t bytes) {
    // Expects entries in name order with position -1. For A, B, C and the bytes 3, 1, 0, A gets
    // position 2 and B position 0; C's zero does not fit, so C takes the free position 1 and the
    // answer is false.
    const uint32_t count = static_cast<uint32_t>(entries->size());
    std::vector<bool> used(count, false);
    bool complete = true;
    // Surplus bytes are ignored. Too few are no misfit either: the entries without a byte are
    // placed below and the answer can still be true.
    const uint32_t n = std::min(bytes, count);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t v = order[i];
        // The test for zero comes first because v is unsigned and v - 1 would wrap.
        if (v >= 1 && v - 1 < count && !used[v - 1]) {
            (*entries)[i].position = static_cast<int32_t>(v - 1);
            used[v - 1] = true;
        } else {
            complete = false;
        }
    }
    uint32_t next = 0;
    for (UiCharListEntry& entry : *entries) {
        if (entry.position >= 0)
            continue;
        // Each placed entry has used up exactly one position, so as many are free as entries are
        // left, and next stays below count when it is used.
        while (next < count && used[next])
            ++next;
        entry.position = static_cast<int32_t>(next);
        used[next] = true;
    }
    return complete;
}

}  // namespace

uint32_t UiCharListSlotCount(uint32_t extraSlotPurchases) {
    const uint32_t room = UI_CHAR_LIST_MAX_SLOTS - UI_CHAR_LIST_BASE_SLOTS;
    // The purchases are capped before the addition, so a huge count cannot overflow the sum.
    return UI_CHAR_LIST_BASE_SLOTS + std::min(extraSlotPurchases, room);
}

uint32_t UiCharListSortMode(uint32_t stored) {
    // A mode number above the PvP one falls back to the stored order.
    return stored <= UI_CHAR_SORT_PVP_FIRST ? stored : UI_CHAR_SORT_STORED;
}

// Null records give a list of empty slots, and a null slot order counts as no bytes. Whatever out
// held before is replaced.
void UiCharListBuild(const GcCharacterInfo* records, uint32_t recordCount, uint32_t slotCount, uint32_t mode,
                     const uint8_t* slotOrder, uint32_t slotOrderBytes, UiCharList* out) {
    *out = UiCharList{};
    out->mode = UiCharListSortMode(mode);
    slotCount = std::min(slotCount, UI_CHAR_LIST_MAX_SLOTS);
    std::vector<UiCharListEntry>& entries = out->entries;
    for (uint32_t i = 0; records && i < recordCount && entries.size() < UI_CHAR_LIST_MAX_SLOTS; ++i) {
        const GcCharacterInfo& record = records[i];
        if (record.state != 0 || !record.name[0])
            continue;
        // Position -1 means not placed yet; ApplySlotOrder looks for it.
        UiCharListEntry entry{false, -1, record};
        // A length beyond the summary's room is dropped to 0, so SummaryValid refuses the entry
        // and does not decode past the array. The character itself stays in the list.
        if (entry.info.summaryBytes > GC_CHARACTER_SUMMARY_BYTES) {
            entry.info.summaryBytes = 0;
            std::memset(entry.info.summary, 0, sizeof(entry.info.summary));
        }
        entries.push_back(entry);
    }
    out->charCount = static_cast<uint32_t>(entries.size());
    // The characters found all keep a slot, even with fewer slots given: 10 characters and 8 slots
    // make 10.
    out->slotCount = std::max(slotCount, out->charCount);
    // Has to come before the empty slots are added, since their empty names would sort to the
    // front.
    std::stable_sort(entries.begin(), entries.end(), [](const UiCharListEntry& a, const UiCharListEntry& b) {
        return CompareNames(a.info.name, b.info.name) < 0;
    });
    while (entries.size() < out->slotCount)
        entries.push_back(UiCharListEntry{true, -1, GcCharacterInfo{}});

    if (out->mode == UI_CHAR_SORT_PVP_FIRST) {
        std::vector<PvpKey> keys;
        keys.reserve(entries.size());
        for (const UiCharListEntry& entry : entries)
            keys.push_back(PvpKey{PvpRank(entry), &entry});
        // Compares ranks alone; the stable sort keeps the name order within a rank.
        std::stable_sort(keys.begin(), keys.end(), [](const PvpKey& a, const PvpKey& b) { return a.rank < b.rank; });
        std::vector<UiCharListEntry> sorted;
        sorted.reserve(entries.size());
        for (const PvpKey& key : keys)
            sorted.push_back(*key.entry);
        // The entries are copied out in full before the swap, because the keys point into the old
        // list.
        entries.swap(sorted);
    } else if (out->mode == UI_CHAR_SORT_STORED) {
        if (!ApplySlotOrder(&entries, slotOrder, slotOrder ? slotOrderBytes : 0)) {
            out->slotOrderRewritten = true;
            // Must run before the sort by position: the entries are still in name order with the
            // empty slots last, which is the order the bytes are written in. The example at
            // ApplySlotOrder gives 3, 1, 2.
            for (const UiCharListEntry& entry : entries) {
                if (entry.empty)
                    break;
                out->slotOrder.push_back(static_cast<uint8_t>(entry.position + 1));
            }
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const UiCharListEntry& a, const UiCharListEntry& b) { return a.position < b.position; });
    }
    // Makes position equal to the index in every mode; in name and PvP order it was still -1.
    for (uint32_t i = 0; i < entries.size(); ++i)
        entries[i].position = static_cast<int32_t>(i);
}

void UiCharListBuildFromAccount(uint32_t mode, const uint8_t* slotOrder, uint32_t slotOrderBytes, UiCharList* out) {
    std::vector<GcCharacterInfo> records;
    GcCharacterInfo info{};
    for (uint32_t i = 0; GcGetCharacterByIndex(i, &info); ++i)
        records.push_back(info);
    UiCharListBuild(records.data(), static_cast<uint32_t>(records.size()),
                    UiCharListSlotCount(GcGetPurchaseCount(UI_CHAR_LIST_SLOT_PRODUCT)), mode, slotOrder, slotOrderBytes,
                    out);
}

void UiCharListSlotOrderWithout(const GcCharacterInfo* records, uint32_t recordCount, uint32_t slotCount,
                                const uint8_t* slotOrder, uint32_t slotOrderBytes, const char16_t* removed,
                                std::vector<uint8_t>* out) {
    out->clear();
    // Works on a copy, as the state is changed below; null records give an empty one.
    std::vector<GcCharacterInfo> kept(records, records + (records ? recordCount : 0));
    // The removed character still holds its place while the order is laid.
    for (GcCharacterInfo& record : kept)
        if (removed && CompareNames(record.name, removed) == 0)
            record.state = 0;
    UiCharList list;
    UiCharListBuild(kept.data(), static_cast<uint32_t>(kept.size()), slotCount, UI_CHAR_SORT_STORED, slotOrder,
                    slotOrderBytes, &list);
    std::vector<const UiCharListEntry*> byName;
    for (const UiCharListEntry& entry : list.entries)
        if (!entry.empty && !(removed && CompareNames(entry.info.name, removed) == 0))
            byName.push_back(&entry);
    // Back from slot order to name order, since a byte is matched to its character by name rank.
    std::stable_sort(byName.begin(), byName.end(), [](const UiCharListEntry* a, const UiCharListEntry* b) {
        return CompareNames(a->info.name, b->info.name) < 0;
    });
    // The others keep their positions and the freed one stays open: with A, B, C at 2, 0, 1,
    // removing B leaves the bytes 3, 2. With no name to remove, the characters in the list all get
    // a byte.
    for (const UiCharListEntry* entry : byName)
        out->push_back(static_cast<uint8_t>(entry->position + 1));
}

void UiCharListSlotOrderWithoutFromAccount(const uint8_t* slotOrder, uint32_t slotOrderBytes, const char16_t* removed,
                                           std::vector<uint8_t>* out) {
    std::vector<GcCharacterInfo> records;
    GcCharacterInfo info{};
    for (uint32_t i = 0; GcGetCharacterByIndex(i, &info); ++i)
        records.push_back(info);
    UiCharListSlotOrderWithout(records.data(), static_cast<uint32_t>(records.size()),
                               UiCharListSlotCount(GcGetPurchaseCount(UI_CHAR_LIST_SLOT_PRODUCT)), slotOrder,
                               slotOrderBytes, removed, out);
}

// Needs an exact match and passes over empty slots. For a list from UiCharListBuild the index
// found is also the entry's position; -1 means no name was given or none matched.
int32_t UiCharListFind(const UiCharList& list, const char16_t* name) {
    if (!name || !name[0])
        return -1;
    for (uint32_t i = 0; i < list.entries.size(); ++i)
        if (!list.entries[i].empty && CompareNames(list.entries[i].info.name, name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}
