// The UI context: one per process, from the UI's start to its shutdown. It
// remembers the logged-in account and when it logged in, so that the
// play-time reminder counts from the first login of an account and starts
// again when another account logs in.
#pragma once

#include <cstdint>

constexpr uint32_t UI_ACCOUNT_KEY_WORDS = 4;

struct UiContext {
    uint32_t accountKey[UI_ACCOUNT_KEY_WORDS];   // all zero before the first login
    uint32_t playStartMinute;                    // minutes since 2001-01-01
    uint32_t lastNoticeMinute;                   // the last play-time reminder
};

// Fatal when a context exists already.
void UiContextInitialize();
// Nothing when there is none.
void UiContextDestroy();
// A different account restarts both times; the same key changes nothing.
void UiContextSetAccount(const uint32_t accountKey[UI_ACCOUNT_KEY_WORDS]);
// Fatal without a context.
UiContext* UiContextGet();
bool UiContextExists();
