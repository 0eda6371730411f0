// The account edit screen (the Game frame's child 2) and its content list.
//
// The edit screen: opened with styles 0 from character select (its state
// by the kind of account) or with ACT_EDIT_STYLE_CONTENT after a login
// that lacks the account's address; choice buttons pick what to change and
// Next opens the account web page for it. It tells the Game frame 7 when
// the content list's store link was followed.
//
// The account content list: the "Content" element of the account edit
// screen, listing what the account owns (major and minor lists), the
// store's or the billing text, and the play-time entries of a timed-play
// account once the login server reports them.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum ActEdContentChild : int32_t {
    ACT_CONTENT_CHILD_TEXT_MAJOR = 0,
    ACT_CONTENT_CHILD_LIST_MAJOR = 1,
    ACT_CONTENT_CHILD_TEXT_MINOR = 2,
    ACT_CONTENT_CHILD_LIST_MINOR = 3,
    ACT_CONTENT_CHILD_TEXT_STORE = 5,
    ACT_CONTENT_CHILD_BILLING = 6,
};
// To the parent: the store text's link was followed.
constexpr uint32_t ACT_CONTENT_NOTIFY_STORE = 6;
// The play-time reply, as the client core posts it.
constexpr uint32_t ACT_EVENT_ACCOUNT_CONTENT = 25;

int32_t ActEditProc(const FrameMsgHdr* hdr, void* msg, void* out);
constexpr uint32_t ACT_EDIT_NOTIFY_STORE = 7;

int32_t ActEdContentProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The list's entries as they stand, coded, for tests and tools.
uint32_t ActEdContentGetEntryCount(FrameId content, int32_t listChild);

// What the element reads of the client core and what it asks of it; the
// client core and the UI unless a test installs a table (null members take
// the real calls).
struct ActEditServices {
    uint32_t (*homeRegion)();
    uint64_t (*accessA)();
    uint64_t (*accessB)();
    uint32_t (*accountKind)();
    uint32_t (*purchaseCount)(uint32_t productId);
    void (*requestContent)();
    void (*openUrlById)(uint32_t urlId);
};
void ActEditSetServices(const ActEditServices* services);
// The table in use, its null members filled with the real calls.
ActEditServices ActEditGetServices();
