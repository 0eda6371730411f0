// Two small services of the UI shell. Account features: the five kinds of
// account unlock the UI shows, their name texts and how many the account
// has left. District counts: per mission and territory, how many players
// the login server reports in the districts of each language, asked for at
// most every 31 seconds per key.
//
// Game context only.
#pragma once

#include <cstdint>

// ---- Account features ----------------------------------------------------------

constexpr uint32_t UI_ACCOUNT_UNLOCKS = 5;
constexpr uint32_t UI_ACCOUNT_UNLOCK_NONE = 5;

uint32_t UiAccountFeatureGetLabelId(uint32_t unlockKind);
uint32_t UiAccountFeatureGetAvailable(uint32_t unlockKind);
uint32_t UiAccountFeatureGetKind(uint32_t featureId);

// ---- District counts -----------------------------------------------------------

constexpr uint32_t UI_DISTRICT_LANGUAGES = 11;
// Broadcast when a key's counts arrived: UiMsgDistrictCounts.
constexpr uint32_t UI_MSG_DISTRICT_COUNTS = 0x1000016E;
struct UiMsgDistrictCounts {
    uint32_t mission;
    uint32_t territory;
};

enum UiDistrictCountsStatus : uint32_t {
    UI_DISTRICT_COUNTS_NONE = 0,     // never asked for
    UI_DISTRICT_COUNTS_PRESENT = 1,  // waiting or fresh
    UI_DISTRICT_COUNTS_STALE = 2,    // the last reply is older than 30,999 ms
};

// With the UI context: fatal when the counts exist already.
void UiDistrictCountsInitialize();
void UiDistrictCountsDestroy();
bool UiDistrictCountsExists();
// Fatal for a key never asked for or a language of 11 or more.
uint32_t UiDistrictCountsGet(uint32_t mission, uint32_t territory, uint32_t language);
uint32_t UiDistrictCountsGetStatus(uint32_t mission, uint32_t territory);
void UiDistrictCountsRequest(uint32_t mission, uint32_t territory);
// Every key (another account logged in).
void UiDistrictCountsClear();
// Keys whose last reply is more than 300,999 ms old (a world was left).
void UiDistrictCountsExpire();

// Where the requests go: the client core unless a test installs a table
// (null members take the real calls).
struct UiDistrictCountsServices {
    bool (*hasLoginLink)();
    void (*anonymousLogin)();
    uint32_t (*gameType)(uint32_t mission);
    void (*request)(uint32_t gameType, uint32_t mission, uint32_t territory);
};
void UiDistrictCountsSetServices(const UiDistrictCountsServices* services);
