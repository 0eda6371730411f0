#include "ui/shell/uigame.h"

#include "base/rtl/log/log.h"
#include "client/main/main.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "ui/account/uiaccount.h"
#include "ui/language/uilanguage.h"
#include "ui/widgets/uiwidgets.h"
#include "engine/frame/frame_rectcontent.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/sound/sndmain.h"
#include "game/const/table.h"
#include "game/mission/missionui.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/gcconn/gcconn.h"
#include "engine/event/osinput.h"
#include "engine/frame/frame_posted.h"
#include "base/rtl/str/str.h"
#include "ui/controls/uictlinstance.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uicontext.h"
#include "ui/shell/uiservices.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cstring>

namespace {

// Make tests this bit as well: a child created with it is stretched over the whole Game frame.
constexpr uint32_t SCREEN_STYLES = 0x80;
constexpr uint32_t STORE_STYLES = 0x40;
constexpr uint32_t RECONNECT_STYLES = 0x20;
constexpr uint32_t ACCOUNT_EDIT_BY_LOGIN = 0x4000;
constexpr uint32_t ACCOUNT_EDIT_MAIL = 0x2000;
// A bit of the load message's mode. When it is set, StartView leaves the loading screen up and the
// start of the cinematic finishes it instead.
constexpr uint32_t MAP_START_WITHOUT_LOADING = 0x1;
constexpr uint32_t SOUND_FADE_MS = 500;
constexpr uint32_t NOTIFY_DESTROYING = 3;
constexpr uint32_t NOTIFY_OK = 6;
constexpr uint32_t NOTIFY_CANCEL = 7;
constexpr uint32_t NOTIFY_CREATED = 8;
constexpr uint32_t NOTIFY_YES = 11;
constexpr uint32_t NOTIFY_NO = 9;
constexpr uint32_t URL_ID_ACCOUNT_SITE = 48;
constexpr uint32_t PREF_FLAG_SKILL_OFFER = 37;

// Connection results.
constexpr uint32_t CONNECT_OK = 0;
constexpr uint32_t CONNECT_CANCELLED = 1;
constexpr uint32_t CONNECT_LOST = 5;
constexpr uint32_t CONNECT_LOST_SERVER = 187;
constexpr uint32_t CONNECT_ACCOUNT_FIX_A = 106;
constexpr uint32_t CONNECT_ACCOUNT_FIX_B = 116;
constexpr uint32_t LEAVE_LOST = 7;

// Texts.
constexpr uint32_t TEXT_ACCOUNT_FIX = 1260;
constexpr uint32_t TEXT_RECONNECT_FAILED = 47358;
constexpr uint32_t TEXT_RECONNECT_LEAVE = 47342;
constexpr uint32_t TEXT_RECONNECT_CONNECT = 47343;
constexpr uint32_t TEXT_RECONNECT_LOGIN = 47344;
constexpr uint32_t ERROR_EVENT_CONNECT = 16;
constexpr uint32_t ERROR_EVENT_LEAVE = 17;
constexpr uint32_t ERROR_EVENT_ACCOUNT = 14;
constexpr uint32_t HELP_CONNECT = 29;
constexpr uint32_t HELP_LEAVE = 31;

// The login reply's fields the Game frame reads (byte offsets).
constexpr uint32_t REPLY_EMAIL = 4;
constexpr uint32_t REPLY_EMAIL_CHARS = 64;
// Four key words take 16 bytes, so this field runs from 260 up to the character key at 276.
constexpr uint32_t REPLY_ACCOUNT_KEY = 260;
constexpr uint32_t REPLY_CHARACTER_KEY = 276;
// OnLogin copies 16 bytes from here, so the reply must be at least 296 + 16 = 312 bytes long.
constexpr uint32_t REPLY_ACCESS = 296;

// OnCreate subscribes the Game frame to these. A broadcast that gets a new case in OnBus needs an
// entry here too, or it does not arrive.
const uint32_t s_gameMsgs[] = {
    UI_MSG_CHAR_LISTS_CLEARED, UI_MSG_AGENT_INIT_REPORTING, UI_MSG_CINEMATIC_START, UI_MSG_GAME_LINK_CLOSE,
    UI_MSG_MISSION_CREATION_READY, UI_MSG_MISSION_LOAD_MAP, UI_MSG_SHELL_RESET, UI_MSG_MISSION_DISCONNECTED,
    UI_MSG_MISSION_CONNECT_RESULT, UI_MSG_MISSION_CONNECTING, UI_MSG_MISSION_CONTENT_READY, UI_MSG_PARTY_TEXT,
    UI_MSG_MISSION_NOTICE, UI_MSG_GET_STATE, UI_MSG_PLAY_START_CHARACTER, UI_MSG_PLAY_TRAVEL_HALL,
    UI_MSG_PLAY_TRAVEL_PLACE, UI_MSG_PLAY_TRAVEL_OWN, UI_MSG_PLAY_TRAVEL_DEFAULT, UI_MSG_PLAY_TRAVEL_DISTRICT,
    UI_MSG_MISSION_SUMMARY_REQUEST,
};

// Entries may be null: ClassOr then puts a blank frame in the screen's place, so the flow between
// screens still works without the real class.
UiGameScreenClasses s_classes;
FrameProc s_reconnectClass;
UiGamePlay s_play;
uint32_t s_count;
// UI_GAME_FLAG bits. StartPregame, ReturnToCharSelect and the start of a mission connection reset
// all of them, so a bit meant to outlast one of those steps would be lost.
uint32_t s_flags;
// The mode of the last map that loaded. OnLoadMap writes it; StartView and the cinematic's start
// read it later.
uint32_t s_missionConnectFlags;

int32_t BlankScreenProc(const FrameMsgHdr* hdr, void* msg, void* out) { return FrameCallBaseProc(hdr, msg, out); }

FrameProc ClassOr(FrameProc proc) { return proc ? proc : BlankScreenProc; }

FrameProc ReconnectClass() { return s_classes.reconnect ? s_classes.reconnect : s_reconnectClass; }

// Treats a child that is being destroyed as gone, so ComputeState does not report a screen on its
// way out.
FrameId AliveChild(FrameId frame, int32_t code) {
    FrameId child = FrameGetChild(frame, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

void DestroyChild(FrameId frame, int32_t code) {
    if (FrameId child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

// Skips a null frame, so callers can pass Pregame() without checking that one exists. The value
// travels in the message pointer itself rather than behind it, and the receiver casts it back
// instead of reading through it.
void SendValue(FrameId frame, uint32_t msgId, uintptr_t value) {
    if (frame)
        FrameSendMsg(frame, msgId, UiMsgWord(value), nullptr);
}

void BroadcastGameEnter(uint32_t entering, uint32_t reconnecting) {
    UiMsgGameEnter record{entering, reconnecting};
    FrameBroadcastMsg(UI_MSG_GAME_ENTER, &record, nullptr);
}

// The order of the tests is the precedence, since several children can be alive together:
// character creation and the store both open while the pregame stays, so they are asked about
// first. The pregame comes last and refines the answer with its own state.
uint32_t ComputeState(FrameId frame) {
    if (AliveChild(frame, UI_GAME_CHILD_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (AliveChild(frame, UI_GAME_CHILD_STORE))
        return UI_STATE_STORE;
    if (AliveChild(frame, UI_GAME_CHILD_GAME_VIEW))
        return s_flags & UI_GAME_FLAG_LEAVING ? UI_STATE_GAME_FLAGGED : UI_STATE_GAME;
    if (AliveChild(frame, UI_GAME_CHILD_LOADING))
        return UI_STATE_LOADING;
    if (AliveChild(frame, UI_GAME_CHILD_ACCOUNT_EDIT))
        return UI_STATE_ACCOUNT_EDIT;
    if (FrameId pregame = AliveChild(frame, UI_GAME_CHILD_PREGAME)) {
        // Preset, so that a pregame class which does not answer the message still counts as the
        // plain pregame.
        uint32_t state = UI_STATE_PREGAME;
        FrameSendMsg(pregame, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    return UI_STATE_NONE;
}

class CUiGame : public CUiFrame {
public:
    void OnCreate(uintptr_t) override;
    void OnDestroy() override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnBus(uint32_t msgId, void* msg, void* out);

private:
    FrameId Pregame() const { return FrameGetChild(m_frameId, UI_GAME_CHILD_PREGAME); }
    FrameId Make(int32_t code, FrameProc proc, uint32_t styles, const void* param, int32_t priority = 0);
    void StartPregame();
    void ReturnToCharSelect();
    void Logout();
    void LogoutCore();
    void StartView();
    void LeaveWorld(uint32_t code);
    void OnConnectResult(const UiMsgMissionConnectResult* result);
    void OnLoadMap(UiMsgMissionLoadMap* load);
    void OnLogin(const uint8_t* reply);
    void OnPregameNotify(const FrameNotifyMsg* notify);
    void OpenAccountEdit(uint32_t styles);
    void EnterWorld(const UiPlayCharacter* character, uint32_t mission, uint32_t friendStatus);
    void WorldCleanup();
    void EnableScreens(uint32_t enable);
    void ShowError(uint32_t eventId, uint32_t helpId, uint32_t textId, const uint8_t* record, int32_t code);
};

// Creates a child with the address in param as its creation argument. Callers pass addresses of
// their own locals, so a screen class must take what it needs during creation and not keep the
// pointer. A priority of 0 leaves the frame's priority as created.
FrameId CUiGame::Make(int32_t code, FrameProc proc, uint32_t styles, const void* param, int32_t priority) {
    FrameId child = FrameCreate(m_frameId, styles, code, ClassOr(proc), reinterpret_cast<uintptr_t>(param), nullptr);
    // The screens fill the Game frame until their forms place them.
    if (styles & SCREEN_STYLES) {
        const FramePlacement fill{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP, 0, 0,
                                  0, 0};
        FrameSetPlacement(child, &fill);
    }
    if (priority)
        FrameSetPriority(child, priority);
    return child;
}

void CUiGame::OnCreate(uintptr_t) {
    ASSERT_MSG(!s_count++, "!s_count++");
    UiGetShellSocial().friendStart();
    UiGetShellServices().startGameHandler();
    for (uint32_t msgId : s_gameMsgs)
        FrameSubscribeMsg(m_frameId, msgId);
    // Has to precede StartPregame, which reads the account name back and hands it to the login
    // screen.
    if (const GcLoginRecord* record = UiGetLoginRecord())
        UiGetShellServices().setAccountName(record->email);
    StartPregame();
}

// Stops the two services in the reverse of the order OnCreate started them.
void CUiGame::OnDestroy() {
    ASSERT_MSG(!--s_count, "!--s_count");
    UiGetShellServices().stopGameHandler();
    UiGetShellSocial().friendStop();
}

// Brings the Game frame back to the login: clears the flags, destroys the children and makes a new
// pregame holding the account name. It runs at creation and again after each log-out.
void CUiGame::StartPregame() {
    s_flags = 0;
    FrameDestroyChildren(m_frameId);
    const char16_t* account = UiGetShellServices().getAccountName();
    // The pregame starts at the login: its argument is never null here.
    FrameId pregame = Make(UI_GAME_CHILD_PREGAME, s_classes.pregame ? s_classes.pregame : UiPregameStandInProc,
                           SCREEN_STYLES, account ? account : u"");
    const GcLoginRecord* record = UiGetLoginRecord();
    // The automatic log-in needs the account, the password and the character name; if one is empty
    // the player stays at the login screen. The password is dropped below in either case, so a
    // later log-out that comes back here does not log in again.
    if (record && account && account[0] && record->password[0] && record->securityCharacterName[0]) {
        UiPregameAutoLogin login{account, record->password, record->securityCharacterName};
        FrameSendMsg(pregame, UI_PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
    }
    // The start-up password serves this one automatic log-in only.
    if (record && record->password[0])
        UiForgetLoginPassword();
    FrameBroadcastMsg(UI_MSG_RATING_TIMER_STOP, nullptr, nullptr);
}

void CUiGame::ReturnToCharSelect() {
    UiGetShellSocial().friendSetStatus(0);
    BroadcastGameEnter(0, 0);
    s_flags = 0;
    FrameDestroyChildren(m_frameId);
    Make(UI_GAME_CHILD_PREGAME, s_classes.pregame ? s_classes.pregame : UiPregameStandInProc, SCREEN_STYLES,
         nullptr);
}

// StartPregame destroys all children of the Game frame, so after this call a frame id fetched
// earlier is stale. A box that should stay visible has to be made afterwards.
void CUiGame::Logout() {
    LogoutCore();
    BroadcastGameEnter(0, 0);
    StartPregame();
}

// Friends see the player go offline before the connection does.
void CUiGame::LogoutCore() {
    UiGetShellSocial().chatEnd();
    UiGetShellSocial().friendSetStatus(0);
    UiGetShellServices().logout();
}

// Covers the same three screens that UiGameOpenPlayWait disables; a screen added to one list
// belongs in the other, or it stays disabled after the wait.
void CUiGame::EnableScreens(uint32_t enable) {
    for (int32_t code : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_GAME_VIEW})
        if (FrameId child = FrameGetChild(m_frameId, code))
            FrameEnable(child, enable);
}

// The pregame is switched off while the form is open, and OnChildNotify switches it on again when
// the form reports OK. Destroying an older form first keeps the child code free for the new one.
void CUiGame::OpenAccountEdit(uint32_t styles) {
    SendValue(Pregame(), UI_PREGAME_MSG_ENABLE, 0);
    DestroyChild(m_frameId, UI_GAME_CHILD_ACCOUNT_EDIT);
    FrameCreate(m_frameId, styles, UI_GAME_CHILD_ACCOUNT_EDIT, ClassOr(s_classes.accountEdit), 0, nullptr);
}

// Makes the character the current one, then leaves the actual entry to the play hook. Without a
// hook the key and name are set and nothing more happens.
void CUiGame::EnterWorld(const UiPlayCharacter* character, uint32_t mission, uint32_t friendStatus) {
    const UiShellServices& services = UiGetShellServices();
    services.setCharacter(character->key);
    // One unit longer than the record's name and zeroed, so a name that fills its field still ends
    // in a null.
    char16_t name[UI_PLAY_CHARACTER_NAME_CHARS + 1] = {};
    std::memcpy(name, character->name, sizeof(character->name));
    services.setCharacterName(name);
    if (s_play.enterWorld)
        s_play.enterWorld(m_frameId, mission, friendStatus,
                          std::min(character->summaryBytes, UI_PLAY_CHARACTER_SUMMARY_BYTES), character->summary);
}

// Uploads the character summary unless a creation is pending or a listener reports that it was
// cancelled. The answer is preset to 0, so with no listener the upload takes place. LeaveWorld
// calls this after destroying the game view.
void CUiGame::WorldCleanup() {
    if (!(s_flags & UI_GAME_FLAG_CREATION_PENDING)) {
        uint32_t canceled = 0;
        FrameBroadcastMsg(UI_MSG_CHAR_CREATE_IS_CANCELED, nullptr, &canceled);
        if (!canceled && s_play.uploadSummary)
            s_play.uploadSummary();
    }
    GrFontUnloadIdleRanges();
}

// Opens an error box under the given child code, replacing one already there. The start data is
// zeroed, so a null record arrives as zero bytes; a record that is given must be at least as long
// as the one in the start data.
void CUiGame::ShowError(uint32_t eventId, uint32_t helpId, uint32_t textId, const uint8_t* record, int32_t code) {
    UiGameErrorStart start{};
    start.eventId = eventId;
    start.helpId = helpId;
    start.textId = textId;
    if (record)
        std::memcpy(start.record, record, sizeof(start.record));
    DestroyChild(m_frameId, code);
    Make(code, s_classes.errorBox, 0, &start);
}

void CUiGame::StartView() {
    ASSERT_MSG(!FrameGetChild(m_frameId, UI_GAME_CHILD_GAME_VIEW), "!FrameGetChild(frame, CONTROL_GAME_VIEW)");
    // Walks the codes as numbers, so a child code added between these two is destroyed whenever
    // the world appears.
    for (int32_t code = UI_GAME_CHILD_ACCOUNT_CREATE; code <= UI_GAME_CHILD_LEAVE_ERROR; ++code)
        DestroyChild(m_frameId, code);
    // The flags themselves are the creation argument here, not an address as in most other calls
    // of Make.
    Make(UI_GAME_CHILD_GAME_VIEW, s_classes.gameView, SCREEN_STYLES, UiMsgWord(s_missionConnectFlags), -1);
    UiDnStatSetEnabled(true);
    // With the bit clear the world is ready to be seen, so the loading screen is told to finish
    // now; otherwise UI_MSG_CINEMATIC_START sends the same message later.
    if (!(s_missionConnectFlags & MAP_START_WITHOUT_LOADING)) {
        FrameId loading = FrameGetChild(m_frameId, UI_GAME_CHILD_LOADING);
        if (!loading) {
            // The game modules' order of messages went wrong; the world
            // shows all the same.
            LogMsg(LOG_SEVERITY_ERROR,
                   "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                   "(s_missionConnectFlags = %u)",
                   s_flags, s_missionConnectFlags);
            return;
        }
        SendValue(loading, UI_LOADING_MSG_FINISH, 0);
    }
}

// Chooses the screen that follows the world. A busy character creation or a pending map change
// ends the choice early. Otherwise the first match wins: a cancelled creation returns to the
// pregame that is still there, a lost connection with a matching record asks about reconnecting, a
// pending creation or a requested log-out goes to the login, and the rest goes to character
// select.
void CUiGame::LeaveWorld(uint32_t code) {
    const UiShellServices& services = UiGetShellServices();
    if (UiDistrictCountsExists())
        UiDistrictCountsExpire();
    DestroyChild(m_frameId, UI_GAME_CHILD_GAME_VIEW);
    WorldCleanup();
    // Preset to 0, which is the answer when no character creation is there to reply.
    uint32_t busy = 0;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_IS_BUSY, nullptr, &busy);
    if (busy || services.isMapChangePending())
        return;
    uint32_t canceled = 0;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_IS_CANCELED, nullptr, &canceled);
    if (canceled) {
        // Creation opens beside the pregame without replacing it, so both frames must exist here;
        // the pregame is told to leave its preparation state.
        FrameId create = FrameGetChild(m_frameId, UI_GAME_CHILD_CHAR_CREATE);
        ASSERT_MSG(create, "createFrame");
        FrameDestroy(create);
        FrameId pregame = Pregame();
        ASSERT_MSG(pregame, "pregameFrame");
        SendValue(pregame, UI_PREGAME_MSG_CREATION_CANCELED, 0);
    } else if (code == LEAVE_LOST && services.reconnectRecordMatches(services.getCharacterKey())) {
        // The return below skips the error box, so the player sees the question alone.
        // OnChildNotify continues from the answer.
        UiReconnectStart start{0, TEXT_RECONNECT_LEAVE};
        Make(UI_GAME_CHILD_RECONNECT, ReconnectClass(), RECONNECT_STYLES, &start);
        return;
    } else if (s_flags & (UI_GAME_FLAG_CREATION_PENDING | UI_GAME_FLAG_LOGOUT_ON_LEAVE)) {
        s_flags &= ~(UI_GAME_FLAG_CREATION_PENDING | UI_GAME_FLAG_LOGOUT_ON_LEAVE);
        Logout();
    } else {
        ReturnToCharSelect();
    }
    // Comes last because Logout and ReturnToCharSelect destroy all children, including a box made
    // before them. Codes 0 and 1 show nothing. Code 7 without a matching record, for example,
    // reaches character select and then gets a box whose record starts with 7.
    if (code != 0 && code != 1) {
        uint8_t record[UI_GAME_ERROR_RECORD_BYTES] = {};
        std::memcpy(record, &code, sizeof(code));
        ShowError(ERROR_EVENT_LEAVE, HELP_LEAVE, 0, record, UI_GAME_CHILD_LEAVE_ERROR);
    }
}

// Success removes the play wait alone, since the world's own messages lead on from there. A
// failure also removes the creation wait and ends in a reconnect question, a log-out, the account
// form or an error box.
void CUiGame::OnConnectResult(const UiMsgMissionConnectResult* result) {
    const UiShellServices& services = UiGetShellServices();
    DestroyChild(m_frameId, UI_GAME_CHILD_PLAY_WAIT);
    if (result->code == CONNECT_OK)
        return;
    DestroyChild(m_frameId, UI_GAME_CHILD_CREATE_WAIT);
    if ((result->code == CONNECT_LOST || result->code == CONNECT_LOST_SERVER) &&
        services.reconnectRecordMatches(services.getCharacterKey())) {
        UiReconnectStart start{1, TEXT_RECONNECT_CONNECT};
        Make(UI_GAME_CHILD_RECONNECT, ReconnectClass(), RECONNECT_STYLES, &start);
        return;
    }
    // Reached by the failures that offered no reconnect, including a lost connection whose record
    // belongs to another character.
    services.deleteReconnectRecord();
    if (result->code == CONNECT_CANCELLED) {
        // A cancelled connection during character creation does not log the account out.
        if (!(s_flags & UI_GAME_FLAG_CREATION_PENDING))
            Logout();
    } else if (result->code == CONNECT_ACCOUNT_FIX_A || result->code == CONNECT_ACCOUNT_FIX_B) {
        OpenAccountEdit(ACCOUNT_EDIT_BY_LOGIN);
        ShowError(ERROR_EVENT_ACCOUNT, 0, TEXT_ACCOUNT_FIX, nullptr, UI_GAME_CHILD_ERROR_BOX);
    } else {
        // The record is laid out by position: the code at byte 0, the extra value at 12 and the
        // address at 56, with the bytes between left zero. The address must still fit when counted
        // from byte 56.
        uint8_t record[UI_GAME_ERROR_RECORD_BYTES] = {};
        std::memcpy(record, &result->code, sizeof(result->code));
        std::memcpy(record + 12, &result->extra, sizeof(result->extra));
        std::memcpy(record + 56, result->address, sizeof(result->address));
        ShowError(ERROR_EVENT_CONNECT, HELP_CONNECT, 0, record, UI_GAME_CHILD_CONNECTION_ERROR);
    }
}

void CUiGame::OnLoadMap(UiMsgMissionLoadMap* load) {
    SndStopAll(SOUND_FADE_MS);
    const bool loaded = UiGetShellServices().loadMap(load);
    // The sender reads the outcome through this pointer and may leave it null when it does not
    // want one.
    if (load->accepted)
        *load->accepted = loaded ? 1 : 0;
    if (!loaded)
        return;
    // Set after the load has succeeded, so a refused map leaves the earlier flags in place for
    // StartView.
    s_missionConnectFlags = load->mode;
    SndSetMusicParam(load->mission);
    SndSetMusicValues(load->mapKind == 0 ? 1 : 0, 0);
}

// Applies a completed login: the preferences, the account key and name, the pregame's change of
// screen, then whatever the account needs at once, such as the account form, a permitted text
// language or a reconnect question. The reply is read to the end of the method, so the pregame
// must not free it on UI_PREGAME_MSG_LOGIN_DONE.
void CUiGame::OnLogin(const uint8_t* reply) {
    UiGameReceiveAccountPrefs();
    const UiShellServices& services = UiGetShellServices();
    uint32_t accountKey[UI_ACCOUNT_KEY_WORDS];
    std::memcpy(accountKey, reply + REPLY_ACCOUNT_KEY, sizeof(accountKey));
    // Another account's district counts are not this one's to show.
    if (UiDistrictCountsExists() && std::memcmp(UiContextGet()->accountKey, accountKey, sizeof(accountKey)))
        UiDistrictCountsClear();
    // Must follow the comparison above, which needs the previous account's key still in the
    // context.
    UiContextSetAccount(accountKey);
    char16_t email[REPLY_EMAIL_CHARS + 1] = {};
    std::memcpy(email, reply + REPLY_EMAIL, REPLY_EMAIL_CHARS * sizeof(char16_t));
    services.setAccountName(email);
    FrameSendMsg(Pregame(), UI_PREGAME_MSG_LOGIN_DONE, const_cast<uint8_t*>(reply), nullptr);
    uint8_t access[16];
    std::memcpy(access, reply + REPLY_ACCESS, sizeof(access));
    static const uint8_t s_zero[16] = {};
    if (GcGetHomeRegion() == uint32_t(-1) && !std::memcmp(access, s_zero, sizeof(access)))
        OpenAccountEdit(ACCOUNT_EDIT_BY_LOGIN);
    // The account's home region may forbid the stored text language. (The
    // refusal that names a restricted language cannot come for text: that
    // language is never offered for it.)
    if (!UiLanguageIsAllowed(UiLanguageGet(UI_LANGUAGE_TEXT), UI_LANGUAGE_TEXT, nullptr))
        UiLanguageApplyDefault();
    // This question has a child code of its own because refusing it drops the record and keeps the
    // player logged in, whereas refusing the one shown after a lost world logs out.
    if (services.reconnectRecordMatches(reply + REPLY_CHARACTER_KEY)) {
        UiReconnectStart start{0, TEXT_RECONNECT_LOGIN};
        Make(UI_GAME_CHILD_RECONNECT_LOGIN, ReconnectClass(), RECONNECT_STYLES, &start);
    }
    if (PrefGetFlag(PREF_FLAG_SKILL_OFFER))
        Make(UI_GAME_CHILD_SKILL_OFFER, s_classes.skillOffer, 0, nullptr);
}

// The meaning of param depends on the notification: a play request carries a character record, a
// finished login the address of the reply, and the account and store screens receive it unread as
// their creation argument.
void CUiGame::OnPregameNotify(const FrameNotifyMsg* notify) {
    const UiShellServices& services = UiGetShellServices();
    switch (notify->notifyId) {
    case UI_PREGAME_NOTIFY_ACCOUNT_CREATE:
        SendValue(Pregame(), UI_PREGAME_MSG_ENABLE, 0);
        DestroyChild(m_frameId, UI_GAME_CHILD_ACCOUNT_CREATE);
        FrameCreate(m_frameId, 0, UI_GAME_CHILD_ACCOUNT_CREATE, ClassOr(s_classes.accountCreate), notify->param,
                    nullptr);
        return;
    case UI_PREGAME_NOTIFY_ACCOUNT_EDIT:
        OpenAccountEdit(0);
        return;
    case UI_PREGAME_NOTIFY_ACCOUNT_EDIT_MAIL:
        OpenAccountEdit(ACCOUNT_EDIT_MAIL);
        return;
    case UI_PREGAME_NOTIFY_STORE: {
        FrameId pregame = Pregame();
        // The flag and the enabling are both undone in OnChildNotify when the store reports OK, so
        // a change here needs its counterpart there.
        FrameSetStateFlag1000(pregame, 0);
        SendValue(pregame, UI_PREGAME_MSG_ENABLE, 0);
        DestroyChild(m_frameId, UI_GAME_CHILD_STORE);
        FrameCreate(m_frameId, STORE_STYLES, UI_GAME_CHILD_STORE, ClassOr(s_classes.store), notify->param, nullptr);
        return;
    }
    case UI_PREGAME_NOTIFY_LOGIN_DONE:
        if (notify->param)
            OnLogin(reinterpret_cast<const uint8_t*>(notify->param));
        return;
    case UI_PREGAME_NOTIFY_PLAY:
        if (const UiPlayCharacter* character = reinterpret_cast<const UiPlayCharacter*>(notify->param))
            EnterWorld(character, MISSIONS, character->friendStatus);
        return;
    case UI_PREGAME_NOTIFY_CREATE_CHARACTER: {
        DestroyChild(m_frameId, UI_GAME_CHILD_CREATE_WAIT);
        Make(UI_GAME_CHILD_CREATE_WAIT, s_classes.netWait, 0, nullptr);
        // Set before the request goes out, because the messages that answer it depend on the bit:
        // without it UI_MSG_MISSION_CREATION_READY is dropped and UI_MSG_MISSION_CONNECTING would
        // destroy the pregame.
        s_flags |= UI_GAME_FLAG_CREATION_PENDING;
        if (notify->param)
            s_flags |= UI_GAME_FLAG_CREATION_FROM_RECORD;
        else
            s_flags &= ~UI_GAME_FLAG_CREATION_FROM_RECORD;
        services.requestCharacterCreation(reinterpret_cast<const void*>(notify->param));
        return;
    }
    default:
        return;
    }
}

// Sorted by child first, since one id means different things to different children: NOTIFY_CANCEL
// opens the account site from the account form, abandons a character in creation and retries from
// the connection error.
void CUiGame::OnChildNotify(const FrameNotifyMsg* notify) {
    const UiShellServices& services = UiGetShellServices();
    const uint32_t id = notify->notifyId;
    switch (notify->childCode) {
    case UI_GAME_CHILD_ACCOUNT_CREATE:
    case UI_GAME_CHILD_ACCOUNT_EDIT:
        if (id == NOTIFY_OK)
            SendValue(Pregame(), UI_PREGAME_MSG_ENABLE, 1);
        else if (id == NOTIFY_CANCEL && notify->childCode == UI_GAME_CHILD_ACCOUNT_EDIT)
            UiOpenUrlById(URL_ID_ACCOUNT_SITE);
        return;
    case UI_GAME_CHILD_CHAR_CREATE:
        if (id == NOTIFY_OK) {
            Logout();
        } else if (id == NOTIFY_CANCEL) {
            s_flags &= ~UI_GAME_FLAG_CREATION_PENDING;
            // Both fields are zero, so the Game frame's own OnBus ignores this broadcast; it is
            // meant for the other listeners.
            UiMsgShellReset reset{0, 0};
            FrameBroadcastMsg(UI_MSG_SHELL_RESET, &reset, nullptr);
        } else if (id == NOTIFY_CREATED) {
            // With the bit still set, UI_MSG_MISSION_CONNECTING would return early and no loading
            // screen would replace the creation screens.
            s_flags &= ~UI_GAME_FLAG_CREATION_PENDING;
            if (const UiCharCreated* created = reinterpret_cast<const UiCharCreated*>(notify->param))
                EnterWorld(&created->character, created->mission, UI_PLAY_FRIEND_STATUS_NEW);
        }
        return;
    case UI_GAME_CHILD_STORE:
        if (id == NOTIFY_OK) {
            FrameId pregame = Pregame();
            FrameSetStateFlag1000(pregame, 1);
            SendValue(pregame, UI_PREGAME_MSG_ENABLE, 1);
            SendValue(pregame, UI_PREGAME_MSG_STORE_CLOSED, 0);
        }
        return;
    case UI_GAME_CHILD_PREGAME:
        OnPregameNotify(notify);
        return;
    case UI_GAME_CHILD_CREATE_WAIT:
    case UI_GAME_CHILD_PLAY_WAIT:
        if (id == NOTIFY_CANCEL) {
            services.cancelRequests();
            EnableScreens(1);
            FrameDestroy(notify->childId);
            if (notify->childCode == UI_GAME_CHILD_PLAY_WAIT)
                FrameBroadcastMsg(UI_MSG_PLAY_REQUEST_ENDED, nullptr, nullptr);
        } else if (id == NOTIFY_DESTROYING) {
            // Covers a wait box that other code removes, such as OnConnectResult, so the screens
            // disabled for the wait are enabled then too.
            EnableScreens(1);
        }
        return;
    case UI_GAME_CHILD_RECONNECT:
        if (id == NOTIFY_CANCEL) {
            services.deleteReconnectRecord();
            Logout();
        } else if (id == NOTIFY_OK) {
            FrameDestroy(notify->childId);
            // On failure the login is rebuilt first and the error shown second, because
            // StartPregame would destroy a box made earlier.
            if (!services.reconnect()) {
                LogoutCore();
                BroadcastGameEnter(0, 0);
                StartPregame();
                ShowError(ERROR_EVENT_LEAVE, 0, TEXT_RECONNECT_FAILED, nullptr, UI_GAME_CHILD_LEAVE_ERROR);
            }
        }
        return;
    case UI_GAME_CHILD_RECONNECT_LOGIN:
        if (id == NOTIFY_CANCEL) {
            FrameDestroy(notify->childId);
            services.deleteReconnectRecord();
        } else if (id == NOTIFY_OK) {
            FrameDestroy(notify->childId);
            // A reconnect does not pass through EnterWorld, so the announcement and the online
            // friend status are issued here before the attempt.
            BroadcastGameEnter(1, 0);
            UiGetShellSocial().friendSetStatus(1);
            if (!services.reconnect())
                ShowError(ERROR_EVENT_LEAVE, 0, TEXT_RECONNECT_FAILED, nullptr, UI_GAME_CHILD_LEAVE_ERROR);
        }
        return;
    case UI_GAME_CHILD_QUESTION_BOX:
        if (id == NOTIFY_YES && s_play.resend)
            s_play.resend(m_frameId);
        else if (id == NOTIFY_NO)
            FrameBroadcastMsg(UI_MSG_PLAY_REQUEST_ENDED, nullptr, nullptr);
        return;
    case UI_GAME_CHILD_LEAVE_CHOICE:
        if (id == NOTIFY_OK)
            Logout();
        else if (id == NOTIFY_CANCEL)
            ReturnToCharSelect();
        return;
    case UI_GAME_CHILD_CONNECTION_ERROR:
        if (id == NOTIFY_OK) {
            Logout();
            FrameBroadcastMsg(UI_MSG_PLAY_REQUEST_ENDED, nullptr, nullptr);
        } else if (id == NOTIFY_CANCEL) {
            // Cancel on this box acts as a retry: a fresh wait box replaces any old one before the
            // request is repeated.
            DestroyChild(m_frameId, UI_GAME_CHILD_PLAY_WAIT);
            Make(UI_GAME_CHILD_PLAY_WAIT, s_classes.netWait, 0, nullptr);
            services.retryRequest();
        }
        return;
    case UI_GAME_CHILD_LOADING:
    case UI_GAME_CHILD_GAME_VIEW:
    case UI_GAME_CHILD_SKILL_OFFER:
    case UI_GAME_CHILD_MESSAGE_BOX:
    case UI_GAME_CHILD_ERROR_BOX:
    case UI_GAME_CHILD_LEAVE_ERROR:
        // Listed so that these children do not fall into the default case, which would enable the
        // pregame.
        return;
    default:
        SendValue(Pregame(), UI_PREGAME_MSG_ENABLE, 1);
        return;
    }
}

// The type behind msg follows from msgId, and out is used by UI_MSG_GET_STATE alone. Several
// handlers accept a null msg; the map load and the connection result do not.
void CUiGame::OnBus(uint32_t msgId, void* msg, void* out) {
    switch (msgId) {
    case UI_MSG_CHAR_LISTS_CLEARED:
    case UI_MSG_AGENT_INIT_REPORTING:
        // The two messages may both arrive for one world. The second finds the view and is
        // ignored, which keeps StartView's assertion true.
        if (!FrameGetChild(m_frameId, UI_GAME_CHILD_GAME_VIEW))
            StartView();
        return;
    case UI_MSG_CINEMATIC_START:
        if (s_missionConnectFlags & MAP_START_WITHOUT_LOADING)
            SendValue(FrameGetChild(m_frameId, UI_GAME_CHILD_LOADING), UI_LOADING_MSG_FINISH, 0);
        return;
    case UI_MSG_GAME_LINK_CLOSE:
        UiGetShellServices().closeGameLink();
        return;
    case UI_MSG_MISSION_CREATION_READY: {
        DestroyChild(m_frameId, UI_GAME_CHILD_CREATE_WAIT);
        // The wait box has gone by now either way; an answer to a creation that is no longer
        // pending has no further effect.
        if (!(s_flags & UI_GAME_FLAG_CREATION_PENDING))
            return;
        FrameId pregame = Pregame();
        // Moves the pregame into its preparation state, which the check below then demands. If the
        // pregame is missing, does not react or is covered by another screen, ComputeState returns
        // something else and creation does not open.
        SendValue(pregame, UI_PREGAME_MSG_CREATION_STARTS, 0);
        if (FrameGetChild(m_frameId, UI_GAME_CHILD_CHAR_CREATE) || ComputeState(m_frameId) != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
            // The server's word came at a time the screens do not expect it.
            LogMsg(LOG_SEVERITY_WARNING, "Ui: character creation ready outside its preparation; ignored");
            return;
        }
        UiCharCreateStart start{s_flags & UI_GAME_FLAG_CREATION_FROM_RECORD ? 1u : 0u, pregame};
        Make(UI_GAME_CHILD_CHAR_CREATE, s_classes.charCreate, SCREEN_STYLES, &start, 1);
        return;
    }
    case UI_MSG_MISSION_LOAD_MAP:
        OnLoadMap(static_cast<UiMsgMissionLoadMap*>(msg));
        return;
    case UI_MSG_SHELL_RESET: {
        const UiMsgShellReset* reset = static_cast<const UiMsgShellReset*>(msg);
        if (!reset || !reset->leaving)
            return;
        // Records how the leave is to end; LeaveWorld acts on it once the disconnection is
        // reported. Clearing the log-out bit lets a later choice of character select override an
        // earlier log-out.
        if (reset->toCharSelect)
            s_flags = (s_flags | UI_GAME_FLAG_LEAVING) & ~UI_GAME_FLAG_LOGOUT_ON_LEAVE;
        else
            s_flags |= UI_GAME_FLAG_LEAVING | UI_GAME_FLAG_LOGOUT_ON_LEAVE;
        return;
    }
    case UI_MSG_MISSION_NOTICE:
        if (msg) {
            DestroyChild(m_frameId, UI_GAME_CHILD_MESSAGE_BOX);
            Make(UI_GAME_CHILD_MESSAGE_BOX, s_classes.messageBox, 0, msg);
        }
        return;
    case UI_MSG_MISSION_DISCONNECTED:
        // A missing message counts as code 0, which leaves the world without an error box.
        LeaveWorld(msg ? static_cast<const UiMsgMissionDisconnected*>(msg)->code : 0);
        return;
    case UI_MSG_MISSION_CONNECTING:
        // A connection made for character creation must keep the pregame and the flags, which the
        // lines below would wipe.
        if (s_flags & UI_GAME_FLAG_CREATION_PENDING)
            return;
        s_flags = 0;
        // Off while loading; StartView turns it on again when the world appears.
        UiDnStatSetEnabled(false);
        FrameDestroyChildren(m_frameId);
        Make(UI_GAME_CHILD_LOADING, s_classes.loading, SCREEN_STYLES, msg);
        return;
    case UI_MSG_MISSION_CONNECT_RESULT:
        OnConnectResult(static_cast<const UiMsgMissionConnectResult*>(msg));
        return;
    case UI_MSG_PARTY_TEXT: {
        const UiMsgPartyText* text = static_cast<const UiMsgPartyText*>(msg);
        if (text && text->codedText) {
            DestroyChild(m_frameId, UI_GAME_CHILD_QUESTION_BOX);
            Make(UI_GAME_CHILD_QUESTION_BOX, s_classes.questionBox, 0, text);
        }
        return;
    }
    case UI_MSG_PLAY_START_CHARACTER:
    case UI_MSG_PLAY_TRAVEL_HALL:
    case UI_MSG_PLAY_TRAVEL_PLACE:
    case UI_MSG_PLAY_TRAVEL_OWN:
    case UI_MSG_PLAY_TRAVEL_DEFAULT:
    case UI_MSG_PLAY_TRAVEL_DISTRICT:
    case UI_MSG_MISSION_SUMMARY_REQUEST:
        if (s_play.onMessage)
            s_play.onMessage(m_frameId, msgId, msg);
        return;
    case UI_MSG_GET_STATE:
        if (out)
            *static_cast<uint32_t*>(out) = ComputeState(m_frameId);
        return;
    default:
        return;
    }
}

constexpr uint32_t PREGAME_BACKDROP = 0xFF10141C;

// The pregame stand-in's state: login until a login completes, then
// character select, and the preparation of a character creation between
// its start and its end.
struct PregameStandIn {
    // Has to start as the login state, so that the first move to character select counts as a
    // change and registers the Return key.
    uint32_t state = UI_STATE_PREGAME_LOGIN;
    // While this is set the frame is also subscribed to posted messages, so whoever clears it must
    // unsubscribe as well.
    bool selecting = false;   // the client core is asked for the character to play
};

// Until character select exists the stand-in plays the account's first
// character on Return: selected with the client core first when it is not
// the current one, as character select's Play does.
constexpr uint32_t STAND_IN_FRIEND_STATUS = 1;

// Fills the play record from the client core's current character and sends it to the Game frame,
// whose OnPregameNotify passes it to EnterWorld. The record lives on this stack, so the parent has
// to use it during the notification.
void StandInPlayCurrent(FrameId pregame) {
    GcCharacterInfo info{};
    if (!GcGetCharacter(nullptr, &info) || !info.name[0]) {
        LogMsg(LOG_SEVERITY_WARNING, "Ui: no current character to play");
        return;
    }
    UiPlayCharacter character{};
    std::memcpy(character.key, info.key, sizeof character.key);
    std::memcpy(character.name, info.name, sizeof character.name);
    // The count is limited to the room in the play record, so that a reader trusting it stays
    // inside the summary.
    character.summaryBytes = std::min(info.summaryBytes, UI_PLAY_CHARACTER_SUMMARY_BYTES);
    std::memcpy(character.summary, info.summary, sizeof character.summary);
    character.friendStatus = STAND_IN_FRIEND_STATUS;
    FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_PLAY, reinterpret_cast<uintptr_t>(&character), nullptr);
}

void StandInPlayFirst(FrameId pregame, PregameStandIn* standIn) {
    GcCharacterInfo first{};
    // A second Return while a selection is under way stops here, as does an account without a
    // first character.
    if (standIn->selecting || !GcGetCharacterByIndex(0, &first) || !first.name[0])
        return;
    const char16_t* current = GcGetCurrentCharacterName();
    if (current && !StrCmp(current, first.name)) {
        StandInPlayCurrent(pregame);
        return;
    }
    standIn->selecting = true;
    // Subscribed before the request, so that the answer cannot be posted while nobody listens.
    FrameSubscribeMsg(pregame, FRAME_MSG_POSTED);
    GcSelectCharacter(first.name);
}

// Return is the stand-in's only at character select (ahead of the focus
// frame, as character select's Play button has it).
void StandInSetState(FrameId pregame, PregameStandIn* standIn, uint32_t state) {
    // Keeps the key calls in pairs: setting the same state again would otherwise unregister and
    // register Return for nothing.
    if (state == standIn->state)
        return;
    if (standIn->state == UI_STATE_PREGAME_CHAR_SELECT)
        FrameUnregisterKey(pregame, OS_KEY_RETURN, FRAME_KEY_PRIORITY);
    if (state == UI_STATE_PREGAME_CHAR_SELECT)
        FrameRegisterKey(pregame, OS_KEY_RETURN, FRAME_KEY_PRIORITY);
    standIn->state = state;
}

void StandInSelected(FrameId pregame, PregameStandIn* standIn, const FramePostedMsg* posted) {
    // Posted messages with other codes come through the same subscription; the wait goes on until
    // the selection's own event arrives.
    if (!standIn->selecting || !posted || posted->code != GC_CLIENT_EVENT_SELECT_CHARACTER)
        return;
    standIn->selecting = false;
    FrameUnsubscribeMsg(pregame, FRAME_MSG_POSTED);
    GcSelectCharacterRecord record{};
    // Copies no more than was posted and no more than the record holds, with null data counting as
    // no bytes. Fields not covered keep their zero.
    std::memcpy(&record, posted->data, std::min<size_t>(posted->data ? posted->bytes : 0, sizeof record));
    if (record.result == 0)
        StandInPlayCurrent(pregame);
    else
        LogMsg(LOG_SEVERITY_WARNING, "Ui: the character could not be selected (%u)", record.result);
}

// The corner widgets the pregame screens show: the download status (child
// 3, above the scene) and the clock, at the bottom-right corner.
constexpr int32_t PREGAME_CHILD_DNSTAT = 3;
constexpr int32_t PREGAME_CHILD_CLOCK = 4;
constexpr float CORNER_GAP = 8, CLOCK_WIDTH = 120, CLOCK_HEIGHT = 20, DNSTAT_SIZE = 16;

void MakeCornerWidgets(FrameId pregame) {
    FrameId status = FrameCreate(pregame, 0, PREGAME_CHILD_DNSTAT, UiDnStatProc, 0, u"DnStat");
    FrameSetPriority(status, 1);
    // Distances count from the right and bottom edges: the status box spans 8 to 24 on both axes.
    const FramePlacement statusPlace{FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, CORNER_GAP + DNSTAT_SIZE, CORNER_GAP,
                                     CORNER_GAP, CORNER_GAP + DNSTAT_SIZE};
    FrameSetPlacement(status, &statusPlace);
    FrameId clock = FrameCreate(pregame, 0, PREGAME_CHILD_CLOCK, UiClockProc, 0, u"Clock");
    // 2 * 8 + 16 = 32, one gap beyond the status box's far edge at 24. The clock therefore spans
    // 32 to 152 from the right.
    const float clockRight = 2 * CORNER_GAP + DNSTAT_SIZE;
    const FramePlacement clockPlace{FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, clockRight + CLOCK_WIDTH, CORNER_GAP,
                                    clockRight, CORNER_GAP + CLOCK_HEIGHT};
    FrameSetPlacement(clock, &clockPlace);
}

// The login screen's notifications and the pregame's answers to them.
constexpr uint32_t LOGIN_NOTIFY_DONE = 6;
// These numbers overlap the Game frame's own ids, where 7 is NOTIFY_CANCEL. They do not mix,
// because StandInLoginNotify translates them before anything goes up to the Game frame.
constexpr uint32_t LOGIN_NOTIFY_CREATE_ACCOUNT = 7;
constexpr uint32_t LOGIN_NOTIFY_EDIT_ACCOUNT = 8;
constexpr int32_t PREGAME_CHILD_LOGIN = 0;

void StandInLoginNotify(FrameId pregame, const FrameNotifyMsg* notify) {
    if (notify->childCode != PREGAME_CHILD_LOGIN)
        return;
    switch (notify->notifyId) {
    case LOGIN_NOTIFY_DONE:
        // The login screen passes the address of a word holding the reply's.
        if (notify->param)
            FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_LOGIN_DONE, *reinterpret_cast<const uintptr_t*>(notify->param),
                              nullptr);
        return;
    case LOGIN_NOTIFY_CREATE_ACCOUNT:
        FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_ACCOUNT_CREATE, notify->param, nullptr);
        return;
    case LOGIN_NOTIFY_EDIT_ACCOUNT:
        FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_ACCOUNT_EDIT_MAIL, 0, nullptr);
        return;
    default:
        return;
    }
}

}  // namespace

void UiGameReceiveAccountPrefs() {
    if (!PrefIsLoaded())
        return;
    // Comes before the pending test, so when the account's data is still on its way the server
    // preferences have already been reset.
    PrefResetServerPrefs();
    if (GcGetAccountDataStatus() == GC_STATUS_PENDING)
        return;
    TArray<uint8_t> data;
    const uint32_t bytes = GcGetAccountData(&data);
    PrefReceiveAccount(bytes, bytes ? data.Ptr() : nullptr);
}

// Keeps a copy, so the caller's table need not outlive the call, and null restores the fall-backs.
// Screens that exist already keep the class they were created with.
void UiGameSetScreenClasses(const UiGameScreenClasses* classes) { s_classes = classes ? *classes : UiGameScreenClasses{}; }

uint32_t UiGameGetFlags() { return s_flags; }

void UiGameSetReconnectClass(FrameProc proc) { s_reconnectClass = proc; }

void UiGameSetPlay(const UiGamePlay* play) { s_play = play ? *play : UiGamePlay{}; }

// Opens the wait box for the play hooks, which know just the Game frame's id. The old box must go
// first: its destruction can make OnChildNotify enable the screens, which would undo the disabling
// below if it came later.
void UiGameOpenPlayWait(FrameId game) {
    DestroyChild(game, UI_GAME_CHILD_PLAY_WAIT);
    FrameCreate(game, 0, UI_GAME_CHILD_PLAY_WAIT, ClassOr(s_classes.netWait), 0, nullptr);
    for (int32_t code : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_GAME_VIEW})
        if (FrameId child = FrameGetChild(game, code))
            FrameEnable(child, 0);
}

int32_t UiGameProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId >= UI_MSG_FIRST) {
        // A bus message may reach the frame while it has no instance; it is then ignored, since
        // OnBus needs the object.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CUiGame>::Ptr(hdr)->OnBus(hdr->msgId, msg, out);
        return 0;
    }
    return UiCtlInstance<CUiGame>::Proc(hdr, msg, out);
}

// Keeps its state in a heap object stored in *hdr->param, made on create and deleted on destroy.
// Cases that break go on to the base procedure as well, while those that return 0 are the
// pregame's own messages and end here.
int32_t UiPregameStandInProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        PregameStandIn* standIn = new PregameStandIn;
        *hdr->param = reinterpret_cast<uintptr_t>(standIn);
        MakeCornerWidgets(hdr->frameId);
        // With a login argument the pregame starts at the login screen, else
        // at character select.
        const uintptr_t argument = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        // The presence of the argument decides, not its text: StartPregame passes an empty string
        // for an unknown account and still gets the login screen.
        if (!argument)
            StandInSetState(hdr->frameId, standIn, UI_STATE_PREGAME_CHAR_SELECT);
        else if (s_classes.login)
            FrameCreate(hdr->frameId, SCREEN_STYLES, PREGAME_CHILD_LOGIN, s_classes.login, argument, nullptr);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        StandInLoginNotify(hdr->frameId, static_cast<const FrameNotifyMsg*>(msg));
        break;
    case FRAME_MSG_KEY_DOWN: {
        PregameStandIn* standIn = reinterpret_cast<PregameStandIn*>(*hdr->param);
        if (standIn && standIn->state == UI_STATE_PREGAME_CHAR_SELECT &&
            static_cast<const FrameMsgKey*>(msg)->key == OS_KEY_RETURN)
            StandInPlayFirst(hdr->frameId, standIn);
        break;
    }
    case FRAME_MSG_POSTED:
        if (*hdr->param)
            StandInSelected(hdr->frameId, reinterpret_cast<PregameStandIn*>(*hdr->param),
                            static_cast<const FramePostedMsg*>(msg));
        break;
    case UI_PREGAME_MSG_AUTO_LOGIN:
        if (FrameId login = FrameGetChild(hdr->frameId, PREGAME_CHILD_LOGIN))
            FrameSendMsg(login, UI_PREGAME_MSG_AUTO_LOGIN, msg, nullptr);
        return 0;
    case UI_PREGAME_MSG_ENABLE:
        if (FrameId login = FrameGetChild(hdr->frameId, PREGAME_CHILD_LOGIN))
            FrameShow(login, uint32_t(reinterpret_cast<uintptr_t>(msg)) ? 1 : 0);
        return 0;
    case FRAME_MSG_DESTROY:
        // Read before the delete below. A pregame destroyed in the middle of a selection still
        // holds the subscription and gives it up here.
        if (*hdr->param && reinterpret_cast<PregameStandIn*>(*hdr->param)->selecting)
            FrameUnsubscribeMsg(hdr->frameId, FRAME_MSG_POSTED);
        delete reinterpret_cast<PregameStandIn*>(*hdr->param);
        *hdr->param = 0;
        break;
    case FRAME_MSG_PAINT_LAYERS: {
        // The backdrop the pregame screens will cover: the window shows a
        // defined colour instead of whatever the back buffer held.
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if (paint && paint->width > 0 && paint->height > 0) {
            const FrameRect rect{0, 0, paint->width, paint->height};
            FrameAddRectContent(hdr->frameId, &rect, PREGAME_BACKDROP, 0, nullptr);
        }
        break;
    }
    case UI_PREGAME_MSG_GET_STATE:
        // Without a state object the asker's preset value stands, which is UI_STATE_PREGAME for
        // ComputeState.
        if (out && *hdr->param)
            *static_cast<uint32_t*>(out) = reinterpret_cast<PregameStandIn*>(*hdr->param)->state;
        return 0;
    case UI_PREGAME_MSG_LOGIN_DONE:
        // The login screen leaves the view but stays: the Game frame reads
        // the reply it holds after this message.
        if (FrameId login = FrameGetChild(hdr->frameId, PREGAME_CHILD_LOGIN)) {
            FrameEnable(login, 0);
            FrameShow(login, 0);
        }
        StandInSetState(hdr->frameId, reinterpret_cast<PregameStandIn*>(*hdr->param), UI_STATE_PREGAME_CHAR_SELECT);
        return 0;
    case UI_PREGAME_MSG_CREATION_CANCELED:
        StandInSetState(hdr->frameId, reinterpret_cast<PregameStandIn*>(*hdr->param), UI_STATE_PREGAME_CHAR_SELECT);
        return 0;
    case UI_PREGAME_MSG_CREATION_STARTS:
        // Leaving character select also gives up the Return key, so Return does not start a
        // character while another is being created.
        StandInSetState(hdr->frameId, reinterpret_cast<PregameStandIn*>(*hdr->param),
                        UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
