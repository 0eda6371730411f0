// Preferences for tests: start again from nothing, and watch the UI
// messages (the frame system's bus is not needed).
#pragma once

#include <cstdint>

// Forgets every value and the load: PrefLoad runs again.
void PrefTestingReset();
// Sees every UI message broadcast from now on; null stops.
using PrefTestingObserver = void (*)(uint32_t msgId, const void* record);
void PrefTestingObserve(PrefTestingObserver observer);
