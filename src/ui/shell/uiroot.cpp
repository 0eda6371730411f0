/*
 * Runs the top frame of the UI: it builds the caption buttons and the game frame, and turns keys,
 * button notifications and broadcast messages into calls on the shell's services. UiRootProc sorts
 * incoming messages: those from UI_MSG_FIRST up go to CUiRoot::OnBus, and the rest reach the
 * class's On... methods through UiCtlInstance. UiRootOptionsProc is added as a further class on
 * the same frame and handles the quit and options dialogs. What the Root frame hears depends on
 * its subscriptions, which are switched when a world starts, when one is entered and when the
 * shell is reset. The quit and account dialogs both end in a UI_MSG_SHELL_RESET broadcast, which
 * the Root frame receives too and answers by closing the game link.
 */
#include "ui/shell/uiroot.h"

#include "net/cli/gcapi.h"

#include "base/rtl/log/log.h"
#include "base/services/url.h"
#include "client/pref/pref.h"
#include "download/download.h"
#include "core/error/error.h"
#include "ui/language/uilanguage.h"
#include "ui/widgets/uiwidgets.h"
#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/char/charworldmsg.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/mission/missionui.h"
#include "net/cli/gcapi.h"
#include "sys/user/show.h"
#include "sys/user/user.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiservices.h"
#include "ui/uimsg.h"

#include <string>

namespace {

constexpr uint32_t MODE_FULLSCREEN = 0;
constexpr uint32_t MODE_WINDOW = 2;

// Keys the Root frame registers: two key commands and two raw keys.
constexpr uint32_t KEY_CMD_SCREENSHOT = 174;
constexpr uint32_t KEY_CMD_ALT_LANGUAGE = 187;
constexpr uint32_t KEY_HIDE_UI = 72;
constexpr uint32_t KEY_NET_GRAPH = 41;
// Compared for equality, not tested as a mask: KEY_HIDE_UI with one more modifier held does
// nothing.
constexpr uint32_t HIDE_UI_MODIFIERS = 6;

// Preferences the Root frame keeps up to date.
constexpr uint32_t PREF_FLAG_WINDOWED = 46;
constexpr uint32_t PREF_VALUE_SCREEN_SIZE_X = 14;
constexpr uint32_t PREF_VALUE_SCREEN_SIZE_Y = 15;
constexpr uint32_t PREF_VALUE_WINDOW_POS_X = 30;
constexpr uint32_t PREF_VALUE_WINDOW_POS_Y = 31;
constexpr uint32_t PREF_VALUE_WINDOW_SIZE_X = 32;
constexpr uint32_t PREF_VALUE_WINDOW_SIZE_Y = 33;
constexpr uint32_t PREF_VALUE_SCREEN_BORDERLESS = 38;
constexpr uint32_t PREF_ENUM_UI_SCALE = 6;

// The game window was moved.
constexpr uint32_t EVENT_WINDOW_MOVED = 34;

// Texts of the dialogs.
constexpr uint32_t TEXT_URL_CONFIRM = 68604;
constexpr uint32_t TEXT_URL_WIKI_NOTE = 69099;
constexpr uint32_t TEXT_PARAGRAPH = 7;
constexpr uint32_t TEXT_URL_DONT_ASK = 68605;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_ACCOUNT_NOTICE = 87737;

constexpr uint32_t URL_DIALOG_STYLES = 0x2B000;
constexpr uint32_t NOTICE_DIALOG_STYLES = 0x89000;
// Arrives as a notifyId from a dialog that is going away, next to the button notifications.
constexpr uint32_t NOTIFY_DESTROYING = 3;

// Caption button styles.
constexpr uint32_t CAPTION_STYLES = 0x20000;
constexpr uint32_t CAPTION_RESTORE_STYLES = 0x1020000;
constexpr uint32_t CAPTION_MIN_STYLES = 0x820000;

// The UI is smaller than its design below this screen size.
constexpr uint32_t SMALL_SCREEN_WIDTH = 801;
constexpr uint32_t SMALL_SCREEN_HEIGHT = 601;
// Replaces the scale from the preferences while it applies; the preference itself is not
// rewritten, so the player's choice returns on a larger screen.
constexpr int32_t UI_SCALE_SMALL = -1;

// Live Root frames. OnCreate expects 0 and OnDestroy expects 1, because the state in this
// namespace is shared and would be mixed up by two roots.
uint32_t s_count;
// Counts OnUpdate calls, so it stands still while the Root frame is unsubscribed from
// FRAME_MSG_UPDATE during a world.
uint32_t s_framesDrawn;
// Hooks set from outside through UiRootSetScreenshot. They stay empty until then, so begin and
// isPending are tested before they are called.
UiRootScreenshot s_screenshot;

constexpr float CAPTION_BUTTON_SIZE = 21;
constexpr uint32_t FILL_ANCHORS = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP;

// Until a form places it, a frame fills its parent.
void FillParent(FrameId frame) {
    const FramePlacement fill{FILL_ANCHORS, 0, 0, 0, 0};
    FrameSetPlacement(frame, &fill);
}

// The caption buttons line up at the top-right corner, the exit button last.
void PlaceCaptionButton(FrameId button, uint32_t fromRight) {
    const float right = float(fromRight) * CAPTION_BUTTON_SIZE;
    // With the top anchor alone the vertical values run down from the top.
    const FramePlacement place{FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP, right + CAPTION_BUTTON_SIZE, CAPTION_BUTTON_SIZE,
                               right, 0};
    FrameSetPlacement(button, &place);
}

// Keeps the stored window position current. In any mode but MODE_WINDOW the handler leaves the
// preferences alone, so the last windowed position survives a spell in full screen.
void OnWindowMoved(const EventInfo*, const void*) {
    if (GrDeviceGetMode(nullptr) != MODE_WINDOW)
        return;
    PrefSetValue(PREF_VALUE_WINDOW_POS_X, GrDeviceGetModeMetric(nullptr, MODE_WINDOW, GR_METRIC_WINDOW_X));
    PrefSetValue(PREF_VALUE_WINDOW_POS_Y, GrDeviceGetModeMetric(nullptr, MODE_WINDOW, GR_METRIC_WINDOW_Y));
}

// The messages a world's start and end switch on and off.
const uint32_t s_pregameMsgs[] = {FRAME_MSG_UPDATE, UI_MSG_CHAR_LISTS_CLEARED, UI_MSG_AGENT_INIT_REPORTING};

// The chat lines the log keeps while a world is entered and shown.
const uint32_t s_chatMsgs[] = {UI_MSG_CHAT_MESSAGE, CharWorldUi::UI_MSG_AGENT_CHAT_MESSAGE,
                               CharWorldUi::UI_MSG_CHAT_NAMED_MESSAGE, CharWorldUi::UI_MSG_PLAYER_CHAT_MESSAGE};
// Guild and party changes: the names offered for completion follow them.
const uint32_t s_guildMsgs[] = {UI_MSG_GUILD_INFO,          UI_MSG_GUILD_CLEARED,      UI_MSG_GUILD_MEMBER_ADDED,
                                UI_MSG_GUILD_MEMBER_REMOVED, UI_MSG_GUILD_MEMBER_UPDATED, UI_MSG_PARTY_OWN_SET,
                                UI_MSG_PARTY_PLAYER_ADDED,  UI_MSG_PARTY_PLAYER_REMOVED};

// A chat line as the log keeps it: the speaker before the words.
constexpr uint32_t TEXT_SPEAKER_SAYS = 1643;
constexpr uint32_t TEXT_SPEAKER_SAYS_TO_OBSERVERS = 1644;
constexpr uint32_t TEXT_NAME_AND_TAG = 2067;
constexpr uint32_t CHANNEL_TEAM = 11;

// Joins speaker and words into one coded line. The speaker fills the first parameter, as a literal
// or as a coded segment according to speakerKind, the words fill segment slot FIRST + 1, and the
// closing 0u ends the parameter list. A null speaker, null words or a failed encode drops the line
// without a trace.
void AppendSpoken(uint32_t textId, uint32_t channel, uint32_t speakerKind, const char16_t* speaker,
                  const char16_t* codedText) {
    if (!speaker || !codedText)
        return;
    const char16_t* line = TextEncode(textId, speakerKind, speaker, TEXT_PARAM_SEGMENT_FIRST + 1, codedText, 0u);
    if (line)
        UiGetShellSocial().chatAppend(line, channel);
}

// A chat line of any of the four kinds into the log: the record is the
// sender's, as it broadcast it.
void AppendChatLine(uint32_t msgId, const void* msg) {
    const UiShellSocial& social = UiGetShellSocial();
    if (!msg)
        return;
    // This kind carries a complete coded line, so it goes to the log as it is; the other kinds
    // have to be put together with their speaker first.
    if (msgId == UI_MSG_CHAT_MESSAGE) {
        const auto* line = static_cast<const UiMsgChatMessage*>(msg);
        if (line->codedText)
            social.chatAppend(line->codedText, line->channel);
    } else if (msgId == CharWorldUi::UI_MSG_AGENT_CHAT_MESSAGE) {
        const auto* line = static_cast<const CharWorldUi::UiMsgAgentChatMessage*>(msg);
        AppendSpoken(TEXT_SPEAKER_SAYS, line->channel, TEXT_PARAM_SEGMENT_FIRST, line->codedSpeaker, line->codedText);
    } else if (msgId == CharWorldUi::UI_MSG_CHAT_NAMED_MESSAGE) {
        // The sender's name and guild tag are plain text from another
        // player: shown as they stand, never read as coded text.
        const auto* line = static_cast<const CharCliChatNamedMsg*>(msg);
        // A missing sender becomes an empty name instead of dropping the line, since AppendSpoken
        // would reject a null speaker.
        const std::u16string name = CommCliLiteral(line->sender ? line->sender : u"");
        // Without a guild tag the plain name is the speaker, passed as a literal. With one, name
        // and tag are first encoded together; the result is coded text, so it must then be passed
        // as a segment and not as a literal.
        if (!line->data || !line->data[0]) {
            AppendSpoken(TEXT_SPEAKER_SAYS, line->channel, TEXT_PARAM_LITERAL_FIRST, name.c_str(), line->codedText);
            return;
        }
        const std::u16string tag = CommCliLiteral(line->data);
        const char16_t* tagged = TextEncode(TEXT_NAME_AND_TAG, TEXT_PARAM_LITERAL_FIRST, name.c_str(),
                                            TEXT_PARAM_LITERAL_FIRST + 1, tag.c_str(), 0u);
        if (!tagged)
            return;
        // The encoded speaker is copied because AppendSpoken calls TextEncode again; the copy
        // keeps the speaker valid whatever that call does with its earlier result.
        const std::u16string speaker = tagged;
        AppendSpoken(TEXT_SPEAKER_SAYS, line->channel, TEXT_PARAM_SEGMENT_FIRST, speaker.c_str(), line->codedText);
    } else if (msgId == CharWorldUi::UI_MSG_PLAYER_CHAT_MESSAGE) {
        const auto* line = static_cast<const CharCliChatPlayerMsg*>(msg);
        // An observer's team line gets its own wording: on channel 11 with isObserver() true the
        // text is 1644, while on any other channel, or for a non-observer, it is 1643.
        const uint32_t textId = line->channel == CHANNEL_TEAM && social.isObserver() ? TEXT_SPEAKER_SAYS_TO_OBSERVERS
                                                                                     : TEXT_SPEAKER_SAYS;
        AppendSpoken(textId, line->channel, TEXT_PARAM_SEGMENT_FIRST, social.playerCodedName(line->playerId),
                     line->codedText);
    }
}

// The Root frame's message dialogs (quit, web link, account notice) have no
// name a form could place: the Root frame keeps them in its middle at the
// size they ask for. A dialog grows once its texts are decoded, which lays
// the Root frame out again.
FrameId MakeMessageDialog(FrameId parent, uint32_t styles, int32_t code) {
    FrameId dialog = FrameCreate(parent, styles | FRAME_STYLE_RELAYOUT_PARENT, code, UiDlgMsgProc, 0, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    return dialog;
}

void CentreMessageDialogs(FrameId root, FrameSize area) {
    for (int32_t code : {UI_ROOT_CHILD_QUIT, UI_ROOT_CHILD_URL_CONFIRM, UI_ROOT_CHILD_ACCOUNT_NOTICE})
        UiCtlDlgCentre(FrameGetChild(root, code), area);
}

// Frame messages take a non-const pointer, hence the cast; the text is input for the dialog, not a
// buffer to fill.
void SetDialogText(FrameId dialog, uint32_t msgId, const char16_t* coded) {
    FrameSendMsg(dialog, msgId, const_cast<char16_t*>(coded), nullptr);
}

// State of the one Root frame. Its lifetime is that of the frame: UiCtlInstance keeps it behind
// hdr->param, and UiRootProc checks that pointer before it calls OnBus or OnScreenChanged
// directly.
class CUiRoot : public CUiFrame {
public:
    void OnCreate(uintptr_t) override;
    void OnDestroy() override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnKeyDown(const FrameMsgKey* key) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnUpdate(const void* update) override;

    void OnBus(uint32_t msgId, void* msg, void* out);
    void OnScreenChanged();

private:
    void OpenUrl(const char* url);
    void SubscribePregame(bool on);
    void SubscribeChat(bool on);

    std::string m_urlCopy;   // the address the confirmation asks about
    // Kind of the address in m_urlCopy, kept so that the "don't ask again" box switches off the
    // warning for that kind and leaves the other one on.
    bool m_urlWiki = false;
    // Last value sent with UI_MSG_SHOW_STORE_NOTICE, or 1 once the player has confirmed the
    // notice. Other code reads it through UI_MSG_SHOW_STORE_NOTICE_GET.
    uint32_t m_accountNotice = 0;
    // True while KEY_HIDE_UI has switched frame input off; OnDestroy needs it to know whether
    // input must be switched back on.
    bool m_uiHidden = false;
};

// Sets up the frame in its state before any world: the messages of s_pregameMsgs are subscribed
// from the start, while the chat messages wait for UI_MSG_GAME_ENTER. The children are created
// before the form is applied, so that the form can find them by name and override the placements
// given here.
void CUiRoot::OnCreate(uintptr_t) {
    ASSERT_MSG(!s_count++, "!s_count++");
    s_framesDrawn = 0;
    UiDnStatSetEnabled(true);
    EventAddHandler(EVENT_WINDOW_MOVED, OnWindowMoved, 0);
    FrameRegisterKey(m_frameId, KEY_CMD_SCREENSHOT, 5);
    FrameRegisterKey(m_frameId, KEY_CMD_ALT_LANGUAGE, 5);
    FrameRegisterKey(m_frameId, KEY_HIDE_UI, 41);
    FrameRegisterKey(m_frameId, KEY_NET_GRAPH, 33);
    for (uint32_t msgId : {UI_MSG_CHAR_LISTS_CLEARED, UI_MSG_AGENT_INIT_REPORTING, UI_MSG_GAME_ENTER,
                           UI_MSG_SHELL_RESET, UI_MSG_RATING_TIMER_START, UI_MSG_RATING_TIMER_STOP,
                           UI_MSG_SHOW_STORE_NOTICE, UI_MSG_SHOW_STORE_NOTICE_GET, uint32_t(FRAME_MSG_UPDATE)})
        FrameSubscribeMsg(m_frameId, msgId);

    FillParent(m_frameId);
    PlaceCaptionButton(FrameCreate(m_frameId, CAPTION_STYLES, UI_ROOT_CHILD_BTN_EXIT, UiCaptionButtonProc, 0, u"BtnExit"), 0);
    PlaceCaptionButton(FrameCreate(m_frameId, CAPTION_RESTORE_STYLES, UI_ROOT_CHILD_BTN_RESTORE, UiCaptionButtonProc, 0,
                                   u"BtnRestore"),
                       1);
    PlaceCaptionButton(FrameCreate(m_frameId, CAPTION_MIN_STYLES, UI_ROOT_CHILD_BTN_MIN, UiCaptionButtonProc, 0, u"BtnMin"),
                       2);
    FrameId game = FrameCreate(m_frameId, 0, UI_ROOT_CHILD_GAME, UiGameProc, 0, u"Game");
    FillParent(game);
    FrameSetPriority(game, -1);
    // Adds the quit and options handling to this same frame, so its keys and messages pass through
    // UiRootOptionsProc as well as UiRootProc.
    FrameAddClass(m_frameId, UiRootOptionsProc, 0);
    FrameApplyForm(m_frameId, u"UiRoot");

    FrameSubscribeMsg(m_frameId, UI_MSG_OPEN_URL);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_SCREEN_CHANGED);
    for (uint32_t msgId : s_guildMsgs)
        FrameSubscribeMsg(m_frameId, msgId);
    // No screen change need arrive after creation, so the first UI scale is worked out here.
    OnScreenChanged();
}

void CUiRoot::OnDestroy() {
    ASSERT_MSG(!--s_count, "!--s_count");
    LogMsg(LOG_SEVERITY_INFO, "Ui: %u frames drawn by the UI", s_framesDrawn);
    EventRemoveHandler(EVENT_WINDOW_MOVED, OnWindowMoved);
    // FrameEnableInput names no frame: the switch outlives this one. A Root frame destroyed while
    // the UI is hidden would otherwise leave input off for whatever comes next.
    if (m_uiHidden)
        FrameEnableInput(1);
    UiGetShellSocial().chatEnd();
}

void CUiRoot::SubscribeChat(bool on) {
    for (uint32_t msgId : s_chatMsgs) {
        if (on)
            FrameSubscribeMsg(m_frameId, msgId);
        else
            FrameUnsubscribeMsg(m_frameId, msgId);
    }
}

// Off when a world starts, on again at a shell reset. The list holds FRAME_MSG_UPDATE, so this
// also stops and restarts OnUpdate with its polling. The two world-start messages are in it too,
// so after the first of them the Root frame hears neither until the next reset.
void CUiRoot::SubscribePregame(bool on) {
    for (uint32_t msgId : s_pregameMsgs) {
        if (on)
            FrameSubscribeMsg(m_frameId, msgId);
        else
            FrameUnsubscribeMsg(m_frameId, msgId);
    }
}

void CUiRoot::OnUpdate(const void* update) {
    // While no world is shown nothing else drives the download's writes,
    // the text cache and the sound engine from frame to frame: without the
    // poll, content the loading screen waits for never lands in the archive.
    const FrameMsgTick* tick = static_cast<const FrameMsgTick*>(update);
    const float seconds = tick ? tick->smoothed : 0.0f;
    DownloadPoll();
    // The frame time is given in seconds and passed on in whole milliseconds, rounded to the
    // nearest: 0.0166 s gives 16.6 + 0.5 = 17.1, so 17. A missing tick or a time that is not
    // positive gives 0, which also keeps a negative float out of the unsigned conversion.
    TextUpdate(seconds > 0 ? uint32_t(seconds * 1000.0f + 0.5f) : 0);
    SndUpdate();
    // The client core's messages leave at the send queue's pace.
    GcFlushMessages(GC_FLUSH_INTERVAL_MS);
    ++s_framesDrawn;
}

void CUiRoot::OnKeyDown(const FrameMsgKey* key) {
    if (key->key == KEY_CMD_ALT_LANGUAGE)
        UiLanguageHoldKeyDown();
    if (key->key == KEY_CMD_SCREENSHOT && s_screenshot.begin) {
        // The hook gets 0 when the hide-UI modifier is held and 1 otherwise. This only starts the
        // screenshot; the picture is taken in UiRootProc when FRAME_MSG_RENDER_DONE arrives, after
        // a frame has been drawn in the requested way.
        s_screenshot.begin(key->modifiers & UI_ROOT_SCREENSHOT_HIDE_UI ? 0 : 1);
        // The frame system says when the next frame is drawn.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER_DONE);
    }
    if (key->key == KEY_HIDE_UI && key->modifiers == HIDE_UI_MODIFIERS) {
        // Flag and input switch change together, so a second press undoes the first.
        m_uiHidden = !m_uiHidden;
        FrameEnableInput(!m_uiHidden);
    }
}

// Runs on each layout, including those caused by a dialog that grew. Centring comes before the
// early returns below, since the dialogs need it even when there is no graphics device or the mode
// is neither full screen nor window.
void CUiRoot::OnLayout(const FrameMsgSize* size) {
    CentreMessageDialogs(m_frameId, {size->width, size->height});
    // The display mode may have changed with the size: the caption buttons
    // and the stored sizes follow it.
    if (!GrDeviceIsCreated())
        return;
    const uint32_t mode = GrDeviceGetMode(nullptr);
    if (mode != MODE_FULLSCREEN && mode != MODE_WINDOW)
        return;
    // Read from the window mode even in full screen, so the borderless preference is kept up to
    // date in both modes.
    const uint32_t borderless = GrDeviceGetModeMetric(nullptr, MODE_WINDOW, GR_METRIC_FILL);
    // The caption buttons show in full screen and in a borderless window; in an ordinary window
    // they are hidden.
    const uint32_t show = mode == MODE_FULLSCREEN || borderless;
    for (int32_t code : {UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN})
        if (FrameId button = FrameGetChild(m_frameId, code))
            FrameShow(button, show);
    PrefSetFlag(PREF_FLAG_WINDOWED, mode == MODE_WINDOW);
    PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, borderless);
    const uint32_t width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_BACK_BUFFER_X);
    const uint32_t height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_BACK_BUFFER_Y);
    // A size of zero in either direction is not stored, so the last usable size stays in the
    // preferences.
    if (!width || !height)
        return;
    // Each mode has its own pair of preferences. A 1280 by 720 window goes to the window size and
    // leaves the full-screen size as it was.
    PrefSetValue(mode == MODE_FULLSCREEN ? PREF_VALUE_SCREEN_SIZE_X : PREF_VALUE_WINDOW_SIZE_X, width);
    PrefSetValue(mode == MODE_FULLSCREEN ? PREF_VALUE_SCREEN_SIZE_Y : PREF_VALUE_WINDOW_SIZE_Y, height);
}

// Picks the UI scale for the current screen. At 800 by 600 the width is below 801, so the small
// scale applies; 1024 by 600 gets it too because of its height, while 801 by 601 keeps the
// preference. A width of 0 means no usable size, and the preference is kept.
void CUiRoot::OnScreenChanged() {
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    int32_t scale = PrefGetEnum(PREF_ENUM_UI_SCALE);
    if (screen.width > 0 && (screen.width < SMALL_SCREEN_WIDTH || screen.height < SMALL_SCREEN_HEIGHT))
        scale = UI_SCALE_SMALL;
    // Setting the scale is skipped when nothing changes, which avoids needless work when this runs
    // again for the same screen.
    if (scale != FrameGetUiScale())
        FrameSetUiScale(scale);
}

// Opens the address at once if the warning for its kind is switched off, otherwise asks first. The
// address must be non-null and non-empty. While the dialog is open the address lives in m_urlCopy,
// because the sender's pointer is not kept past this call.
void CUiRoot::OpenUrl(const char* url) {
    ASSERT_MSG(url, "url");
    ASSERT_MSG(url[0], "url[0]");
    const bool wiki = UiIsWikiUrl(url);
    if (!PrefGetFlag(wiki ? UI_PREF_FLAG_WARN_URL_WIKI : UI_PREF_FLAG_WARN_URL_GENERIC)) {
        UiRootOpenUrlNow(url);
        return;
    }
    // The old dialog has to go before the new address is stored: its NOTIFY_DESTROYING clears
    // m_urlCopy and would wipe the new one.
    if (FrameId old = FrameGetChild(m_frameId, UI_ROOT_CHILD_URL_CONFIRM))
        FrameDestroy(old);
    m_urlCopy = url;
    m_urlWiki = wiki;
    FrameId dialog = MakeMessageDialog(m_frameId, URL_DIALOG_STYLES, UI_ROOT_CHILD_URL_CONFIRM);
    FrameSendMsg(dialog, DLG_MSG_MSG_SET_CHECKED, nullptr, nullptr);
    TArray<char16_t> text;
    const char16_t* coded = TextEncodeBufId(&text, TEXT_URL_CONFIRM);
    if (wiki) {
        TextAppendBufId(&text, TEXT_PARAGRAPH);
        // The pointer is taken from the last append, so it does not rely on the array keeping its
        // storage in place while it grows.
        coded = TextAppendBufId(&text, TEXT_URL_WIKI_NOTE);
    }
    SetDialogText(dialog, DLG_MSG_MSG_SET_TEXT, coded);
    SetDialogText(dialog, DLG_MSG_MSG_SET_BTN3_TEXT, TextEncodeId(TEXT_URL_DONT_ASK));
    SetDialogText(dialog, DLG_MSG_MSG_SET_BTN5_TEXT, TextEncodeId(TEXT_OK));
    SetDialogText(dialog, DLG_MSG_MSG_SET_BTN2_TEXT, TextEncodeId(TEXT_CANCEL));
}

// Handles the caption buttons and the web link and account dialogs. The quit dialog's buttons are
// handled in UiRootOptionsProc and end in the default case here.
void CUiRoot::OnChildNotify(const FrameNotifyMsg* notify) {
    const UiShellServices& services = UiGetShellServices();
    switch (notify->childCode) {
    case UI_ROOT_CHILD_BTN_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            services.requestExit();
        return;
    case UI_ROOT_CHILD_BTN_RESTORE:
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED || !GrDeviceIsCreated())
            return;
        // From a borderless window this clears the fill and stays in window mode; from any other
        // mode it switches to window mode. The preferences are not touched here, they follow in
        // OnLayout.
        if (GrDeviceGetMode(nullptr) == MODE_WINDOW)
            GrDeviceSetModeMetric(nullptr, MODE_WINDOW, GR_METRIC_FILL, 0);
        else
            GrDeviceSetMode(nullptr, MODE_WINDOW);
        return;
    case UI_ROOT_CHILD_BTN_MIN:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            services.minimiseGameWindow();
        return;
    case UI_ROOT_CHILD_URL_CONFIRM:
        if (notify->notifyId == NOTIFY_DESTROYING) {
            m_urlCopy.clear();
        } else if (notify->notifyId == DLG_MSG_NOTIFY_BTN2) {
            ASSERT_MSG(!m_urlCopy.empty(), "urlCopy");
            FrameBroadcastMsg(UI_MSG_URL_DECLINED, m_urlCopy.data(), nullptr);
        } else if (notify->notifyId == DLG_MSG_NOTIFY_BTN5) {
            ASSERT_MSG(!m_urlCopy.empty(), "urlCopy");
            // The box is read from the dialog itself, so this must happen before anything that
            // could close it.
            if (DlgMsgIsChecked(notify->childId))
                PrefSetFlag(m_urlWiki ? UI_PREF_FLAG_WARN_URL_WIKI : UI_PREF_FLAG_WARN_URL_GENERIC, 0);
            // Opening broadcasts UI_MSG_URL_OPENED with this pointer. Should the dialog be
            // destroyed meanwhile, m_urlCopy is cleared, so a local copy keeps the address valid
            // for the whole call.
            const std::string url = m_urlCopy;
            UiRootOpenUrlNow(url.c_str());
        }
        return;
    case UI_ROOT_CHILD_ACCOUNT_NOTICE:
        if (notify->notifyId == DLG_MSG_NOTIFY_BTN5) {
            m_accountNotice = 1;
            services.resetAccessMasks();
            // The same reset as the quit dialog's way to character select: access masks first,
            // then the broadcast with both values 1.
            UiMsgShellReset reset{1, 1};
            FrameBroadcastMsg(UI_MSG_SHELL_RESET, &reset, nullptr);
        }
        return;
    default:
        return;
    }
}

// Takes the broadcast messages the frame has subscribed to. Chat lines arrive here only between an
// entering UI_MSG_GAME_ENTER and the next one that is not entering, since that message switches
// their subscriptions.
void CUiRoot::OnBus(uint32_t msgId, void* msg, void* out) {
    switch (msgId) {
    case UI_MSG_CHAR_LISTS_CLEARED:
    case UI_MSG_AGENT_INIT_REPORTING:
        SubscribePregame(false);
        UiGetShellSocial().chatReleaseWhispers();
        return;
    case UI_MSG_SHELL_RESET:
        // Whispers are held from here until the next world starts, where chatReleaseWhispers lets
        // them go.
        UiGetShellSocial().chatHoldWhispers();
        UiGetShellServices().closeGameLink();
        SubscribePregame(true);
        return;
    case UI_MSG_GAME_ENTER: {
        // The lines the player sent in the last world are not the next
        // one's to hand on; the log runs while a world is being entered.
        const UiShellSocial& social = UiGetShellSocial();
        social.clearSentLines();
        const auto* enter = static_cast<const UiMsgGameEnter*>(msg);
        // Reconnecting counts as entering. A message without data counts as not entering, so the
        // chat subscriptions are dropped; the log itself is ended in OnDestroy.
        const bool entering = enter && (enter->entering || enter->reconnecting);
        if (entering)
            social.chatBegin();
        SubscribeChat(entering);
        return;
    }
    case UI_MSG_CHAT_MESSAGE:
    case CharWorldUi::UI_MSG_AGENT_CHAT_MESSAGE:
    case CharWorldUi::UI_MSG_CHAT_NAMED_MESSAGE:
    case CharWorldUi::UI_MSG_PLAYER_CHAT_MESSAGE:
        AppendChatLine(msgId, msg);
        return;
    case UI_MSG_GUILD_INFO:
    case UI_MSG_GUILD_CLEARED:
    case UI_MSG_GUILD_MEMBER_ADDED:
    case UI_MSG_GUILD_MEMBER_REMOVED:
    case UI_MSG_GUILD_MEMBER_UPDATED:
    case UI_MSG_PARTY_OWN_SET:
    case UI_MSG_PARTY_PLAYER_ADDED:
    case UI_MSG_PARTY_PLAYER_REMOVED:
        UiGetShellSocial().chatRefreshNames();
        return;
    case UI_MSG_OPEN_URL:
        OpenUrl(static_cast<const char*>(msg));
        return;
    case UI_MSG_SHOW_STORE_NOTICE: {
        // Zero just resets the stored value and opens no dialog. Any other value is kept for later
        // queries and replaces a notice that is already open.
        m_accountNotice = UiMsgValue(msg);
        if (!m_accountNotice)
            return;
        if (FrameId old = FrameGetChild(m_frameId, UI_ROOT_CHILD_ACCOUNT_NOTICE))
            FrameDestroy(old);
        FrameId dialog = MakeMessageDialog(m_frameId, NOTICE_DIALOG_STYLES, UI_ROOT_CHILD_ACCOUNT_NOTICE);
        SetDialogText(dialog, DLG_MSG_MSG_SET_TEXT, TextEncodeId(TEXT_ACCOUNT_NOTICE));
        SetDialogText(dialog, DLG_MSG_MSG_SET_BTN5_TEXT, TextEncodeId(TEXT_OK));
        SetDialogText(dialog, DLG_MSG_MSG_SET_BTN2_TEXT, TextEncodeId(TEXT_CANCEL));
        return;
    }
    case UI_MSG_SHOW_STORE_NOTICE_GET:
        if (out)
            *static_cast<uint32_t*>(out) = m_accountNotice;
        return;
    default:
        return;
    }
}

}  // namespace

// Entry point for the Root frame's messages. Messages from UI_MSG_FIRST up end here with 0 and do
// not go on to UiCtlInstance; of the frame system's own, only FRAME_MSG_RENDER_DONE ends here.
int32_t UiRootProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId >= UI_MSG_FIRST) {
        // The instance pointer can be empty while the frame is being set up or taken down; a
        // message arriving then is dropped.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CUiRoot>::Ptr(hdr)->OnBus(hdr->msgId, msg, out);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_SCREEN_CHANGED && hdr->param && *hdr->param)
        UiCtlInstance<CUiRoot>::Ptr(hdr)->OnScreenChanged();
    if (hdr->msgId == FRAME_MSG_RENDER_DONE) {
        // One key press asks for one picture, so the subscription ends with the first frame drawn.
        // isPending is asked because begin may not have left anything to take.
        FrameUnsubscribeMsg(hdr->frameId, FRAME_MSG_RENDER_DONE);
        if (s_screenshot.isPending && s_screenshot.isPending())
            s_screenshot.take();
        return 0;
    }
    // Holding the language key shows the other language until it is let go.
    if (hdr->msgId == FRAME_MSG_KEY_UP && static_cast<const FrameMsgKey*>(msg)->key == KEY_CMD_ALT_LANGUAGE)
        UiLanguageHoldKeyUp();
    return UiCtlInstance<CUiRoot>::Proc(hdr, msg, out);
}

// Copies the hooks, so the caller's struct need not live on. Null clears them, which makes the
// screenshot key do nothing. A set with isPending must have take as well, since take is called
// without a test of its own.
void UiRootSetScreenshot(const UiRootScreenshot* screenshot) {
    s_screenshot = screenshot ? *screenshot : UiRootScreenshot{};
}

// Opens the address without asking and tells the UI with UI_MSG_URL_OPENED, but only on success.
// OpenUrl has already made sure that the address is not empty; other callers must do the same.
void UiRootOpenUrlNow(const char* url) {
    ASSERT_MSG(url, "url");
    ASSERT_MSG(url[0], "url[0]");
    // A full-screen game would cover the browser, so the window is minimised before the address is
    // opened.
    if (UiGetShellServices().isFullScreen())
        UiGetShellServices().minimiseGameWindow();
    // The shell refuses what is not a web address: nothing was opened then.
    if (UrlOpen(url) <= 32)
        return;
    FrameBroadcastMsg(UI_MSG_URL_OPENED, const_cast<char*>(url), nullptr);
}

// A button with its own frame class: at class init it names CtlBtnProc as its base and hands the
// creation parameter through unchanged, and after that it passes everything on to that base.
int32_t UiCaptionButtonProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        FrameClassInitMsg* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = CtlBtnProc;
        init->baseCreateParam = init->createParam;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---- The quit and options dialogs ------------------------------------------------

namespace {

constexpr uint32_t KEY_CMD_QUIT = 135;
constexpr uint32_t KEY_CMD_OPTIONS = 141;
constexpr uint32_t KEY_CMD_OPTIONS_IN_GAME = 193;
constexpr uint32_t QUIT_DIALOG_STYLES = 0x354000;
constexpr uint32_t DIALOG_UNDER_GAME = 0x1000;
constexpr uint32_t OPTIONS_STYLES = 0x1020;
constexpr uint32_t OPTIONS_STYLES_IN_GAME = 0x20;
constexpr uint32_t OPTIONS_STYLES_BY_KEY = 0x2020;
constexpr uint32_t OPTIONS_DIALOG_FLAGS = 89;
constexpr uint32_t TEXT_QUIT_TITLE = 1145;
constexpr uint32_t TEXT_QUIT_EXIT = 25;
constexpr uint32_t TEXT_QUIT_CANCEL = 26;
constexpr uint32_t TEXT_QUIT_TO_CHAR_SELECT = 58772;
constexpr uint32_t TEXT_OPTIONS_TITLE = 1345;

// Set through UiRootSetOptionsClass. While it is null the options dialog cannot be opened.
FrameProc s_optionsClass;

void DestroyChild(FrameId parent, int32_t code) {
    if (FrameId child = FrameGetChild(parent, code))
        FrameDestroy(child);
}

// Asks whether to leave, except in the four states listed. An open quit dialog is replaced, so its
// buttons fit the present state. Button 4 changes its meaning: in a world it leads to character
// select and button 2 cancels, elsewhere button 4 cancels. OnQuitNotify must read the buttons the
// same way.
void OpenQuitDialog(FrameId root) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_ACCOUNT_EDIT || state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
        state == UI_STATE_GAME_FLAGGED)
        return;
    DestroyChild(root, UI_ROOT_CHILD_QUIT);
    const bool inGame = state == UI_STATE_GAME;
    FrameId dialog = MakeMessageDialog(root, QUIT_DIALOG_STYLES | (inGame ? DIALOG_UNDER_GAME : 0), UI_ROOT_CHILD_QUIT);
    FrameSetTitle(dialog, TextEncodeId(TEXT_QUIT_TITLE));
    SetDialogText(dialog, DLG_MSG_MSG_SET_BTN6_TEXT, TextEncodeId(TEXT_QUIT_EXIT));
    if (inGame) {
        SetDialogText(dialog, DLG_MSG_MSG_SET_BTN4_TEXT, TextEncodeId(TEXT_QUIT_TO_CHAR_SELECT));
        SetDialogText(dialog, DLG_MSG_MSG_SET_BTN2_TEXT, TextEncodeId(TEXT_QUIT_CANCEL));
    } else {
        SetDialogText(dialog, DLG_MSG_MSG_SET_BTN4_TEXT, TextEncodeId(TEXT_QUIT_CANCEL));
    }
}

// Closes the options dialog if it is open, otherwise opens it. Closing comes before the class
// check, so an open dialog can be closed even after the class was taken away. The in-game key has
// its own styles; without it they depend on whether a world is shown.
void ToggleOptions(FrameId root, bool byKey) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    if (FrameId open = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS)) {
        FrameDestroy(open);
        return;
    }
    if (!s_optionsClass)
        return;
    const uint32_t styles = byKey ? OPTIONS_STYLES_BY_KEY : state == UI_STATE_GAME ? OPTIONS_STYLES_IN_GAME : OPTIONS_STYLES;
    FrameId options = FrameCreate(root, styles, UI_ROOT_CHILD_OPTIONS, s_optionsClass, 0, u"Options");
    if (!options)
        return;
    FrameAddClass(options, UiCtlDlgProc, OPTIONS_DIALOG_FLAGS);
    FrameSetTitle(options, TextEncodeId(TEXT_OPTIONS_TITLE));
    FrameApplyForm(options, u"UiOptions");
}

// Carries out the choice made in the quit dialog, going by the state at the moment of the click.
// In UI_STATE_GAME button 4 sends the reset {1, 1} and button 6 sends {1, 0}; in other accepted
// states button 4 only closes the dialog. Notifications from anything but buttons 2, 4 and 6 are
// ignored.
void OnQuitNotify(FrameId root, uint32_t notifyId) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_GAME_FLAGGED)
        return;
    const bool toCharSelect = notifyId == DLG_MSG_NOTIFY_BTN4 && state == UI_STATE_GAME;
    if (notifyId == DLG_MSG_NOTIFY_BTN2 || (notifyId == DLG_MSG_NOTIFY_BTN4 && !toCharSelect)) {
        DestroyChild(root, UI_ROOT_CHILD_QUIT);
        return;
    }
    if (!toCharSelect && notifyId != DLG_MSG_NOTIFY_BTN6)
        return;
    // The dialog goes before the broadcast, so no quit question is left standing while the shell
    // resets.
    DestroyChild(root, UI_ROOT_CHILD_QUIT);
    // Access masks are reset just on the way to character select, and before the broadcast, so
    // that those who handle the reset find them already cleared.
    if (toCharSelect)
        UiGetShellServices().resetAccessMasks();
    UiMsgShellReset reset{1, toCharSelect ? 1u : 0u};
    FrameBroadcastMsg(UI_MSG_SHELL_RESET, &reset, nullptr);
    DestroyChild(root, UI_ROOT_CHILD_OPTIONS);
}

const uint32_t s_optionsMsgs[] = {UI_MSG_MISSION_CONNECTING, UI_MSG_QUIT_DIALOG_OPEN, UI_MSG_OPTIONS_TOGGLE};

}  // namespace

// Null switches the options dialog off; one that is already open stays until it is toggled or
// destroyed.
void UiRootSetOptionsClass(FrameProc proc) { s_optionsClass = proc; }

// Handles keys, messages and child notifications for the quit and options dialogs. Its three
// subscribed messages end here with 0; everything else, including the keys and notifications it
// acts on, goes on to the base proc, so CUiRoot sees those as well.
int32_t UiRootOptionsProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId root = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        for (uint32_t key : {KEY_CMD_OPTIONS_IN_GAME, KEY_CMD_OPTIONS, KEY_CMD_QUIT})
            FrameRegisterKey(root, key, 4);
        for (uint32_t msgId : s_optionsMsgs)
            FrameSubscribeMsg(root, msgId);
        break;
    case FRAME_MSG_DESTROY:
        // Must mirror the create case: a key or message added there has to be released here with
        // the same arguments.
        for (uint32_t key : {KEY_CMD_OPTIONS_IN_GAME, KEY_CMD_OPTIONS, KEY_CMD_QUIT})
            FrameUnregisterKey(root, key, 4);
        for (uint32_t msgId : s_optionsMsgs)
            FrameUnsubscribeMsg(root, msgId);
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = static_cast<const FrameMsgKey*>(msg);
        if (key->key == KEY_CMD_QUIT)
            OpenQuitDialog(root);
        else if (key->key == KEY_CMD_OPTIONS)
            ToggleOptions(root, false);
        else if (key->key == KEY_CMD_OPTIONS_IN_GAME && UiGetState() == UI_STATE_GAME)
            ToggleOptions(root, true);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == UI_ROOT_CHILD_QUIT)
            OnQuitNotify(root, notify->notifyId);
        break;
    }
    case UI_MSG_QUIT_DIALOG_OPEN:
        OpenQuitDialog(root);
        return 0;
    case UI_MSG_OPTIONS_TOGGLE:
        ToggleOptions(root, false);
        return 0;
    case UI_MSG_MISSION_CONNECTING:
        // Once a mission connection begins, both dialogs are closed, as their buttons and styles
        // were chosen for the state being left.
        DestroyChild(root, UI_ROOT_CHILD_QUIT);
        DestroyChild(root, UI_ROOT_CHILD_OPTIONS);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
