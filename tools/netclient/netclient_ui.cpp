// The game UI of netclient: what the client's start-up installs for play
// (the Game frame with its loading screen, map loader and game view, the
// game camera over the live world, the heads-up windows that exist), on
// the device of the graphics stand-in's OpenGL renderer without a window.
// The pregame is the Game frame's stand-in: "play ... ui" tells the Game
// frame to play as character select would. The Game frame sits in a shell
// frame that opens the options dialog with its keys, as the Root frame does,
// and the local preferences the dialog changes are written back to the
// archive at the end of the run.
#include "netclient_ui.h"
#include "netclient_fx.h"
#include "netclient_json.h"
#include "netclient_sound.h"
#include "netclient_worn.h"

#include "base/file/file.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/objects/avobjects.h"
#include "engine/controls/ctledit.h"
#include "client/pref/pref.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/event/osinput.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"
#include "engine/text/cache.h"
#include "engine/text/text.h"
#include "engine/text/textdescribe_testing.h"
#include "download/dnarchive.h"
#include "download/download.h"
#include "client/main/maininst.h"
#include "game/const/key.h"
#include "game/const/textdata.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_testing.h"
#include "game/mission/missionconn.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/filecli/filecli.h"
#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/gl/d3d9_gl.h"
#include "sys/ddraw/ddraw.h"
#include "sys/user/user.h"
#include "toolargs.h"
#include "ui/dialog/options/dlgoptions.h"
#include "ui/dialog/options/live/dlgoptgrlive.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/gmview.h"
#include "ui/pregame/uicardselect.h"
#include "ui/account/uiaccount.h"
#include "ui/language/uilanguage.h"
#include "ui/reconnect/uireconnect.h"
#include "ui/shell/uicontext.h"
#include "ui/shell/main/uimain_testing.h"
#include "ui/shell/main/uiscreens.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiroot.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The screen the game UI is laid out for, which the pictures show whole.
constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t MODE_HIDDEN = 1;
constexpr uint32_t METRIC_WIDTH = 10, METRIC_HEIGHT = 11;
// The forms that place the windows on the 1024 x 768 design.
constexpr uint32_t FORM_FILE_ID = 96337;
// The frames an input command waits for: the turn that takes its events,
// then one that draws their effect.
constexpr uint32_t INPUT_FRAMES = 2;
// The key action that targets the nearest foe.
constexpr uint32_t KEY_ACTION_NEAREST_FOE = 147;
// The drag an item of the inventory starts (its data: the item id).
constexpr uint32_t DRAG_KIND_ITEM = 5;

HGrDevice s_device = nullptr;
FrameId s_shell = 0;   // the options dialog's opener, the Game frame's parent
FrameId s_game = 0;
bool s_playAsked = false;
void (*s_done)(bool, const std::string&) = nullptr;
uint32_t s_waitFrames = 0;     // frames until the running input command ends
std::string s_doneFields;
bool s_targetAnswer = false;    // the running command answers the target too
std::string s_picture;         // the file the next drawn frame goes to
// The equipped item the running "equip" waits to see worn (0: none), the
// request's own fields and until when it waits.
uint32_t s_wornItem = 0;
std::string s_wornFields;
std::chrono::steady_clock::time_point s_wornUntil;

std::string s_downloadFolder;  // the download's own archive, for this run only
bool s_downloads = false;      // content comes from a file server (--filesrv)
// The running ui-wait (a frame to show) or ui-gone (a frame to go), and
// until when.
std::string s_waitFor;
bool s_waitGone = false;
bool s_waitEnabled = false;   // ui-ready: shown and taking input
uint32_t s_timeoutSeconds = 30;
bool s_hear = false;   // --sound
int32_t s_shadows = -1;   // --shadows; -1 the stored preference
std::chrono::steady_clock::time_point s_waitUntil;
// The windows' words, from the string files in the archive (language 0),
// as the client's start-up reads them.
CTextStringCache* s_strings = nullptr;

std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(std::round(v * 10.0f) / 10.0f));
    return text;
}

// The Game frame's children, by their codes.
const char16_t* GameChildName(int32_t code) {
    switch (code) {
        case UI_GAME_CHILD_LOADING: return u"Loading";
        case UI_GAME_CHILD_ACCOUNT_CREATE: return u"AccountCreate";
        case UI_GAME_CHILD_ACCOUNT_EDIT: return u"AccountEdit";
        case UI_GAME_CHILD_CHAR_CREATE: return u"CharCreate";
        case UI_GAME_CHILD_STORE: return u"Store";
        case UI_GAME_CHILD_PREGAME: return u"Pregame";
        case UI_GAME_CHILD_GAME_VIEW: return u"GmView";
        case UI_GAME_CHILD_SKILL_OFFER: return u"SkillOffer";
        case UI_GAME_CHILD_CREATE_WAIT: return u"CreateWait";
        case UI_GAME_CHILD_RECONNECT: return u"Reconnect";
        case UI_GAME_CHILD_RECONNECT_LOGIN: return u"ReconnectLogin";
        case UI_GAME_CHILD_MESSAGE_BOX: return u"MessageBox";
        case UI_GAME_CHILD_QUESTION_BOX: return u"QuestionBox";
        case UI_GAME_CHILD_PLAY_WAIT: return u"PlayWait";
        case UI_GAME_CHILD_ERROR_BOX: return u"ErrorBox";
        case UI_GAME_CHILD_LEAVE_CHOICE: return u"LeaveChoice";
        case UI_GAME_CHILD_CONNECTION_ERROR: return u"ConnectionError";
        case UI_GAME_CHILD_LEAVE_ERROR: return u"LeaveError";
        default: return nullptr;
    }
}

// A frame's name in the tree: what the Game frame or the game view calls
// it, else its child code.
std::string NameOf(FrameId frame) {
    if (frame == s_game)
        return "Game";
    if (FrameGetParent(frame) == s_shell && s_shell && FrameGetCode(frame) == UI_ROOT_CHILD_OPTIONS)
        return "Options";
    if (FrameGetParent(frame) == s_game && s_game)
        if (const char16_t* name = GameChildName(FrameGetCode(frame)))
            return NetJson(name);
    if (const char16_t* name = GmViewChildName(frame))
        return NetJson(name);
    return std::to_string(FrameGetCode(frame));
}

// The texts the frame shows, as the tree prints them (unquoted): its
// decoded title and a plain edit text in quotes, a text control's coded
// text as "#id(args)", the chat log's lines (oldest first).
std::vector<std::u16string> TextsOf(FrameId frame) {
    std::vector<std::u16string> texts;
    auto add = [&](const std::u16string& t) {
        if (!t.empty())
            texts.push_back(t);
    };
    // The title is kept decoded.
    if (const char16_t* title = FrameGetTitle(frame); title && *title)
        add(u"\"" + std::u16string(title) + u"\"");
    if (FrameHasClass(frame, CtlTextProc) || FrameHasClass(frame, CtlTextMlProc)) {
        TArray<char16_t> coded;
        if (FrameHasClass(frame, CtlTextProc))
            CtlTextGetCodedText(frame, &coded);
        else
            CtlTextMlGetCodedText(frame, &coded);
        if (coded.Count() > 1)
            add(TextDescribe(coded.Ptr()));
    }
    if (FrameHasClass(frame, CtlEditProc)) {
        const uint32_t length = CtlEditGetTextLength(frame);
        // A password edit shows what the screen shows: a mark per character.
        if (FrameTestStyles(frame, CTL_EDIT_STYLE_PASSWORD)) {
            if (length)
                add(u"\"" + std::u16string(length, u'*') + u"\"");
            return texts;
        }
        std::u16string plain(length + 1, u'\0');
        CtlEditGetText(frame, plain.data(), length + 1);
        plain.resize(length);
        if (!plain.empty())
            add(u"\"" + plain + u"\"");
    }
    if (FrameHasClass(frame, GmChatLogPlaceholderProc))
        for (uint32_t k = 0, n = GmChatLogPlaceholderLineCount(frame); k < n; ++k)
            add(TextDescribe(GmChatLogPlaceholderLine(frame, k, nullptr)));
    return texts;
}

std::string TextOf(FrameId frame) {
    std::string text;
    for (const std::u16string& t : TextsOf(frame))
        text += (text.empty() ? "" : ",") + std::string("\"") + NetJson(t) + "\"";
    return text;
}

// The frame's client rectangle on the screen: left, top (from the screen's
// top), width, height.
struct ScreenRect {
    float left, top, width, height;
};
ScreenRect RectOf(FrameId frame) {
    // The client rectangle is kept in screen units, y up from the bottom.
    FrameRect client{};
    FrameGetClientRect(&client, frame);
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    return {client.left, screen.height - client.top, client.right - client.left, client.top - client.bottom};
}

template <class Visit>
void Walk(FrameId parent, const std::string& path, Visit&& visit) {
    for (FrameId child = FrameGetRelative(parent, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(parent, FRAME_REL_CHILD_NEXT, child)) {
        if (!FrameIsVisible(child))
            continue;
        const std::string childPath = (path.empty() ? "" : path + "/") + NameOf(child);
        visit(child, childPath);
        Walk(child, childPath, visit);
    }
}

// Every visible frame under the root (the Game frame, the options dialog
// and the popups beside them), parents first. The shell frame between the
// root and the Game frame is no part of the paths.
template <class Visit>
void WalkAll(Visit&& visit) {
    if (!s_game || !FrameIsValid(s_game))
        return;
    const FrameId root = FrameGetParent(s_shell);
    for (FrameId child = FrameGetRelative(root, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(root, FRAME_REL_CHILD_NEXT, child)) {
        if (child == s_shell) {
            Walk(s_shell, "", visit);
            continue;
        }
        if (!FrameIsVisible(child))
            continue;
        const std::string path = NameOf(child);
        visit(child, path);
        Walk(child, path, visit);
    }
}

std::string Tree() {
    std::string frames;
    WalkAll([&](FrameId frame, const std::string& path) {
        const ScreenRect r = RectOf(frame);
        const size_t slash = path.rfind('/');
        frames += std::string(frames.empty() ? "" : ",") + "{\"name\":\"" +
                  path.substr(slash == std::string::npos ? 0 : slash + 1) + "\",\"path\":\"" + path +
                  "\",\"code\":" + std::to_string(FrameGetCode(frame)) + ",\"rect\":[" + Number(r.left) + "," +
                  Number(r.top) + "," + Number(r.width) + "," + Number(r.height) + "]";
        const std::string text = TextOf(frame);
        if (!text.empty())
            frames += ",\"text\":[" + text + "]";
        // What a check box, a slider or a drop list holds: the options'
        // pages show the preferences through them.
        if (FrameHasClass(frame, CtlBtnProc) && FrameTestStyles(frame, CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_RADIO))
            frames += std::string(",\"checked\":") + (CtlBtnIsChecked(frame) ? "true" : "false");
        // A bar (health, energy, progress): its value of its maximum.
        if (FrameHasClass(frame, CtlProgressProc))
            frames += ",\"bar\":[" + std::to_string(CtlProgressGetCurrent(frame)) + "," +
                      std::to_string(CtlProgressGetMax(frame)) + "]";
        if (FrameHasClass(frame, CtlSliderProc))
            frames += ",\"value\":" + std::to_string(CtlSliderGetValue(frame));
        if (FrameHasClass(frame, CtlDropListProc)) {
            const uint32_t selected = CtlDropListGetSelection(frame);
            frames += ",\"items\":" + std::to_string(CtlDropListGetCount(frame)) + ",\"selected\":" +
                      (selected < CtlDropListGetCount(frame) ? std::to_string(selected) : "null");
        }
        // A card carousel (character select's, the creation pages'): how
        // many cards it holds and which is chosen.
        if (CardSelectState cards{}; FrameHasClass(frame, CardSelectProc) && CardSelectGetState(frame, &cards))
            frames += ",\"cards\":" + std::to_string(cards.count) + ",\"selected\":" + std::to_string(cards.selected);
        if (FrameGetFocus() == frame)
            frames += ",\"focus\":true";
        if (!FrameIsEnabled(frame))
            frames += ",\"disabled\":true";
        frames += "}";
    });
    return "\"frames\":[" + frames + "]";
}

// The first visible frame whose path is NAME or ends in "/NAME", or that
// shows the text NAME as the tree prints it ("#1109", a quoted title).
FrameId Find(const std::string& name) {
    FrameId found = 0;
    WalkAll([&](FrameId frame, const std::string& path) {
        if (found)
            return;
        if (path == name || (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
                             path[path.size() - name.size() - 1] == '/'))
            found = frame;
        for (const std::u16string& text : TextsOf(frame))
            if (!found && std::equal(text.begin(), text.end(), name.begin(), name.end(),
                                     [](char16_t a, char b) { return a == char16_t(uint8_t(b)); }))
                found = frame;
    });
    return found;
}

void PostMouse(uint32_t id, uint32_t button, float x, float y, uint32_t buttons) {
    const EventMousePayload mouse{button, 0, x, y, buttons, 0};
    EventTestPost(id, sizeof mouse, &mouse);
}

// The target, once the frames have taken the input.
void AnswerTarget(std::string fields) {
    s_doneFields = std::move(fields);
    s_targetAnswer = true;
    s_waitFrames = INPUT_FRAMES;
}

void PostKey(uint32_t key) {
    const EventKeyPayload down{key, 0, 0};
    EventTestPost(EVENT_KEY_DOWN, sizeof down, &down);
    EventTestPost(EVENT_KEY_UP, sizeof down, &down);
}

// The key that types a character: letters and digits are their own keys
// (letters by their capitals), the rest is a key the input layer does not
// name.
uint32_t KeyOfCharacter(unsigned char ch) {
    if (ch >= 'a' && ch <= 'z')
        return uint32_t(ch - 'a' + 'A');
    if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return ch;
    return ch == ' ' ? OS_KEY_SPACE : OS_KEY_UNKNOWN;
}

// Key names that are no character: the input layer's own.
struct KeyName {
    const char* name;
    uint32_t key;
};
constexpr KeyName kKeyNames[] = {
    {"escape", OS_KEY_ESCAPE}, {"return", OS_KEY_RETURN}, {"enter", OS_KEY_RETURN}, {"space", OS_KEY_SPACE},
    {"tab", OS_KEY_TAB},       {"backspace", OS_KEY_BACKSPACE}, {"delete", OS_KEY_DELETE},
    {"up", OS_KEY_UP},         {"down", OS_KEY_DOWN},   {"left", OS_KEY_LEFT}, {"right", OS_KEY_RIGHT},
    {"pageup", OS_KEY_PAGE_UP}, {"pagedown", OS_KEY_PAGE_DOWN},
};

// A key of the input layer (0-116) by number or by name, or a key action's
// number (128 and up, what the key bindings send): the first key bound to
// it. False when it is none, or no key is bound to the action.
bool KeyOf(const std::string& text, uint32_t* key) {
    for (const KeyName& k : kKeyNames)
        if (text == k.name) {
            *key = k.key;
            return true;
        }
    uint32_t number = 0;
    if (!ToolParseNumber(text.c_str(), 0xFFFF, &number))
        return false;
    if (number < CONST_KEYS) {
        *key = number;
        return true;
    }
    uint32_t index = 0;
    return FrameEnumKeys(number, &index, key) != 0 && *key < CONST_KEYS;
}

void Finish(bool ok, const std::string& fields) {
    auto done = s_done;
    s_done = nullptr;
    if (done)
        done(ok, fields);
}

// The running ui-wait or ui-gone, once a frame is drawn: done when the
// frame is there (or gone), failed at the time-out.
void PollWait() {
    FrameId frame = Find(s_waitFor);
    if (frame && s_waitEnabled && !FrameIsEnabledInTree(frame))
        frame = 0;
    if (bool(frame) != s_waitGone) {
        std::string fields = "\"frame\":\"" + s_waitFor + "\"";
        if (frame)
            fields += ",\"code\":" + std::to_string(FrameGetCode(frame));
        s_waitFor.clear();
        Finish(true, fields + ",\"state\":" + std::to_string(UiGetState()));
        return;
    }
    if (std::chrono::steady_clock::now() < s_waitUntil)
        return;
    std::fprintf(stderr, "netclient: %s failed: %s %s within %u s\n", s_waitGone ? "ui-gone" : "ui-wait",
                 s_waitFor.c_str(), s_waitGone ? "still shows" : "did not show", s_timeoutSeconds);
    const std::string fields = "\"frame\":\"" + s_waitFor + "\",\"state\":" + std::to_string(UiGetState()) + "," + Tree();
    s_waitFor.clear();
    Finish(false, fields);
}

// The running equip, once a frame is drawn: done when the body shows the
// item, failed at the time-out (a server that never answers the request).
void PollWorn() {
    std::string shown;
    if (NetWornShows(s_wornItem, &shown)) {
        s_wornItem = 0;
        Finish(true, s_wornFields + "," + shown);
        return;
    }
    if (std::chrono::steady_clock::now() < s_wornUntil)
        return;
    std::fprintf(stderr, "netclient: equip failed: the body does not show item %u within %u s\n", s_wornItem,
                 s_timeoutSeconds);
    s_wornItem = 0;
    Finish(false, s_wornFields + "," + shown);
}

// ui-sleep: frames are drawn (and the game runs) until then.
bool s_sleeping = false;
uint32_t s_sleepMs = 0;
std::chrono::steady_clock::time_point s_sleepUntil;

void OnFrameDrawn(const EventInfo* info, const void* data) {
    uint32_t elapsedMs = 0;
    if (data && info && info->bytes >= sizeof elapsedMs)
        std::memcpy(&elapsedMs, data, sizeof elapsedMs);
    TextUpdate(elapsedMs);
    NetSoundRender(elapsedMs);
    if (!s_waitFor.empty()) {
        PollWait();
        return;
    }
    if (s_sleeping) {
        if (std::chrono::steady_clock::now() >= s_sleepUntil) {
            s_sleeping = false;
            Finish(true, "\"ms\":" + std::to_string(s_sleepMs));
        }
        return;
    }
    if (s_wornItem) {
        PollWorn();
        return;
    }
    if (!s_picture.empty() && s_device) {
        std::vector<uint32_t> argb(size_t(SCREEN_W) * SCREEN_H);
        const GrDims dims{SCREEN_W, SCREEN_H};
        GrDeviceCapture(s_device, GR_FORMAT_ARGB8888, &dims, argb.data());
        const std::string path = s_picture;
        s_picture.clear();
        const bool ppm = path.size() > 4 && path.compare(path.size() - 4, 4, ".ppm") == 0;
        bool written;
        if (ppm) {
            std::string bytes = "P6\n" + std::to_string(SCREEN_W) + " " + std::to_string(SCREEN_H) + "\n255\n";
            for (uint32_t p : argb)
                bytes += {char(p >> 16), char(p >> 8), char(p)};
            written = !ToolWriteWholeFile(path, bytes);
        } else {
            written = ToolWritePng(path, argb, SCREEN_W, SCREEN_H);
        }
        if (!written)
            std::fprintf(stderr, "netclient: picture failed: %s cannot be written\n", path.c_str());
        Finish(written, "\"file\":\"" + NetJson(std::u16string(path.begin(), path.end())) + "\",\"width\":" +
                            std::to_string(SCREEN_W) + ",\"height\":" + std::to_string(SCREEN_H));
        return;
    }
    if (s_waitFrames && --s_waitFrames == 0) {
        if (s_targetAnswer)
            s_doneFields += "\"target\":" + std::to_string(AvSelectGetManualTarget());
        s_targetAnswer = false;
        Finish(true, s_doneFields);
    }
}

}  // namespace

bool NetUiWanted(const std::vector<std::string>& play) {
    return std::find(play.begin() + (play.empty() ? 0 : 1), play.end(), "ui") != play.end();
}

bool NetUiIsCommand(const std::string& name) {
    return name == "ui-tree" || name == "ui-key" || name == "ui-click" || name == "ui-type" || name == "picture" ||
           name == "target" || name == "pick" || name == "ui-drop-item" || name == "ui-ready" || name == "sounds" ||
           name == "footprints" || name == "heard";
}

bool NetUiIsWaitCommand(const std::string& name) {
    return name == "ui-wait" || name == "ui-gone" || name == "ui-state" || name == "ui-sleep";
}

bool NetUiPrepare(HArchive content) {
    // Content comes from the archive as it is: nothing is downloaded. The
    // loading screen still holds the download's own archive, which is made
    // for this run in a folder of its own and goes with it; content is read
    // from the archive netclient was given.
    DownloadSetEnabled(false);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/netclient-ui-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::fprintf(stderr, "netclient: no folder for the download's archive: %s\n", std::strerror(errno));
        return false;
    }
    s_downloadFolder = folder;
    std::u16string programFolder;
    for (char c : folder)
        programFolder += c == '/' ? u'\\' : char16_t(uint8_t(c));
    DnArchiveSetFolder(programFolder.c_str());
    if (!DnArchiveOpen(true)) {
        std::fprintf(stderr, "netclient: the download's archive cannot be made in %s\n", folder.c_str());
        return false;
    }
    ArchiveSetDefault(content);
    return true;
}

bool NetUiPrepareDownloads(const char16_t* folder, const char16_t* fileServer) {
    if (!FileCliSetFixedServer(fileServer)) {
        std::fprintf(stderr, "netclient: --filesrv takes a numeric address and port\n");
        return false;
    }
    DnArchiveSetFolder(folder);
    if (!DnArchiveOpen(true)) {
        std::fprintf(stderr, "netclient: the download's archive cannot be opened\n");
        return false;
    }
    ArchiveSetDefault(DnArchiveGet());
    DownloadSetEnabled(true);
    s_downloads = true;
    return true;
}

void NetUiEndDownloads() {
    if (!s_downloads)
        return;
    // After the game context: the file client's work for it is over.
    DownloadShutdown();
    s_downloads = false;
}

void NetUiLoggedIn() { UiGameReceiveAccountPrefs(); }

void NetUiSetTimeout(uint32_t seconds) { s_timeoutSeconds = seconds; }

void NetUiSetSound(bool hear) { s_hear = hear; }

void NetUiSetShadows(int32_t quality) { s_shadows = quality; }

uint32_t NetUiState() { return UiGetState(); }

bool NetUiStart(bool pregame) {
    // The graphics stand-in on OpenGL without a window, and the front end's
    // registries, as the client's start-up chooses them.
    SysD3d9RegisterLibrary();
    SysDdrawRegisterLibrary();
    SysUserRegisterLibrary();
    SysD3d9GlRegister();
    const char* why = "";
    if (!SysD3d9GlAvailable(&why) || !SysD3d9UseBackend("gl")) {
        std::fprintf(stderr, "netclient: no OpenGL for the game UI: %s\n", why);
        return false;
    }
    GrRegisterAll();
    ImgRegisterAll();
    s_device = GrDeviceCreate(0, 0, nullptr);
    if (!s_device) {
        std::fprintf(stderr, "netclient: the graphics back end refused to make a device\n");
        return false;
    }
    GrDeviceSetModeMetric(s_device, MODE_HIDDEN, METRIC_WIDTH, SCREEN_W);
    GrDeviceSetModeMetric(s_device, MODE_HIDDEN, METRIC_HEIGHT, SCREEN_H);
    GrDeviceSetMode(s_device, MODE_HIDDEN);
    GrDeviceSetCurrent(s_device);
    GrDeviceValidate(s_device);
    // The model engine's effects file, as the client's start-up loads it
    // once the device exists: without its keys a highlighted body (the
    // target, the one under the pointer) draws with the error material.
    if (ArchiveFileExists(nullptr, ModelEffectsGetFileId(), 0))
        ModelEffectsSetFiles(ModelEffectsGetFileId(), nullptr);
    FrameInitialize(s_device);
    // The screen's size, as a game window's creation would report it.
    const int32_t size[2] = {int32_t(SCREEN_W), int32_t(SCREEN_H)};
    EventTestPost(EVENT_WINDOW_SIZE, sizeof size, size);
    FrameSetKeyRemap(CONST_KEYS, ConstKeyGetDefaultMap());
    // The account's preferences as the login server keeps them: taken from
    // the log-in's account data (NetUiLoggedIn), sent back as the player
    // changes them.
    static const PrefHost s_prefHost = {ConstKeyGetDefaultMap, nullptr, GcSetAccountData, nullptr, nullptr, nullptr};
    PrefSetHost(&s_prefHost);
    // The stored sound settings, as the UI's start applies them: what the
    // Sound page showed in the last run shows again.
    SndStoredSettings sound{};
    sound.volMaster = PrefGetValue(39);        // VolMaster
    sound.volMusic = PrefGetValue(27);         // VolMusic
    sound.volBackground = PrefGetValue(24);    // VolBackground
    sound.volEffect = PrefGetValue(26);        // VolEffect
    sound.volDialog = PrefGetValue(25);        // VolDialog
    sound.volUi = PrefGetValue(28);            // VolUi
    sound.quality = PrefGetValue(19);          // SoundQuality
    sound.optimizeStereo = PrefGetFlag(78);    // SoundOptimizeStereo
    sound.hardware3d = PrefGetFlag(56);        // SoundHardware3d
    sound.eax = PrefGetFlag(54);               // SoundEax
    sound.globalFocus = PrefGetFlag(55);       // SoundGlobalFocus
    SndApplyStoredSettings(sound);
    // The characters' shadows at the stored quality, as the UI's start sets
    // them from the login record, unless the command line names one.
    AvSetPref(AV_PREF_SHADOWS, s_shadows >= 0 ? uint32_t(s_shadows) : uint32_t(PrefGetEnum(4)));   // ShadowQuality
    // With --sound the engine runs as the client's start-up starts it, on
    // the capture output that the drawn frames move on.
    if (s_hear && !NetSoundStart(GrDeviceGetWindow(s_device)))
        return false;
    // The options dialog the shell frame opens with its keys.
    UiRootSetOptionsClass(UiOptionsProc);
    UiOptGraphicsUseLiveWorld();
    if (ArchiveFileExists(nullptr, FORM_FILE_ID, 0)) {
        char16_t path[3];
        FormatArchiveFileId(FORM_FILE_ID, path);
        FrameLoadFormFile(path);
    }

    // Nothing is downloaded: a string file the archive lacks stays away.
    s_strings = new CTextStringCache();
    TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    const char16_t* const* files = ConstTextGetFileIds(0);
    uint32_t count = 0;
    while (files && count < CONST_TEXT_FILES && files[count])
        ++count;
    if (count)
        TextRegisterLanguageFiles(0, count, files);

    // Play as the client's start-up installs it; with the pregame, the
    // client's own screens and its reconnect dialog.
    UiMainTestingInstallPlay();
    // The characters' footsteps (their sounds and prints), voices and fight
    // sounds, as the client installs them.
    NetFxInstall();
    // Items on the ground and the mannequins, and the item records the
    // bodies read to show what they wear (without them every equipped item
    // is left off the composites).
    AvObjectsInstall();
    if (pregame) {
        // What the UI's start-up makes before its screens: the context
        // (the account's key), the district counts and the language, and
        // the territory the installation registered, which the login
        // screen reads.
        MainInstInit();
        UiContextInitialize();
        UiDistrictCountsInitialize();
        UiLanguageStartup();
        UiMainInstallScreens();
        UiGameSetReconnectClass(UiReconnectProc);
    } else {
        // The heads-up district selector of an outpost asks them of the
        // login server, as the client's start-up makes them before play.
        UiDistrictCountsInitialize();
    }
    MissionCliSetServices(MissionCliTestingServices());
    // The file client runs on the game context, as the client starts it.
    if (s_downloads && !DownloadStart(0, false, false, nullptr, 0)) {
        std::fprintf(stderr, "netclient: the download could not be started\n");
        return false;
    }
    EventAddHandler(EVENT_FRAME, OnFrameDrawn, -1000);
    s_shell = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, UiRootOptionsProc, 0, u"Shell");
    s_game = FrameCreate(s_shell, FRAME_STYLE_FILL_PARENT, UI_ROOT_CHILD_GAME, UiGameProc, 0, u"Game");
    return s_game != 0;
}

bool NetUiPlay(const std::u16string& character) {
    GcCharacterInfo info{};
    if (!GcGetCharacter(character.empty() ? nullptr : character.c_str(), &info) &&
        !(character.empty() && GcGetCharacterByIndex(0, &info)))
        return false;
    const FrameId pregame = s_game ? FrameGetChild(s_game, UI_GAME_CHILD_PREGAME) : 0;
    if (!pregame)
        return false;
    UiPlayCharacter play{};
    std::memcpy(play.key, info.key, sizeof play.key);
    std::memcpy(play.name, info.name, sizeof play.name);
    play.summaryBytes = std::min(info.summaryBytes, UI_PLAY_CHARACTER_SUMMARY_BYTES);
    std::memcpy(play.summary, info.summary, sizeof play.summary);
    FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_PLAY, reinterpret_cast<uintptr_t>(&play), nullptr);
    s_playAsked = true;
    return true;
}

int NetUiPlayState(std::string* why) {
    if (!s_game || !FrameIsValid(s_game)) {
        *why = "the Game frame is gone";
        return -1;
    }
    for (int32_t code : {UI_GAME_CHILD_ERROR_BOX, UI_GAME_CHILD_CONNECTION_ERROR, UI_GAME_CHILD_MESSAGE_BOX}) {
        if (FrameGetChild(s_game, code)) {
            *why = "the Game frame shows " + std::string(code == UI_GAME_CHILD_MESSAGE_BOX ? "a message box" : "an error");
            const std::string tree = Tree();
            *why += ": " + tree;
            return -1;
        }
    }
    return FrameGetChild(s_game, UI_GAME_CHILD_GAME_VIEW) && !FrameGetChild(s_game, UI_GAME_CHILD_LOADING) ? 1 : 0;
}

bool NetUiRunsAgents() { return s_game && FrameGetChild(s_game, UI_GAME_CHILD_GAME_VIEW); }

void NetUiCommand(const std::vector<std::string>& c, void (*done)(bool ok, const std::string& fields)) {
    s_done = done;
    const std::string& name = c[0];
    const std::string arg = c.size() > 1 ? c[1] : "";
    if (name == "ui-tree") {
        Finish(true, Tree());
    } else if (name == "ui-state") {
        Finish(true, "\"state\":" + std::to_string(UiGetState()));
    } else if (name == "ui-wait" || name == "ui-gone" || name == "ui-ready") {
        // Answered from the next drawn frame on.
        s_waitFor = arg;
        s_waitGone = name == "ui-gone";
        s_waitEnabled = name == "ui-ready";
        s_waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(s_timeoutSeconds);
    } else if (name == "ui-sleep") {
        uint32_t ms = 0;
        if (!ToolParseNumber(arg.c_str(), 600000, &ms)) {
            std::fprintf(stderr, "netclient: ui-sleep takes milliseconds from 0 to 600000, not %s\n", arg.c_str());
            Finish(false, "");
            return;
        }
        s_sleepMs = ms;
        s_sleepUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        s_sleeping = true;
    } else if (name == "sounds") {
        Finish(true, NetFxSounds());
    } else if (name == "footprints") {
        Finish(true, NetFxFootprints());
    } else if (name == "heard") {
        if (!NetSoundStarted()) {
            std::fprintf(stderr, "netclient: heard failed: the sound engine runs only with --sound\n");
            Finish(false, "");
            return;
        }
        Finish(true, NetSoundHeard());
    } else if (name == "picture") {
        if (arg.empty()) {
            std::fprintf(stderr, "netclient: picture failed: no file named\n");
            Finish(false, "");
            return;
        }
        s_picture = arg;   // the next drawn frame
    } else if (name == "ui-key") {
        uint32_t key = 0;
        if (const size_t equals = arg.find('='); equals != std::string::npos) {
            // KEY=ACTION: the key is bound to the action first.
            uint32_t action = 0;
            if (!KeyOf(arg.substr(0, equals), &key) || key >= CONST_KEYS ||
                !ToolParseNumber(arg.substr(equals + 1).c_str(), 0xFFFF, &action) || action < CONST_KEYS) {
                std::fprintf(stderr, "netclient: ui-key failed: %s is no key bound to a key action (128 and up)\n",
                             arg.c_str());
                Finish(false, "\"key\":\"" + NetJson(std::u16string(arg.begin(), arg.end())) + "\"");
                return;
            }
            std::vector<uint32_t> table(CONST_KEYS);
            FrameGetKeyRemap(CONST_KEYS, table.data());
            table[key] = action;
            FrameSetKeyRemap(CONST_KEYS, table.data());
            PostKey(key);
            s_doneFields = "\"action\":" + std::to_string(action) + ",\"key\":" + std::to_string(key);
            s_waitFrames = INPUT_FRAMES;
            return;
        }
        if (!KeyOf(arg, &key)) {
            std::fprintf(stderr, "netclient: ui-key failed: %s is no key name or key number, nor an action a key is bound to\n",
                         arg.c_str());
            Finish(false, "\"key\":\"" + NetJson(std::u16string(arg.begin(), arg.end())) + "\"");
            return;
        }
        PostKey(key);
        s_doneFields = "\"key\":" + std::to_string(key);
        if (arg != std::to_string(key) && ToolParseNumber(arg.c_str(), 0xFFFF, &key))
            s_doneFields = "\"action\":" + arg + "," + s_doneFields;
        s_waitFrames = INPUT_FRAMES;
    } else if (name == "ui-type") {
        std::string text;
        for (size_t k = 1; k < c.size(); ++k)
            text += (k > 1 ? " " : "") + c[k];
        // As a keyboard types: the character comes between its key's press
        // and release (the frame with the focus takes characters only
        // while it holds a key).
        for (unsigned char ch : text) {
            const EventKeyPayload key{KeyOfCharacter(ch), 0, 0};
            const EventCharPayload typed{ch, 0, 0, 0};
            EventTestPost(EVENT_KEY_DOWN, sizeof key, &key);
            EventTestPost(EVENT_CHAR, sizeof typed, &typed);
            EventTestPost(EVENT_KEY_UP, sizeof key, &key);
        }
        s_doneFields = "\"chars\":" + std::to_string(text.size());
        s_waitFrames = INPUT_FRAMES;
    } else if (name == "target") {
        uint32_t agent = 0;
        if (arg == "nearest") {
            // The player's own key for the nearest foe: what the game view
            // does with it is what this answers.
            uint32_t key = 0;
            if (!KeyOf(std::to_string(KEY_ACTION_NEAREST_FOE), &key)) {
                std::fprintf(stderr, "netclient: target failed: no key is bound to the nearest foe\n");
                Finish(false, "\"target\":null");
                return;
            }
            PostKey(key);
            AnswerTarget("\"key\":" + std::to_string(key) + ",");
            return;
        }
        if (!ToolParseNumber(arg.c_str(), 0xFFFFFFFF, &agent)) {
            std::fprintf(stderr, "netclient: target failed: %s is no agent number\n", arg.c_str());
            Finish(false, "\"target\":null");
            return;
        }
        AvSelectSetTarget(agent);
        AnswerTarget("");
    } else if (name == "pick") {
        uint32_t x = 0, y = 0;
        if (c.size() < 3 || !ToolParseNumber(c[1].c_str(), SCREEN_W - 1, &x) ||
            !ToolParseNumber(c[2].c_str(), SCREEN_H - 1, &y)) {
            std::fprintf(stderr, "netclient: pick failed: the point is not on the %u x %u picture\n", SCREEN_W,
                         SCREEN_H);
            Finish(false, "\"target\":null");
            return;
        }
        // The input layer's mouse: 0 to 1 across the screen, y up; the
        // pixel's middle.
        const float fx = (float(x) + 0.5f) / float(SCREEN_W), fy = 1.0f - (float(y) + 0.5f) / float(SCREEN_H);
        PostMouse(EVENT_MOUSE_MOVE, EVENT_MOUSE_MOTION, fx, fy, 0);
        PostMouse(EVENT_MOUSE_DOWN, 0, fx, fy, 1);
        PostMouse(EVENT_MOUSE_UP, 0, fx, fy, 0);
        AnswerTarget("\"at\":[" + std::to_string(x) + "," + std::to_string(y) + "],");
    } else if (name == "ui-click" || name == "ui-drop-item") {
        const bool drop = name == "ui-drop-item";
        uint32_t item = 0;
        if (drop && (!ToolParseNumber(arg.c_str(), 0xFFFFFFFF, &item) || !item)) {
            std::fprintf(stderr, "netclient: ui-drop-item failed: %s is no item id\n", arg.c_str());
            Finish(false, "\"item\":null");
            return;
        }
        const std::string target = drop ? (c.size() > 2 ? c[2] : "") : arg;
        const FrameId frame = Find(target);
        if (!frame) {
            std::fprintf(stderr, "netclient: %s failed: no visible frame %s\n", name.c_str(), target.c_str());
            Finish(false, "\"frame\":null");
            return;
        }
        // The middle of its client area, as the input layer gives the
        // mouse: 0 to 1 across the screen, y up.
        const ScreenRect r = RectOf(frame);
        FrameSize screen{};
        FrameGetScreenSize(&screen);
        const float x = (r.left + r.width / 2) / screen.width;
        const float y = 1.0f - (r.top + r.height / 2) / screen.height;
        s_doneFields.clear();
        if (drop) {
            // The item picked up as the inventory's slot picks it up (a
            // click-to-drop drag from the game view), then dropped there
            // by the click.
            const FrameId source = s_game ? FrameGetChild(s_game, UI_GAME_CHILD_GAME_VIEW) : 0;
            FrameDragBegin(source ? source : frame, 0, FRAME_DRAG_CLICK, DRAG_KIND_ITEM, &item, sizeof item);
            s_doneFields = "\"item\":" + std::to_string(item) + ",";
        }
        PostMouse(EVENT_MOUSE_MOVE, EVENT_MOUSE_MOTION, x, y, 0);
        PostMouse(EVENT_MOUSE_DOWN, 0, x, y, 1);
        PostMouse(EVENT_MOUSE_UP, 0, x, y, 0);
        s_doneFields += "\"frame\":\"" + NameOf(frame) + "\",\"at\":[" + Number(r.left + r.width / 2) + "," +
                        Number(r.top + r.height / 2) + "]";
        s_waitFrames = INPUT_FRAMES;
    }
}

void NetUiWaitWorn(uint32_t item, const std::string& fields, void (*done)(bool ok, const std::string& fields)) {
    s_done = done;
    s_wornItem = item;
    s_wornFields = fields;
    s_wornUntil = std::chrono::steady_clock::now() + std::chrono::seconds(s_timeoutSeconds);
}

void NetUiStop() {
    if (!s_device)
        return;
    EventRemoveHandler(EVENT_FRAME, OnFrameDrawn);
    // The shell frame goes with the Game frame and the options dialog in
    // it; the local preferences the options changed go into the archive.
    if (s_shell && FrameIsValid(s_shell))
        FrameDestroy(s_shell);
    s_shell = 0;
    UiRootSetOptionsClass(nullptr);
    if (PrefIsLoaded())
        PrefFlushLocal();
    PrefSetHost(nullptr);
    if (s_game && FrameIsValid(s_game))
        FrameDestroy(s_game);
    s_game = 0;
    MissionCliStopGameHandler();
    MissionCliSetServices(nullptr);
    UiGameSetReconnectClass(nullptr);
    UiMainTestingRemovePlay();
    NetFxRemove();
    AvObjectsRemove();
    NetSoundStop();
    if (UiDistrictCountsExists())
        UiDistrictCountsDestroy();
    if (UiContextExists())
        UiContextDestroy();
    FrameShutdown();
    delete s_strings;
    s_strings = nullptr;
    // The effects' textures go before their device.
    ModelEffectsSetFiles(0, nullptr);
    HandleClose(s_device);
    s_device = nullptr;
    if (!s_downloadFolder.empty()) {
        DnArchiveRelease();
        std::error_code ignored;
        std::filesystem::remove_all(s_downloadFolder, ignored);
        s_downloadFolder.clear();
    }
}
