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

// --- Account and character requests ------------------------------------------

constexpr uint32_t GC_REQUEST_CREATE_ACCOUNT = 0;
constexpr uint32_t GC_REQUEST_CHANGE_EMAIL = 2;
constexpr uint32_t GC_REQUEST_CHANGE_PASSWORD = 5;
constexpr uint32_t GC_REQUEST_SET_ACCOUNT_DATA = 7;
constexpr uint32_t GC_REQUEST_SET_CONTACT = 9;
constexpr uint32_t GC_REQUEST_GET_CONTACT = 10;
constexpr uint32_t GC_REQUEST_DELETE_CHARACTER = 12;
constexpr uint32_t GC_REQUEST_MAP_TRANSFER = 15;
constexpr uint32_t GC_REQUEST_SELECT_CHARACTER = 17;
constexpr uint32_t GC_REQUEST_CREATE_CHARACTER = 18;
constexpr uint32_t GC_REQUEST_RENAME_CHARACTER = 19;

constexpr uint32_t GC_CLIENT_EVENT_CREATE_ACCOUNT = 13;
constexpr uint32_t GC_CLIENT_EVENT_CHANGE_EMAIL = 16;
constexpr uint32_t GC_CLIENT_EVENT_CHANGE_PASSWORD = 19;
constexpr uint32_t GC_CLIENT_EVENT_SET_ACCOUNT_DATA = 21;
constexpr uint32_t GC_CLIENT_EVENT_SET_CONTACT = 23;
constexpr uint32_t GC_CLIENT_EVENT_GET_CONTACT = 24;
constexpr uint32_t GC_CLIENT_EVENT_MAP_TRANSFER = 29;
constexpr uint32_t GC_CLIENT_EVENT_DELETE_CHARACTER = 33;
constexpr uint32_t GC_CLIENT_EVENT_SELECT_CHARACTER = 35;
constexpr uint32_t GC_CLIENT_EVENT_CREATE_CHARACTER = 36;
constexpr uint32_t GC_CLIENT_EVENT_RENAME_CHARACTER = 37;
constexpr uint32_t GC_CLIENT_EVENT_RENAME_CHARACTER_PAID = 203;

// The seven contact texts, at their sizes in characters.
constexpr uint32_t GC_CONTACT_FIELDS = 7;
constexpr uint32_t GC_CONTACT_CHARS[GC_CONTACT_FIELDS] = {28, 28, 32, 32, 12, 28, 28};
constexpr uint32_t GC_CONTACT_TOTAL_CHARS = 188;

// Event records, after the result as the client interface lays them out.
struct GcCreateAccountRecord {
    uint32_t result;
    uint32_t unused;
    uint64_t accessA, accessB;
    char16_t email[GC_EMAIL_CHARS];
    uint8_t address[GC_ADDRESS_BYTES];
    uint32_t value;
};
static_assert(sizeof(GcCreateAccountRecord) == 184, "the account creation event's record");
struct GcSelectCharacterRecord {
    uint32_t result;
    char16_t name[20];
    uint8_t key[16];
    uint8_t address[GC_ADDRESS_BYTES];
    uint32_t value;
};
static_assert(sizeof(GcSelectCharacterRecord) == 88, "the character selection event's record");
struct GcCreateCharacterRecord {
    uint32_t result;
    uint32_t summaryBytes;
    char16_t name[20];
    uint8_t summary[64];
};
static_assert(sizeof(GcCreateCharacterRecord) == 112, "the character creation event's record");
// Client event 46 (from the login and the game channel alike): two words
// and two texts, each in a room of 512 characters.
struct GcTextEvent {
    uint32_t a, b;
    char16_t first[512];
    char16_t second[512];
};
static_assert(sizeof(GcTextEvent) == 2056, "the text event's record");
struct GcDeleteCharacterRecord {
    uint32_t result;
    char16_t name[20];
};
static_assert(sizeof(GcDeleteCharacterRecord) == 44, "the character deletion event's record");
struct GcRenameCharacterRecord {
    uint32_t result;
    char16_t newName[20];
    char16_t oldName[20];
};
static_assert(sizeof(GcRenameCharacterRecord) == 84, "the rename event's record");
struct GcMapTransferRecord {
    uint32_t result;
    uint32_t a, b, c, region, w;
    uint8_t characterKey[16];
    uint8_t extra[16];
    uint8_t address[GC_ADDRESS_BYTES];
    uint32_t z;
};
static_assert(sizeof(GcMapTransferRecord) == 84, "the map transfer event's record");

// Every request, and the game server left; the digest stands for the
// password from here on, and both stay out of the log.
void GcCreateAccount(const char16_t* email, const char16_t* password);
void GcChangeEmail(const char16_t* newEmail, const char16_t* password);
void GcChangePassword(const char16_t* oldPassword, const char16_t* newPassword);
// At most 2048 bytes (more is fatal).
void GcSetAccountData(uint32_t bytes, const void* data);
void GcSetContactDetails(const char16_t* const texts[GC_CONTACT_FIELDS]);
void GcGetContactDetails();
void GcSelectCharacter(const char16_t* name);
// A summary of more than 64 bytes is fatal.
void GcCreateCharacter(const char16_t* name, const uint8_t key[16], uint32_t summaryBytes, const void* summary);
void GcDeleteCharacter(const char16_t* name);
void GcRenameCharacter(const char16_t* oldName, const char16_t* newName);
void GcRenameCharacterPaid(const char16_t* oldName, const char16_t* newName);
void GcRequestMapTransfer(uint32_t a, uint32_t b, uint32_t c, uint32_t region, const char16_t* characterName,
                          const uint8_t characterKey[16], const uint8_t extra[16], uint32_t w);
void GcReturnToOutpost();
// Ends the session: every request cancelled, the game server left, the
// login server told, the account state cleared; event 43.
void GcLogout();

// --- Store requests ----------------------------------------------------------

constexpr uint32_t GC_STORE_MAX_PRODUCTS = 128;   // product ids a request takes
constexpr uint32_t GC_STORE_MAX_ITEMS = 128;      // catalogue rows kept
constexpr uint32_t GC_STORE_CART_PRICES = 16;
constexpr uint32_t GC_RESULT_STORE_CATALOGUE_FULL = GC_RESULT_CATALOGUE_FULL;

constexpr uint32_t GC_REQUEST_STORE_OPEN = 28;
constexpr uint32_t GC_REQUEST_STORE_CATALOGUE = 29;
constexpr uint32_t GC_REQUEST_STORE_ORDER_BILLING = 30;
constexpr uint32_t GC_REQUEST_STORE_ORDER_ACCOUNT = 31;
constexpr uint32_t GC_REQUEST_STORE_CARD = 32;
constexpr uint32_t GC_REQUEST_STORE_PHONE = 33;
constexpr uint32_t GC_REQUEST_STORE_PHONE_STATUS = 34;
constexpr uint32_t GC_REQUEST_STORE_PRICE_CART = 35;
constexpr uint32_t GC_REQUEST_STORE_CLOSED = 36;

constexpr uint32_t GC_CLIENT_EVENT_STORE_RESULT = 55;
constexpr uint32_t GC_CLIENT_EVENT_STORE_CATALOGUE = 56;
constexpr uint32_t GC_CLIENT_EVENT_STORE_CARD = 59;
constexpr uint32_t GC_CLIENT_EVENT_STORE_PRICE_CART = 60;
constexpr uint32_t GC_CLIENT_EVENT_STORE_CLOSED = 62;
constexpr uint32_t GC_CLIENT_EVENT_STORE_PHONE_STATUS = 190;
constexpr uint32_t GC_CLIENT_EVENT_STORE_PHONE = 201;

// The totals of login message 30, as the records of requests 32, 33 and 35
// end: u1, u3, u2 (request 32 only), f4, f5, -f6, f7, f8.
struct GcStoreTotals {
    uint32_t u1, u3, u2;
    float f4, f5, negF6, f7, f8;
};
struct GcStoreTotalsRecord {
    uint32_t result;
    GcStoreTotals totals;
};
static_assert(sizeof(GcStoreTotalsRecord) == 36, "the store totals event's record");
struct GcStoreCartRecord {
    uint32_t result;
    GcStoreTotals totals;
    uint32_t count;
    uint32_t second[GC_STORE_CART_PRICES];   // the message's second array first
    uint32_t first[GC_STORE_CART_PRICES];
};
static_assert(sizeof(GcStoreCartRecord) == 168, "the cart price event's record");
struct GcStoreCatalogueRecord {
    uint32_t result;
    uint32_t currency, discount;
    uint32_t count;
    uint32_t values[GC_STORE_MAX_ITEMS];
    float groups[3][4][GC_STORE_MAX_ITEMS];   // group, component, item
    uint8_t gap[128];
    char16_t text[16];
    uint8_t rest[10768 - 6832];
};
static_assert(sizeof(GcStoreCatalogueRecord) == 10768, "the catalogue event's record");

// The card form: the two fields that travel only encrypted, and the twelve
// others in order (64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64 and 10
// characters; the 8-character one is the expiry date).
constexpr uint32_t GC_STORE_CARD_FIELDS = 12;
constexpr uint32_t GC_STORE_CARD_DATE_FIELD = 6;
struct GcStoreCardForm {
    const char16_t* card;   // 32 characters
    const char16_t* code;   // 6 characters
    const char16_t* fields[GC_STORE_CARD_FIELDS];
};
// The sixteen billing texts of an order (64, 16, 256, 32, 28, 28, 32, 32,
// 28, 4, 32, 4, 28, 12, 20 and 64 characters).
constexpr uint32_t GC_STORE_BILLING_FIELDS = 16;

void GcStoreOpen(uint32_t value);
void GcStoreGetCatalogue();
void GcStoreGetCatalogueAlt();
void GcStoreOrderWithBilling(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                             const char16_t* const texts[GC_STORE_BILLING_FIELDS]);
void GcStoreOrderWithAccount(const char16_t* text64, const char16_t* text16);
// More than 128 products is fatal.
void GcStoreCardPurchase(uint32_t count, const uint32_t productIds[], const uint32_t values[], const uint32_t w[5],
                         const GcStoreCardForm& form);
void GcStorePhonePurchase(uint32_t a, uint32_t b, uint32_t c, const char16_t* text);
void GcStorePhoneStatus(uint32_t a, uint32_t b);
void GcStorePriceCart(uint32_t count, const uint32_t productIds[], const uint32_t values[]);
void GcStoreClosed();
// The slice of the card field that message 54 carries in clear, from the
// character at (length - 2) / 2: never part of a character.
void GcStoreCardSlice(const char16_t* card, char16_t out[32]);
// The expiry date as sent: "0" before a date whose second character is "/".
void GcStoreCardDate(const char16_t* date, char16_t out[8]);

// --- Friends and the account status ------------------------------------------

constexpr uint32_t GC_REQUEST_ADD_FRIEND = 22;
constexpr uint32_t GC_REQUEST_FRIEND_BY_KEY = 24;
constexpr uint32_t GC_REQUEST_ACCOUNT_STATUS = 37;
constexpr uint32_t GC_CLIENT_EVENT_FRIEND_BY_KEY = 39;
constexpr uint32_t GC_CLIENT_EVENT_ACCOUNT_STATUS = 193;

// Client event 38, of the request and of login message 10.
struct GcFriendRecord {
    uint32_t result;
    uint32_t value;
    uint8_t key[16];
    char16_t character[20];
    char16_t friendName[20];
};
static_assert(sizeof(GcFriendRecord) == 104, "the friend event's record");
void GcAddFriend(const char16_t* characterName, const char16_t* friendName, uint32_t value);
void GcAddFriendByKey(const uint8_t key[16], const char16_t* name, uint32_t value);
void GcFriendByKey(const uint8_t key[16], const char16_t* name);
// The account status at character select: client event 193 {result, value}.
// Unanswered for GC_STORE_OFFER_ANSWER_MS, it ends with result 1 and the
// requests behind it go on.
constexpr uint32_t GC_STORE_OFFER_ANSWER_MS = 30000;
void GcRequestAccountStatus();
