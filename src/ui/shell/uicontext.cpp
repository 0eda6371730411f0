/*
 * Owns the one UI context through a file-level pointer: initialise allocates it, destroy frees it,
 * and both creation and a change of account key stamp the current minute into its two times.
 */
#include "ui/shell/uicontext.h"

#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"

#include <cstring>

namespace {

UiContext* s_context;

void StartClock(UiContext* context) {
    const uint32_t now = TimeGetMinutes();
    context->playStartMinute = now;
    context->lastNoticeMinute = now;
}

}  // namespace

void UiContextInitialize() {
    ASSERT_MSG(!s_context, "!s_context");
    s_context = new UiContext{};
    StartClock(s_context);
}

void UiContextDestroy() {
    delete s_context;
    // The null makes a second destroy harmless and lets a later initialise pass its assertion.
    s_context = nullptr;
}

void UiContextSetAccount(const uint32_t accountKey[UI_ACCOUNT_KEY_WORDS]) {
    ASSERT_MSG(s_context, "s_context");
    if (!std::memcmp(s_context->accountKey, accountKey, sizeof(s_context->accountKey)))
        return;
    std::memcpy(s_context->accountKey, accountKey, sizeof(s_context->accountKey));
    StartClock(s_context);
}

UiContext* UiContextGet() {
    ASSERT_MSG(s_context, "s_context");
    return s_context;
}

bool UiContextExists() { return s_context != nullptr; }
