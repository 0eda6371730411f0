// The game view's answers to the notices about agents, the camera and the
// screen, chat lines and queued notices, and the person notices. The
// windows and dialogs are gmviewnoticedlg.cpp's.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "engine/controls/ctltext.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmannouncement.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmperson.h"
#include "ui/game/gmviewinput_internal.h"
#include "ui/game/gmviewnotice_internal.h"
#include "ui/uimsg.h"

#include <climits>
#include <string>
#include <cmath>

namespace {

// Calls into other parts of the game, set by GmViewSetNoticeCalls. Each pointer may be null, so
// the code here tests it before the call and goes without the answer otherwise.
GmViewNoticeCalls s_calls{};

constexpr uint32_t CHANNEL_ERROR = 7;
constexpr uint32_t CHANNEL_NOTICE = 10;
constexpr uint32_t CHANNEL_HERO = 11;
constexpr uint32_t TEXT_NAME_AND_TEXT = 1643;
constexpr uint32_t TEXT_UNLOCKS_AVAILABLE = 1728;
constexpr uint32_t TEXT_QUEST_UPDATED = 1735;
constexpr uint32_t TEXT_HERO_POINTS = 82876;
constexpr uint32_t TEXT_HERO_POINTS_ARG = 82779;
// Indexed by a hero's aiMode; HeroModeChanged refuses a mode past the end.
constexpr uint32_t TEXT_HERO_MODES[] = {56359, 56360, 56361};
constexpr uint32_t TEXT_PARTY_SEARCH = 57793;
constexpr uint32_t MISSION_FLAG_NO_BUBBLES = 0x40000;
// Two bits, 0x80000 and 0x10; either one set on the mission keeps the party markers away.
constexpr uint32_t MISSION_FLAG_NO_MARKERS = 0x80010;
constexpr uint32_t HERO_WITH_POINTS_NOTICE = 16;
constexpr uint32_t BUBBLE_MS = 3000;
constexpr uint32_t ERROR_SOUND_FILE = 230194;
constexpr uint32_t ERROR_SOUND_FLAGS = 0x2042;
constexpr uint32_t ERROR_POPUP_STYLES = 0x24020;
constexpr uint32_t ERROR_POPUP_TEXT_STYLE = 8;
constexpr uint32_t ERROR_POPUP_COLOUR = 0xFFFC423B;
constexpr uint32_t ERROR_POPUP_TEXT_FLAGS = 8;
constexpr float ERROR_POPUP_SECONDS = 1.5f;
constexpr uint32_t PARTY_MARKER_NEAR = 1;
constexpr uint32_t PARTY_MARKER_COLOUR_NEAR = 0xFFFFFFFF;
constexpr uint32_t PARTY_MARKER_COLOUR_FAR = 0xFF00FFFF;
constexpr uint32_t CONDITION_FORWARD_BIT = 0x80000000;
// One past the types 0 to 4 that UnlockType gives, for a feature that unlocks nothing.
constexpr uint32_t UNLOCK_TYPE_NONE = 5;
constexpr uint32_t HINT_QUEUE_HIDDEN = 1u << GM_VIEW_SHOW_LAYOUT;

// The notices of this file; the dialogs' are gmviewnoticedlg.cpp's.
constexpr uint32_t SUBSCRIBED[] = {
    UI_MSG_AGENT_VIEW_CREATED,
    UI_MSG_AGENT_VIEW_DESTROYED,
    UI_MSG_AGENT_CONDITION_CHANGED,
    UI_MSG_AGENT_FLOAT_TEXT,
    UI_MSG_AGENT_FLOAT_NUMBER,
    UI_MSG_AGENT_FLOAT_LABEL,
    UI_MSG_AGENT_FLOAT_TEXT_END,
    UI_MSG_AGENT_FLOAT_NUMBER_END,
    UI_MSG_AGENT_FLOAT_LABEL_END,
    UI_MSG_ANIM_MONITOR_OPEN,
    UI_MSG_MONOLOG_END,
    UI_MSG_AGENT_LABEL_SHOW,
    UI_MSG_AGENT_LABEL_HIDE,
    UI_MSG_AGENT_LABEL_UPDATE,
    UI_MSG_WALK_PLAYER,
    UI_MSG_CONTROLLED_AGENT_SET,
    UI_MSG_PLAYER_LINK_CHANGED,
    UI_MSG_AGENT_HOVER,
    UI_MSG_BUFF_ADDED,
    UI_MSG_BUFF_REMOVED,
    UI_MSG_CAMERA_QUERY,
    UI_MSG_AGENT_INIT_REPORTING,
    UI_MSG_CAMERA_SHAKE_WAVE,
    UI_MSG_CINEMATIC_START,
    UI_MSG_CINEMATIC_END,
    UI_MSG_ACCOUNT_FEATURE,
    UI_MSG_HERO_ACTIVATED,
    UI_MSG_HERO_AI_MODE_CHANGED,
    UI_MSG_CHAT_MESSAGE,
    UI_MSG_AGENT_CHAT_MESSAGE,
    UI_MSG_PLAYER_CHAT_MESSAGE,
    UI_MSG_CHAT_WINDOW_LINE,
    UI_MSG_MISSION_TEXT,
    UI_MSG_ACCOUNT_HERO_UNLOCKED,
    UI_MSG_ACCOUNT_PVP_UNLOCK,
    UI_MSG_UNLOCK_ITEM,
    UI_MSG_ACCOUNT_SKILL_UNLOCKED,
    UI_MSG_HINT,
    UI_MSG_HINT_DONE,
    UI_MSG_PARTY_REFUSED,
    UI_MSG_SEARCH_MARK_FROM,
    UI_MSG_QUEST_UPDATED,
    UI_MSG_GADGET_TEXT,
    UI_MSG_GUILD_INVITE_ADDED,
    UI_MSG_GUILD_MEMBER_UPDATED,
    UI_MSG_FRIEND_UPDATED,
};

FrameId s_view = 0;

uint32_t Value(const void* msg) { return UiMsgValue(msg); }

const GmViewPlace& Place() { return GmViewGetState().place; }

uint32_t MissionFlags() { return Place().missionFlags; }

// A value no caller uses as a real priority, so that CreateChild can tell "leave it alone" from 0
// or -7.
constexpr int32_t NO_PRIORITY = INT32_MIN;

// Hands the record's address to the child as its creation value. Callers pass structs from their
// own stack or the notice's memory, so the child may rely on that address only while it is being
// created.
FrameId CreateChild(FrameId view, uint32_t styles, int32_t code, const char* procName, const void* record,
                    int32_t priority) {
    FrameId child = FrameCreate(view, styles, code, GmViewProcOrPlaceholder(procName),
                                reinterpret_cast<uintptr_t>(record), nullptr);
    if (child && priority != NO_PRIORITY)
        FrameSetPriority(child, priority);
    return child;
}

// ---- Agents ----------------------------------------------------------------

void PartyMarker(FrameId view, uint32_t playerId) {
    // Rebuilds the marker over a player's agent. It runs both when an agent's view appears and
    // when a player's link changes, so the two notices may come in either order: whichever comes
    // last finds everything it needs.
    const GmViewPlace& place = Place();
    // Markers belong to the towns and outposts (not world 1, not the map
    // kinds 19 and 13: GmViewPlace::outpost), never to a game map.
    if (!place.outpost || place.gameMap || (place.missionFlags & MISSION_FLAG_NO_MARKERS))
        return;
    const uint32_t agent = CharCliPlayerGetAgent(playerId);
    // A child's code is a base plus the agent's number, so a number past the limit could land on
    // the code of some other child.
    if (agent >= GM_VIEW_AGENT_CODES) {
        GmViewNoticeRefused("party marker agent", UI_MSG_PLAYER_LINK_CHANGED, agent);
        return;
    }
    // The old marker goes before the checks below, so a player who no longer qualifies loses it.
    GmViewDestroyChildren(view, GM_VIEW_PARTY_MARKER_BASE + int32_t(agent));
    // The view is validated before its player is read. Reading the player back from the agent
    // keeps the marker off an agent that now stands for someone else, and the local player gets
    // none.
    if (!agent || !AvValidate(agent) || AvCharGetPlayerId(agent) != playerId || playerId == MissionCliGetPlayerId())
        return;
    // Without the call the link is 0, which takes the far colour, as does every value but 1.
    const uint32_t link = s_calls.playerLinkValue ? s_calls.playerLinkValue(playerId) : 0;
    struct {
        uint32_t player;
        uint32_t value;
        uint32_t colour;
    } record{playerId, link, link == PARTY_MARKER_NEAR ? PARTY_MARKER_COLOUR_NEAR : PARTY_MARKER_COLOUR_FAR};
    CreateChild(view, 256, GM_VIEW_PARTY_MARKER_BASE + int32_t(agent), "AtPartyProc", &record, -7);
}

// The notice begins with the agent's number, which picks the child code. Text, number and label
// floaters of one agent share that code, and the three end notices remove by it, whatever the
// kind.
void Floater(FrameId view, uint32_t msgId, const void* msg, const char* procName) {
    const uint32_t agent = GmViewRead<uint32_t>(msg);
    if (agent >= GM_VIEW_AGENT_CODES)
        return GmViewNoticeRefused("floating text agent", msgId, agent);
    CreateChild(view, 0, GM_VIEW_FLOATER_BASE + int32_t(agent), procName, msg, -7);
}

// An id past the range is passed over without a log line, since base plus id could otherwise name
// a child of another kind.
void DestroyBound(FrameId view, int32_t base, uint32_t id) {
    if (id < GM_VIEW_AGENT_CODES)
        GmViewDestroyChildren(view, base + int32_t(id));
}

// Shows a spoken line under its code in place of the one already there. The text is checked before
// the old line is destroyed, so a malformed one leaves the present line standing. For chat bubbles
// the code is the speaker's agent number.
void Monolog(FrameId view, uint32_t code, const char16_t* text, uint32_t milliseconds, uint32_t flag) {
    if (code >= GM_VIEW_MONOLOG_CODES)
        return GmViewNoticeRefused("monolog code", UI_MSG_MONOLOG, code);
    if (!GmViewNoticeText(text, "monolog"))
        return;
    GmViewDestroyChildren(view, GM_VIEW_MONOLOG_BASE + int32_t(code));
    UiMsgMonolog record{code, text, milliseconds, flag};
    CreateChild(view, 0, GM_VIEW_MONOLOG_BASE + int32_t(code), "AtMonologProc", &record, -7);
}

// Bubbles are held back only when both hold: the place is a game map and the mission carries the
// flag. The chat handlers ask this, while a monolog notice is shown without asking.
bool BubblesAllowed() { return !(Place().gameMap && (MissionFlags() & MISSION_FLAG_NO_BUBBLES)); }

void AgentCondition(FrameId view, void* msg) {
    const auto condition = GmViewRead<UiMsgAgentCondition>(msg);
    // Only a change marked with the top bit is passed on, and only to an agent whose label watcher
    // exists; other changes end here without a log line.
    if (!(condition.changedBits & CONDITION_FORWARD_BIT) || condition.agentId >= GM_VIEW_AGENT_CODES)
        return;
    if (FrameId watcher = FrameGetChild(view, GM_VIEW_WATCHER_BASE + int32_t(condition.agentId)))
        FrameSendMsg(watcher, UI_MSG_AGENT_CONDITION_CHANGED, msg, nullptr);
}

void AnimMonitor(FrameId view, void* msg) {
    FrameId monitor = FrameGetChild(view, GM_VIEW_CONTROL_ANIM_MONITOR);
    // While a monitor is open, further notices do nothing.
    if (!monitor) {
        monitor = FrameCreate(view, 0, GM_VIEW_CONTROL_ANIM_MONITOR, GmViewProcOrPlaceholder("GmAnimMonitorProc"), 0,
                              u"AnimMonitor");
        FrameApplyForm(view, u"GmView");
        // The monitor makes itself once, with the first record.
        if (monitor)
            FrameSendMsg(monitor, UI_MSG_ANIM_MONITOR_OPEN, msg, nullptr);
    }
}

void Selection(FrameId view, const void* msg) {
    // One notice can drive three things: the trade button, the hovered agent and the camera. The
    // button is worked out on every notice, even when the target stayed the same, because an open
    // trade dialog can block it too.
    const auto selection = GmViewRead<UiMsgAgentSelection>(msg);
    if (FrameGetChild(view, GM_VIEW_CONTROL_TRADE_BUTTON)) {
        // Stays 0 when no trade dialog is open; an open one can write its answer here.
        uint32_t blocked = 0;
        if (FrameId trade = FrameGetChild(view, GM_VIEW_DIALOG_CODE_FIRST + int32_t(GM_DLG_TRADE)))
            FrameSendMsg(trade, GM_VIEW_MSG_QUERY, nullptr, &blocked);
        const uint32_t target = selection.target;
        const uint32_t player = target && AvValidate(target) ? AvCharGetPlayerId(target) : 0;
        // The button needs a target that is another player, has an allegiance other than 3 and is
        // not blocked. A target of 0, or one whose view is gone, gives player 0 and hides the
        // button; the test on player also keeps the allegiance from being read off such a target.
        const bool tradeable =
            player && player != MissionCliGetPlayerId() && AvCharGetAllegiance(target) != 3 && !blocked;
        GmViewSetControlShown(view, GM_VIEW_CONTROL_TRADE_BUTTON, tradeable, GM_VIEW_SHOW_PLAYER);
    }
    // The new target also becomes the hovered agent. A target that is 0 or has lost its view
    // clears the hover instead.
    if (selection.targetChanged) {
        GmViewGetState().flags &= ~GM_VIEW_FLAG_CURSOR_KNOWN;
        AvSelectSetHover(selection.target && AvValidate(selection.target) ? selection.target : 0);
    }
    if (selection.manualTargetChanged && s_calls.cameraNotice)
        s_calls.cameraNotice(UI_MSG_AGENT_SELECTION_CHANGED, msg);
}

// ---- Cinematics
// ----------------------------------------------------------------

void ShowMapLabels(FrameId view) {
    (void)view;
    if (s_calls.labelsShow)
        s_calls.labelsShow();
}

// CinematicEnd takes back the camera request, the monolog subscription, the hidden heads-up
// windows and the hidden agents. The labels hidden here come back there only under their own
// flags, so a change to one function usually needs its match in the other.
void CinematicStart(FrameId view) {
    GmViewState& state = GmViewGetState();
    // The form is applied again only if the flag was still set, so a later cinematic skips this
    // while the flag stays clear.
    if (state.flags & GM_VIEW_FLAG_HUD_CINEMATIC) {
        state.flags &= ~GM_VIEW_FLAG_HUD_CINEMATIC;
        FrameApplyForm(view, u"GmView");
    }
    GmCamSetMode(GMCAM_REQUEST_CINEMATIC, 1);
    // Paired with the subscription in CinematicEnd: without this, monolog notices would still put
    // speech over the cinematic, and without the other they would not come back after it.
    FrameUnsubscribeMsg(view, UI_MSG_MONOLOG);
    if (s_calls.walkCancelAutoRun)
        s_calls.walkCancelAutoRun();
    GmViewSetHudShown(view, GM_VIEW_SHOW_CINEMATIC, false);
    if (s_calls.agentsShow)
        s_calls.agentsShow(false);
    if (s_calls.labelsHide)
        s_calls.labelsHide();
}

void CinematicEnd(FrameId view) {
    GmViewState& state = GmViewGetState();
    GmCamSetMode(GMCAM_REQUEST_CINEMATIC, 0);
    FrameSubscribeMsg(view, UI_MSG_MONOLOG);
    GmViewSetHudShown(view, GM_VIEW_SHOW_CINEMATIC, true);
    // The flag lets the match intro be made after one cinematic; later ones pass this by while it
    // stays set.
    if (!(state.flags & GM_VIEW_FLAG_INTRO_MADE)) {
        state.flags |= GM_VIEW_FLAG_INTRO_MADE;
        FrameCreate(view, 0, 0, GmViewProcOrPlaceholder("GmMatchIntroProc"), 0, nullptr);
    }
    if (s_calls.agentsShow)
        s_calls.agentsShow(true);
    // The held flag is dropped even when labels are turned off, so that it does not carry over to
    // the next cinematic. The labels themselves return only if GM_VIEW_FLAG_NO_LABELS is clear.
    if (state.flags & GM_VIEW_FLAG_LABELS_HELD) {
        state.flags &= ~GM_VIEW_FLAG_LABELS_HELD;
        if (!(state.flags & GM_VIEW_FLAG_NO_LABELS))
            ShowMapLabels(view);
    }
}

// ---- Chat lines and queued notices
// ----------------------------------------------

void ErrorPopup(FrameId view, const char16_t* text) {
    // One popup at a time. The old one's timer goes with it: with 0.2 seconds left, it would
    // otherwise start the fade of the new popup long before its own 1.5 seconds are over.
    if (FrameId old = FrameGetChild(view, GM_VIEW_CONTROL_ERROR_POPUP)) {
        FrameDestroy(old);
        FrameKillTimer(view, GM_VIEW_TIMER_ERROR_FADE);
    }
    CtlTextCreateParam param{text};
    FrameId popup = FrameCreate(view, ERROR_POPUP_STYLES, GM_VIEW_CONTROL_ERROR_POPUP, CtlTextProc,
                                reinterpret_cast<uintptr_t>(&param), u"TxtError");
    if (popup) {
        FrameSetPriority(popup, 1);
        FrameSetTextStyle(popup, ERROR_POPUP_TEXT_STYLE);
        CtlTextSetColor(popup, ERROR_POPUP_COLOUR);
        CtlTextSetTextFlags(popup, ERROR_POPUP_TEXT_FLAGS);
    }
    FrameSetTimer(view, GM_VIEW_TIMER_ERROR_FADE, ERROR_POPUP_SECONDS);
    GmViewPlayFile(ERROR_SOUND_FILE, ERROR_SOUND_FLAGS);
    FrameApplyForm(view, u"GmView-Popup");
}

// Sorts account features into unlock types. Two features may share a type, as 2 and 44 both give
// 3, and a feature not listed gives UNLOCK_TYPE_NONE.
uint32_t UnlockType(uint32_t feature) {
    switch (feature) {
    case 2:
    case 44:
        return 3;
    case 3:
    case 45:
        return 4;
    case 4:
        return 2;
    case 5:
        return 0;
    case 36:
        return 1;
    default:
        return UNLOCK_TYPE_NONE;
    }
}

// Announces how many unlocks wait for the type the feature belongs to. Feature 45, for example,
// gives type 4; if the count for type 4 is 2, the notice is printed with 2 and that type's name,
// and if it is 0 nothing is printed.
void AccountFeature(const void* msg) {
    const uint32_t feature = GmViewRead<uint32_t>(msg);
    if (feature >= UI_ACCOUNT_FEATURES)
        return GmViewNoticeRefused("account feature", UI_MSG_ACCOUNT_FEATURE, feature);
    const uint32_t type = UnlockType(feature);
    if (type == UNLOCK_TYPE_NONE || !s_calls.accountUnlocksAvailable)
        return;
    if (const uint32_t available = s_calls.accountUnlocksAvailable(type)) {
        // Without a name call the notice still goes out, with TEXT_STRING_NONE for the name.
        const uint32_t name = s_calls.accountUnlockTypeName ? s_calls.accountUnlockTypeName(type) : TEXT_STRING_NONE;
        // TextEncode takes the text's number and then pairs of a parameter code and its value; the
        // 0u at the end closes the list and has to stay last.
        GmViewPrint(CHANNEL_NOTICE, TextEncode(TEXT_UNLOCKS_AVAILABLE, TEXT_PARAM_NUMBER_FIRST, available,
                                               TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(name), 0u));
    }
}

// Prints an agent's name together with a second text, such as a hero and its new behaviour. Agent
// 0, or an agent without a name, prints nothing.
void NameAndText(uint32_t channel, uint32_t agent, uint32_t textId) {
    const char16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
    if (!name)
        return;
    GmViewPrint(channel, TextEncode(TEXT_NAME_AND_TEXT, TEXT_PARAM_SEGMENT_FIRST, name, TEXT_PARAM_SEGMENT_FIRST + 1,
                                    TextEncodeId(textId), 0u));
}

// A name the server filled into a fixed field: at most its room, and
// shown as it stands.
template <size_t N>
std::u16string FieldText(const char16_t (&field)[N]) {
    // A name that fills its field has no terminator, so the room is tested before the character:
    // in a field of 20 with 20 characters the count stops at 20 without reading a 21st.
    size_t length = 0;
    while (length < N && field[length])
        ++length;
    // The temporary string adds the terminator the field may lack, and it lives until this
    // statement ends.
    return CommCliLiteral(std::u16string(field, length).c_str());
}

constexpr uint32_t TEXT_GUILD_INVITE = 32919;
constexpr uint32_t TEXT_ALLIANCE_INVITE = 1844;
constexpr uint32_t TEXT_GUEST_INVITE = 32920;

void GuildInvitation(const void* msg) {
    if (!msg)
        return GmViewNoticeRefused("no invitation", UI_MSG_GUILD_INVITE_ADDED, 0);
    const auto* invitation = static_cast<const GuildCliInvitation*>(msg);
    // Kept in named strings because the encoding below takes pointers into them.
    const std::u16string name = FieldText(invitation->guildName);
    const std::u16string tag = FieldText(invitation->guildTag);
    // Kind 0 names the guild alone; kinds 1 and 2 give the tag first and then the name, each with
    // its own text. Any other kind prints nothing.
    if (invitation->kind == 0) {
        GmViewPrint(CHANNEL_NOTICE, TextEncode(TEXT_GUILD_INVITE, TEXT_PARAM_LITERAL_FIRST, name.c_str(), 0u));
    } else if (invitation->kind == 1 || invitation->kind == 2) {
        GmViewPrint(CHANNEL_NOTICE, TextEncode(invitation->kind == 1 ? TEXT_ALLIANCE_INVITE : TEXT_GUEST_INVITE,
                                               TEXT_PARAM_LITERAL_FIRST, tag.c_str(), TEXT_PARAM_LITERAL_FIRST + 1,
                                               name.c_str(), 0u));
    }
}

// Presence: from offline to present, and from present to offline. A
// friend's status 4 is one the login service never told.
void GuildMemberPresence(const void* msg) {
    const auto* update = static_cast<const GuildUiMemberUpdated*>(msg);
    // The person notices need their context, so without it the update is dropped.
    if (!update || !update->member || !PersonContextExists())
        return;
    const GuildCliMember& member = *update->member;
    const std::u16string character = FieldText(member.name);
    const char16_t* own = GuildCliGetOwnName();
    // A member without a character name cannot be announced, and the player's own entry is left
    // out. The own name may be null, in which case only the first test counts.
    if (character.empty() || (own && !StrCmp(character.c_str(), own)))
        return;
    const std::u16string shown = FieldText(member.displayName);
    // Status 0 is offline. A change between two other values, such as 1 to 2, matches neither
    // branch and stays silent.
    if (!update->statusBefore && member.status)
        PersonNotifyGuildMemberOnline(shown.c_str(), character.c_str());
    else if (update->statusBefore && !member.status)
        PersonNotifyGuildMemberOffline(shown.c_str(), character.c_str());
}

void FriendPresence(const void* msg) {
    const auto* update = static_cast<const UiMsgFriendUpdated*>(msg);
    // Entries of other categories on the friend list, as well as updates without an entry, are
    // passed over.
    if (!update || !update->entry || update->entry->category != FRIEND_CATEGORY_FRIEND || !PersonContextExists())
        return;
    const FriendCliEntry& entry = *update->entry;
    const std::u16string character = FieldText(entry.characterName);
    if (character.empty())
        return;
    const std::u16string name = FieldText(entry.friendName);
    // The unknown status counts as neither present nor offline. Going from 0 to 1 announces the
    // friend, but 0 to 4, 4 to 0 and 4 to 1 are all silent, so the first real status after an
    // unknown one makes no notice.
    if (!update->statusBefore && entry.status && entry.status != FRIEND_STATUS_UNKNOWN)
        PersonNotifyFriendOnline(name.c_str(), character.c_str());
    else if (update->statusBefore && update->statusBefore != FRIEND_STATUS_UNKNOWN && !entry.status)
        PersonNotifyFriendOffline(name.c_str(), character.c_str());
}

void HeroModeChanged(const void* msg) {
    const auto hero = GmViewRead<CharCliHero>(msg);
    // The mode comes from the notice and indexes a table of three, so 3 and above are refused
    // before the lookup.
    if (hero.aiMode >= std::size(TEXT_HERO_MODES))
        return GmViewNoticeRefused("hero behaviour", UI_MSG_HERO_AI_MODE_CHANGED, hero.aiMode);
    NameAndText(CHANNEL_HERO, hero.agent, TEXT_HERO_MODES[hero.aiMode]);
}

void HeroActivated(const void* msg) {
    const auto hero = GmViewRead<CharCliHero>(msg);
    // The character client knows only the local player's heroes: one that
    // comes into the map takes a commander slot. The party's own hero
    // notices may name it again: adding an existing commander does nothing.
    if (msg && s_calls.heroCommanderCreate)
        s_calls.heroCommanderCreate(hero.hero);
    // Reads the flags from the mission client at the time of the notice, where BubblesAllowed goes
    // by those stored in the view's place.
    if (hero.hero == HERO_WITH_POINTS_NOTICE && (MissionCliGetMissionFlags() & MISSION_FLAG_NO_BUBBLES))
        GmViewPrint(CHANNEL_NOTICE,
                    TextEncode(TEXT_HERO_POINTS, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(TEXT_HERO_POINTS_ARG), 0u));
}

void AgentChat(FrameId view, const void* msg) {
    // Channels 1 and 11 make a bubble, unless the notice itself asks for none or the place does
    // not allow them.
    const auto chat = GmViewRead<UiMsgAgentChatMessage>(msg);
    if (chat.noBubble || (chat.channel != 1 && chat.channel != 11) || !BubblesAllowed())
        return;
    Monolog(view, chat.agentId, chat.codedText, BUBBLE_MS, 0);
}

// An agent's spoken line (the words the gadget client passes on for an
// agent, which the view is free to show as it sees fit): a panel with the
// speaker's portrait and name waiting its turn in a dialogue queue, the
// controlled character's own lines in the second queue with the portrait on
// the other side. The panel echoes the line into the chat log when it shows,
// and makes no bubble. Without the queues (observing) the words show as a
// bubble over the agent.
void AgentLine(FrameId view, const void* msg) {
    const auto line = GmViewRead<UiMsgNoticeText>(msg);
    if (!line.codedText || !line.codedText[0])
        return;
    // The agent is tested for 0 first: with no speaker and no controlled agent, 0 would equal 0
    // and the line would go to the player's own queue.
    const bool own = line.agentId && line.agentId == AvGetControlledAgent();
    const FrameId queue = FrameGetChild(view, own ? GM_VIEW_CONTROL_DIALOGUE_OWN : GM_VIEW_CONTROL_DIALOGUE);
    if (!queue) {
        if (BubblesAllowed())
            Monolog(view, line.agentId, line.codedText, BUBBLE_MS, 0);
        return;
    }
    // The speaker's name, when it is a whole coded text (the panel checks
    // it again).
    const char16_t* name = line.agentId ? CharCliAgentGetName(line.agentId) : nullptr;
    // A missing or malformed name goes on as null, so the line still shows without it.
    GmAgentDialogueCreate create{line.agentId, name && TextValidateCoded(name) ? name : nullptr, line.codedText, 0};
    GmViewQueueEntry entry{own ? GM_VIEW_DIALOGUE_STYLE_MIRRORED : 0, 0, GmViewProcOrPlaceholder("GmAgentDialogueProc"),
                           &create};
    // Both records sit on this function's stack and the entry points to the other, so the queue
    // can use them only until this call returns.
    FrameSendMsg(queue, GM_VIEW_MSG_QUEUE_ADD, &entry, nullptr);
}

// Unlike AgentChat this takes channel 3 as well, and the notice names a player, so the bubble goes
// to that player's agent. A player without an agent gives 0 and gets no bubble.
void PlayerChat(FrameId view, const void* msg) {
    const auto chat = GmViewRead<UiMsgPlayerChatMessage>(msg);
    if ((chat.channel != 1 && chat.channel != 3 && chat.channel != 11) || !BubblesAllowed())
        return;
    if (const uint32_t agent = CharCliPlayerGetAgent(chat.playerId))
        Monolog(view, agent, chat.codedText, BUBBLE_MS, 1);
}

// The key is how an entry is found again. Hint passes the hint's number so that it can be looked
// up and removed; the other callers pass 0 and never ask for their entries.
void Enqueue(FrameId queue, uint32_t key, const char* procName, const void* record) {
    GmViewQueueEntry entry{0, key, GmViewProcOrPlaceholder(procName), record};
    FrameSendMsg(queue, GM_VIEW_MSG_QUEUE_ADD, &entry, nullptr);
}

// The kind says what sort of record follows: 0 an unlocked hero, 1 a PvP unlock, 2 an item and 3 a
// skill. The queue is made with the first unlock and used again for as long as it exists.
void UnlockBlurb(FrameId view, uint32_t kind, const void* msg) {
    FrameId queue = FrameGetChild(view, GM_VIEW_CONTROL_UNLOCKS);
    if (!queue) {
        uint32_t entries = 1;
        queue = FrameCreate(view, 4096, GM_VIEW_CONTROL_UNLOCKS, GmViewProcOrPlaceholder("UiFrameQueueProc"),
                            reinterpret_cast<uintptr_t>(&entries), u"UnlockBlurb");
        FrameApplyForm(view, u"GmView-Popup");
    }
    struct {
        uint32_t kind;
        const void* record;
    } blurb{kind, msg};
    // Creating the queue may have failed, and the unlock is then dropped.
    if (queue)
        Enqueue(queue, 0, "GmUnlockBlurbProc", &blurb);
}

void Hint(FrameId view, uint32_t msgId, const void* msg) {
    // While the layout hides the hints, notices are dropped and not kept for later; that goes for
    // the done notices too.
    if (GmViewGetShowTypes(GM_VIEW_CONTROL_HINTS) & HINT_QUEUE_HIDDEN)
        return;
    FrameId queue = FrameGetChild(view, GM_VIEW_CONTROL_HINTS);
    if (!queue)
        return GmViewNoticeRefused("hint without its queue", msgId, 0);
    const uint32_t hint = GmViewRead<uint32_t>(msg);
    // A hint that is done is removed by its number, the same key it was queued under.
    if (msgId == UI_MSG_HINT_DONE) {
        FrameSendMsg(queue, GM_VIEW_MSG_QUEUE_REMOVE, UiMsgWord(hint), nullptr);
        return;
    }
    // Asking the queue first keeps a hint from waiting twice: a second notice for hint 12 while 12
    // is still queued adds nothing. The answer stays 0, and the hint is added, if the queue writes
    // nothing back.
    uint32_t queued = 0;
    FrameSendMsg(queue, GM_VIEW_MSG_QUEUE_HAS, UiMsgWord(hint), &queued);
    if (!queued)
        Enqueue(queue, hint, "GmHintProc", msg);
}

void PartySearchNotice(const void* msg) {
    const uint32_t index = GmViewRead<uint32_t>(msg);
    // The index leads to an agent and the agent to a name. If either step comes up empty, the
    // notice is logged as refused with the index it carried.
    const uint32_t agent = s_calls.partySearchAgent ? s_calls.partySearchAgent(index) : 0;
    const char16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
    if (!name)
        return GmViewNoticeRefused("searchParty", UI_MSG_SEARCH_MARK_FROM, index);
    GmViewPrint(CHANNEL_NOTICE, TextEncode(TEXT_PARTY_SEARCH, TEXT_PARAM_SEGMENT_FIRST, name, 0u));
}

}  // namespace

// Copies the table, so the caller's own need not outlive this call. Null empties every pointer,
// which turns the optional steps in the handlers off.
void GmViewSetNoticeCalls(const GmViewNoticeCalls* calls) { s_calls = calls ? *calls : GmViewNoticeCalls{}; }
const GmViewNoticeCalls& GmViewNotices() { return s_calls; }

void GmViewNoticeRegister() {
    GmViewRegisterProc("GmAnnouncementProc", GmAnnouncementProc);
    // Besides the view's creation and destruction, clearing the person context also forgets the
    // kept notices, so the two are emptied together.
    GmContextAddSubContext({PersonContextCreate, PersonContextDestroy, [] {
                                PersonContextClear();
                                GmViewNoticeForgetKept();
                            }});
}

// Lets a coded text through only when it is well formed. Null comes back as null without a log
// line, so a caller has one test for "nothing to show". The result is the pointer passed in, not a
// copy, and lasts only as long as the caller's text.
const char16_t* GmViewNoticeText(const char16_t* coded, const char* what) {
    if (!coded)
        return nullptr;
    if (!TextValidateCoded(coded)) {
        LogMsg(LOG_SEVERITY_ERROR, "Game view: %s text that is no coded text: not shown", what);
        return nullptr;
    }
    return coded;
}

void GmViewPlayFile(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    SndPlay(path, flags);
}

// The index counts 32-bit words, so index 2 reads bytes 8 to 11. Copying the bytes avoids any
// demand on the message's alignment. A null message reads as 0, but the length is not known here:
// the caller must know that the message reaches that far.
uint32_t GmViewWordAt(const void* msg, uint32_t index) {
    uint32_t word = 0;
    if (msg)
        std::memcpy(&word, static_cast<const uint8_t*>(msg) + index * sizeof word, sizeof word);
    return word;
}

// Dropping null here lets callers hand over the result of TextEncode directly.
void GmViewPrint(uint32_t channel, const char16_t* coded) {
    if (coded)
        CommCliDisplayText(channel, coded);
}

// Only writes the log line. Handlers return with it, so a refused notice changes nothing beyond
// what was done before the check.
void GmViewNoticeRefused(const char* what, uint32_t msgId, uint32_t value) {
    LogMsg(LOG_SEVERITY_ERROR, "Game view: notice 0x%08X with %s %u refused", msgId, what, value);
}

void GmViewNoticeCreate(FrameId view) {
    s_view = view;
    // Whatever an earlier view kept is forgotten before this one can receive its first notice.
    GmViewNoticeForgetKept();
    for (uint32_t msgId : SUBSCRIBED)
        FrameSubscribeMsg(view, msgId);
    // The dialog and camera handlers give their own lists with a count, so a notice of theirs is
    // added there and not in SUBSCRIBED.
    for (auto ids : {GmViewNoticeDialogIds, GmViewNoticeCameraIds}) {
        uint32_t count = 0;
        const uint32_t* list = ids(&count);
        for (uint32_t i = 0; i < count; ++i)
            FrameSubscribeMsg(view, list[i]);
    }
    // Speech bubbles stay away while a cinematic plays.
    if (!(GmViewGetState().flags & GM_VIEW_FLAG_HUD_CINEMATIC))
        FrameSubscribeMsg(view, UI_MSG_MONOLOG);
}

void GmViewNoticeDestroy() {
    GmViewNoticeForgetKept();
    s_view = 0;
}

// Passes each notice to its handler and returns whether it was taken. Some cases do their work and
// still return false, among them the frame update and both cinematic notices. The cases handled
// here leave *result at 0, and out goes only to the dialog handler.
bool GmViewNoticeMsg(const FrameMsgHdr* hdr, void* msg, void* out, int32_t* result) {
    const FrameId view = hdr->frameId;
    *result = 0;
    switch (hdr->msgId) {
    case FRAME_MSG_UPDATE: {
        // An update without a message counts as no time passed.
        float elapsed = 0;
        if (msg)
            std::memcpy(&elapsed, msg, sizeof elapsed);
        PersonUpdate(elapsed);
        return false;
    }
    case UI_MSG_AGENT_VIEW_CREATED: {
        // An agent with no player behind it gives player 0 and gets no marker.
        const uint32_t agent = Value(msg);
        if (agent && AvValidate(agent))
            if (const uint32_t player = AvCharGetPlayerId(agent))
                PartyMarker(view, player);
        return true;
    }
    case UI_MSG_PLAYER_LINK_CHANGED:
        PartyMarker(view, Value(msg));
        return true;
    case UI_MSG_AGENT_VIEW_DESTROYED:
        GmCamOnAgentRemoved(Value(msg));
        return true;
    case UI_MSG_AGENT_CONDITION_CHANGED:
        AgentCondition(view, msg);
        return true;
    case UI_MSG_AGENT_FLOAT_TEXT:
        Floater(view, hdr->msgId, msg, "AtFloaterProc");
        return true;
    case UI_MSG_AGENT_FLOAT_NUMBER:
        Floater(view, hdr->msgId, msg, "AtModelNumberProc");
        return true;
    case UI_MSG_AGENT_FLOAT_LABEL:
        Floater(view, hdr->msgId, msg, "AtModelTextProc");
        return true;
    case UI_MSG_AGENT_FLOAT_TEXT_END:
    case UI_MSG_AGENT_FLOAT_NUMBER_END:
    case UI_MSG_AGENT_FLOAT_LABEL_END:
        DestroyBound(view, GM_VIEW_FLOATER_BASE, Value(msg));
        return true;
    case UI_MSG_ANIM_MONITOR_OPEN:
        AnimMonitor(view, msg);
        return true;
    case UI_MSG_MONOLOG: {
        const auto monolog = GmViewRead<UiMsgMonolog>(msg);
        Monolog(view, monolog.code, monolog.codedText, monolog.milliseconds, monolog.flag);
        return true;
    }
    case UI_MSG_MONOLOG_END:
        DestroyBound(view, GM_VIEW_MONOLOG_BASE, Value(msg));
        return true;
    case UI_MSG_AGENT_LABEL_SHOW: {
        // An agent past the code range gets no watcher, and the watcher keeps the priority it was
        // created with.
        const uint32_t agent = GmViewRead<uint32_t>(msg);
        if (agent < GM_VIEW_AGENT_CODES)
            CreateChild(view, 256, GM_VIEW_WATCHER_BASE + int32_t(agent), "AtWatcherProc", msg, NO_PRIORITY);
        return true;
    }
    case UI_MSG_AGENT_LABEL_HIDE:
        DestroyBound(view, GM_VIEW_WATCHER_BASE, Value(msg));
        return true;
    case UI_MSG_AGENT_LABEL_UPDATE: {
        // The watcher gets the update under another message, UI_MSG_AGENT_LABEL_REFRESH; without a
        // watcher for the agent there is nothing to refresh.
        const uint32_t agent = GmViewRead<uint32_t>(msg);
        if (agent < GM_VIEW_AGENT_CODES)
            if (FrameId watcher = FrameGetChild(view, GM_VIEW_WATCHER_BASE + int32_t(agent)))
                FrameSendMsg(watcher, UI_MSG_AGENT_LABEL_REFRESH, msg, nullptr);
        return true;
    }
    case UI_MSG_WALK_PLAYER:
        if (s_calls.walkSetPlayer)
            s_calls.walkSetPlayer(Value(msg));
        return true;
    case UI_MSG_CONTROLLED_AGENT_SET:
        GmCamSetAgent(Value(msg));
        GmViewGiveHudAgent(view, Value(msg));
        return true;
    case UI_MSG_AGENT_SELECTION_CHANGED:
        Selection(view, msg);
        return true;
    case UI_MSG_AGENT_HOVER:
        // An agent pins the name and becomes the hovered one. Agent 0 only lifts the pin and
        // leaves the hover as it is.
        if (const uint32_t agent = Value(msg)) {
            GmViewGetState().flags |= GM_VIEW_FLAG_NAME_PINNED;
            // The views assert on an agent without one; it may have gone.
            if (AvValidate(agent))
                AvSelectSetHover(agent);
        } else {
            GmViewGetState().flags &= ~GM_VIEW_FLAG_NAME_PINNED;
        }
        return true;
    case UI_MSG_BUFF_ADDED: {
        const auto buff = GmViewRead<CharCliBuffTargetMsg>(msg);
        // The camera hears only of buffs on the controlled agent. The agent is tested against 0 as
        // well, so that a notice without one does not match when nothing is controlled.
        if (buff.buff && buff.agent && buff.agent == AvGetControlledAgent())
            GmCamOnBuffAdded({buff.buff->skill, buff.buff->value, buff.buff->buffId});
        return true;
    }
    case UI_MSG_BUFF_REMOVED:
        // The removal is passed on with one value and no agent to compare, so the camera gets it
        // whoever carried the buff.
        GmCamOnBuffRemoved(Value(msg));
        return true;
    case UI_MSG_CAMERA_QUERY:
    case UI_MSG_AGENT_INIT_REPORTING:
    case UI_MSG_CAMERA_SHAKE_WAVE:
        if (s_calls.cameraNotice)
            s_calls.cameraNotice(hdr->msgId, msg);
        return false;
    case UI_MSG_CINEMATIC_START:
        CinematicStart(view);
        return false;
    case UI_MSG_CINEMATIC_END:
        CinematicEnd(view);
        return false;
    case UI_MSG_ACCOUNT_FEATURE:
        AccountFeature(msg);
        return true;
    case UI_MSG_HERO_ACTIVATED:
        HeroActivated(msg);
        return true;
    case UI_MSG_HERO_AI_MODE_CHANGED:
        HeroModeChanged(msg);
        return true;
    case UI_MSG_CHAT_MESSAGE: {
        // Other channels pass without a popup, and so does an error whose text is malformed. The
        // answer is false either way.
        const auto chat = GmViewRead<UiMsgChatMessage>(msg);
        if (chat.channel == CHANNEL_ERROR)
            if (const char16_t* text = GmViewNoticeText(chat.codedText, "error"))
                ErrorPopup(view, text);
        return false;
    }
    case UI_MSG_AGENT_CHAT_MESSAGE:
        AgentChat(view, msg);
        return true;
    case UI_MSG_GUILD_INVITE_ADDED:
        GuildInvitation(msg);
        return true;
    case UI_MSG_GUILD_MEMBER_UPDATED:
        GuildMemberPresence(msg);
        return true;
    case UI_MSG_FRIEND_UPDATED:
        FriendPresence(msg);
        return true;
    case UI_MSG_PLAYER_CHAT_MESSAGE:
        PlayerChat(view, msg);
        return true;
    case UI_MSG_GADGET_TEXT:
        AgentLine(view, msg);
        return true;
    case UI_MSG_CHAT_WINDOW_LINE:
        if (FrameId chat = FrameGetChild(view, GM_VIEW_CONTROL_CHAT))
            FrameSendMsg(chat, GM_VIEW_MSG_QUEUE_ADD, msg, nullptr);
        return true;
    case UI_MSG_MISSION_TEXT:
        if (FrameId queue = FrameGetChild(view, GM_VIEW_CONTROL_NOTIFY_TEXT))
            Enqueue(queue, 0, "GmNotifyTextProc", msg);
        return true;
    case UI_MSG_ACCOUNT_HERO_UNLOCKED:
        UnlockBlurb(view, 0, msg);
        return true;
    case UI_MSG_ACCOUNT_PVP_UNLOCK:
        UnlockBlurb(view, 1, msg);
        return true;
    case UI_MSG_UNLOCK_ITEM:
        // An item notice whose value is 0 shows no blurb.
        if (GmViewRead<UiMsgUnlock>(msg).value)
            UnlockBlurb(view, 2, msg);
        return true;
    case UI_MSG_ACCOUNT_SKILL_UNLOCKED:
        UnlockBlurb(view, 3, msg);
        return true;
    case UI_MSG_HINT:
    case UI_MSG_HINT_DONE:
        Hint(view, hdr->msgId, msg);
        return true;
    case UI_MSG_PARTY_REFUSED:
        // The refusal is printed on the error channel and makes no popup here; a malformed text is
        // logged and dropped.
        if (const char16_t* text = GmViewNoticeText(GmViewRead<PartyCliResultMsg>(msg).codedText, "error"))
            GmViewPrint(CHANNEL_ERROR, text);
        return true;
    case UI_MSG_SEARCH_MARK_FROM:
        PartySearchNotice(msg);
        return true;
    case UI_MSG_QUEST_UPDATED: {
        const char16_t* name = s_calls.questName ? s_calls.questName(GmViewRead<uint32_t>(msg)) : nullptr;
        // Null, malformed and empty names all end here without a line on the screen.
        if ((name = GmViewNoticeText(name, "quest name")) && name[0]) {
            UiMsgMissionText text{TextEncode(TEXT_QUEST_UPDATED, TEXT_PARAM_SEGMENT_FIRST, name, 0u)};
            // Sent out as a mission text rather than shown directly: the view subscribes to that
            // notice itself, and its case above queues the line when the notify window exists.
            FrameBroadcastMsg(UI_MSG_MISSION_TEXT, &text, nullptr);
        }
        return false;
    }
    default:
        // A negative answer means the camera handler does not know the notice, which then goes to
        // the dialog handler. Zero and above are final: 0 returns false and 1 returns true,
        // without the dialogs being asked.
        if (int32_t handled = GmViewNoticeCameraMsg(view, hdr->msgId, msg); handled >= 0)
            return handled != 0;
        return GmViewNoticeDialogMsg(view, hdr->msgId, msg, out);
    }
}
