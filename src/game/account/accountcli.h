// The account client: what the game server says about the account of the
// logged-in player — counted features, timed promotions with their countdown
// warnings, unlocked heroes, PvP unlocks (each with its values) and skills,
// and a one-line notice. It sends nothing; it keeps its state in the
// property context (slot 10) and tells the windows through UI messages.
//
// Game context only. A test's fake answers first where it has the member.
#pragma once

#include <cstdint>

// UI messages (records of 32-bit words; the notice's argument is its text).
// The windows take these names from here (ui/uimsg.h lists them).
constexpr uint32_t UI_MSG_ACCOUNT_FEATURE = 0x10000001;         // feature, count, used
constexpr uint32_t UI_MSG_ACCOUNT_HERO_LOCKED = 0x100000A5;     // hero
constexpr uint32_t UI_MSG_ACCOUNT_PVP_LOCKED = 0x100000A6;      // unlock index
constexpr uint32_t UI_MSG_ACCOUNT_SKILL_LOCKED = 0x100000A7;    // skill
constexpr uint32_t UI_MSG_ACCOUNT_HERO_UNLOCKED = 0x100000BC;   // hero, a, b, c
constexpr uint32_t UI_MSG_ACCOUNT_HEROES = 0x100000BD;
constexpr uint32_t UI_MSG_ACCOUNT_PVP_UNLOCK = 0x100000BE;      // AccountCliPvpUnlockMsg
constexpr uint32_t UI_MSG_ACCOUNT_SKILL_UNLOCKED = 0x100000C1;  // skill
constexpr uint32_t UI_MSG_ACCOUNT_SKILLS = 0x100000C2;
constexpr uint32_t UI_MSG_ACCOUNT_NOTICE = 0x100000C4;          // the text
constexpr uint32_t UI_MSG_ACCOUNT_PVP_UNLOCKS = 0x100000FA;
constexpr uint32_t UI_MSG_PROMOTION_ENDED = 0x10000144;         // promotion
constexpr uint32_t UI_MSG_PROMOTION_STARTED = 0x10000145;       // promotion, seconds left, expiry seconds, expiry end
constexpr uint32_t UI_MSG_PROMOTION_WARNING = 0x10000146;       // promotion, seconds left, 0

struct AccountCliPvpUnlockMsg {
    uint32_t unlock;
    const char16_t* text;   // coded text, or null
    uint32_t value;
    uint32_t item;          // the unlock's item
};

// The account's bits: bit n in word n / 32; bits past the words are clear.
struct AccountCliBitSet {
    const uint32_t* words;
    uint32_t count;
};
bool AccountCliBitSetTest(const AccountCliBitSet& set, uint32_t bit);

constexpr uint32_t ACCOUNT_HEROES = 256;
constexpr uint32_t ACCOUNT_SKILL_BITS = 4096;
constexpr uint32_t ACCOUNT_PVP_VALUES = 64;   // values of one PvP unlock

// The game connection is up (nothing to do).
void AccountCliGameConnected();
// The game was left or its connection ended: the features, promotions and
// staged PvP unlocks go; heroes, live PvP unlocks, skills and templates stay.
void AccountCliGameDisconnected();

uint32_t AccountCliGetFeatureCount(uint32_t feature);
// The count less the used ones, never below 0; 0 without an entry.
uint32_t AccountCliGetFeatureAvailable(uint32_t feature);
// The current promotion, ACCOUNT_PROMOTIONS for none.
uint32_t AccountCliGetPromotion();
AccountCliBitSet AccountCliGetHeroUnlockSet();
AccountCliBitSet AccountCliGetPvpUnlockSet();
AccountCliBitSet AccountCliGetSkillUnlockSet();
// True once the first batch of staged PvP unlocks was committed.
bool AccountCliPvpUnlocksReceived();
// The values the account holds for a PvP unlock (null, 0 when not held).
const uint32_t* AccountCliGetPvpUnlockValues(uint32_t unlock, uint32_t* count);

// Describes a PvP unlock with the account's values when it holds it, else
// the unlock's defaults, through the item name composer installed with
// AccountCliSetPvpDescribe; *text and *value are null and 0 first.
bool AccountCliPvpUnlockDescribe(uint32_t unlock, uint32_t mode, const char16_t** text, uint32_t* value);
using AccountCliPvpDescribeProc = bool (*)(uint32_t unlock, uint32_t mode, uint32_t layout, const uint32_t* values,
                                           uint32_t valueCount, const char16_t** text, uint32_t* value);
void AccountCliSetPvpDescribe(AccountCliPvpDescribeProc describe);
// The coded description (*body: the describe call above with the flags as
// its mode) and name (*title) of a PvP unlock, as its tooltip shows it;
// false, both null, for an unlock outside the table (a window may pass an
// unlock from a server record).
bool AccountCliBuildUnlockDescription(uint32_t unlock, uint32_t flags, const char16_t** body, const char16_t** title);

// The game channel's account messages (16-30).
void AccountMsgRegister();

// What a test puts behind the calls above; null members answer from the
// module. Null removes the fake.
struct AccountCliFake {
    void (*onGameConnected)();
    void (*onGameLeft)();
    uint32_t (*getFeatureAvailable)(uint32_t feature);
};
void AccountCliSetFake(const AccountCliFake* fake);
