// The log-in: through the portal (account and password), then the login
// server (message 56 with the portal's user id and game token), ending in
// client event 14 with the log-in record.
//
// Game context only.
#pragma once

#include "net/cli/gcaccount.h"
#include "net/cli/gctrans.h"
#include "sys/portal/portal.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t GC_REQUEST_LOG_IN = 1;
constexpr uint32_t GC_CLIENT_EVENT_LOG_IN = 14;
constexpr const char16_t* GC_PORTAL_PRODUCT = u"zv1";
constexpr uint32_t GC_LOGIN_ACCOUNT_CHARS = 64;   // the account name, an e-mail address

// The log-in reply of client event 14 (the start-up's log-in record is another
// thing: GcLoginRecord of client/main).
struct GcLoginReply {
    uint32_t result;
    char16_t account[GC_LOGIN_ACCOUNT_CHARS];
    char16_t character[GC_CHARACTER_NAME_CHARS];
    char16_t security[GC_CHARACTER_NAME_CHARS];
    uint8_t address[GC_ADDRESS_BYTES];   // the game server
    uint32_t region;
    // No content after a log-in; a failing portal notification's first 8
    // bytes (its error word first).
    uint8_t portal[8];
    uint32_t emailStatus;
    uint32_t b;
    uint32_t accountType;
    uint8_t accountKey[GC_KEY_BYTES];
    uint8_t characterKey[GC_KEY_BYTES];
    uint32_t unused;
    uint64_t accessA;
    uint64_t accessB;
    uint32_t h;
    uint32_t paidRenamesUsed;
    uint32_t endWords[2];          // the first two words of login message 27
    uint32_t flag;                 // set by login message 34, with its 12 bytes
    uint8_t extra[12];
};
constexpr uint32_t GC_LOGIN_REPLY_BYTES = 344;
static_assert(sizeof(GcLoginReply) == GC_LOGIN_REPLY_BYTES, "the log-in event's record");

// Offsets in the log-in record, for readers of the event's bytes.
constexpr uint32_t GC_LOGIN_REC_ACCOUNT = offsetof(GcLoginReply, account);
constexpr uint32_t GC_LOGIN_REC_CHARACTER = offsetof(GcLoginReply, character);
constexpr uint32_t GC_LOGIN_REC_SECURITY = offsetof(GcLoginReply, security);
constexpr uint32_t GC_LOGIN_REC_ADDRESS = offsetof(GcLoginReply, address);
constexpr uint32_t GC_LOGIN_REC_REGION = offsetof(GcLoginReply, region);
constexpr uint32_t GC_LOGIN_REC_EMAIL_STATUS = offsetof(GcLoginReply, emailStatus);
constexpr uint32_t GC_LOGIN_REC_ACCOUNT_TYPE = offsetof(GcLoginReply, accountType);
constexpr uint32_t GC_LOGIN_REC_ACCOUNT_KEY = offsetof(GcLoginReply, accountKey);
constexpr uint32_t GC_LOGIN_REC_CHARACTER_KEY = offsetof(GcLoginReply, characterKey);
constexpr uint32_t GC_LOGIN_REC_ACCESS_A = offsetof(GcLoginReply, accessA);
constexpr uint32_t GC_LOGIN_REC_ACCESS_B = offsetof(GcLoginReply, accessB);
constexpr uint32_t GC_LOGIN_REC_END_WORDS = offsetof(GcLoginReply, endWords);
constexpr uint32_t GC_LOGIN_REC_FLAG = offsetof(GcLoginReply, flag);
constexpr uint32_t GC_LOGIN_REC_EXTRA = offsetof(GcLoginReply, extra);
// The layout the event's readers have always seen.
static_assert(GC_LOGIN_REC_ACCOUNT == 4 && GC_LOGIN_REC_CHARACTER == 132 && GC_LOGIN_REC_SECURITY == 172 &&
              GC_LOGIN_REC_ADDRESS == 212 && GC_LOGIN_REC_REGION == 236 && offsetof(GcLoginReply, portal) == 240 &&
              GC_LOGIN_REC_EMAIL_STATUS == 248 && offsetof(GcLoginReply, b) == 252 &&
              GC_LOGIN_REC_ACCOUNT_TYPE == 256 && GC_LOGIN_REC_ACCOUNT_KEY == 260 &&
              GC_LOGIN_REC_CHARACTER_KEY == 276 && GC_LOGIN_REC_ACCESS_A == 296 && GC_LOGIN_REC_ACCESS_B == 304 &&
              offsetof(GcLoginReply, h) == 312 && offsetof(GcLoginReply, paidRenamesUsed) == 316 &&
              GC_LOGIN_REC_END_WORDS == 320 && GC_LOGIN_REC_FLAG == 328 && GC_LOGIN_REC_EXTRA == 332);

// Starts a log-in. A null character logs in with the current one (and, when
// there is none, the server's first); without account or password the
// portal's log-in of this run is used again. The password only passes
// through to the portal.
void GcLogin(const char16_t* account, const char16_t* password, const char16_t* character,
             const char16_t* securityCharacter);
// The length of the password the player typed, remembered for the log-in
// screens; the password itself is never kept here.
void GcSetPasswordLength(uint32_t length);
uint32_t GcGetPasswordLength();
// After a result of 245: the game account the user chose.
void GcChooseGameAccount(const char16_t* name);
// The portal's game accounts of this log-in (names valid until the next one).
void GcGetPortalGameAccounts(PortalGameAccountList* out);
// Forwards a secondary authentication answer to the portal.
uintptr_t GcPortalSecondaryAuth(void* data, uintptr_t value);
// The portal notification procedure (on the game context).
void GcPortalNotify(uint32_t code, const PortalNotifyRecord* record);
// The current account name (e-mail address), "" when none.
const char16_t* GcGetAccountNameText();
void GcSetAccountNameText(const char16_t* email);
