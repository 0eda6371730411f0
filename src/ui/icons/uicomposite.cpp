/*
 * Holds one copied table of composite calls; null resets every member.
 */
#include "ui/icons/uicomposite.h"

namespace {
UiCompositeCalls s_calls;
}

void UiSetCompositeCalls(const UiCompositeCalls* calls) { s_calls = calls ? *calls : UiCompositeCalls{}; }

const UiCompositeCalls& UiGetCompositeCalls() { return s_calls; }
