// The preferences' calls into the frame system, kept in one place: the
// preferences load before the frame system exists, so both calls must be
// harmless until it does.
#include "client/pref/pref_internal.h"

namespace {
IPref::BroadcastObserver s_observer;
}

void IPref::SetBroadcastObserver(BroadcastObserver observer) { s_observer = observer; }

void IPref::Broadcast(uint32_t msgId, void* record) {
    if (s_observer)
        s_observer(msgId, record);
}

void IPref::InstallKeyMap() {}
