// The account state the client interface keeps between log-in and log-out.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t GC_CHARACTER_NAME_CHARS = 20;

// A current character name is set and the login connection is logged in.
bool GcIsLoggedIn();
// The login connection's status: 0 when connected (or being connected).
int32_t GcCheckLogin();

// The game server's load (0 to 1) as the mission client last reported it,
// for the network graph.
void GcSetServerLoad(float fraction);
float GcGetServerLoad();
// The current character name ("" when none).
const char16_t* GcGetCurrentCharacterName();
void GcSetCurrentCharacterName(const char16_t* name);

constexpr uint32_t GC_KEY_BYTES = 16;
// The keys the login server gave for the account and the current character.
const uint8_t* GcGetAccountKey();
const uint8_t* GcGetCharacterKey();
void GcSetAccountKey(const uint8_t key[GC_KEY_BYTES]);
void GcSetCharacterKey(const uint8_t key[GC_KEY_BYTES]);

// One character of the account.
constexpr uint32_t GC_CHARACTER_SUMMARY_BYTES = 64;
constexpr uint32_t GC_CHARACTER_DELETED = 3600;   // the state of a deleted one
struct GcCharacterInfo {
    uint32_t state;
    uint32_t summaryBytes;
    uint8_t key[GC_KEY_BYTES];
    char16_t name[GC_CHARACTER_NAME_CHARS];
    uint8_t summary[GC_CHARACTER_SUMMARY_BYTES];
    uint32_t value;
};
// Adds the entry or replaces the one of the same name.
void GcCharacterListSet(const GcCharacterInfo& info);
// The entry of name, added (zeroed, with the name) when missing.
GcCharacterInfo* GcCharacterListFind(const char16_t* name, bool add);
void GcCharacterListClear();
// 0 and a zeroed entry beyond the end.
bool GcGetCharacterByIndex(uint32_t index, GcCharacterInfo* out);
// A null name: the current character. Zeroed (false) when absent.
bool GcGetCharacter(const char16_t* name, GcCharacterInfo* out);
uint32_t GcGetCharacterCount();

// The account data blob the log-in delivers and the preferences keep in
// it: -1 until then, else 0 or the result of the last upload.
constexpr uint32_t GC_ACCOUNT_DATA_MAX_BYTES = 2048;
int32_t GcGetAccountDataStatus();
void GcSetAccountDataStatus(int32_t status);
// The kept blob.
uint32_t GcGetAccountDataBytes(const uint8_t** data);
void GcKeepAccountData(uint32_t bytes, const uint8_t* data);

// The e-mail validation status (login message 20).
uint32_t GcGetEmailStatus();
void GcSetEmailStatus(uint32_t status);
// Home and current region.
uint32_t GcGetHomeRegion();
uint32_t GcGetCurrentRegion();
void GcSetHomeRegion(uint32_t region);
void GcSetCurrentRegion(uint32_t region);   // ignores -3
constexpr uint32_t GC_REGION_CURRENT = uint32_t(-3);

// What a log-out or a new log-in clears: the current character and key,
// the stored messages and product counts, the account data status.
void GcAccountClearSession();
// Everything above back to its state before any log-in (the client
// interface's shutdown).
void GcAccountReset();

// The account type (word g of the account data).
uint32_t GcGetAccountType();
void GcSetAccountType(uint32_t type);

// The account access words: the raw pair the server sent and the mixed
// pair derived from it (bit 62 of A opens the bits the account type gives).
void GcAccessWordsMix(uint64_t rawA, uint64_t rawB, uint32_t accountType, uint64_t* a, uint64_t* b);
void GcSetAccessWords(uint64_t rawA, uint64_t rawB);
uint64_t GcGetAccountAccessWordsA(uint32_t mixed);
uint64_t GcGetAccountAccessWordsB(uint32_t mixed);
void GcAccessWordsClear();

// Product counts: {u16 id, u16 count} pairs as the server sends them.
void GcSetProductCounts(uint32_t bytes, const uint8_t* data);
// 0 when absent.
uint32_t GcGetPurchaseCount(uint32_t productId);

// Renames bought in the store (product GC_PRODUCT_PAID_RENAME) that the
// account has used: the count the login reply gave, raised by each paid
// rename that succeeded since.
constexpr uint32_t GC_PRODUCT_PAID_RENAME = 89;
uint32_t GcGetPaidRenamesUsed();
void GcSetPaidRenamesUsed(uint32_t count);
void GcCountPaidRenameUsed();

// Stored messages (login messages 16 and 18).
struct GcStoredMessage {
    uint8_t key[GC_KEY_BYTES];
    uint32_t value;
    char16_t first[GC_CHARACTER_NAME_CHARS];
    char16_t second[GC_CHARACTER_NAME_CHARS];
    uint64_t time;   // file time
    char16_t text[256];
};
void GcStoredMessageAdd(const GcStoredMessage& message);
uint32_t GcStoredMessageCount();
// False when absent; a null out is fatal.
bool GcFindStoredMessage(const uint8_t key[GC_KEY_BYTES], GcStoredMessage* out);
// The stored messages and product counts go.
void GcAccountDataClear();

// The kept account data blob; fatal while it is still to come (-1) and for
// a null array.
uint32_t GcGetAccountData(TArray<uint8_t>* array);
