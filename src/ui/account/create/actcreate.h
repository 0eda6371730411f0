// Account creation: a small wizard the Game frame opens as its child 1 when
// the login screen asks for a new account (create parameter: the address of
// the territory word). A start panel, the postal address page and the
// e-mail and password page, then the creation request and, once it
// succeeded, the address request; it tells the Game frame 6 when it closes.
//
// The password passes from the e-mail page's record to the client core
// only: the wizard's copy is zeroed as soon as the request has it, and the
// page's password edits are emptied when the wizard is cancelled.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children beyond the named rows (ActCreateChild).
constexpr int32_t ACT_CREATE_CHILD_NET_WAIT = 16;

constexpr uint32_t ACT_CREATE_NOTIFY_CLOSED = 6;
// The pages' notifications: input complete and valid, or not.
constexpr uint32_t ACT_CREATE_PAGE_NOTIFY_VALID = 6;
constexpr uint32_t ACT_CREATE_PAGE_NOTIFY_INVALID = 7;
// The start panel's Create button.
constexpr uint32_t ACT_CREATE_START_NOTIFY_CREATE = 8;

// The pages' messages: 70 copies the page's record into msg; 71 fills the
// address page from an address record.
constexpr uint32_t ACT_CREATE_PAGE_MSG_READ = 70;
constexpr uint32_t ACT_CREATE_PAGE_MSG_FILL = 71;
// The e-mail page empties its password edits.
constexpr uint32_t ACT_CREATE_EMAIL_MSG_CLEAR_PASSWORDS = 72;

// The e-mail record: the address at byte 0 (64 characters), the password at
// byte 128 (101 characters).
constexpr uint32_t ACT_EMAIL_RECORD_EMAIL_CHARS = 64;
constexpr uint32_t ACT_EMAIL_RECORD_PASSWORD = 128;
constexpr uint32_t ACT_EMAIL_RECORD_PASSWORD_CHARS = 101;
constexpr uint32_t ACT_EMAIL_RECORD_BYTES = ACT_EMAIL_RECORD_PASSWORD + 2 * ACT_EMAIL_RECORD_PASSWORD_CHARS + 2;
struct ActEmailRecord {
    char16_t email[ACT_EMAIL_RECORD_PASSWORD / 2];
    char16_t password[ACT_EMAIL_RECORD_PASSWORD_CHARS + 1];
};
static_assert(sizeof(ActEmailRecord) == ACT_EMAIL_RECORD_BYTES, "the e-mail record");
// Zeroes the record in a way the compiler keeps.
void ActEmailRecordWipe(ActEmailRecord* record);

int32_t ActCreateProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCreateStartProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCrAddressProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCrEmailProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Children of the address page.
enum ActCrAddressChild : int32_t {
    ACT_ADDRESS_CHILD_FIRST_EDIT = 1,
    ACT_ADDRESS_CHILD_LAST_EDIT = 3,
    ACT_ADDRESS_CHILD_EXPLAIN = 4,
    ACT_ADDRESS_CHILD_LINE1_EDIT = 6,
    ACT_ADDRESS_CHILD_LINE2_EDIT = 8,
    ACT_ADDRESS_CHILD_CITY_EDIT = 10,
    ACT_ADDRESS_CHILD_POSTAL_EDIT = 12,
    ACT_ADDRESS_CHILD_COUNTRY = 14,
    ACT_ADDRESS_CHILD_BORDER = 15,
    ACT_ADDRESS_CHILD_INDICATOR = 16,
    ACT_ADDRESS_CHILD_ERROR = 18,
};
// Children of the e-mail page.
enum ActCrEmailChild : int32_t {
    ACT_EMAIL_CHILD_EMAIL_EDIT = 3,
    ACT_EMAIL_CHILD_EMAIL_AGAIN_EDIT = 5,
    ACT_EMAIL_CHILD_PASSWORD_EDIT = 7,
    ACT_EMAIL_CHILD_PASSWORD_AGAIN_EDIT = 9,
    ACT_EMAIL_CHILD_BORDER = 10,
    ACT_EMAIL_CHILD_INDICATOR = 11,   // + the check, 0..3
    ACT_EMAIL_CHILD_ERROR = 16,       // + the check, 0..3
};
// The indicators' images: passed, failed.
constexpr int32_t ACT_INDICATOR_PASSED = 1;
constexpr int32_t ACT_INDICATOR_FAILED = 3;

// The client core's calls the wizard makes (null members: the real ones).
struct ActCreateServices {
    void (*createAccount)(const char16_t* email, const char16_t* password);
    void (*setContactDetails)(const char16_t* const texts[7]);
    void (*apiCancel)(uint32_t kind);
    void (*logout)();
};
void ActCreateSetServices(const ActCreateServices* services);
