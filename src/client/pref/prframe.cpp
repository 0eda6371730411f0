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

// The key map becomes the frame system's key remap once the frame system
// runs (the UI's start installs the map then). An entry no key may hold
// remaps the key to itself.
void IPref::InstallKeyMap() {
    if (!FrameGetDevice())
        return;
    const uint32_t* map = PrefGetKeyMap();
    uint32_t remap[PREF_KEYS];
    for (uint32_t key = 0; key < PREF_KEYS; ++key)
        remap[key] = SaneKeyCode(key, map[key]);
    FrameSetKeyRemap(PREF_KEYS, remap);
}

uint32_t IPref::SaneKeyCode(uint32_t key, uint32_t code) {
    if (code == key || code == PREF_KEY_IGNORED || (code >= PREF_KEY_ACTION_FIRST && code < PREF_KEY_ACTION_TERM))
        return code;
    return key;
}
