// The game view's key actions: what each key action does in play (windows,
// targets, camera, chat, party and hero commands) and the order in which a
// press is offered to the game-master keys, the fly camera and the rest.
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "game/char/charaction.h"
#include "game/char/charcli.h"
#include "game/chat/chatedit.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "client/pref/pref.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmcoreaction.h"
#include "ui/game/gmviewinput_internal.h"
#include "ui/game/gmviewnotice_internal.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <iterator>

namespace {

// Passed with each registration here, so a key arrives with its modifier word and the handlers
// decide what Ctrl or Shift means.
constexpr uint32_t KEY_FLAGS_ANY_MODIFIERS = 4;

// Null until GmViewSetSkillUse installs a function. The skill keys test it on each press and do
// nothing while it is null.
uint32_t (*s_useSkill)(uint32_t agent, uint32_t slot) = nullptr;

// The player's key actions (not while observing), then everyone's.
constexpr uint32_t PLAYER_KEYS[] = {175, 204, 129, 130, 131, 132, 178, 179, 180, 181, 205, 134, 143, 138, 139,
                                    194, 253, 142, 202, 203, 184, 301};
// Both ends of a pair are included: {164, 171} registers eight keys.
constexpr uint32_t PLAYER_KEY_RANGES[][2] = {{164, 171}, {229, 236}, {237, 244}, {245, 252},
                                             {262, 269}, {270, 277}, {278, 285}, {286, 293}};
// Registered for observers too. Key 140 has no case in PressAction because GmViewKeyDown handles
// it earlier.
constexpr uint32_t COMMON_KEYS[] = {128, 176, 206, 207, 133, 140, 185, 186, 228, 194, 191, 189, 182, 189, 302, 303,
                                    209, 210, 211, 212, 213, 144, 208, 218, 136, 190, 161, 137, 148, 304, 150,
                                    151, 152, 153, 154, 155, 156, 157, 198, 199, 200, 201, 147, 188, 195, 149,
                                    227, 158, 196, 197, 159, 160, 300, 305, 306, 214, 215, 216, 217, 258, 259,
                                    260, 261, 219, 220, 221, 222, 294, 295, 296, 297, 223, 224, 225, 226, 254,
                                    255, 256, 257};

// The modifier word's bits (Alt is 1, read by no key here).
constexpr uint32_t MOD_CTRL = 2;
constexpr uint32_t MOD_SHIFT = 4;

// The two foe filters have the same values as the foe masks in GmViewNamePlateMask, which writes
// them out as literals. Change them together, or the foe keys select other agents than the ones
// whose names are shown.
constexpr uint32_t FILTER_FOES_GAME = 0x2008;
constexpr uint32_t FILTER_FOES_OUTPOST = 0x2000001;
// Each ally filter plus 0x600 gives the matching all-names mask in GmViewNamePlateMask, for
// example 0xA0 | 0x600 = 0x6A0 in an outpost.
constexpr uint32_t FILTER_ALLIES_OBSERVING = 0x8000093;
constexpr uint32_t FILTER_ALLIES_GAME = 0xA000093;
constexpr uint32_t FILTER_ALLIES_OUTPOST = 0xA0;
constexpr uint32_t FILTER_OBJECTS = 0x1000600;

// The stored name preferences. The keys here only read them: a press changes the view flags, and
// the release sets those back from these.
constexpr uint32_t PREF_FLAG_ALL_NAMES = 89;
constexpr uint32_t PREF_FLAG_FOE_NAMES = 90;

// Messages to the windows the keys drive.
constexpr uint32_t WEAPON_BAR_MSG_SET = 70;
constexpr uint32_t WEAPON_BAR_MSG_CYCLE = 71;
constexpr uint32_t CHAT_MSG_COLLAPSE = 70;
constexpr uint32_t CHAT_MSG_FOCUS = 71;
constexpr uint32_t CHAT_MSG_IS_COLLAPSED = 72;
constexpr uint32_t CHAT_MSG_OPEN = 73;
constexpr uint32_t CHAT_MSG_OPEN_TYPING = 74;
constexpr uint32_t CHAT_MSG_WHISPER = 75;
constexpr uint32_t INVENTORY_MSG_BAG = 72;
constexpr uint32_t COMPASS_MSG_PARTY_COMMAND = 74;
constexpr uint32_t COMPASS_MSG_PARTY_CANCEL = 75;
constexpr uint32_t PARTY_COMMAND_CANCEL = 8;

// Template dialogs: is one open (record {kind, out}), close it, open one.
constexpr uint32_t UI_MSG_TEMPLATE_QUERY = 0x100001B5;
constexpr uint32_t UI_MSG_TEMPLATE_CLOSE = 0x100001B4;
constexpr uint32_t UI_MSG_TEMPLATE_SKILLS = 0x100001B6;
constexpr uint32_t UI_MSG_TEMPLATE_MANAGE = 0x100001B7;
constexpr uint32_t UI_MSG_TEMPLATE_EQUIPMENT = 0x100001B8;
// Hero and pet command panels (record: the hero or pet agent).
constexpr uint32_t UI_MSG_HERO_PANEL_TOGGLE = 0x10000199;
constexpr uint32_t UI_MSG_PET_PANEL_TOGGLE = 0x100001AF;
constexpr uint32_t HERO_NONE = 38;

constexpr int32_t GM_VIEW_CONTROL_PARTY = GM_VIEW_CONTROL_PARTY_MAIN;
constexpr uint32_t STOP_OBSERVING_STYLES = 0x254000;
constexpr uint32_t TEXT_STOP_OBSERVING = 830;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t PARTY_STYLES = 32;

// Sent as a question: the receiver writes open into this record during the broadcast, and
// TemplateKey reads it right after.
struct TemplateQuery {
    uint32_t kind;
    uint32_t open;
};
// Mode is 1 for keys 209 and 212, 0 for 210 and 213, and 2 for the manage dialog, which gets agent
// 0.
struct TemplateOpen {
    uint32_t mode;
    uint32_t agent;
};

// The controlled player may make PvP items (its player flag 11).
bool MakesPvpItems() {
    // The query may not be installed; the answer is then false, and keys 209, 212 and 218 do
    // nothing.
    const auto query = GmViewGetWorldCalls().controlledMakesPvpItems;
    return query && query();
}

// The filter of the foe keys: foes on a game map, other players in an
// outpost.
uint32_t FoeFilter() { return GmViewInputGameMap() ? FILTER_FOES_GAME : FILTER_FOES_OUTPOST; }

void Toggle(FrameId view, uint32_t dialog) { GmViewToggleFloatingDialog(view, dialog, 0); }

// Drops the message when the child window does not exist. The out value then keeps what the caller
// put there, so callers must initialise it.
void SendTo(FrameId view, int32_t child, uint32_t msgId, void* msg = nullptr, void* out = nullptr) {
    if (FrameId frame = FrameGetChild(view, child))
        FrameSendMsg(frame, msgId, msg, out);
}

// Changes only the view's flag word, not the stored preference. After a change to a name flag,
// ApplyNamePlates must run before the labels follow.
void SetFlag(uint32_t flag, bool on) {
    uint32_t& flags = GmViewGetState().flags;
    flags = on ? (flags | flag) : (flags & ~flag);
}

// Rebuilds the whole label filter from the current flags and the map and observer state, so it can
// be called again at no risk of stale bits.
void ApplyNamePlates() {
    AvSetLabelFilterA(GmViewNamePlateMask(GmViewGetState().flags, GmViewInputGameMap(), GmViewInputObserving()));
}

// The callers pass the Shift state or its opposite as the direction, which lets one pair of keys
// run both ways.
void Cycle(uint32_t filter, bool forward) {
    if (forward)
        AvSelectNext(filter);
    else
        AvSelectPrevious(filter);
}

// Key 300: the foe cycle that starts from the automatic target.
void NextFoe() {
    // Tries three sources in order: step on from a manual target that is a foe, else take the
    // automatic target if it is a foe, else the nearest foe. A manual target of another kind, such
    // as an ally, does not count as a starting point.
    const uint32_t filter = FoeFilter();
    const uint32_t manual = AvSelectGetManualTarget();
    if (manual && AvMatchFlags(manual, filter)) {
        AvSelectNext(filter);
        return;
    }
    const uint32_t automatic = AvSelectGetAutoTarget();
    if (automatic && AvMatchFlags(automatic, filter)) {
        // The automatic target is itself selected, not stepped past, so the first press does not
        // skip it.
        AvSelectSetTarget(automatic);
        return;
    }
    AvSelectNearest(filter);
}

// Opens the inventory at a given bag; keys 178 to 181 give bags 0 to 3. It is not a toggle: with
// the inventory already open the press does nothing.
void InventoryBag(FrameId view, uint32_t bag) {
    if (FrameGetChild(view, GM_VIEW_DIALOG_CODE_FIRST + GM_DLG_INVENTORY))
        return;
    if (GmViewInputGameMap() && MissionCliIsChapter5Map())
        return;
    if (FrameId inventory = GmViewShowFloatingDialog(view, GM_DLG_INVENTORY, true, 0))
        FrameSendMsg(inventory, INVENTORY_MSG_BAG, UiMsgWord(bag), nullptr);
}

// Needs a valid target of the character type before the player id is read. A character without a
// player id has no name to whisper to, and the key is ignored.
void Whisper(FrameId view) {
    const uint32_t target = AvSelectGetTarget();
    if (!target || !AvValidate(target) || AvGetType(target) != AV_TYPE_CHARACTER)
        return;
    const uint32_t player = AvCharGetPlayerId(target);
    const char16_t* name = player ? CharCliPlayerGetNameString(player) : nullptr;
    if (name)
        SendTo(view, GM_VIEW_CONTROL_CHAT, CHAT_MSG_WHISPER, const_cast<char16_t*>(name));
}

// Toggles a template dialog by asking over a broadcast whether that kind is open. Keys 209 to 213
// become kinds 2 to 6, for example 212 - 209 + 2 = 5.
void TemplateKey(uint32_t key) {
    const uint32_t kind = key - 209 + 2;
    // This test comes before the query, so without the right to make PvP items these two keys
    // neither open nor close a dialog.
    if ((key == 209 || key == 212) && !MakesPvpItems())
        return;
    // Open starts at 0, so if nobody answers the broadcast the dialog counts as closed and is
    // opened.
    TemplateQuery query{kind, 0};
    FrameBroadcastMsg(UI_MSG_TEMPLATE_QUERY, &query, nullptr);
    if (query.open) {
        FrameBroadcastMsg(UI_MSG_TEMPLATE_CLOSE, UiMsgWord(kind), nullptr);
        return;
    }
    const uint32_t agent = CharCliAgentGetControlled();
    TemplateOpen open{};
    switch (kind) {
    case 2:
    case 3:
        open = {kind == 2 ? 1u : 0u, agent};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_SKILLS, &open, nullptr);
        break;
    case 4:
        open = {2, 0};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_MANAGE, &open, nullptr);
        break;
    default:
        open = {kind == 5 ? 1u : 0u, agent};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_EQUIPMENT, &open, nullptr);
        break;
    }
}

// Turns a key into a compass message. Keys 214 to 217 give groups 0 to 3 and 258 to 261 give
// groups 4 to 7, so key 259 sends 5. Key 219 sends a separate message instead.
void CommandParty(FrameId view, uint32_t key) {
    const FrameId compass = FrameGetChild(view, GM_VIEW_CONTROL_COMPASS);
    if (!compass)
        return;
    if (key == 219) {
        FrameSendMsg(compass, COMPASS_MSG_PARTY_CANCEL, UiMsgWord(0), nullptr);
        return;
    }
    // The value left for a key outside both ranges. Cancel relies on this when it passes key 175.
    uint32_t group = PARTY_COMMAND_CANCEL;
    if (key >= 214 && key <= 217)
        group = key - 214;
    else if (key >= 258 && key <= 261)
        group = key - 258 + 4;
    FrameSendMsg(compass, COMPASS_MSG_PARTY_COMMAND, UiMsgWord(group), nullptr);
}

// The hero in the commander slot (HERO_NONE: none).
uint32_t CommanderHero(uint32_t slot) {
    // Takes the first entry with this slot. Without a game context there are no entries to read,
    // and the result is HERO_NONE as for an empty slot.
    if (GmContextExists())
        for (const GmHeroCommanderEntry& entry : GmContextGet()->commanderEntries)
            if (entry.slot == slot)
                return entry.hero;
    return HERO_NONE;
}

// Commander slots count from 0: keys 220 to 222 give 0 to 2, and keys 294 to 297 give 3 to 6. An
// empty slot sends nothing.
void HeroPanel(uint32_t slot) {
    if (uint32_t hero = CommanderHero(slot); hero != HERO_NONE)
        FrameBroadcastMsg(UI_MSG_HERO_PANEL_TOGGLE, &hero, nullptr);   // the notice reads a record
}

// The pet panel of the first pet the owner has (the controlled agent, or
// the hero of a commander slot).
void PetPanel(uint32_t owner) {
    // Owner 0, an uninstalled callback and an owner without a pet all end as pet 0, and then no
    // message is sent.
    const GmViewNoticeCalls& calls = GmViewNotices();
    if (uint32_t pet = owner && calls.firstPetOf ? calls.firstPetOf(owner) : 0)
        FrameBroadcastMsg(UI_MSG_PET_PANEL_TOGGLE, &pet, nullptr);   // the notice reads a record
}

// Goes from slot to hero to the hero's agent. An agent of 0 needs no test here because PetPanel
// ignores it.
void HeroPetPanel(uint32_t slot) {
    if (const uint32_t hero = CommanderHero(slot); hero != HERO_NONE && GmViewNotices().heroAgent)
        PetPanel(GmViewNotices().heroAgent(hero));
}

// Toggles by existence: a party window that is there is destroyed, otherwise one is created.
// Closing comes before the party check, so the window can still be closed once the player has no
// party. Outside a game map nothing happens.
void PartyWindow(FrameId view) {
    if (!GmViewInputGameMap())
        return;
    if (FrameId party = FrameGetChild(view, GM_VIEW_CONTROL_PARTY)) {
        FrameDestroy(party);
        return;
    }
    if (!PartyCliGetPlayerPartyId())
        return;
    if (FrameId party = FrameCreate(view, PARTY_STYLES, GM_VIEW_CONTROL_PARTY, GmViewProcOrPlaceholder("PtFrameProc"), 0,
                                    u"Party"))
        FrameApplyForm(party, u"GmView-Party");
}

// Asks whether the observer wants to go back to the own mission; the
// answer comes as the prompt's notification (GmViewOnStopObservingNotify).
void StopObservingPrompt(FrameId view) {
    // One prompt at a time: a second press while it is open leaves it as it is.
    if (FrameGetChild(view, GM_VIEW_CONTROL_STOP_OBSERVING))
        return;
    const FrameId prompt = FrameCreate(view, STOP_OBSERVING_STYLES, GM_VIEW_CONTROL_STOP_OBSERVING, UiDlgMsgProc,
                                       reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_STOP_OBSERVING)), nullptr);
    if (!prompt)
        return;
    FrameAddClass(prompt, UiCtlDlgProc, 0);
    // Button 6 carries Yes and button 4 carries No; the code that reads the prompt's notification
    // has to agree with this.
    FrameSendMsg(prompt, DLG_MSG_MSG_SET_BTN6_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_YES)), nullptr);
    FrameSendMsg(prompt, DLG_MSG_MSG_SET_BTN4_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_NO)), nullptr);
}

// The agent a party slot stands for.
uint32_t SlotAgent(const PartyCliSlot& slot) {
    // A player slot holds a player id, which must be turned into an agent id before agent calls
    // can use it. For other kinds the slot id is taken as the agent id.
    return slot.kind == PARTY_SLOT_PLAYER ? CharCliPlayerGetAgent(slot.id) : slot.id;
}

// Broadcasts the choice of a slot instead of setting the target itself. Player slots and agent
// slots use different messages because their ids are of different kinds; an agent slot with id 0,
// or another kind, sends nothing.
void AnnounceSlot(const PartyCliSlot& slot) {
    if (slot.kind == PARTY_SLOT_PLAYER) {
        UiMsgGameSelect select{UI_GAME_SELECT_NO_INTERACT, slot.id};
        FrameBroadcastMsg(UI_MSG_PLAYER_ACTION, &select, nullptr);
    } else if (slot.kind == PARTY_SLOT_AGENT && slot.id) {
        UiMsgGameSelect select{UI_GAME_SELECT_NO_INTERACT, slot.id};
        FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
    }
}

// The next (or previous) member of the own party after the current target;
// a living player skips members out of sight.
void CyclePartyMember(bool forward) {
    const uint32_t count = PartyCliGetSlotCount(PARTY_OWN);
    if (!count)
        return;
    const uint32_t controlled = CharCliAgentGetControlled();
    // With no controlled agent, or with its flag 0x10 set, the walk starts from the controlled
    // agent and skips the visibility test. Otherwise it starts from the current target.
    const bool takeAny = !controlled || (AvCharGetFlags(controlled) & 0x10);
    const uint32_t reference = takeAny ? controlled : AvSelectGetTarget();
    const uint32_t referencePlayer = reference ? AvCharGetPlayerId(reference) : 0;
    // The value count stands for "not found". It is never used to read a slot, since step turns it
    // into a real index first.
    uint32_t index = count;
    for (uint32_t k = 0; k < count && reference; ++k) {
        PartyCliSlot slot{};
        if (!PartyCliGetSlot(PARTY_OWN, k, &slot))
            continue;
        // Player slots are compared by player id and the others by agent id, so a player id that
        // equals some agent id cannot match the wrong slot.
        const bool same = referencePlayer ? slot.kind == PARTY_SLOT_PLAYER && slot.id == referencePlayer
                                          : slot.kind != PARTY_SLOT_PLAYER && slot.id == reference;
        if (same) {
            index = k;
            break;
        }
    }
    // Steps with wrap-around and also handles the "not found" value. With four slots, forward
    // gives 3 to 0 and 4 to 0, backward gives 0 to 3 and 4 to 3, so a search without a match
    // begins at the first or last member.
    auto step = [&](uint32_t at) { return forward ? (at + 1 >= count ? 0 : at + 1) : (at == 0 || at > count ? count - 1 : at - 1); };
    index = step(index);
    PartyCliSlot slot{};
    // The list comes from the server: a slot it does not answer ends the
    // search.
    if (!PartyCliGetSlot(PARTY_OWN, index, &slot))
        return;
    if (!takeAny) {
        // Remembers where the walk began, so that it ends after one full round without announcing
        // anyone when no member's agent is valid.
        const uint32_t first = index;
        while (!AvValidate(SlotAgent(slot))) {
            index = step(index);
            if (index == first || !PartyCliGetSlot(PARTY_OWN, index, &slot))
                return;
        }
    }
    AnnounceSlot(slot);
}

// Stops the character's action, sends its position, and then sends the compass the cancel group,
// because key 175 lies outside both group ranges of CommandParty.
void Cancel(FrameId view) {
    CharCliActionCancel();
    CharCliSendPosition();
    CommandParty(view, 175);
}

void CameraFocus() {
    uint32_t agent = AvSelectGetManualTarget();
    if (!agent) {
        // Without a manual target the automatic one is selected first, so the camera focuses on
        // the agent that is also the target. With neither, the focus is set to 0.
        agent = AvSelectGetAutoTarget();
        if (agent)
            AvSelectSetTarget(agent);
    }
    GmCamSetFocusAgent(agent);
}

// Runs only for presses that GmViewKeyDown did not use up earlier. Keys 137, 144, 148, 176, 208
// and 304 act while held and have a matching case in GmViewKeyUp; a new held key needs both.
void PressAction(FrameId view, uint32_t key, uint32_t modifiers) {
    const bool shift = modifiers & MOD_SHIFT;
    switch (key) {
    case 128:
        if (const uint32_t target = AvSelectGetTarget())
            GmViewInteract(target, 0, 0);
        return;
    case 129:
    case 130:
    case 131:
    case 132:
        SendTo(view, GM_VIEW_CONTROL_WEAPON_BAR, WEAPON_BAR_MSG_SET, UiMsgWord(key - 129));
        return;
    case 133:
        GmViewCloseAllDialogs(view);
        return;
    case 134:
        SendTo(view, GM_VIEW_CONTROL_WEAPON_BAR, WEAPON_BAR_MSG_CYCLE, UiMsgWord(shift ? 0 : 1));
        return;
    case 136:
        if (modifiers & MOD_CTRL) {
            Whisper(view);
        } else {
            SendTo(view, GM_VIEW_CONTROL_CHAT, CHAT_MSG_OPEN_TYPING);
            SendTo(view, GM_VIEW_CONTROL_CHAT, CHAT_MSG_FOCUS);
        }
        return;
    case 137:
        // Shows the opposite of the stored preference while held: with the preference on, holding
        // the key hides these names. It starts from the preference, not the current flag, so a
        // repeated press does not flip it back.
        SetFlag(GM_VIEW_FLAG_ALL_NAMES, !PrefGetFlag(PREF_FLAG_ALL_NAMES));
        ApplyNamePlates();
        return;
    case 138:
        Toggle(view, GM_DLG_ATTRIBUTES);
        return;
    case 139:
        Toggle(view, GM_DLG_INVENTORY);
        return;
    case 142:
        Toggle(view, GM_DLG_QUEST);
        return;
    case 143:
        Toggle(view, GM_DLG_DECK_BUILDER);
        return;
    case 144:
        GmCamSetReverseView(1);
        return;
    case 147:
        AvSelectNearest(FoeFilter());
        return;
    case 148:
        SetFlag(GM_VIEW_FLAG_FOE_NAMES, !PrefGetFlag(PREF_FLAG_FOE_NAMES));
        ApplyNamePlates();
        return;
    case 149:
        // Shift reverses the direction. Key 158 is the mirror: backward alone, forward with Shift.
        Cycle(FoeFilter(), !shift);
        return;
    case 158:
        Cycle(FoeFilter(), shift);
        return;
    case 150:
    case 151:
    case 152:
    case 153:
    case 154:
    case 155:
    case 156:
    case 157:
        GmViewSelectPartyMember(key - 150);
        return;
    case 198:
    case 199:
    case 200:
    case 201:
        // Continues the member keys: 150 to 157 give indexes 0 to 7, and 198 to 201 give 8 to 11.
        GmViewSelectPartyMember(key - 198 + 8);
        return;
    case 159:
        GmViewSelectPartyMember(0);
        return;
    case 202:
        CyclePartyMember(!shift);
        return;
    case 203:
        CyclePartyMember(shift);
        return;
    case 160: {
        const uint32_t controlled = CharCliAgentGetControlled();
        if (controlled && AvValidate(controlled))
            AvSelectSetTarget(controlled);
        return;
    }
    case 161: {
        // Stays 0 if the chat window is missing or does not answer; the second message then asks
        // for a collapse.
        uint32_t collapsed = 0;
        SendTo(view, GM_VIEW_CONTROL_CHAT, CHAT_MSG_IS_COLLAPSED, nullptr, &collapsed);
        SendTo(view, GM_VIEW_CONTROL_CHAT, collapsed ? CHAT_MSG_OPEN : CHAT_MSG_COLLAPSE);
        return;
    }
    case 164:
    case 165:
    case 166:
    case 167:
    case 168:
    case 169:
    case 170:
    case 171:
        if (const uint32_t controlled = CharCliAgentGetControlled(); controlled && s_useSkill)
            s_useSkill(controlled, key - 164);
        return;
    case 175:
        Cancel(view);
        return;
    case 176:
        GmCamSetFreeLook(true);
        return;
    case 178:
    case 179:
    case 180:
    case 181:
        InventoryBag(view, key - 178);
        return;
    case 182:
        Toggle(view, GM_DLG_MAP_WINDOW);
        return;
    case 184:
        Toggle(view, GM_DLG_INV_AGGREGATE);
        return;
    case 185:
        Toggle(view, GM_DLG_FRIENDS);
        return;
    case 186:
        Toggle(view, GM_DLG_GUILD);
        return;
    case 188:
        // Outside a game map the observer state does not matter, so the map is tested first.
        AvSelectNearest(!GmViewInputGameMap()  ? FILTER_ALLIES_OUTPOST
                        : GmViewInputObserving() ? FILTER_ALLIES_OBSERVING
                                                 : FILTER_ALLIES_GAME);
        return;
    case 189:
        Toggle(view, GM_DLG_SCORE_CHART);
        return;
    case 190:
        // The chat is opened for typing first and then given the last whisper name. Without such a
        // name it simply stays open for typing.
        SendTo(view, GM_VIEW_CONTROL_CHAT, CHAT_MSG_OPEN_TYPING);
        if (const char16_t* name = ChatEditGetLastWhisperName(); name && *name)
            SendTo(view, GM_VIEW_CONTROL_CHAT, CHAT_MSG_WHISPER, const_cast<char16_t*>(name));
        return;
    case 191:
        if (GmViewInputGameMap())
            PartyWindow(view);
        else
            Toggle(view, GM_DLG_PARTY_SEARCH);
        return;
    case 194:
        if (GmViewInputObserving())
            StopObservingPrompt(view);
        else
            Toggle(view, GM_DLG_OBSERVE_SELECT);
        return;
    case 195:
        AvSelectNearest(FILTER_OBJECTS);
        return;
    case 196:
        Cycle(FILTER_OBJECTS, !shift);
        return;
    case 197:
        Cycle(FILTER_OBJECTS, shift);
        return;
    case 204:
        if (const uint32_t target = AvSelectGetTarget())
            GmViewInteract(target, 1, 0);
        return;
    case 205:
        CharCliDropBundle();
        return;
    case 206:
    case 207:
        GmCamMouseWheel(key == 206 ? 1 : -1);
        return;
    case 208:
        // Holds the flag until the key is released, when GmViewKeyUp clears it.
        SetFlag(GM_VIEW_FLAG_SUPPRESS_ACTIONS, true);
        return;
    case 209:
    case 210:
    case 211:
    case 212:
    case 213:
        TemplateKey(key);
        return;
    case 214:
    case 215:
    case 216:
    case 217:
    case 219:
    case 258:
    case 259:
    case 260:
    case 261:
        CommandParty(view, key);
        return;
    case 218:
        // Needs both the right to make PvP items and a map that is not a game map.
        if (MakesPvpItems() && !GmViewInputGameMap())
            Toggle(view, GM_DLG_PVP_ITEM_CREATE);
        return;
    case 220:
    case 221:
    case 222:
        HeroPanel(key - 220);
        return;
    case 294:
    case 295:
    case 296:
    case 297:
        HeroPanel(key - 294 + 3);
        return;
    case 223:
        PetPanel(CharCliAgentGetControlled());
        return;
    case 224:
    case 225:
    case 226:
        HeroPetPanel(key - 224);
        return;
    case 254:
    case 255:
    case 256:
    case 257:
        HeroPetPanel(key - 254 + 3);
        return;
    case 227:
        AvSelectSetTarget(0);
        return;
    case 228:
        Toggle(view, GM_DLG_HELP_GUIDE);
        return;
    case 253:
        Toggle(view, GM_DLG_PARTY_MINIONS);
        return;
    case 300:
        NextFoe();
        return;
    case 301:
        CameraFocus();
        return;
    case 302:
        // Works in two stages: a press with a manual target only clears the selection, and a press
        // without one closes the dialogs.
        if (AvSelectGetManualTarget())
            AvSelectClear();
        else
            GmViewCloseAllDialogs(view);
        return;
    case 304:
        // Turns both kinds of names on whatever the preferences say, unlike keys 137 and 148,
        // which invert them.
        SetFlag(GM_VIEW_FLAG_ALL_NAMES | GM_VIEW_FLAG_FOE_NAMES, true);
        ApplyNamePlates();
        return;
    case 305:
        AvSelectRight(FoeFilter());
        return;
    case 306:
        AvSelectLeft(FoeFilter());
        return;
    default:
        return;
    }
}

}  // namespace

bool GmViewInputObserving() { return MissionCliIsObserver(); }
// The code here treats each map that is not a game map as an outpost.
bool GmViewInputGameMap() { return MissionCliGetMap() == MISSION_MAP_GAME; }
bool GmViewInputGameMaster() { return MissionCliIsGameMaster(); }

// Combines the two name flags into one label mask. On a game map as a player, both flags give
// 0x2008 | 0xA000693 = 0xA00269B; with neither flag the mask is 0. It reads no shared state, so
// the result depends on the arguments alone.
uint32_t GmViewNamePlateMask(uint32_t viewFlags, bool gameMap, bool observer) {
    uint32_t mask = 0;
    if (viewFlags & GM_VIEW_FLAG_FOE_NAMES)
        mask |= gameMap ? 0x2008u : 0x2000001u;
    if (viewFlags & GM_VIEW_FLAG_ALL_NAMES)
        mask |= !gameMap ? 0x6A0u : observer ? 0x8000693u : 0xA000693u;
    return mask;
}

// The observer, game-master and fly camera states are read at this call, so a later change does
// not alter which keys it registered.
void GmViewRegisterKeys(FrameId view) {
    if (!GmViewInputObserving()) {
        for (uint32_t key : PLAYER_KEYS)
            FrameRegisterKey(view, key, KEY_FLAGS_ANY_MODIFIERS);
        for (const auto& range : PLAYER_KEY_RANGES)
            for (uint32_t key = range[0]; key <= range[1]; ++key)
                FrameRegisterKey(view, key, KEY_FLAGS_ANY_MODIFIERS);
    }
    for (uint32_t key : COMMON_KEYS)
        FrameRegisterKey(view, key, KEY_FLAGS_ANY_MODIFIERS);
    if (GmViewInputGameMaster())
        GmViewRegisterGmKeys(view);
    if (GmCamGetMode(GMCAM_REQUEST_FLY))
        GmCamFlyRegisterKeys(view);
}

// Offers a press to one handler after another until one takes it. The order matters: game-master
// and fly camera keys still work during a cinematic, while the world map key and the ordinary
// actions do not.
void GmViewKeyDown(FrameId view, uint32_t key, uint32_t modifiers) {
    const GmViewState& state = GmViewGetState();
    // The rights can go while playing: a key that comes after is no
    // game-master command.
    if (GmViewInputGameMaster() && GmViewGmKeyDown(view, key, modifiers))
        return;
    if (GmCamGetMode(GMCAM_REQUEST_FLY) && GmCamFlyKeyDownHandled(key))
        return;
    if (state.flags & GM_VIEW_FLAG_HUD_CINEMATIC)
        return;
    // Must stay ahead of the full-map test below; otherwise the key could not close a world map
    // that fills the view.
    if (key == 140) {
        GmViewToggleWorldMap(view);
        return;
    }
    if (state.flags & GM_VIEW_FLAG_WORLD_MAP_FULL)
        return;
    PressAction(view, key, modifiers);
}

// Does not test for a cinematic or the full world map, so a key held when one of them begins still
// ends its effect on release.
void GmViewKeyUp(FrameId view, uint32_t key) {
    if (GmViewGmKeyUp(view, key))
        return;
    switch (key) {
    case 137:
        // Sets the flag from the preference, which undoes the inversion made by the press.
        SetFlag(GM_VIEW_FLAG_ALL_NAMES, PrefGetFlag(PREF_FLAG_ALL_NAMES));
        ApplyNamePlates();
        break;
    case 148:
        SetFlag(GM_VIEW_FLAG_FOE_NAMES, PrefGetFlag(PREF_FLAG_FOE_NAMES));
        ApplyNamePlates();
        break;
    case 144:
        GmCamSetReverseView(0);
        break;
    case 176:
        GmCamSetFreeLook(false);
        break;
    case 208:
        SetFlag(GM_VIEW_FLAG_SUPPRESS_ACTIONS, false);
        break;
    case 304:
        // The press turned both flags on, so only those whose preference is off need clearing.
        // With all names on and foe names off, just the foe flag goes.
        if (!PrefGetFlag(PREF_FLAG_ALL_NAMES))
            SetFlag(GM_VIEW_FLAG_ALL_NAMES, false);
        if (!PrefGetFlag(PREF_FLAG_FOE_NAMES))
            SetFlag(GM_VIEW_FLAG_FOE_NAMES, false);
        ApplyNamePlates();
        break;
    default:
        break;
    }
    // The fly camera also gets releases that the switch above has handled, so it can end a
    // movement for a key that both use.
    if (GmCamGetMode(GMCAM_REQUEST_FLY))
        GmCamFlyKeyUpHandled(key);
}

// Replaces the function behind keys 164 to 171, which call it with the controlled agent and slots
// 0 to 7. Passing null turns those keys off.
void GmViewSetSkillUse(uint32_t (*use)(uint32_t agent, uint32_t slot)) { s_useSkill = use; }

// An index without a slot in the own party, such as 7 in a party of four, is ignored.
void GmViewSelectPartyMember(uint32_t index) {
    PartyCliSlot slot{};
    if (PartyCliGetSlot(PARTY_OWN, index, &slot))
        AnnounceSlot(slot);
}

void GmViewStartMenuCommand(FrameId view, uint32_t item) {
    // Indexed by menu item. GM_DLG_COUNT marks items 3, 8, 11, 12 and 13, which open no floating
    // dialog and must each have a case in the switch below; without one, that value would reach
    // Toggle as a dialog number.
    static constexpr uint32_t DIALOGS[GM_START_MENU_ITEMS] = {
        GM_DLG_INV_AGGREGATE, GM_DLG_ATTRIBUTES, GM_DLG_DECK_BUILDER, GM_DLG_COUNT, GM_DLG_FRIENDS, GM_DLG_GUILD,
        GM_DLG_HELP_GUIDE, GM_DLG_INVENTORY, GM_DLG_COUNT, GM_DLG_MAP_WINDOW, GM_DLG_OBSERVE_SELECT, GM_DLG_COUNT,
        GM_DLG_COUNT, GM_DLG_COUNT, GM_DLG_PARTY_SEARCH, GM_DLG_QUEST, GM_DLG_SCORE_CHART};
    // The default case uses item as an index into the table, so it has to be in range before the
    // switch.
    ASSERT_MSG(item < GM_START_MENU_ITEMS, "item < START_MENU_ITEMS");
    switch (item) {
    case 3:
        FrameBroadcastMsg(UI_MSG_QUIT_DIALOG_OPEN, nullptr, nullptr);
        return;
    case 8:
        GmViewToggleWorldMap(view);
        return;
    case 11:
        StopObservingPrompt(view);
        return;
    case 12:
        FrameBroadcastMsg(UI_MSG_OPTIONS_TOGGLE, nullptr, nullptr);
        return;
    case 13:
        // Does nothing outside a game map, because PartyWindow makes that test itself.
        PartyWindow(view);
        return;
    default:
        Toggle(view, DIALOGS[item]);
        return;
    }
}
