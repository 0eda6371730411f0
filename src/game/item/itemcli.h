// The item client as the other game modules and the game windows call it.
// The calls answer from the calling context's item state when the item
// client's module is linked (an empty module otherwise, or when the context
// has none); tests put a fake in front of it with ItemCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The game was left: the per-game item state goes.
void ItemCliOnGameLeft();
// Every inventory, bag and item goes, and the content files are forgotten.
void ItemCliReset();
// The item content files are watched from now on.
void ItemCliEnableFileNotify();

// Whether the id names a live item; never asserts.
bool ItemCliValidate(uint32_t itemId);
// The coded name of an item; quantity 0 means the item's own. Null for an
// item that is not live.
const char16_t* ItemCliGetName(uint32_t itemId, uint32_t flags, uint32_t quantity);
// The item's stack quantity (0 for an item that is not live).
uint32_t ItemCliGetQuantity(uint32_t itemId);
// The gold the player's character carries.
uint32_t ItemCliGetGold();

// What the windows read of an item's data block.
struct ItemCliData {
    uint32_t fileId;   // model file, or composite id with item flag 0x4
    uint32_t type;
    uint32_t flags;
    uint32_t dye;      // the packed colour (a dye colour with item flag 0x20000000)
    uint32_t dyeMix = 0;
    uint32_t value = 0;
    uint32_t itemDef = 0;   // with the details; 0 before
};
// False (and *data untouched) for an item that is not live.
bool ItemCliGetData(uint32_t itemId, ItemCliData* data);
// The coded description (*body) and name (*title) of an item for a
// quantity (0: the item's own) and the holder's scale value; the texts stay
// valid until the next call. False, with both null, for an item that is not
// live.
bool ItemCliBuildName(uint32_t itemId, uint32_t flags, uint32_t quantity, uint32_t agentValue,
                      const char16_t** body, const char16_t** title);
// The coded description (*body) and name (*title) of a row of the built-in
// PvP item table, composed as for an item of the row's kind (the table
// gives no value and no modifier words). False, with both null, for a row
// outside the table (a window may pass a row from a server record) or with
// no game context.
bool ItemCliBuildPvpDescription(uint32_t pvpItem, uint32_t flags, const char16_t** body, const char16_t** title);

// Whether the item carries a customization (it is made out to its owner);
// false for an item that is not live or whose details are not known yet.
bool ItemCliIsCustomized(uint32_t itemId);

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct ItemCliFake {
    void (*onGameLeft)() = nullptr;
    void (*watchFiles)() = nullptr;
    bool (*validate)(uint32_t itemId) = nullptr;
    const char16_t* (*getName)(uint32_t itemId, uint32_t flags, uint32_t quantity) = nullptr;
    uint32_t (*getQuantity)(uint32_t itemId) = nullptr;
    uint32_t (*getGold)() = nullptr;
    void (*reset)() = nullptr;
    bool (*getData)(uint32_t itemId, ItemCliData* data) = nullptr;
    bool (*buildName)(uint32_t itemId, uint32_t flags, uint32_t quantity, uint32_t agentValue, const char16_t** body,
                      const char16_t** title) = nullptr;
    bool (*isCustomized)(uint32_t itemId) = nullptr;
    bool (*buildPvpDescription)(uint32_t pvpItem, uint32_t flags, const char16_t** body,
                                const char16_t** title) = nullptr;
};
void ItemCliSetFake(const ItemCliFake* fake);
