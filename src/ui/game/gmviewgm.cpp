// Game-master commands of the game view: Ctrl+Shift keys that switch the
// developers' views or send the server's "/." commands, the examine mode
// that inspects each selected agent, the echo of every skill activity to
// the chat, and the held key that swaps the concise skill descriptions.
// The rights come from the server and may go during play: every key and
// notice asks again.
#include "base/rtl/log/log.h"
#include "client/pref/pref.h"
#include "engine/agentview/agentview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/comm/commcli.h"
#include "game/const/skill.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmviewinput_internal.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// A registration is taken back with the same flags it was made with, so the quick-toggle key has
// to switch between this value and the next as a pair.
constexpr uint32_t GM_KEY_FLAGS = 41;        // exactly Ctrl and Shift, ahead of the focus
constexpr uint32_t GM_KEY_FLAGS_HELD = 5;    // any modifiers: the release always arrives
constexpr uint32_t GM_MODIFIERS = 6;         // Ctrl + Shift
// Every key handled in GmViewGmKeyDown must also stand here, since a key outside the list is never
// registered and is turned away before the switch.
constexpr uint32_t GM_KEYS[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90, 33, 34, 35,
                                36, 37, 38, 39, 40, 41, 42, 26, 27};
constexpr uint32_t KEY_QUICK_TOGGLE = 68;
constexpr uint32_t KEY_FLY = 70;
constexpr uint32_t KEY_ECHO = 76;
constexpr uint32_t KEY_HOTKEY = 90;
constexpr uint32_t KEY_SOUND_DIALOG = 36;
constexpr uint32_t KEY_TEXT_WINDOW = 37;
constexpr uint32_t KEY_WRITE = 41;
constexpr uint32_t PREF_FLAG_CONCISE = 50;
constexpr int32_t CONTROL_DEV_SOUND = 16;
constexpr int32_t CONTROL_DEV_TEXT = 17;
constexpr uint32_t DEV_SOUND_DIALOG_FLAGS = 65;
constexpr uint32_t CHAT_CHANNEL_ECHO = 5;
constexpr uint32_t CHAT_CHANNEL_EXAMINE = 10;
constexpr uint32_t TEXT_SOMEONE = 3;
// Chat commands are short; an examine line holds any 32-bit agent id.
constexpr size_t CHAT_LINE_CHARS = 50;

constexpr uint32_t UI_MSG_SKILL_ECHO_FIRST = 0x10000023;
constexpr uint32_t UI_MSG_SKILL_ECHO_LAST = 0x10000027;
// Indexed by message id minus UI_MSG_SKILL_ECHO_FIRST, so the order is fixed by the ids:
// 0x10000025 gives index 2, " used ". The five entries match the five ids in the range.
constexpr const char16_t* ECHO_VERBS[] = {u" canceled ", u" executed ", u" used ", u" was interrupted while using ",
                                          u" is warming up "};
// The payload of the skill messages as GmViewGmNotice casts it, so the order and width of the
// fields must match what is broadcast.
struct SkillNotice {
    uint32_t agent;
    uint32_t skill;
};

// Copies at most 50 characters and cuts the rest; the extra zeroed element keeps the text
// terminated. The cast through unsigned char stops a byte such as 0xE9 from becoming 0xFFE9.
void SendChatLine(const char* line, uint32_t agent) {
    char16_t wide[CHAT_LINE_CHARS + 1] = {};
    for (size_t i = 0; i < CHAT_LINE_CHARS && line[i]; ++i)
        wide[i] = char16_t(static_cast<unsigned char>(line[i]));
    CommCliSendText(wide, agent);
}

void Print(uint32_t channel, const char16_t* coded) {
    UiMsgChatMessage line{channel, coded};
    FrameBroadcastMsg(UI_MSG_CHAT_MESSAGE, &line, nullptr);
}

// The longest line, "/.examine 4294967295", has 20 characters and fits the buffer.
void Examine(uint32_t target) {
    char line[CHAT_LINE_CHARS];
    std::snprintf(line, sizeof line, "/.examine %u", target);
    SendChatLine(line, target);
}

// Subscriptions and flag change together, so the skill messages reach the view on this account
// only while the echo is on.
void ToggleEcho(FrameId view) {
    GmViewState& state = GmViewGetState();
    const bool on = !(state.flags & GM_VIEW_FLAG_SKILL_ECHO);
    for (uint32_t msgId = UI_MSG_SKILL_ECHO_FIRST; msgId <= UI_MSG_SKILL_ECHO_LAST; ++msgId) {
        if (on)
            FrameSubscribeMsg(view, msgId);
        else
            FrameUnsubscribeMsg(view, msgId);
    }
    state.flags = on ? (state.flags | GM_VIEW_FLAG_SKILL_ECHO) : (state.flags & ~GM_VIEW_FLAG_SKILL_ECHO);
}

// The id must lie in the echo range, as it indexes ECHO_VERBS unchecked; GmViewGmNotice makes sure
// of it.
void Echo(uint32_t msgId, const SkillNotice& notice) {
    const ConstSkillData* skill = ConstSkillGetData(notice.skill);
    if (!skill) {
        LogMsg(LOG_SEVERITY_WARNING, "Skill activity of agent %u with unknown skill %u", notice.agent, notice.skill);
        return;
    }
    // The name is asked for only when the agent validates; with no agent or no name, the "someone"
    // text takes its place.
    const char16_t* name = AvValidate(notice.agent) ? CharCliAgentGetName(notice.agent) : nullptr;
    if (!name)
        name = TextEncodeId(TEXT_SOMEONE);
    const char16_t* line = TextAppend(name, GM_VIEW_LITERAL_TEXT, 7u, ECHO_VERBS[msgId - UI_MSG_SKILL_ECHO_FIRST], 0u);
    line = TextAppendId(line, skill->name);
    Print(CHAT_CHANNEL_ECHO, line);
}

void ToggleChild(FrameId view, int32_t code, const char* procName, const char16_t* name) {
    if (FrameId child = FrameGetChild(view, code)) {
        FrameDestroy(child);
        return;
    }
    FrameId child = FrameCreate(view, 32, code, GmViewProcOrPlaceholder(procName), 0, name);
    if (!child)
        return;
    // The sound window gets the dialog class directly, and the text window is placed by the form
    // the other branch applies.
    if (code == CONTROL_DEV_SOUND)
        FrameAddClass(child, UiCtlDlgProc, DEV_SOUND_DIALOG_FLAGS);
    else
        FrameApplyForm(child, u"GmView-Dialog");
}

// Both directions invert the preference, so a press and its release bring it back: 1 becomes 0,
// then 1 again. Calls must alternate, which is why callers look at the flag first.
void QuickToggle(FrameId view, bool engage) {
    GmViewState& state = GmViewGetState();
    LogMsg(LOG_SEVERITY_INFO, engage ? "Engaging quick-toggle of concise skill descriptions."
                                     : "Disengaging quick-toggle of concise skill descriptions.");
    PrefSetFlag(PREF_FLAG_CONCISE, !PrefGetFlag(PREF_FLAG_CONCISE));
    if (engage) {
        state.flags |= GM_VIEW_FLAG_QUICK_TOGGLE;
        // While the key is held it is registered for any modifiers; otherwise letting go of Ctrl
        // or Shift first would lose the release and leave the preference inverted.
        FrameUnregisterKey(view, KEY_QUICK_TOGGLE, GM_KEY_FLAGS);
        FrameRegisterKey(view, KEY_QUICK_TOGGLE, GM_KEY_FLAGS_HELD);
    } else {
        state.flags &= ~GM_VIEW_FLAG_QUICK_TOGGLE;
        FrameUnregisterKey(view, KEY_QUICK_TOGGLE, GM_KEY_FLAGS_HELD);
        FrameRegisterKey(view, KEY_QUICK_TOGGLE, GM_KEY_FLAGS);
    }
}

}  // namespace

void GmViewRegisterGmKeys(FrameId view) {
    for (uint32_t key : GM_KEYS)
        FrameRegisterKey(view, key, GM_KEY_FLAGS);
}

bool GmViewGmKeyDown(FrameId view, uint32_t key, uint32_t modifiers) {
    // Masking with 7 and comparing with 6 demands Ctrl and Shift and refuses the third modifier.
    // False leaves the key to others.
    if (!GmViewInputGameMaster() || (modifiers & 7) != GM_MODIFIERS)
        return false;
    if (std::find(std::begin(GM_KEYS), std::end(GM_KEYS), key) == std::end(GM_KEYS))
        return false;
    switch (key) {
    case KEY_QUICK_TOGGLE:
        // A repeated key-down while the key is held must not invert the preference again.
        if (!(GmViewGetState().flags & GM_VIEW_FLAG_QUICK_TOGGLE))
            QuickToggle(view, true);
        break;
    case KEY_FLY:
        GmCamSetMode(GMCAM_REQUEST_FLY, GmCamGetMode(GMCAM_REQUEST_FLY) ? 0 : 1);
        // The keys are registered anew after the camera has changed mode, so GmViewRegisterKeys
        // runs with the new mode in force.
        FrameUnregisterKeys(view);
        GmViewRegisterKeys(view);
        break;
    case KEY_ECHO:
        ToggleEcho(view);
        break;
    case KEY_WRITE:
        SendChatLine("/.write", 0);
        break;
    case KEY_HOTKEY:
        SendChatLine("/.hotkey 1 4", 0);
        break;
    case KEY_SOUND_DIALOG:
        ToggleChild(view, CONTROL_DEV_SOUND, "DlgDevSoundProc", nullptr);
        break;
    case KEY_TEXT_WINDOW:
        ToggleChild(view, CONTROL_DEV_TEXT, "DlgDevTextProc", u"DevText");
        break;
    default:
        // The other modules' debug switches: theirs to show.
        LogMsg(LOG_SEVERITY_INFO, "Game-master key %u has no switch in this client", key);
        break;
    }
    return true;
}

// Asks for neither rights nor modifiers, so an engaged toggle is undone even if either is gone by
// the time of the release.
bool GmViewGmKeyUp(FrameId view, uint32_t key) {
    if (key != KEY_QUICK_TOGGLE || !(GmViewGetState().flags & GM_VIEW_FLAG_QUICK_TOGGLE))
        return false;
    QuickToggle(view, false);
    return true;
}

// Echo and quick toggle are undone through their own functions, which also restore subscriptions
// and keys. The checks matter, because ToggleEcho would switch an inactive echo on. Examine mode
// is only a flag.
void GmViewGmRightsLost(FrameId view) {
    GmViewState& state = GmViewGetState();
    state.flags &= ~GM_VIEW_FLAG_EXAMINE;
    if (state.flags & GM_VIEW_FLAG_SKILL_ECHO)
        ToggleEcho(view);
    if (state.flags & GM_VIEW_FLAG_QUICK_TOGGLE)
        QuickToggle(view, false);
}

// True means the message belongs here, even when missing rights or an empty selection leave
// nothing to do; false passes it on.
bool GmViewGmNotice(FrameId view, uint32_t msgId, const void* msg) {
    GmViewState& state = GmViewGetState();
    switch (msgId) {
    case UI_MSG_EXAMINE_MODE_TOGGLE:
        if (GmViewInputGameMaster()) {
            state.flags ^= GM_VIEW_FLAG_EXAMINE;
            Print(CHAT_CHANNEL_EXAMINE,
                  TextEncode(GM_VIEW_LITERAL_TEXT, 7u,
                             (state.flags & GM_VIEW_FLAG_EXAMINE) ? u"Examine mode enabled." : u"Examine mode disabled.",
                             0u));
        }
        return true;
    case UI_MSG_EXAMINE_TARGET:
        if (GmViewInputGameMaster())
            if (const uint32_t target = AvSelectGetTarget())
                Examine(target);
        return true;
    case UI_MSG_AGENT_SELECTION_CHANGED:
        // Unlike the single request above, a change of selection examines only while the mode is
        // on. A target of 0 means nothing is selected, and no command is sent.
        if ((state.flags & GM_VIEW_FLAG_EXAMINE) && GmViewInputGameMaster())
            if (const uint32_t target = AvSelectGetTarget())
                Examine(target);
        return true;
    default:
        break;
    }
    if (msgId >= UI_MSG_SKILL_ECHO_FIRST && msgId <= UI_MSG_SKILL_ECHO_LAST) {
        if (msg && (state.flags & GM_VIEW_FLAG_SKILL_ECHO) && GmViewInputGameMaster())
            Echo(msgId, *static_cast<const SkillNotice*>(msg));
        return true;
    }
    (void)view;
    return false;
}
