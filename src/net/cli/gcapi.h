// The client interface's start-up and shutdown, cancelling, the send queue
// and the requests of the client interface that lead to a server.
//
// Game context only.
#pragma once

#include "net/cli/gctrans.h"

#include <cstdint>

constexpr uint32_t GC_FLUSH_INTERVAL_MS = 16;

// Start-up, once, on the game context, which then receives every client
// event. portalText is the portal switch's value (null or empty: the default
// service), fqdn whether the login host name ends with a point. False when
// the portal needs an elevated process (the program then exits).
bool GcPortalInit(uint32_t port, const char16_t* portalText, bool fqdn);
// Safe after a start-up that failed half-way, or none: destroys every
// transaction without an event, closes every server socket, and undoes the
// start-up.
void GcApiShutdown();
// The user interface's every-frame call.
void GcFlushMessages(uint32_t intervalMs);
// Cancels request number (the log-in also in the portal) and runs the queue.
void GcApiCancel(uint32_t number);

// --- Requests ---------------------------------------------------------------

// Request 16: enter a game server (the one a login reply named). Cancels the
// requests that lead to a game server and leaves the current one. Client
// event 30 with GcPlayRecord.
constexpr uint32_t GC_REQUEST_PLAY = 16;
constexpr uint32_t GC_CLIENT_EVENT_PLAY = 30;
struct GcPlayRecord {
    uint32_t result;
    uint32_t w1, w2;
    uint8_t address[GC_ADDRESS_BYTES];
    uint32_t w3, w4, w5;
};
static_assert(sizeof(GcPlayRecord) == 48, "the play event's record");
void GcPlay(uint32_t w1, uint32_t w2, const uint8_t address[GC_ADDRESS_BYTES], uint32_t w3, uint32_t w4, uint32_t w5);

// Request 3: send the validation e-mail again. Client event 17 (the result).
constexpr uint32_t GC_REQUEST_RESEND_VALIDATION = 3;
constexpr uint32_t GC_CLIENT_EVENT_RESEND_VALIDATION = 17;
void GcResendValidationEmail();

// Request 4: password reset. Client event 18 with the result and the name.
constexpr uint32_t GC_REQUEST_PASSWORD_RESET = 4;
constexpr uint32_t GC_CLIENT_EVENT_PASSWORD_RESET = 18;
constexpr uint32_t GC_EMAIL_CHARS = 64;
void GcRequestPasswordReset(const char16_t* name);

// Request 11: the account's content. Client event 25 (76 bytes).
constexpr uint32_t GC_REQUEST_ACCOUNT_CONTENT = 11;
constexpr uint32_t GC_CLIENT_EVENT_ACCOUNT_CONTENT = 25;
struct GcAccountContentRecord {
    uint32_t result;
    uint32_t value;
    uint32_t count;
    uint32_t entries[8][2];
};
static_assert(sizeof(GcAccountContentRecord) == 76, "the account content event's record");
void GcGetAccountContent();

// Request 14: district counts. Client event 27 (64 bytes).
constexpr uint32_t GC_REQUEST_DISTRICT_COUNTS = 14;
constexpr uint32_t GC_CLIENT_EVENT_DISTRICT_COUNTS = 27;
constexpr uint32_t GC_DISTRICT_COUNTS = 11;
struct GcDistrictCountsRecord {
    uint32_t result;
    uint32_t a, b, c;
    uint32_t total;
    uint32_t counts[GC_DISTRICT_COUNTS];
};
static_assert(sizeof(GcDistrictCountsRecord) == 64, "the district counts event's record");
void GcRequestDistrictCounts(uint32_t a, uint32_t b, uint32_t c);

// Request 38: an access code typed at log-in (at most 9 characters). Client
// event 191 (the result).
constexpr uint32_t GC_REQUEST_ACCESS_CODE = 38;
constexpr uint32_t GC_CLIENT_EVENT_ACCESS_CODE = 191;
constexpr uint32_t GC_ACCESS_CODE_CHARS = 10;
void GcSendAccessCode(const char16_t* code);
