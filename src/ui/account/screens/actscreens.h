// What the account screens decide, apart from their frames: the account
// feature tables and their filter, the content list's entries, the account
// creation pages' checks and country order, and the account edit screen's
// states. Plain records in, plain records out; the callers read the client
// core and draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Account features ------------------------------------------------------------

constexpr uint32_t ACT_ACCOUNT_FEATURE_IDS = 134;   // ids 1..134

struct ActAccountFeature {
    uint16_t productId;   // looked up with GcGetPurchaseCount
    uint32_t textId;      // 0: never listed
    uint32_t showCount;   // the entry carries the purchase count
};
// Null for id 0 or above ACT_ACCOUNT_FEATURE_IDS.
const ActAccountFeature* ActAccountFeatureGet(uint32_t id);

// One row of a feature kind: which accounts it concerns and what it says.
struct ActAccountFeatureRow {
    uint32_t regionMask;        // 0: any region
    uint32_t accountKindMask;   // 0: any kind of account
    uint32_t aLow, aHigh;       // filter on access word A (both 0: any)
    uint32_t bLow, bHigh;       // filter on access word B (both 0: any)
    uint32_t ownedLow, ownedHigh;   // owned when B meets these
    uint32_t chapter;
    uint32_t textNotOwned;
    uint32_t textOwned;
    uint32_t extra;
};

// The kinds: 0 and 3 fill the minor list, 1 the major list.
constexpr uint32_t ACT_FEATURE_KIND_MINOR = 0;
constexpr uint32_t ACT_FEATURE_KIND_MAJOR = 1;
constexpr uint32_t ACT_FEATURE_KIND_OTHER = 2;
constexpr uint32_t ACT_FEATURE_KIND_EXTRA = 3;
constexpr uint32_t ACT_FEATURE_KINDS = 4;

struct ActFeatureKindTable {
    const ActAccountFeatureRow* rows;
    size_t count;
};
// The product's rows of a kind (an empty table for a kind of 4 or more).
ActFeatureKindTable ActAccountFeatureKind(uint32_t kind);

// Calls back for every row of the kind that the account's region, kind and
// access words admit; true when a callback returned non-zero. A region or
// account kind of 32 or more meets only rows open to any.
using ActAccountFeatureCallback = int (*)(const ActAccountFeatureRow* row, void* user);
bool ActAccountFeatureEnum(uint32_t kind, uint32_t region, uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh,
                           uint32_t accountKind, ActAccountFeatureCallback callback, void* user);
// The same over a table of the caller's (tests, other content).
bool ActAccountFeatureEnumTable(ActFeatureKindTable table, uint32_t region, uint32_t aLow, uint32_t aHigh,
                                uint32_t bLow, uint32_t bHigh, uint32_t accountKind, ActAccountFeatureCallback callback,
                                void* user);

// ---- Campaigns ------------------------------------------------------------------

constexpr uint32_t ACT_CAMPAIGN_ROWS = 4;
struct ActCampaignRow {
    uint64_t maskA;
    uint64_t maskB;
    uint32_t iconArt;
    uint32_t nameText;
};
const ActCampaignRow& ActCampaignGet(uint32_t row);   // row < ACT_CAMPAIGN_ROWS
// The rows an account shows, in order; none at all when A is zero.
std::vector<uint32_t> ActCampaignsShown(uint64_t a, uint64_t b);

// A campaign entry's measured size: icon 64 high, name beside it.
struct ActSize {
    float width, height;
};
ActSize ActCampaignEntrySize(float halfLine);

// ---- The title banner of the account pages ---------------------------------------

// The art by style flag 1, tinted (hue, saturation) by style flag 4 or 8
// (flag 4 first).
struct ActBannerLook {
    uint32_t artFile;
    float hue, saturation;
};
ActBannerLook ActTitleBanner(uint32_t style);

// ---- The concise skill description offer --------------------------------------------

enum ActConciseChild : int32_t {
    ACT_CONCISE_CHILD_USE = 0,
    ACT_CONCISE_CHILD_KEEP = 1,
};
// What a button press does: the concise-descriptions preference (flag 50)
// takes useConcise, the offer flag (37) is cleared, and the Game frame is
// told notifyId.
struct ActConciseAnswer {
    bool valid;
    uint32_t useConcise;
    uint32_t notifyId;
};
ActConciseAnswer ActConciseOfferAnswer(int32_t button);
// The dialog's measured size from its parts' sizes (texts measured at the
// width found first) and the text line's height.
struct ActConciseParts {
    ActSize useButton, keepButton;
    float textWidths[3];    // texts 2, 3, 4 measured alone
    float textHeights[3];   // the same texts at the dialog's width
};
float ActConciseOfferWidth(const ActConciseParts& parts);
float ActConciseOfferHeight(const ActConciseParts& parts, float line);

// ---- The content list ----------------------------------------------------------

// One line of a list: a text with at most one number, one coded-text
// argument (a text id) and one time (seconds, shown as ACT_TIME_*).
constexpr uint32_t ACT_TIME_NONE = 0;
constexpr uint32_t ACT_TIME_ELAPSED = 1;        // the largest whole unit
constexpr uint32_t ACT_TIME_HOURS_MINUTES = 2;
struct ActContentEntry {
    uint32_t text = 0;
    bool hasNumber = false;
    uint32_t number = 0;
    uint32_t argText = 0;   // 0: none
    uint32_t timeKind = ACT_TIME_NONE;
    uint32_t seconds = 0;
    bool operator==(const ActContentEntry&) const = default;
};

// What the content list reads of the account.
struct ActContentAccount {
    uint32_t homeRegion;
    uint64_t a, b;
    uint32_t accountKind;
    uint32_t (*purchaseCount)(uint32_t productId, void* user);
    void* user;
    // Null: the product's tables (ActAccountFeatureKind, ActAccountFeatureGet).
    const ActFeatureKindTable* kinds;   // ACT_FEATURE_KINDS tables
    const ActAccountFeature* (*feature)(uint32_t id);
    // The name text of a row's chapter (null: rows carry no chapter name).
    uint32_t (*chapterName)(uint32_t chapter);
};

struct ActContentLists {
    std::vector<ActContentEntry> major;
    std::vector<ActContentEntry> minor;
    bool asksPlayTime = false;   // the account plays on time: request it
};

constexpr uint32_t ACT_TEXT_MISSING_EXTRA = 125;
constexpr uint32_t ACT_TEXT_NO_MINOR = 124;

// Accounts of these kinds get the billing text instead of the store's.
bool ActAccountKindIsBilled(uint32_t accountKind);
// The lists as the element is created.
ActContentLists ActContentBuild(const ActContentAccount& account);
// The text for an empty major list.
uint32_t ActContentKindText(const ActContentAccount& account);

// The play-time reply (client event 25): result, minutes, count and the
// entries {hours, amount}. Only the entries that the record's own length
// holds are read, whatever the count says; false when the record is too
// short for its head or the result is a failure (nothing is added).
constexpr size_t ACT_PLAY_TIME_HEAD_BYTES = 12;
constexpr size_t ACT_PLAY_TIME_ENTRY_BYTES = 8;
constexpr size_t ACT_PLAY_TIME_RECORD_BYTES = 76;
bool ActContentAddPlayTime(const uint8_t* record, size_t bytes, const ActContentAccount& account,
                           ActContentLists* lists);

// ---- Account creation -----------------------------------------------------------

// The wizard's states and which named children each shows.
constexpr int32_t ACT_CREATE_STATE_START = 2;
constexpr int32_t ACT_CREATE_STATE_ADDRESS = 3;
constexpr int32_t ACT_CREATE_STATE_EMAIL = 5;
// A next link past the states: enables the create button only.
constexpr int32_t ACT_CREATE_STATE_CREATE = 10;
constexpr uint32_t ACT_CREATE_STATES = 11;

enum ActCreateChild : int32_t {
    ACT_CREATE_CHILD_ADDRESS = 0,
    ACT_CREATE_CHILD_BOTTOM_BAR = 1,
    ACT_CREATE_CHILD_EMAIL = 5,
    ACT_CREATE_CHILD_CANCEL = 7,
    ACT_CREATE_CHILD_CREATE = 8,
    ACT_CREATE_CHILD_START = 9,
    ACT_CREATE_CHILD_NEXT = 11,
    ACT_CREATE_CHILD_PREV = 13,
    ACT_CREATE_CHILD_TITLE = 14,
    ACT_CREATE_CHILD_WAIT = 16,
    ACT_CREATE_CHILD_ERROR = 18,
    ACT_CREATE_CHILD_NOTICE = 19,
};

struct ActNamedRow {
    int32_t code;
    const char16_t* name;
    uint32_t stateMask;   // bit n: shown in state n
    int32_t priority;
    bool focus;
    bool needsNext;       // enabled only while a next state exists
    bool border;
};
size_t ActCreateRows(const ActNamedRow** rows);
// The state's title text; 0 for a state the wizard never shows.
uint32_t ActCreateTitle(int32_t state);

// The address record's fields (characters, with the terminator).
struct ActAddress {
    std::u16string firstName, lastName, line1, line2, postalCode, city, country;
    std::u16string countryCode;   // the selected entry's data
};
constexpr uint32_t ACT_ADDRESS_RECORD_BYTES = 380;
bool ActAddressIsValid(const ActAddress& address);
// The 380-byte record the pages exchange (fields cut to their rooms).
void ActAddressWrite(const ActAddress& address, uint8_t record[ACT_ADDRESS_RECORD_BYTES]);

// The e-mail page's four checks, in their order.
constexpr uint32_t ACT_EMAIL_CHECKS = 4;
constexpr uint32_t ACT_PASSWORD_MIN_CHARS = 7;   // "longer than 6"
struct ActEmailChecks {
    bool passed[ACT_EMAIL_CHECKS];
    bool All() const { return passed[0] && passed[1] && passed[2] && passed[3]; }
};
ActEmailChecks ActEmailCheck(const std::u16string& email, const std::u16string& emailAgain,
                             const std::u16string& password, const std::u16string& passwordAgain);

// The country list: entry 0 "none" (data "__"), then the countries; the
// favoured codes first in their order, the others by name regardless of
// case. Each entry: {shown name, two-letter code}.
struct ActCountry {
    std::u16string name;
    std::u16string code;
};
std::vector<ActCountry> ActCountryOrder(std::vector<ActCountry> countries);
// The order's comparison, for a list that sorts itself.
bool ActCountryLess(const ActCountry& a, const ActCountry& b);
// The entry a stored country name selects: the first whose name matches
// regardless of case, else the last entry.
size_t ActCountryFind(const std::vector<ActCountry>& countries, const std::u16string& name);

// ---- Account edit -------------------------------------------------------------

constexpr uint32_t ACT_EDIT_STATES = 24;
constexpr uint32_t ACT_EDIT_STYLE_CONTENT = 0x4000;
enum ActEditChild : int32_t {
    ACT_EDIT_CHILD_BOTTOM_BAR = 3,
    ACT_EDIT_CHILD_NEXT = 10,
    ACT_EDIT_CHILD_TITLE = 13,
    ACT_EDIT_CHILD_EXPLAIN = 17,
    ACT_EDIT_CHILD_ACCOUNT_NAME = 18,
    ACT_EDIT_CHILD_PASSWORD = 20,
    ACT_EDIT_CHILD_ADDRESS = 21,
    ACT_EDIT_CHILD_SERVICE = 23,
    ACT_EDIT_CHILD_CONTENT = 24,
};
size_t ActEditRows(const ActNamedRow** rows);
uint32_t ActEditTitle(int32_t state);
// The state the screen opens in.
int32_t ActEditFirstState(uint32_t styles, uint32_t accountKind);
// The next link a choice button sets in a state; -1 for another child.
int32_t ActEditChoiceLink(int32_t button, int32_t state);
// Whether Next with this link opens the account web page instead.
bool ActEditLinkOpensWeb(int32_t link);

// ---- Re-login --------------------------------------------------------------------

enum ActAuthOutcome : uint32_t {
    ACT_AUTH_LOGGED_IN,       // reset the access masks, tell the box 6
    ACT_AUTH_ENABLE,          // cancelled: the dialog again
    ACT_AUTH_ERROR_RETRY,     // error box 5 (closing it sends 1075)
    ACT_AUTH_NOTICE,          // code 247 as box 6, the dialog enabled
    ACT_AUTH_ERROR,           // error box 7 (closing it sends 1074)
};
// The code a reply of 3039 is shown with, as a notice.
constexpr uint32_t ACT_AUTH_NOTICE_CODE = 247;
struct ActAuthAnswer {
    ActAuthOutcome outcome;
    bool logout;   // log out first
};
ActAuthAnswer ActAuthReply(uint32_t result);
// The security name the dialog offers: the player's (cut to 20
// characters, spaces trimmed), else the stored preference; fixed says
// whether it came from the game.
std::u16string ActAuthSecurityName(const std::u16string& playerName, const std::u16string& stored, bool* fixed);
