// The character select screen's list: the account's visible characters in
// name order, padded with empty slots up to the slot count, then put in the
// order the player chose (stored slot order, by name, or PvP first).
#pragma once

#include "net/cli/gcaccount.h"

#include <cstdint>
#include <vector>

// Positions are stored one byte each (value = position + 1), so the list
// never holds more slots than a byte can number.
constexpr uint32_t UI_CHAR_LIST_MAX_SLOTS = 255;
constexpr uint32_t UI_CHAR_LIST_BASE_SLOTS = 2;
// The product whose purchases add character slots.
constexpr uint32_t UI_CHAR_LIST_SLOT_PRODUCT = 1;
// A character that has to be renamed before it may play.
constexpr uint32_t UI_CHAR_ACTION_RENAME = 107;

enum UiCharSortMode : uint32_t {
    UI_CHAR_SORT_STORED = 0,
    UI_CHAR_SORT_NAME = 1,
    UI_CHAR_SORT_PVP_FIRST = 2,
};

struct UiCharListEntry {
    bool empty;
    int32_t position;
    GcCharacterInfo info;   // zeroed for an empty slot
};

struct UiCharList {
    uint32_t mode = UI_CHAR_SORT_STORED;
    uint32_t charCount = 0;
    uint32_t slotCount = 0;
    std::vector<UiCharListEntry> entries;   // in display order
    // Set when the stored slot order did not fit the list: slotOrder then
    // holds the order to store in its place.
    bool slotOrderRewritten = false;
    std::vector<uint8_t> slotOrder;
};

// 2 slots plus the purchased ones, bounded.
uint32_t UiCharListSlotCount(uint32_t extraSlotPurchases);
// The stored "CharSortOrder" value as a mode; anything unknown is the
// stored slot order.
uint32_t UiCharListSortMode(uint32_t stored);
// Builds the list from the account's character records (hidden ones and
// nameless ones left out, a summary longer than its buffer taken as
// empty) and the stored "SlotOrder" bytes.
void UiCharListBuild(const GcCharacterInfo* records, uint32_t recordCount, uint32_t slotCount, uint32_t mode,
                     const uint8_t* slotOrder, uint32_t slotOrderBytes, UiCharList* out);
// The same from the client interface's character list and purchases.
void UiCharListBuildFromAccount(uint32_t mode, const uint8_t* slotOrder, uint32_t slotOrderBytes, UiCharList* out);
// The stored order once the character of name is gone, from the client
// interface's list (in which it may already be hidden): the characters left
// keep the places they had, so that its slot stays empty where it was.
void UiCharListSlotOrderWithout(const GcCharacterInfo* records, uint32_t recordCount, uint32_t slotCount,
                                const uint8_t* slotOrder, uint32_t slotOrderBytes, const char16_t* removed,
                                std::vector<uint8_t>* out);
void UiCharListSlotOrderWithoutFromAccount(const uint8_t* slotOrder, uint32_t slotOrderBytes, const char16_t* removed,
                                           std::vector<uint8_t>* out);
// Index of the entry of name, or -1.
int32_t UiCharListFind(const UiCharList& list, const char16_t* name);
