// The world under the mouse: a click picks the agent there and asks for it
// to be selected (and, unless told not to, interacted with); right and
// middle buttons turn the camera while held, the wheel zooms; gold and
// items dropped on the world leave the character's hands. Every window
// that selects an agent goes through the same selection request, which the
// view carries out here.
#include "base/rtl/context/clienttime.h"
#include "client/param/param.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/charaction.h"
#include "game/char/charcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmcoreaction.h"
#include "ui/game/gmviewinput_internal.h"
#include "ui/uimsg.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t CHAR_FLAG_DEAD = 0x10;
// The two masks differ in one bit, 0x2000000, which GmViewMouseDown's pick includes only when the
// player is not observing.
constexpr uint32_t PICK_FILTER_OBSERVING = 0x40026DB;
constexpr uint32_t PICK_FILTER = 0x60026DB;
constexpr uint32_t ALL_MODIFIERS = 7;
constexpr uint32_t MISSION_NO_CLICK_WALK = 467;
constexpr uint32_t MISSION_FLAG_NO_HINT = 0x40000;
constexpr uint32_t HINT_REGION_A = 7;
constexpr uint32_t HINT_REGION_B = 11;
constexpr float HINT_AFTER_FAILURES = 5.0f;
constexpr uint32_t CALL_KIND_DEAD = 0;
constexpr uint32_t CALL_KIND_OTHER = 10;
constexpr int32_t CONTROL_HINTS = 95;
// A bit position, not a mask: it is shifted into place before it is tested against the show types.
constexpr uint32_t HINT_SHOW_TYPE = GM_VIEW_SHOW_LAYOUT;

// Asks the hint queue for a hint.
constexpr uint32_t UI_MSG_HINT_ADD = 0x100000DF;
// Sent by pointer with UI_MSG_HINT_ADD and filled by position, so the order of the fields matters.
struct HintAdd {
    uint32_t flags;
    uint32_t text;
    uint32_t icon;
    uint32_t milliseconds;
    uint32_t kind;
};
constexpr uint32_t HINT_TEXT_ATTACK = 2243;

// Drops.
constexpr uint32_t DRAG_COMPASS = 0;
constexpr uint32_t DRAG_GOLD = 3;
constexpr uint32_t DRAG_ITEM = 5;
constexpr uint32_t DRAG_BAG_ITEM = 6;
constexpr uint32_t DRAG_7 = 7;
constexpr uint32_t DRAG_SKILL = 8;
constexpr uint32_t DRAG_9 = 9;
constexpr uint32_t DRAG_10 = 10;
constexpr uint32_t DRAG_GADGET_VALUE = 15;
constexpr int32_t DROP_WORLD = 5;
constexpr uint32_t COMPASS_MSG_DROP = 70;
constexpr int32_t CONTROL_ITEM_PROMPT = 91;
constexpr int32_t CONTROL_GOLD_SPLIT = 105;
constexpr int32_t CONTROL_STACK_SPLIT = 106;
constexpr uint32_t TEXT_CONFIRM_TRADE_OPEN = 1111;
constexpr uint32_t TEXT_CONFIRM_TRADE_PRESSED = 1112;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t TRADE_MSG_HAS_OFFER = 71;
constexpr uint32_t TRADE_PRESS_QUIET_MS = 59999;
constexpr uint32_t ITEM_PROMPT_STYLES = 0x94000;
// The world's projection, as the view draws it.
constexpr float WORLD_FAR_PLANE = 48000.0f;
constexpr uint32_t PROJECTION_WIDE = 2;
constexpr uint32_t PROJECTION_PLAIN = 0;

bool IsDead(uint32_t agent) { return AvCharGetFlags(agent) & CHAR_FLAG_DEAD; }
bool Finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }
bool WorldBlocked() {
    return GmViewGetState().flags & (GM_VIEW_FLAG_WORLD_MAP_FULL | GM_VIEW_FLAG_HUD_CINEMATIC);
}

// GmViewInteract calls this for each attack it is about to perform, whatever comes of it. The
// fifth one counted asks for the hint: at 4.0 the next adds up to 5.0, which is no longer below
// the limit.
void CountFailedInteraction(FrameId view) {
    GmViewState& state = GmViewGetState();
    if (MissionCliGetMissionFlags() & MISSION_FLAG_NO_HINT)
        return;
    const uint32_t region = state.place.region;
    if (region != HINT_REGION_A && region != HINT_REGION_B)
        return;
    state.failedInteractions += 1.0f;
    if (state.failedInteractions < HINT_AFTER_FAILURES)
        return;
    // Reset before the show test, so a suppressed hint also costs another full round of attacks.
    state.failedInteractions = 0;
    (void)view;
    // A set bit for the hint control means no hint is sent.
    if (GmViewGetShowTypes(CONTROL_HINTS) & (1u << HINT_SHOW_TYPE))
        return;
    HintAdd hint{0x10000000, HINT_TEXT_ATTACK, 0, 15000, 18};
    FrameBroadcastMsg(UI_MSG_HINT_ADD, &hint, nullptr);
}

// Below 2 gold there is no amount to choose, so the request goes out at once with 1; otherwise the
// split window asks for the amount.
void DropGold(FrameId view) {
    if (ItemCliGetGold() < 2) {
        CharCliGameViewConfirm(1);
        return;
    }
    // One split window at a time: a second drop leaves the open one as it is.
    if (FrameGetChild(view, CONTROL_GOLD_SPLIT))
        return;
    if (FrameId split = FrameCreate(view, 0, CONTROL_GOLD_SPLIT, GmViewProcOrPlaceholder("GmGoldSplitProc"), 0, nullptr))
        FrameAddClass(split, UiCtlDlgProc, 0);
}

// The agent under a point of the view. Between drawings the transforms are
// the heads-up windows': the world's view and projection are put in place
// for the pick and taken away again.
uint32_t PickWorld(FrameId view, uint32_t filter, float x, float y) {
    // The pushes and pops must stay paired, with no return between them, or the windows drawn next
    // would inherit the world's transforms.
    GmViewState& state = GmViewGetState();
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    if (state.fov > 0.0f) {
        // This has to be the same choice GmViewDrawWorld makes; with another projection the pick
        // would miss what is seen under the cursor.
        const bool plain = ParamGetFlag(PARAM_FLAG_OLDFOV) || (state.flags & GM_VIEW_FLAG_HUD_CINEMATIC);
        FrameSetViewProjection(view, state.fov, WORLD_FAR_PLANE, plain ? PROJECTION_PLAIN : PROJECTION_WIDE);
    }
    // Cleared so that the camera set-up does not rely on an earlier one, whose transforms the
    // windows have since replaced.
    state.setupDone = false;
    GmViewCameraSetup(view);
    // The view's own pick, as the hover's, when the start-up installed it.
    const auto pick = GmViewGetWorldCalls().pick;
    // The two picks take their arguments in different orders: the installed one wants the filter
    // last, AvPickAgent wants it first.
    const uint32_t agent = pick ? pick(x, y, filter) : AvPickAgent(filter, x, y);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // The pops have removed the camera's transforms again, so the flag must not claim that they
    // are in place.
    state.setupDone = false;
    return agent;
}

// Copies the first four bytes of the payload, which needs no alignment that way. No payload gives
// 0, so callers must cope with a zero value.
uint32_t DraggedValue(const FrameMsgDrag& drag) {
    uint32_t value = 0;
    if (drag.data)
        std::memcpy(&value, drag.data, sizeof value);
    return value;
}

}  // namespace

// Narrower than party membership: an observer gets true for any non-zero player, others for
// themselves, and for fellow party members only while their own character is dead.
bool GmIsPlayerOfOwnParty(uint32_t playerId) {
    if (!playerId)
        return false;
    if (MissionCliIsObserver())
        return true;
    const uint32_t own = MissionCliGetPlayerId();
    if (!own)
        return false;
    if (playerId == own)
        return true;
    const uint32_t ownAgent = CharCliPlayerGetAgent(own);
    return ownAgent && IsDead(ownAgent) && PartyCliFindPlayer(PARTY_OWN, playerId, nullptr);
}

// The same rule by agent. An agent with a player id is judged through that player; one without is
// compared with the controlled agent, then looked up among the party's agent members if the
// controlled one is dead.
bool GmIsAgentOfOwnParty(uint32_t agent) {
    if (!agent)
        return false;
    if (MissionCliIsObserver())
        return true;
    if (const uint32_t player = AvCharGetPlayerId(agent)) {
        const uint32_t own = MissionCliGetPlayerId();
        if (!own)
            return false;
        if (player == own)
            return true;
        const uint32_t ownAgent = CharCliPlayerGetAgent(own);
        return ownAgent && IsDead(ownAgent) && PartyCliFindPlayer(PARTY_OWN, player, nullptr);
    }
    const uint32_t controlled = CharCliAgentGetControlled();
    if (!controlled)
        return false;
    if (agent == controlled)
        return true;
    return IsDead(controlled) && PartyCliFindAgentMember(PARTY_OWN, agent, nullptr);
}

// Chooses one world action and performs it. GM_WORLD_ACTIONS, one past the real actions, stands
// for "none" here and leads to the target call branch instead.
void GmViewInteract(uint32_t agent, uint32_t isCall, uint32_t selectFlags) {
    // GmViewOnSelectRequest keeps both preconditions: it calls only without the no-interact flag,
    // and strips a double-click flag that comes without a click.
    ASSERT_MSG(!(selectFlags & UI_GAME_SELECT_NO_INTERACT), "!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)");
    ASSERT_MSG(!((selectFlags & UI_GAME_SELECT_DBL_CLICK) && !(selectFlags & UI_GAME_SELECT_DUE_TO_CLICK)),
               "!( (selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK) )");
    // The agent may have gone between the pick (or the key's choice) and
    // now: nothing happens then.
    if (!AvValidate(agent) || GmViewInputObserving())
        return;
    const GmViewState& state = GmViewGetState();
    // A double click carries both flags, so it is not single; neither is a request from a key,
    // which carries no click flag.
    const bool singleClick = (selectFlags & UI_GAME_SELECT_DUE_TO_CLICK) && !(selectFlags & UI_GAME_SELECT_DBL_CLICK);
    const uint32_t controlled = CharCliAgentGetControlled();
    uint32_t action = GM_WORLD_ACTIONS;
    // The first flag stops every action, the second only single clicks, so a double click or a key
    // still acts.
    if (state.flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS || (singleClick && (state.flags & GM_VIEW_FLAG_NO_CLICK_INTERACT))) {
        action = GM_WORLD_ACTIONS;
    } else if (!controlled || IsDead(controlled) || agent == controlled) {
        action = GM_WORLD_ACTIONS;
    } else if (singleClick && AvGetType(agent) == AV_TYPE_CHARACTER && AvCharGetAllegiance(agent) >= 1 &&
               AvCharGetAllegiance(agent) <= 5) {
        // A single click on a character with allegiance 1 to 5 acts only on a foe; on the others
        // it does no more than select. Double clicks and keys skip this branch and act on them
        // too.
        action = AvCharGetAllegiance(agent) == AV_ALLEGIANCE_FOE ? GmCoreActionOf(agent) : GM_WORLD_ACTIONS;
    } else {
        action = GmCoreActionOf(agent);
    }
    // A call turns every real action except move and trade into a move; "none" fails the first
    // test and stays "none".
    if (isCall && action < GM_WORLD_ACTIONS && action != GM_WORLD_ACTION_MOVE && action != GM_WORLD_ACTION_TRADE)
        action = GM_WORLD_ACTION_MOVE;
    if (action == GM_WORLD_ACTIONS) {
        // A single click that has no action ends here, so clicking around with the call key held
        // sends no calls.
        if (singleClick)
            return;
        if (GmCoreActionCallKeyHeld())
            CharCliSendTargetCall(AvGetType(agent) == AV_TYPE_CHARACTER && IsDead(agent) ? CALL_KIND_DEAD
                                                                                         : CALL_KIND_OTHER,
                                  agent);
        return;
    }
    if (action == GM_WORLD_ACTION_ATTACK)
        CountFailedInteraction(state.frame);
    if (selectFlags & UI_GAME_SELECT_DUE_TO_CLICK)
        GmCamNoteAction();
    GmCoreActionPerform(action, agent, singleClick);
}

// For UI_MSG_PLAYER_ACTION the id names a player and is turned into that player's agent; for other
// messages it already is an agent. Selection comes first and is done even when interaction is
// refused later.
void GmViewOnSelectRequest(uint32_t msgId, uint32_t flags, uint32_t id) {
    uint32_t agent = id;
    uint32_t player = 0;
    if (msgId == UI_MSG_PLAYER_ACTION) {
        player = id;
        agent = CharCliPlayerGetAgent(id);
    }
    // Any window may ask; what it names is checked here.
    if (!AvValidate(agent))
        return;
    AvSelectSetTarget(agent);
    if (!(GmViewGetState().flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS)) {
        // The player id from the message wins over the agent's own. Players are reported by player
        // id, other agents by agent id, and only if the own-party rules above accept them.
        const uint32_t agentPlayer = player ? player : AvCharGetPlayerId(agent);
        if (agentPlayer && GmIsPlayerOfOwnParty(agentPlayer))
            CharCliGameViewValue(agentPlayer);
        else if (GmIsAgentOfOwnParty(agent))
            CharCliGameViewAgent(agent);
    }
    if (flags & UI_GAME_SELECT_DUE_TO_CLICK)
        GmCamNoteTargetAction();
    if (!(flags & UI_GAME_SELECT_NO_INTERACT)) {
        // A double click without a click is no click at all.
        const uint32_t interactFlags =
            (flags & UI_GAME_SELECT_DUE_TO_CLICK) ? flags : (flags & ~UI_GAME_SELECT_DBL_CLICK);
        GmViewInteract(agent, 0, interactFlags);
    }
}

void GmViewMouseDown(FrameId view, const FrameMsgMouse& mouse) {
    if (WorldBlocked())
        return;
    const bool observing = GmViewInputObserving();
    const uint32_t held = mouse.buttonState;
    // Whichever of the two buttons goes down first starts the turn. Pressing the other meanwhile
    // fails both tests and falls through to the left-button check, so the mode is not requested
    // twice.
    if ((mouse.button == FRAME_MOUSE_BUTTON_RIGHT && !(held & FRAME_MOUSE_MASK_MIDDLE)) ||
        (mouse.button == FRAME_MOUSE_BUTTON_MIDDLE && !(held & FRAME_MOUSE_MASK_RIGHT))) {
        GmCamSetMode(GMCAM_REQUEST_TARGET_ORDER, 1);
        // Capture keeps the drag with this view when the cursor passes over other windows.
        FrameCaptureMouse(mouse.button);
        return;
    }
    if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
        return;
    // A left press while another button is held is part of a camera turn, not a pick; it closes
    // the dialogs at most.
    const uint32_t buttons = held & (FRAME_MOUSE_MASK_LEFT | FRAME_MOUSE_MASK_MIDDLE | FRAME_MOUSE_MASK_RIGHT);
    if (buttons != FRAME_MOUSE_MASK_LEFT) {
        if (!observing)
            GmViewCloseNpcDialogs(view);
        return;
    }
    // A NaN or infinite position must not reach the pick's arithmetic.
    if (!Finite(mouse.x, mouse.y))
        return;
    GmViewCloseNpcDialogs(view);
    FrameSetFocus(0);
    // All three modifier bits are needed: with two of them held, 3 & 7 is 3, not 7, and the click
    // is an ordinary one.
    if ((mouse.modifiers & ALL_MODIFIERS) == ALL_MODIFIERS && MissionCliTestFlag2()) {
        const uint32_t agent = PickWorld(view, AV_TYPE_CHARACTER, mouse.x, mouse.y);
        if (AvValidate(agent))
            GmCamSetAgent(agent);
        return;
    }
    const uint32_t agent = PickWorld(view, observing ? PICK_FILTER_OBSERVING : PICK_FILTER, mouse.x, mouse.y);
    if (AvValidate(agent)) {
        // The click is broadcast rather than handled here, so it takes the same road as a
        // selection made by any other window.
        UiMsgGameSelect select{UI_GAME_SELECT_DUE_TO_CLICK | (mouse.doubleClick ? UI_GAME_SELECT_DBL_CLICK : 0u), agent};
        FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
        return;
    }
    // Reached only when the pick found no valid agent, that is, for a click on the bare world.
    const uint32_t flags = GmViewGetState().flags;
    if (!observing && !(flags & (GM_VIEW_FLAG_SUPPRESS_ACTIONS | GM_VIEW_FLAG_NO_CLICK_WALK)) &&
        MissionCliGetMission() != MISSION_NO_CLICK_WALK)
        GmCamNoteAction();
}

void GmViewMouseUp(FrameId, const FrameMsgMouse& mouse) {
    // There is no WorldBlocked test here, unlike in the press: a turn begun before a map or
    // cinematic took over must still be ended.
    if (mouse.button == FRAME_MOUSE_BUTTON_RIGHT || mouse.button == FRAME_MOUSE_BUTTON_MIDDLE)
        GmCamSetMode(GMCAM_REQUEST_TARGET_ORDER, 0);
}

void GmViewMouseDelta(const FrameMsgMouse& mouse) {
    GmCamMouseMove(mouse.buttonState, {mouse.x, mouse.y});
}

void GmViewMouseWheel(const FrameMsgMouse& mouse) {
    if (WorldBlocked())
        return;
    // For wheel messages the button field holds the signed turn, 120 to a notch: -240 gives -2,
    // while 60 divides to 0 and is not passed on.
    const int32_t notches = int32_t(mouse.button) / 120;
    if (notches)
        GmCamMouseWheel(notches);
}

// Writes its answer through dropResultOut, and GmViewDrop later acts only on the matching value
// for gold, items and gadget values. Kinds not handled here leave the caller's answer as it was.
void GmViewDropQuery(FrameId view, const FrameMsgDrag& drag) {
    if (!drag.dropResultOut)
        return;
    const bool dropsOnWorld = GmViewInputGameMap() && !(GmViewGetState().flags & GM_VIEW_FLAG_HUD_CINEMATIC);
    int32_t& answer = *drag.dropResultOut;
    switch (drag.kind) {
    case DRAG_COMPASS:
        answer = 1;
        break;
    case DRAG_GOLD:
    case DRAG_ITEM:
    case DRAG_BAG_ITEM:
        answer = dropsOnWorld ? DROP_WORLD : 0;
        break;
    case DRAG_7:
        answer = DROP_WORLD;
        break;
    case DRAG_SKILL: {
        uint32_t words[3] = {};
        if (drag.data)
            std::memcpy(words, drag.data, sizeof words);
        // Otherwise the answer is left untouched, not set to 0. Without a payload the words are
        // zero, so the third one passes this test.
        if (!GmViewInputGameMap() && words[2] != 8)
            answer = DROP_WORLD;
        break;
    }
    case DRAG_9:
    case DRAG_10:
        answer = int32_t(drag.kind);
        break;
    case DRAG_GADGET_VALUE: {
        GmViewState& state = GmViewGetState();
        // During such a drag the position comes from the drag message; storing it lets the view's
        // pick work at the dragged point.
        if (state.cursor.x != drag.x || state.cursor.y != drag.y) {
            state.cursor = {drag.x, drag.y};
            state.flags |= GM_VIEW_FLAG_CURSOR_KNOWN;
        }
        // The reduced flag switches the view's pick to its gadget filter.
        state.flags |= GM_VIEW_FLAG_HOVER_PICK | GM_VIEW_FLAG_HOVER_REDUCED;
        const uint32_t hover = AvSelectGetHover();
        if (!AvValidate(hover))
            break;
        // A valid agent that is no gadget is refused with 0; with no valid hover the break above
        // leaves the answer alone.
        answer = AvGetType(hover) == GM_VIEW_TYPE_GADGET ? int32_t(DRAG_GADGET_VALUE) : 0;
        break;
    }
    default:
        break;
    }
    (void)view;
}

void GmViewDrop(FrameId view, const FrameMsgDrag& drag) {
    // The out pointer is preferred when present, since that is where the query writes; dropResult
    // serves otherwise.
    const int32_t accepted = drag.dropResultOut ? *drag.dropResultOut : drag.dropResult;
    switch (drag.kind) {
    case DRAG_COMPASS:
        if (FrameId compass = FrameGetChild(view, GM_VIEW_CONTROL_COMPASS))
            FrameSendMsg(compass, COMPASS_MSG_DROP, const_cast<FrameMsgDrag*>(&drag), nullptr);
        break;
    case DRAG_GOLD:
        if (accepted == DROP_WORLD)
            DropGold(view);
        break;
    case DRAG_ITEM:
    case DRAG_BAG_ITEM:
        if (accepted == DROP_WORLD)
            GmViewDropItem(view, DraggedValue(drag));
        break;
    case DRAG_GADGET_VALUE:
        if (accepted == int32_t(DRAG_GADGET_VALUE)) {
            // Looked up and checked again, because the hovered agent may have changed or gone
            // since the query.
            const uint32_t hover = AvSelectGetHover();
            if (AvValidate(hover))
                CharCliGameViewAgentValue(hover, DraggedValue(drag));
        }
        break;
    default:
        break;
    }
}

// A stack goes to the split window. A single item is requested at once unless it is in an open
// trade or trade was pressed lately, in which case a prompt asks first.
void GmViewDropItem(FrameId view, uint32_t item) {
    // The dragged item is the player's; one that went meanwhile is not
    // dropped.
    if (!ItemCliValidate(item))
        return;
    if (ItemCliGetQuantity(item) > 1) {
        if (!FrameGetChild(view, CONTROL_STACK_SPLIT))
            if (FrameId split = FrameCreate(view, 48, CONTROL_STACK_SPLIT, GmViewProcOrPlaceholder("GmItemSplitProc"),
                                            item, nullptr))
                FrameAddClass(split, UiCtlDlgProc, 0);
        // Returns whether or not a window was created, so a stack never reaches the single-item
        // request below.
        return;
    }
    uint32_t confirmText = 0;
    if (FrameId trade = FrameGetChild(view, GM_VIEW_DIALOG_CODE_FIRST + GM_DLG_TRADE)) {
        uint32_t offered = 0;
        // The trade window is asked about this item and answers through offered, which stays 0 if
        // it writes nothing.
        FrameSendMsg(trade, TRADE_MSG_HAS_OFFER, UiMsgWord(item), &offered);
        if (offered)
            confirmText = TEXT_CONFIRM_TRADE_OPEN;
    }
    if (!confirmText) {
        // Unsigned subtraction stays right when the millisecond clock wraps. With a press at
        // 10000, a drop at 69999 gives 59999 and still prompts; at 70000 it goes straight through.
        if (TimeGetMs() - GmViewGetState().lastTradePressMs > TRADE_PRESS_QUIET_MS) {
            CharCliGameViewRequest(item);
            return;
        }
        confirmText = TEXT_CONFIRM_TRADE_PRESSED;
    }
    // Any earlier prompt is removed first, so the one on screen belongs to the item dropped last.
    GmViewDestroyChildren(view, CONTROL_ITEM_PROMPT);
    const char16_t* name = ItemCliGetName(item, 0, 0);
    // Without a name the text is encoded by its id alone, as there is nothing to fill in.
    const char16_t* text = name ? TextEncode(confirmText, 10u, name, 0u) : TextEncodeId(confirmText);
    FrameId prompt = FrameCreate(view, ITEM_PROMPT_STYLES, CONTROL_ITEM_PROMPT, UiDlgMsgProc,
                                 reinterpret_cast<uintptr_t>(text), nullptr);
    if (!prompt)
        return;
    FrameAddClass(prompt, UiCtlDlgProc, 0);
    // The prompt's text holds at most the item's name, so the id is attached to the frame itself.
    FrameSetUserData(prompt, item);
    FrameSendMsg(prompt, DLG_MSG_MSG_SET_BTN6_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_YES)), nullptr);
    FrameSendMsg(prompt, DLG_MSG_MSG_SET_BTN4_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_NO)), nullptr);
}
