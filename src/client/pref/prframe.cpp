// The preferences' calls into the frame system, kept in one place: the
// preferences load before the frame system starts, and its bus then simply
// has no subscribers.
#include "client/pref/pref_internal.h"

#include "engine/frame/frame.h"

namespace {
IPref::BroadcastObserver s_observer;
}

void IPref::SetBroadcastObserver(BroadcastObserver observer) { s_observer = observer; }

void IPref::Broadcast(uint32_t msgId, void* record) {
    if (s_observer)
        s_observer(msgId, record);
    FrameBroadcastMsg(msgId, record, nullptr);
}

// The frame system has no key remap table yet: the key map stays here
// until it does.
void IPref::InstallKeyMap() {}
