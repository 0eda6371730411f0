/*
 * Runs the chat window: a frame procedure keeps a heap record of the display state and tab, and
 * turns keys, child notifications and UI messages into state changes and sent lines. SetState
 * carries out changes of state or tab: it shows and hides children, swaps the window class, sets
 * prompt and limit, and stores preferences. CheckLine keeps the failure flags that stop Enter in
 * the message edit. A line goes from the edit through GmChatDecide to a local action or to
 * CommCliSendText. Create must make the children, the tab strip and the class slot before its
 * SetState call, which works on them.
 */
#include "ui/game/chat/gmchat.h"

#include "base/rtl/mem/array.h"
#include "base/services/url.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditautocomplete.h"
#include "engine/controls/ctlpage.h"
#include "engine/event/event.h"
#include "engine/event/osinput.h"
#include "engine/text/text.h"
#include "game/chat/chatedit.h"
#include "game/chat/chatlog.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "net/cli/gcaccount.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/chat/gmchatline.h"
#include "ui/game/chat/gmhelpguide.h"
#include "ui/game/chat/gmvote.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/shell/uiapi.h"
#include "ui/uimsg.h"

#include <cstring>

namespace {

constexpr uint32_t PREF_VALUE_CHAT_STATE = 1;
constexpr uint32_t PREF_VALUE_CHAT_TAB = 2;
constexpr uint32_t PREF_FLAG_FIRST_OUTPOST_CHAT = 47;   // set until the player first chats in an outpost
constexpr uint32_t KEY_ACTION_CHAT_COMMAND = 192;
constexpr uint32_t KEY_QUOTE = 3;
constexpr uint32_t KEY_TAB = 22;

constexpr uint32_t NOTIFY_EDIT_COLOR = 12;
constexpr uint32_t NOTIFY_EDIT_KEY = 13;
constexpr uint32_t NOTIFY_LOG_NAME = 6;
constexpr uint32_t NOTIFY_BUTTON_CLICKED = 6;
constexpr uint32_t NOTIFY_PAGE_CHOSEN = 6;

constexpr uint32_t STRING_NAME_HINT = 730;
constexpr uint32_t STRING_WHISPER_HINT = 729;
constexpr uint32_t STRING_OUTPOST_HINT = 728;
constexpr uint32_t STRING_INSERT_REFUSED = 63457;
constexpr uint32_t CHANNEL_REFUSAL = 7;
constexpr uint32_t URL_ID_WIKI = 20;
constexpr uint32_t URL_CHARS = 256;

constexpr uint32_t TAB_FLAG_NOT_OBSERVING = 1;
constexpr uint32_t TAB_FLAG_GUILD = 2;
// The flags disable a tab without leaving it out of the strip: TAB_FLAG_NOT_OBSERVING for an
// observer, TAB_FLAG_GUILD while the window's hasGuild is zero.
struct ChatTabRow {
    uint32_t tab;
    uint32_t flags;
};
// In the order of the tab strip.
constexpr ChatTabRow CHAT_TABS[GM_CHAT_TABS] = {
    {0, TAB_FLAG_NOT_OBSERVING}, {2, TAB_FLAG_GUILD}, {3, 0}, {4, TAB_FLAG_NOT_OBSERVING}, {1, TAB_FLAG_GUILD}, {5, 0},
};

// Allocated on FRAME_MSG_CREATE and deleted on FRAME_MSG_DESTROY. The frame's param slot holds the
// pointer.
struct GmChatWindow {
    FrameId frameId;
    // Set with the first line sent as chat, so SendLine stores the tab preference once per window.
    uint32_t sentOnce;
    // GM_CHAT_STATE_NONE until the first SetState, and briefly in RebuildTabs to force a full
    // pass.
    uint32_t m_state;
    uint32_t m_tab;
    // The class slot whose procedure SetState swaps between active and passive.
    uint32_t classSlot;
    // Result of the last CheckLine; while it is not zero, Enter in the message edit sends nothing.
    uint32_t textFailureFlags;
    // Starts at 1, so the guild tabs stay enabled until a guild-cleared message arrives.
    uint32_t hasGuild;
};

// Null when the frame has no param slot or the slot holds zero, as it does after destruction;
// GmChatProc then leaves the message to the base procedure.
GmChatWindow* Window(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<GmChatWindow*>(*hdr->param) : nullptr;
}
FrameId Child(const GmChatWindow* w, int32_t code) { return FrameGetChild(w->frameId, code); }

// The edit's text; empty for a missing edit.
struct EditText {
    // Zero-filled because Length scans for the terminator and has no bound of its own.
    char16_t text[GM_CHAT_LINE_MAX + 8] = {};
    uint32_t Length() const {
        uint32_t n = 0;
        while (text[n])
            ++n;
        return n;
    }
};
EditText ReadEdit(FrameId edit) {
    EditText out;
    if (edit)
        CtlEditGetText(edit, out.text, sizeof(out.text) / sizeof(out.text[0]));
    return out;
}

bool IsObserver() { return MissionCliIsObserver(); }
bool InOutpost() { return MissionCliGetMap() == MISSION_MAP_OUTPOST; }
// Drives both the prompt in SetState and the typing state that Create prefers to a collapsed one.
// SendLine clears the flag, which ends both.
bool OutpostHint() { return InOutpost() && PrefGetFlag(PREF_FLAG_FIRST_OUTPOST_CHAT); }

// The cap bounds what MessageMax subtracts: an overlong name costs the message no more than
// GM_CHAT_NAME_MAX characters.
uint32_t NameLength(const GmChatWindow* w) {
    const uint32_t length = ReadEdit(Child(w, GM_CHAT_CHILD_EDIT_NAME)).Length();
    return length < GM_CHAT_NAME_MAX ? length : GM_CHAT_NAME_MAX;
}

// On the whisper tab name and message share one limit: an eight-character name leaves
// GM_CHAT_INSERT_MAX - 8 for the message. On other tabs the name edit's content does not count.
uint32_t MessageMax(const GmChatWindow* w, uint32_t tab) {
    return tab == GM_CHAT_TAB_WHISPER ? GM_CHAT_INSERT_MAX - NameLength(w) : GM_CHAT_MESSAGE_MAX;
}

// Has to run again whenever the name changes, as the whisper limit depends on its length and the
// edit would otherwise keep the old one.
void SetMessageMax(const GmChatWindow* w, uint32_t tab) {
    if (FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE))
        CtlEditSetMaxChars(edit, MessageMax(w, tab) + 1);
}

void Focus(FrameId frameId) {
    if (frameId)
        FrameSetFocus(frameId);
}

// An empty selection at the text's length puts the caret behind the last character, so typing
// continues the text.
void FocusAtEnd(FrameId edit) {
    if (!edit)
        return;
    FrameSetFocus(edit);
    const uint32_t length = CtlEditGetTextLength(edit);
    CtlEditSetSelection(edit, length, length);
}

// Focus is released only if it lies inside this window, so closing the chat does not take it from
// a control elsewhere.
void DropFocus(const GmChatWindow* w) {
    const FrameId focus = FrameGetFocus();
    if (focus && FrameContains(w->frameId, focus))
        FrameSetFocus(0);
}

bool PageExists(const GmChatWindow* w, uint32_t tab) {
    const FrameId tabs = Child(w, GM_CHAT_CHILD_TABS);
    if (!tabs || tab >= GM_CHAT_TABS)
        return false;
    // Starts at zero, so a strip that writes no answer counts as having no such page.
    FrameId page = 0;
    FrameSendMsg(tabs, CTL_PAGE_MSG_GET_PAGE_FRAME, reinterpret_cast<void*>(uintptr_t(tab)), &page);
    return page != 0;
}

bool PageEnabled(const GmChatWindow* w, uint32_t tab) {
    if (!PageExists(w, tab))
        return false;
    uint32_t enabled = 0;
    FrameSendMsg(Child(w, GM_CHAT_CHILD_TABS), CTL_PAGE_MSG_IS_PAGE_ENABLED, reinterpret_cast<void*>(uintptr_t(tab)),
                 &enabled);
    return enabled != 0;
}

// The fallback goes by tab number, not by place in the strip. For an observer without a guild tabs
// 0, 1 and 2 are disabled, so an unavailable wish ends at tab 3. The assertion is reached when no
// tab is enabled.
uint32_t ChooseTab(const GmChatWindow* w, uint32_t wanted) {
    if (PageEnabled(w, wanted))
        return wanted;
    for (uint32_t tab = 0; tab < GM_CHAT_TABS; ++tab)
        if (PageEnabled(w, tab))
            return tab;
    ErrorAssert("chosenTab != CHAT_TABS", __FILE__, __LINE__);
    return 0;
}

// Takes the tab as an argument because SetState calls it before m_tab holds the new one. It has to
// follow each change of text, tab or name made from code, or Enter would be judged by stale flags.
void CheckLine(GmChatWindow* w, uint32_t tab) {
    if (tab >= GM_CHAT_TABS)
        return;
    const FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    if (!edit)
        return;
    const EditText message = ReadEdit(edit);
    bool allScripts = true;
    // Public channels keep to the region's scripts; no map lifts that rule
    // for this client yet.
    if (GmChatIsPublicCommType(GmChatTabGetCommType(tab)) && !IsObserver())
        allScripts = false;
    uint32_t marks[GM_CHAT_LINE_MAX] = {};
    uint32_t markCount = 0;
    const uint32_t flags = GmChatCheckText(message.text, int(GcGetCurrentRegion()), allScripts, marks, &markCount);
    CtlEditSetCharMarks(edit, markCount, markCount ? marks : nullptr);
    // The tip is sent only when the flags change. The marks above go out on every check, since
    // their positions can move while the flags stay the same.
    if (flags != w->textFailureFlags) {
        w->textFailureFlags = flags;
        FrameSendMsg(edit, GM_CHAT_EDIT_MSG_SET_TIP, reinterpret_cast<void*>(uintptr_t(GmChatTipForFailure(flags))),
                     nullptr);
    }
}

void SelectPage(const GmChatWindow* w, uint32_t tab) {
    if (PageExists(w, tab))
        FrameSendMsg(Child(w, GM_CHAT_CHILD_TABS), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(tab)),
                     nullptr);
}

// State and tab are checked before a child is touched, so a refused call leaves the window as it
// was. m_state and m_tab keep their old values to the end, because the page selection and the
// preference writes compare against them.
void SetState(GmChatWindow* w, uint32_t state, uint32_t tab) {
    if (state == w->m_state && tab == w->m_tab)
        return;
    const FrameId frameId = w->frameId;
    // Collapsed shows none of the three, typing shows tabs and edits, and active adds the filters.
    bool filters = false, tabs = false, edits = false;
    switch (state) {
    case GM_CHAT_STATE_COLLAPSED:
        break;
    case GM_CHAT_STATE_ACTIVE:
        filters = tabs = edits = true;
        break;
    case GM_CHAT_STATE_TYPING:
        tabs = edits = true;
        break;
    default:
        ErrorAssert("No valid case for switch variable 'state'", __FILE__, __LINE__);
        return;
    }
    // The tab matters only where edits are shown; a collapsed window is accepted with any tab
    // value.
    if (edits && tab >= GM_CHAT_TABS) {
        ErrorAssert("No valid case for switch variable 'tab'", __FILE__, __LINE__);
        return;
    }
    if (FrameId child = Child(w, GM_CHAT_CHILD_FILTERS))
        FrameShow(child, filters);
    if (FrameId child = Child(w, GM_CHAT_CHILD_TABS))
        FrameShow(child, tabs);
    if (FrameId child = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE))
        FrameShow(child, edits);
    if (FrameId child = Child(w, GM_CHAT_CHILD_EDIT_NAME))
        FrameShow(child, edits && tab == GM_CHAT_TAB_WHISPER);
    // A collapsed window keeps its last form, as it has no visible edit to place.
    if (edits)
        FrameApplyForm(frameId, tab == GM_CHAT_TAB_WHISPER ? u"GmChat-NameAndMessage" : u"GmChat-MessageOnly");

    // Create leaves the log hidden; from the first SetState on it is shown in each state,
    // collapsed included.
    if (FrameId log = Child(w, GM_CHAT_CHILD_LOG)) {
        FrameShow(log, 1);
        FrameSendMsg(log, GM_CHAT_LOG_MSG_SET_ACTIVE, reinterpret_cast<void*>(uintptr_t(state == GM_CHAT_STATE_ACTIVE)),
                     nullptr);
    }
    // Typing shares the passive class with collapsed; only the active state lets hit tests and
    // layer painting through to the base procedure.
    FrameSetClass(frameId, w->classSlot,
                  state == GM_CHAT_STATE_ACTIVE ? GmChatActiveClassProc : GmChatPassiveClassProc, 0);
    FrameInvalidate(frameId);
    FrameInvalidateLayout(frameId);

    if (FrameId button = Child(w, GM_CHAT_CHILD_STATE_BUTTON))
        FrameSendMsg(button, GM_CHAT_BTN_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t(state)), nullptr);
    if (FrameId strip = Child(w, GM_CHAT_CHILD_TABS))
        FrameSendMsg(strip, GM_CHAT_PAGE_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t(state)), nullptr);

    if (FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE)) {
        // The whisper hint goes before the outpost hint. The prompt is null in the remaining
        // cases, including a collapsed window.
        const char16_t* caption = nullptr;
        if (edits)
            caption = tab == GM_CHAT_TAB_WHISPER ? TextEncodeId(STRING_WHISPER_HINT)
                      : OutpostHint()             ? TextEncodeId(STRING_OUTPOST_HINT)
                                                  : nullptr;
        CtlEditSetPrompt(edit, caption);
        FrameSendMsg(edit, GM_CHAT_EDIT_MSG_INVALIDATE, nullptr, nullptr);
        CtlEditSetMaxChars(edit, MessageMax(w, tab) + 1);
    }
    // Another tab can apply other script rules to the same text, so the text is judged again for
    // the new tab.
    CheckLine(w, tab);
    if (tab != w->m_tab)
        SelectPage(w, tab);
    if (state != GM_CHAT_STATE_NONE && state != w->m_state)
        PrefSetValue(PREF_VALUE_CHAT_STATE, state);
    // The first SetState finds m_tab at GM_CHAT_TAB_NONE and writes nothing, so a tab that Create
    // had to substitute does not overwrite the stored choice.
    if (w->m_tab != GM_CHAT_TAB_NONE && w->m_tab != tab)
        PrefSetValue(PREF_VALUE_CHAT_TAB, tab);
    w->m_state = state;
    w->m_tab = tab;
}

// Keys and whispers open a collapsed window just as far as typing; an open window keeps its state.
uint32_t OpenState(const GmChatWindow* w) {
    return w->m_state == GM_CHAT_STATE_COLLAPSED ? GM_CHAT_STATE_TYPING : w->m_state;
}

// The pages have no content of their own: the strip serves to choose a tab, and the log is a
// separate child of the window.
int32_t PageBodyProc(const FrameMsgHdr* hdr, void* msg, void* out) { return FrameCallBaseProc(hdr, msg, out); }

// Replaces the whole strip and carries the selected page and the visibility over. Create uses it
// for the first strip, and later calls follow guild, preference and similar changes that decide
// which tabs are enabled.
void RebuildTabs(GmChatWindow* w) {
    int32_t selected = int32_t(GM_CHAT_TAB_NONE);
    uint32_t shown = 1;
    if (FrameId old = Child(w, GM_CHAT_CHILD_TABS)) {
        // Selection and visibility have to be read before FrameDestroy removes the strip that
        // holds them.
        FrameSendMsg(old, CTL_PAGE_MSG_GET_CURRENT, nullptr, &selected);
        shown = FrameIsShown(old);
        FrameDestroy(old);
    }
    const FrameId strip = FrameCreate(w->frameId, 0, GM_CHAT_CHILD_TABS, GmChatPageProc, 0, u"Tabs");
    if (!strip)
        return;
    FrameSetPriority(strip, -1);
    FrameApplyForm(w->frameId, u"GmChat");
    const bool observer = IsObserver();
    for (const ChatTabRow& row : CHAT_TABS) {
        // tabParam lives for one turn of the loop, so the pointer to it in desc is good only
        // during CtlPageAddPage.
        const CtlBtnCreateParam tabParam{TextEncodeId(GmChatTabLabel(row.tab, observer))};
        // The page's code is the tab number and not its position, so messages to the strip can
        // name a tab directly: the fifth page answers to 1.
        const CtlPageDesc desc{reinterpret_cast<uintptr_t>(&tabParam), 0, intptr_t(row.tab), PageBodyProc, 0};
        CtlPageAddPage(strip, &desc);
        if (((row.flags & TAB_FLAG_NOT_OBSERVING) && observer) || ((row.flags & TAB_FLAG_GUILD) && !w->hasGuild))
            FrameSendMsg(strip, CTL_PAGE_MSG_DISABLE_PAGE, reinterpret_cast<void*>(uintptr_t(row.tab)), nullptr);
    }
    // A page that the new conditions disable is not selected again; ChooseTab finds another one
    // below.
    if (selected >= 0 && PageEnabled(w, uint32_t(selected)))
        SelectPage(w, uint32_t(selected));
    FrameShow(strip, shown);
    if (w->m_state != GM_CHAT_STATE_NONE) {
        // The strip was made anew: the state's settings go to it again.
        const uint32_t tab = ChooseTab(w, w->m_tab);
        const uint32_t state = w->m_state;
        // Without this SetState would return at once for an unchanged state and tab, and the new
        // strip would miss its settings. It also means that the state preference is written again.
        w->m_state = GM_CHAT_STATE_NONE;
        const uint32_t keptTab = w->m_tab;
        SetState(w, state, tab);
        // SetState selects a page only when the tab differs from m_tab, so an unchanged tab still
        // has to be selected on the new strip.
        if (keptTab == tab)
            SelectPage(w, tab);
    }
}

void EmptyMessage(GmChatWindow* w) {
    if (FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE)) {
        CtlEditSetText(edit, u"");
        // Clears the marks and failure flags of the removed text, which would otherwise still
        // block Enter.
        CheckLine(w, w->m_tab);
    }
}

void SetName(GmChatWindow* w, const char16_t* name) {
    const FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_NAME);
    if (!edit)
        return;
    char16_t bounded[GM_CHAT_NAME_MAX + 1];
    GmChatCopyBounded(bounded, name, GM_CHAT_NAME_MAX);
    CtlEditSetText(edit, bounded);
    // The new name's length changes the whisper limit, so the limit and the check follow the text
    // directly.
    SetMessageMax(w, w->m_tab);
    CheckLine(w, w->m_tab);
}

// Takes the name from the argument, else keeps what the name edit holds, else uses the last
// whispered name. If none of these exists, focus goes to the name edit; otherwise it goes to the
// message.
void StartWhisper(GmChatWindow* w, const char16_t* name) {
    if (!PageEnabled(w, GM_CHAT_TAB_WHISPER))
        return;
    // Comes before the focus calls, because it is what shows the name and message edits.
    SetState(w, OpenState(w), GM_CHAT_TAB_WHISPER);
    EmptyMessage(w);
    const FrameId nameEdit = Child(w, GM_CHAT_CHILD_EDIT_NAME);
    if (name && name[0]) {
        char16_t trimmed[GM_CHAT_NAME_MAX + 1];
        // This call is given the buffer's full size, while GmChatCopyBounded is given the size
        // less one.
        ChatTrimName(trimmed, name, GM_CHAT_NAME_MAX + 1);
        SetName(w, trimmed);
    } else if (!ReadEdit(nameEdit).Length()) {
        const char16_t* last = ChatEditGetLastWhisperName();
        if (last && last[0]) {
            SetName(w, last);
        } else {
            Focus(nameEdit);
            return;
        }
    }
    Focus(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE));
}

void SelectTab(GmChatWindow* w, uint32_t tab) {
    if (!PageEnabled(w, tab))
        return;
    // Whispering needs a name settled before focus is placed, so it takes its own route; null
    // keeps the present name or falls back to the last one.
    if (tab == GM_CHAT_TAB_WHISPER) {
        StartWhisper(w, nullptr);
        return;
    }
    SetState(w, OpenState(w), tab);
    EmptyMessage(w);
    Focus(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE));
}

void OpenUrl(GmChatAction action, const char16_t* argument) {
    char url[URL_CHARS];
    if (action == GM_CHAT_ACTION_WIKI_SEARCH)
        UrlBuildSearch(argument, URL_CHARS, url);
    else
        UrlGet(URL_ID_WIKI, URL_CHARS, url);
    UiOpenUrl(url);
}

// Actions handled locally return from the switch; what reaches the default goes on to
// CommCliSendText. The edit is not emptied here: OnMessageKey does that afterwards through Escape.
void SendLine(GmChatWindow* w) {
    const EditText message = ReadEdit(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE));
    const EditText name = ReadEdit(Child(w, GM_CHAT_CHILD_EDIT_NAME));
    char16_t boundedName[GM_CHAT_NAME_MAX + 1];
    GmChatCopyBounded(boundedName, name.text, GM_CHAT_NAME_MAX);
    const GmChatLineInput input{w->m_tab, message.text, boundedName, MissionCliIsGameMaster(),
                                AvSelectGetManualTarget() != 0};
    GmChatLineDecision decision{};
    GmChatDecide(input, &decision);
    if (decision.action == GM_CHAT_ACTION_NOTHING)
        return;
    // Commands enter the history like chat does; only a line decided as GM_CHAT_ACTION_NOTHING is
    // left out.
    ChatEditHistoryAdd(message.text);
    switch (decision.action) {
    case GM_CHAT_ACTION_EXAMINE_TARGET:
        FrameBroadcastMsg(UI_MSG_EXAMINE_TARGET, nullptr, nullptr);
        return;
    case GM_CHAT_ACTION_TOGGLE_EXAMINE:
        FrameBroadcastMsg(UI_MSG_EXAMINE_MODE_TOGGLE, nullptr, nullptr);
        return;
    case GM_CHAT_ACTION_CHAT_DUMP:
        ChatLogDump();
        return;
    case GM_CHAT_ACTION_WIKI:
    case GM_CHAT_ACTION_WIKI_SEARCH:
        OpenUrl(decision.action, decision.argument);
        return;
    case GM_CHAT_ACTION_HELP:
        FrameBroadcastMsg(UI_MSG_HELP_OPEN, nullptr, nullptr);
        return;
    case GM_CHAT_ACTION_REPORT: {
        // The name is a local buffer, so receivers may use the pointer only during the broadcast.
        UiMsgVoteOpen vote{0, boundedName};
        FrameBroadcastMsg(UI_MSG_VOTE_OPEN, &vote, nullptr);
        return;
    }
    default:
        break;
    }
    const uint32_t target = decision.withTarget ? AvSelectGetTarget() : 0;
    // SetState stores the tab only when it changes, so a window that stayed on its first tab has
    // it stored here.
    if (!w->sentOnce) {
        PrefSetValue(PREF_VALUE_CHAT_TAB, w->m_tab);
        w->sentOnce = 1;
    }
    CommCliSendText(decision.line, target);
    // Clearing the flag ends the hint for later SetState calls; the prompt on screen is removed
    // here at once.
    if (OutpostHint()) {
        PrefSetFlag(PREF_FLAG_FIRST_OUTPOST_CHAT, 0);
        if (FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE))
            CtlEditSetPrompt(edit, nullptr);
    }
}

// Serves the Escape key and also the end of a sent line. A typing window collapses, while an
// active one stays open with its edit emptied.
void Escape(GmChatWindow* w) {
    EmptyMessage(w);
    ChatEditHistoryReset();
    DropFocus(w);
    if (w->m_state == GM_CHAT_STATE_TYPING)
        SetState(w, GM_CHAT_STATE_COLLAPSED, w->m_tab);
}

bool IsEnter(uint32_t key) { return key == OS_KEY_RETURN || key == OS_KEY_KEYPAD_RETURN; }

// A tab key typed with Shift into an empty edit switches the tab; the
// character it would type is taken away.
bool TabByKey(GmChatWindow* w, FrameId edit, const FrameMsgKey* key) {
    // With text in the edit, Shift and one of these keys is ordinary typing and must reach the
    // edit.
    if (ReadEdit(edit).Length() || !(key->modifiers & EVENT_MODIFIER_SHIFT))
        return false;
    const uint32_t tab = GmChatKeyGetTab(key->key);
    if (tab == GM_CHAT_TAB_NONE)
        return false;
    SelectTab(w, tab);
    if (FrameIsValid(w->frameId))
        FrameRegisterChars(w->frameId, 5);
    return true;
}

// The result tells the edit whether the key is used up; OnChildNotify passes it on through
// note->out.
bool OnMessageKey(GmChatWindow* w, const FrameMsgKey* key) {
    const FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    if (IsEnter(key->key)) {
        // Enter is swallowed and the refused text stays, with its marks and tip, so that the
        // player can correct it.
        if (w->textFailureFlags)
            return true;
        SendLine(w);
        if (FrameIsValid(w->frameId))
            Escape(w);
        return true;
    }
    switch (key->key) {
    case OS_KEY_ESCAPE:
        Escape(w);
        return true;
    case KEY_TAB:
        Focus(Child(w, GM_CHAT_CHILD_EDIT_NAME));
        return true;
    case OS_KEY_DOWN:
    case OS_KEY_UP: {
        const char16_t* line = key->key == OS_KEY_DOWN ? ChatEditHistoryNewer() : ChatEditHistoryOlder();
        // With no entry in that direction the typed text stays, but the key still counts as
        // handled.
        if (line) {
            char16_t bounded[GM_CHAT_MESSAGE_MAX + 1];
            GmChatCopyBounded(bounded, line, MessageMax(w, w->m_tab));
            CtlEditSetText(edit, bounded);
            FocusAtEnd(edit);
            CheckLine(w, w->m_tab);
        }
        return true;
    }
    default:
        return TabByKey(w, edit, key);
    }
}

bool OnNameKey(GmChatWindow* w, const FrameMsgKey* key) {
    const FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_NAME);
    if (key->key == KEY_TAB) {
        Focus(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE));
        return true;
    }
    // With a name entered, Enter moves on to the message and sends nothing.
    if (IsEnter(key->key) && ReadEdit(edit).Length()) {
        Focus(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE));
        return true;
    }
    // Enter gets here only with an empty name and then closes like Escape. Unlike Escape(), this
    // keeps the message text and the place in the history.
    if (IsEnter(key->key) || key->key == OS_KEY_ESCAPE) {
        DropFocus(w);
        if (w->m_state == GM_CHAT_STATE_TYPING)
            SetState(w, GM_CHAT_STATE_COLLAPSED, w->m_tab);
        return true;
    }
    return TabByKey(w, edit, key);
}

// A non-zero result means handled; on zero GmChatProc passes the notification to the base
// procedure. Values a child asks for go back through note->out.
int32_t OnChildNotify(GmChatWindow* w, const FrameNotifyMsg* note) {
    switch (note->childCode) {
    case GM_CHAT_CHILD_STATE_BUTTON:
        if (note->notifyId != NOTIFY_BUTTON_CLICKED)
            return 0;
        switch (w->m_state) {
        // The button opens to the full active state, whereas keys and whispers open only to
        // typing. From either open state it collapses the window.
        case GM_CHAT_STATE_COLLAPSED:
            SetState(w, GM_CHAT_STATE_ACTIVE, w->m_tab);
            break;
        case GM_CHAT_STATE_ACTIVE:
        case GM_CHAT_STATE_TYPING:
            SetState(w, GM_CHAT_STATE_COLLAPSED, w->m_tab);
            break;
        default:
            ErrorAssert("No valid case for switch variable 'm_state'", __FILE__, __LINE__);
            break;
        }
        return 1;
    case GM_CHAT_CHILD_EDIT_MESSAGE:
        switch (note->notifyId) {
        case FRAME_NOTIFY_DESTROYING:
            // Unsent text outlives the window: it is saved with its focus as the edit goes away,
            // and Create puts both into the next window.
            ChatEditSetMessageFragment(ReadEdit(note->childId).text, FrameHasFocus(note->childId));
            return 0;
        case CTL_EDIT_NOTIFY_CHANGED:
            CheckLine(w, w->m_tab);
            return 1;
        case NOTIFY_EDIT_COLOR: {
            // This default stays for a line that fails the check, for one starting with a slash
            // and for an invalid tab; other lines get their tab's color.
            uint32_t color = 0xFFFFFFFF;
            if (!w->textFailureFlags && ReadEdit(note->childId).text[0] != u'/' && w->m_tab < GM_CHAT_TABS)
                color = GmChatTabTextColor(w->m_tab);
            if (note->out)
                *static_cast<uint32_t*>(note->out) = color;
            return 1;
        }
        case NOTIFY_EDIT_KEY: {
            const bool handled = OnMessageKey(w, reinterpret_cast<const FrameMsgKey*>(note->param));
            if (note->out)
                *static_cast<uint32_t*>(note->out) = handled;
            return 1;
        }
        default:
            return 0;
        }
    case GM_CHAT_CHILD_EDIT_NAME:
        switch (note->notifyId) {
        case FRAME_NOTIFY_DESTROYING:
            ChatEditSetWhisperNameFragment(ReadEdit(note->childId).text, FrameHasFocus(note->childId));
            return 0;
        case CTL_EDIT_NOTIFY_CHANGED:
            SetMessageMax(w, w->m_tab);
            CheckLine(w, w->m_tab);
            return 1;
        case NOTIFY_EDIT_KEY: {
            const bool handled = OnNameKey(w, reinterpret_cast<const FrameMsgKey*>(note->param));
            if (note->out)
                *static_cast<uint32_t*>(note->out) = handled;
            return 1;
        }
        default:
            return 0;
        }
    case GM_CHAT_CHILD_LOG:
        if (note->notifyId == NOTIFY_LOG_NAME) {
            StartWhisper(w, reinterpret_cast<const char16_t*>(note->param));
            return 1;
        }
        return 0;
    case GM_CHAT_CHILD_TABS:
        if (note->notifyId == NOTIFY_PAGE_CHOSEN) {
            const uint32_t page = uint32_t(note->param);
            ASSERT_MSG(page < GM_CHAT_TABS, "pageCode < CHAT_TABS");
            // Choosing a page keeps the state and, unlike SelectTab, the message typed so far.
            SetState(w, w->m_state, page);
            const FrameId nameEdit = Child(w, GM_CHAT_CHILD_EDIT_NAME);
            if (page == GM_CHAT_TAB_WHISPER && !ReadEdit(nameEdit).Length())
                Focus(nameEdit);
            else
                Focus(Child(w, GM_CHAT_CHILD_EDIT_MESSAGE));
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Adds text behind the message, wherever the caret is, and opens a collapsed window to the active
// state first.
void Insert(GmChatWindow* w, const char16_t* text) {
    if (!text)
        return;
    if (w->m_state == GM_CHAT_STATE_COLLAPSED)
        SetState(w, GM_CHAT_STATE_ACTIVE, w->m_tab);
    const FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    if (!edit)
        return;
    const EditText message = ReadEdit(edit);
    const uint32_t have = message.Length();
    uint32_t adding = 0;
    // Counting stops at GM_CHAT_INSERT_MAX + 1, which is enough to refuse the text below without
    // walking all of a long one.
    while (text[adding] && adding <= GM_CHAT_INSERT_MAX)
        ++adding;
    if (have + adding > GM_CHAT_INSERT_MAX) {
        CommCliDisplayText(CHANNEL_REFUSAL, TextEncodeId(STRING_INSERT_REFUSED));
        return;
    }
    // The edit keeps to its own maximum (less on the whisper tab): what it
    // takes is cut there, never inside a pair of surrogates.
    const uint32_t room = MessageMax(w, w->m_tab) > have ? MessageMax(w, w->m_tab) - have : 0;
    // The refusal above limits old and added text together to GM_CHAT_INSERT_MAX, which leaves one
    // place for the terminator.
    char16_t joined[GM_CHAT_INSERT_MAX + 1];
    std::memcpy(joined, message.text, have * sizeof(char16_t));
    GmChatCopyBounded(joined + have, text, room);
    CtlEditSetText(edit, joined);
    SetMessageMax(w, w->m_tab);
    CheckLine(w, w->m_tab);
}

void Create(GmChatWindow* w) {
    const FrameId frameId = w->frameId;
    FrameCreate(frameId, 0x10000, GM_CHAT_CHILD_STATE_BUTTON, GmChatBtnProc, 0, u"BtnStateSwitch");
    const FrameId message = FrameCreate(frameId, 0x2020000, GM_CHAT_CHILD_EDIT_MESSAGE, UiCtlEditProc, 0,
                                        u"EditMessage");
    if (message)
        FrameAddClass(message, GmChatEditClassProc, 0);
    const FrameId name = FrameCreate(frameId, 0x492E000, GM_CHAT_CHILD_EDIT_NAME, UiCtlEditAutoCompleteProc, 0,
                                     u"EditName");
    if (name) {
        FrameAddClass(name, GmChatEditClassProc, 0);
        CtlEditSetMaxChars(name, GM_CHAT_NAME_MAX + 1);
        CtlEditSetPrompt(name, TextEncodeId(STRING_NAME_HINT));
    }
    FrameCreate(frameId, 0, GM_CHAT_CHILD_FILTERS, GmChatFiltersProc, 0, u"Filters");
    // The log's procedure is looked up by its registered name, and a placeholder takes its part
    // when none is registered.
    FrameProc logProc = GmViewFindProc("GmChatLogProc");
    const FrameId log = FrameCreate(frameId, 0, GM_CHAT_CHILD_LOG, logProc ? logProc : GmChatLogPlaceholderProc, 0,
                                    u"Log");
    if (log) {
        FrameSetPriority(log, -1);
        FrameShow(log, 0);
    }
    FrameApplyForm(frameId, u"GmChat");

    TArray<char16_t> fragment;
    uint32_t hadFocus = 0;
    ChatEditGetMessageFragment(&fragment, &hadFocus);
    if (message && fragment.Count() && fragment[0]) {
        char16_t bounded[GM_CHAT_MESSAGE_MAX + 1];
        GmChatCopyBounded(bounded, fragment.Ptr(), GM_CHAT_MESSAGE_MAX);
        CtlEditSetText(message, bounded);
        if (hadFocus)
            FocusAtEnd(message);
    }
    ChatEditGetWhisperNameFragment(&fragment, &hadFocus);
    // An unfinished name goes before the last whispered one. Its focus is restored after the
    // message's, so the name edit wins if both had it.
    if (name) {
        if (fragment.Count() && fragment[0]) {
            char16_t bounded[GM_CHAT_NAME_MAX + 1];
            GmChatCopyBounded(bounded, fragment.Ptr(), GM_CHAT_NAME_MAX);
            CtlEditSetText(name, bounded);
            if (hadFocus)
                FocusAtEnd(name);
        } else if (const char16_t* last = ChatEditGetLastWhisperName()) {
            char16_t bounded[GM_CHAT_NAME_MAX + 1];
            GmChatCopyBounded(bounded, last, GM_CHAT_NAME_MAX);
            CtlEditSetText(name, bounded);
        }
    }

    // m_state is still GM_CHAT_STATE_NONE, so this builds the strip without entering SetState.
    // ChooseTab below needs its pages.
    RebuildTabs(w);
    FrameAddClass(frameId, UiCtlBackgroundProc, UI_BACKGROUND_FLAG_LIGHT);
    // Reserved empty; SetState puts the class for the state into it.
    w->classSlot = FrameAddClass(frameId, nullptr, 0);

    const uint32_t savedState = PrefGetValue(PREF_VALUE_CHAT_STATE);
    // A stored value at or above GM_CHAT_STATE_NONE is no usable state and becomes collapsed.
    uint32_t state = savedState < GM_CHAT_STATE_NONE ? savedState : GM_CHAT_STATE_COLLAPSED;
    uint32_t tab = PrefGetValue(PREF_VALUE_CHAT_TAB);
    // The whisper tab is not reopened without a recipient. Tab 0 may itself be disabled, as for an
    // observer, so ChooseTab still has the last word.
    if (tab == GM_CHAT_TAB_WHISPER && !ReadEdit(name).Length())
        tab = 0;
    tab = ChooseTab(w, tab);
    // The hint is the prompt of the message edit, which a collapsed window hides, so the window
    // starts in typing while the hint is due.
    if (state == GM_CHAT_STATE_COLLAPSED && OutpostHint())
        state = GM_CHAT_STATE_TYPING;
    SetState(w, state, tab);

    if (name) {
        ChatEditGetNameSet(&fragment);
        // The set and the buffer behind it are locals, so these pointers hold only while the
        // message is being sent.
        const CtlEditAutoCompleteCandidates set{fragment.Ptr(), 0, fragment.Count()};
        FrameSendMsg(name, CTL_EDIT_AUTO_COMPLETE_MSG_SET_CANDIDATES, const_cast<CtlEditAutoCompleteCandidates*>(&set),
                     nullptr);
    }

    // Shift with these keys, and with KEY_QUOTE below, arrives in OnRegisteredKey, where
    // GmChatKeyGetTab turns the key into a tab.
    for (uint32_t key = u'1'; key <= u'5'; ++key)
        FrameRegisterKey(frameId, key, FRAME_KEY_SHIFT);
    FrameRegisterKey(frameId, KEY_QUOTE, FRAME_KEY_SHIFT);
    FrameRegisterKey(frameId, KEY_ACTION_CHAT_COMMAND, FRAME_KEY_ANY_MODIFIERS);

    FrameSubscribeMsg(frameId, UI_MSG_CHAT_NAMES_CHANGED);
    FrameSubscribeMsg(frameId, UI_MSG_GUILD_INFO);
    FrameSubscribeMsg(frameId, UI_MSG_GUILD_CLEARED);
    FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
    FrameSubscribeMsg(frameId, UI_MSG_CHAT_INSERT_TEXT);
}

// Switches tabs without the empty-edit test of TabByKey; SelectTab empties the message when the
// tab is enabled.
void OnRegisteredKey(GmChatWindow* w, const FrameMsgKey* key) {
    const uint32_t tab = GmChatKeyGetTab(key->key);
    if (tab != GM_CHAT_TAB_NONE) {
        SelectTab(w, tab);
        if (FrameIsValid(w->frameId))
            FrameRegisterChars(w->frameId, 5);
        return;
    }
    if (key->key == KEY_ACTION_CHAT_COMMAND) {
        SetState(w, OpenState(w), w->m_tab);
        const FrameId edit = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
        if (!edit)
            return;
        // Replaces any unfinished text, so the command starts right behind the slash.
        CtlEditSetText(edit, u"/");
        FocusAtEnd(edit);
        CheckLine(w, w->m_tab);
    }
}

// A visible, empty name edit comes first, since a whisper needs its recipient. Both edits are
// hidden while collapsed, and then focus stays where it is.
void OnFocusMsg(GmChatWindow* w) {
    const FrameId name = Child(w, GM_CHAT_CHILD_EDIT_NAME);
    const FrameId message = Child(w, GM_CHAT_CHILD_EDIT_MESSAGE);
    if (name && FrameIsShown(name) && !ReadEdit(name).Length())
        Focus(name);
    else if (message && FrameIsShown(message))
        Focus(message);
}

}  // namespace

int32_t GmChatProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    // Messages that create, destroy or do without the record are answered here; those in the
    // second switch rely on it.
    switch (hdr->msgId) {
    // TabByKey and OnRegisteredKey register for characters after a tab switch. Unregistering on
    // the first one limits the loss to a single character.
    case FRAME_MSG_CHAR:
        // The character of a key that switched the tab is not typed.
        FrameUnregisterChars(frameId);
        return 1;
    case FRAME_MSG_CREATE: {
        // The pointer goes into the param slot before Create runs, so messages sent to this frame
        // while its children are made already find the record.
        GmChatWindow* w = new GmChatWindow{frameId, 0, GM_CHAT_STATE_NONE, GM_CHAT_TAB_NONE, 0, 0, 1};
        *hdr->param = reinterpret_cast<uintptr_t>(w);
        Create(w);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Window(hdr);
        *hdr->param = 0;
        return 0;
    default:
        break;
    }
    GmChatWindow* w = Window(hdr);
    if (!w)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
        OnRegisteredKey(w, static_cast<const FrameMsgKey*>(msg));
        if (out)
            *static_cast<uint32_t*>(out) = 1;
        return 1;
    case FRAME_MSG_CHILD_NOTIFY:
        if (OnChildNotify(w, static_cast<const FrameNotifyMsg*>(msg)))
            return 1;
        break;
    // The window takes all the space it is offered.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = {measure->width, measure->height};
        return 1;
    }
    case GM_CHAT_MSG_COLLAPSE:
        SetState(w, GM_CHAT_STATE_COLLAPSED, w->m_tab);
        return 1;
    case GM_CHAT_MSG_FOCUS:
        OnFocusMsg(w);
        return 1;
    case GM_CHAT_MSG_IS_COLLAPSED:
        if (out)
            *static_cast<uint32_t*>(out) = w->m_state == GM_CHAT_STATE_COLLAPSED;
        return 1;
    case GM_CHAT_MSG_OPEN:
    case GM_CHAT_MSG_OPEN_TYPING:
        // Only a collapsed window reacts: GM_CHAT_MSG_OPEN_TYPING does not reduce an active
        // window, and GM_CHAT_MSG_OPEN does not enlarge a typing one.
        if (w->m_state == GM_CHAT_STATE_COLLAPSED)
            SetState(w, hdr->msgId == GM_CHAT_MSG_OPEN ? GM_CHAT_STATE_ACTIVE : GM_CHAT_STATE_TYPING, w->m_tab);
        return 1;
    case GM_CHAT_MSG_WHISPER:
        StartWhisper(w, static_cast<const char16_t*>(msg));
        return 1;
    case UI_MSG_CHAT_NAMES_CHANGED:
        if (FrameId name = Child(w, GM_CHAT_CHILD_EDIT_NAME)) {
            const TArray<char16_t>* set = static_cast<const TArray<char16_t>*>(msg);
            // A null message stands for an empty set of names.
            const CtlEditAutoCompleteCandidates candidates{set ? set->Ptr() : u"", 0, set ? set->Count() : 0};
            FrameSendMsg(name, CTL_EDIT_AUTO_COMPLETE_MSG_SET_CANDIDATES,
                         const_cast<CtlEditAutoCompleteCandidates*>(&candidates), nullptr);
        }
        return 1;
    case UI_MSG_GUILD_INFO:
    case UI_MSG_GUILD_CLEARED:
        // The flag must be set before the rebuild, which reads it to decide which tabs to disable.
        w->hasGuild = hdr->msgId == UI_MSG_GUILD_INFO;
        RebuildTabs(w);
        return 1;
    case UI_MSG_PREF_FLAG_CHANGED: {
        const PrefMsgValue* change = static_cast<const PrefMsgValue*>(msg);
        // Changes of flag 4 and of 7 to 10 rebuild the strip; 6 or 11, for example, do not.
        if (change && (change->pref == 4 || (change->pref >= 7 && change->pref <= 10)))
            RebuildTabs(w);
        return 1;
    }
    case UI_MSG_CHAT_INSERT_TEXT:
        Insert(w, static_cast<const char16_t*>(msg));
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Stands in the class slot while the window is collapsed or typing. Both hit tests get 0 as their
// result, and layer painting does not reach the base procedure.
int32_t GmChatPassiveClassProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
    case FRAME_MSG_DESTROY:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    case FRAME_MSG_HIT_TEST:
    case FRAME_MSG_NC_HIT_TEST: {
        const FrameMsgHitTest* hit = static_cast<const FrameMsgHitTest*>(msg);
        if (hit && hit->result)
            *hit->result = 0;
        return 0;
    }
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}

// Differs from the passive class in leaving hit tests and layer painting to the base procedure.
int32_t GmChatActiveClassProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
    case FRAME_MSG_DESTROY:
        return 0;
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}

// One held key out of those enumerated is enough; an observer gets false whatever is held.
bool GmIsActionKeyHeld() {
    if (MissionCliIsObserver())
        return false;
    // Carries the position from one FrameEnumKeys call to the next, so it must start at zero and
    // stay outside the loop.
    uint32_t index = 0;
    uint32_t osKey = 0;
    while (FrameEnumKeys(148, &index, &osKey)) {
        if (FrameIsKeyDown(osKey))
            return true;
    }
    return false;
}

// Procedures are found by these strings, the way Create looks up the log's, so a changed string
// must change at its lookup too.
void GmChatRegisterProcs() {
    GmViewRegisterProc("GmChatProc", GmChatProc);
    GmViewRegisterProc("GmVoteProc", GmVoteProc);
    GmViewRegisterProc("GmHelpGuideProc", GmHelpGuideProc);
    GmContextAddSubContext({HelpGuideContextCreate, HelpGuideContextDestroy, HelpGuideContextClear});
}
