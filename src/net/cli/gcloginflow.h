// The log-in: through the portal (account and password), then the login
// server (message 56 with the portal's user id and game token), ending in
// client event 14 with the log-in record.
//
// Game context only.
#pragma once

#include "net/cli/gctrans.h"
#include "sys/portal/portal.h"

#include <cstdint>

constexpr uint32_t GC_REQUEST_LOG_IN = 1;
constexpr uint32_t GC_CLIENT_EVENT_LOG_IN = 14;
constexpr uint32_t GC_LOGIN_RECORD_BYTES = 344;
// Where the first 8 bytes of a failing portal notification go.
constexpr uint32_t GC_LOGIN_RECORD_PORTAL_OFFSET = 240;
constexpr const char16_t* GC_PORTAL_PRODUCT = u"zv1";

// Offsets in the log-in record.
constexpr uint32_t GC_LOGIN_REC_ACCOUNT = 4;          // 64 characters
constexpr uint32_t GC_LOGIN_REC_CHARACTER = 132;      // 20 characters
constexpr uint32_t GC_LOGIN_REC_SECURITY = 172;       // 20 characters
constexpr uint32_t GC_LOGIN_REC_ADDRESS = 212;        // 24 bytes
constexpr uint32_t GC_LOGIN_REC_REGION = 236;
constexpr uint32_t GC_LOGIN_REC_EMAIL_STATUS = 248;
constexpr uint32_t GC_LOGIN_REC_B = 252;
constexpr uint32_t GC_LOGIN_REC_ACCOUNT_TYPE = 256;
constexpr uint32_t GC_LOGIN_REC_ACCOUNT_KEY = 260;
constexpr uint32_t GC_LOGIN_REC_CHARACTER_KEY = 276;
constexpr uint32_t GC_LOGIN_REC_ACCESS_A = 296;
constexpr uint32_t GC_LOGIN_REC_ACCESS_B = 304;
constexpr uint32_t GC_LOGIN_REC_H = 312;
constexpr uint32_t GC_LOGIN_REC_I = 316;
constexpr uint32_t GC_LOGIN_REC_END_WORDS = 320;      // two words of message 27
constexpr uint32_t GC_LOGIN_REC_FLAG = 328;
constexpr uint32_t GC_LOGIN_REC_EXTRA = 332;          // 12 bytes of message 34

// Starts a log-in. A null character logs in with the current one (and, when
// there is none, the server's first); without account or password the
// portal's log-in of this run is used again. The password only passes
// through to the portal.
void GcLogin(const char16_t* account, const char16_t* password, const char16_t* character,
             const char16_t* securityCharacter);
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
