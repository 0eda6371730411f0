/*
 * Hands the tests' reset and observer on to the store's internals.
 */
#include "client/pref/pref_testing.h"

#include "client/pref/pref_internal.h"

void PrefTestingReset() { IPref::ResetForTesting(); }

void PrefTestingObserve(PrefTestingObserver observer) { IPref::SetBroadcastObserver(observer); }
