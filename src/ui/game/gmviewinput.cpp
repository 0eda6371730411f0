// The game view hands its input here: key actions, mouse and drops over the
// world, the selection requests of every window and the game-master
// notices.
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "game/char/charaction.h"
#include "ui/game/gmviewinput_internal.h"
#include "ui/uimsg.h"

#include <cstring>

namespace {

constexpr int32_t CONTROL_ITEM_PROMPT = 91;

// The rights as they stood at the last create or key reset. ResetKeys compares them with the
// current ones to notice a loss, which a fresh query alone could not show.
bool s_gameMaster = false;

constexpr uint32_t SUBSCRIBED[] = {UI_MSG_AGENT_ACTION,         UI_MSG_PLAYER_ACTION,           UI_MSG_MISSION_PLAYER_FLAGS,
                                   UI_MSG_EXAMINE_MODE_TOGGLE, UI_MSG_EXAMINE_TARGET, UI_MSG_AGENT_SELECTION_CHANGED};

// Copies the record out of the message. A null message gives a record of zeros, so the handlers
// never see a null pointer.
template <class TRecord>
TRecord Read(const void* msg) {
    TRecord record{};
    if (msg)
        std::memcpy(&record, msg, sizeof record);
    return record;
}

// Drops the old registrations before making new ones, because the set depends on rights and
// observing. Rights that went since the last call end examine mode and the echo first; gaining
// rights needs nothing but the registration.
void ResetKeys(FrameId view) {
    FrameUnregisterKeys(view);
    const bool gameMaster = GmViewInputGameMaster();
    if (s_gameMaster && !gameMaster)
        GmViewGmRightsLost(view);
    s_gameMaster = gameMaster;
    GmViewRegisterKeys(view);
}

}  // namespace

void GmViewInputCreate(FrameId view) {
    for (uint32_t msgId : SUBSCRIBED)
        FrameSubscribeMsg(view, msgId);
    s_gameMaster = GmViewInputGameMaster();
    GmViewRegisterKeys(view);
    // The view's start flags may already ask for name plates, so the mask is sent at once and not
    // first at a key press.
    AvSetLabelFilterA(GmViewNamePlateMask(GmViewGetState().flags, GmViewInputGameMap(), GmViewInputObserving()));
}

void GmViewInputDestroy(FrameId view) {
    // A held toggle gives the preference back even when its key never
    // comes up.
    if (GmViewGetState().flags & GM_VIEW_FLAG_QUICK_TOGGLE)
        GmViewGmKeyUp(view, 68);
    s_gameMaster = false;
}

// Returns whether the message was handled here. Keys, the wheel and drags answer true; mouse
// buttons and moves answer false even though their handlers ran.
bool GmViewInputMsg(const FrameMsgHdr* hdr, void* msg, void* out, int32_t* result) {
    const FrameId view = hdr->frameId;
    *result = 0;
    (void)out;
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN: {
        const auto key = Read<FrameMsgKey>(msg);
        GmViewKeyDown(view, key.key, key.modifiers);
        return true;
    }
    case FRAME_MSG_KEY_UP: {
        const auto key = Read<FrameMsgKey>(msg);
        GmViewKeyUp(view, key.key);
        return true;
    }
    case FRAME_MSG_MOUSE_DOWN:
        GmViewMouseDown(view, Read<FrameMsgMouse>(msg));
        return false;
    case FRAME_MSG_MOUSE_UP:
        GmViewMouseUp(view, Read<FrameMsgMouse>(msg));
        return false;
    case FRAME_MSG_MOUSE_DELTA:
        GmViewMouseDelta(Read<FrameMsgMouse>(msg));
        return false;
    case FRAME_MSG_MOUSE_WHEEL:
        GmViewMouseWheel(Read<FrameMsgMouse>(msg));
        return true;
    case FRAME_MSG_DRAG_OVER:
        // A drag without a record is skipped but still counts as handled.
        if (msg)
            GmViewDropQuery(view, *static_cast<const FrameMsgDrag*>(msg));
        return true;
    case FRAME_MSG_DROP:
        if (msg)
            GmViewDrop(view, *static_cast<const FrameMsgDrag*>(msg));
        return true;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        // Any notice but the confirming button is left alone, so cancelling a prompt neither drops
        // the item nor ends observing.
        if (!notify || notify->notifyId != GM_VIEW_PROMPT_CONFIRM)
            return false;
        if (notify->childCode == CONTROL_ITEM_PROMPT) {
            // The prompt carries the item it asked about in its user data, so nothing has to be
            // remembered in the view meanwhile.
            CharCliGameViewRequest(FrameGetUserData(notify->childId));
            return true;
        }
        if (notify->childCode == GM_VIEW_CONTROL_STOP_OBSERVING) {
            FrameBroadcastMsg(UI_MSG_PLAY_TRAVEL_OWN, nullptr, nullptr);
            return true;
        }
        return false;
    }
    case UI_MSG_AGENT_ACTION:
    case UI_MSG_PLAYER_ACTION: {
        // Both requests share one record; the message id tells whether the id in it names an agent
        // or a player.
        const auto select = Read<UiMsgGameSelect>(msg);
        GmViewOnSelectRequest(hdr->msgId, select.flags, select.id);
        return true;
    }
    case UI_MSG_MISSION_PLAYER_FLAGS:
        ResetKeys(view);
        return true;
    case UI_MSG_AGENT_SELECTION_CHANGED:
        // Others hear of the change too.
        GmViewGmNotice(view, hdr->msgId, msg);
        return false;
    default:
        return GmViewGmNotice(view, hdr->msgId, msg);
    }
}
