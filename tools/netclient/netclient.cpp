// netclient: a command-line client of the login and game servers, built on
// the client core alone. It logs in through the portal and the login
// server, runs its commands one after another and prints one JSON line per
// result; it ends with 0 when every command succeeded, 1 when one failed
// (the commands after it do not run; standard error says why in words), 2
// for a bad command line, a password source or an archive it cannot use,
// and 3 when the server left a command unanswered for the timeout.
//
//   netclient --server ADDR:PORT --email E --password-file F|- [options] COMMAND...
//     --character NAME   the character to log in with (default: the server's
//                        first)
//     --archive FILE     the client's archive (machine id, login data file,
//                        remembered server); default: netclient.dat in
//                        the user's data folder ($XDG_DATA_HOME/netclient,
//                        else ~/.local/share/netclient). A file that is not
//                        an archive is refused, never replaced, and a new
//                        archive is never made through a symbolic link.
//     --timeout SECONDS  how long a command waits for the server's answer
//                        (default 30; "play" waits for "leave" as long as
//                        it takes once the game server has answered)
//     --verbose          every log line to standard error (else severity 2
//                        and above)
//     --game-accounts A,B,...  the game accounts the account service lists
//                        for --email (default: one, "netclient"); more
//                        than one makes the log-in ask which to use
//     --access-code KIND:CODE  the account service asks for this access
//                        code (of the kind the dialog shows) after the
//                        password
//     --filesrv ADDR:PORT  with the game UI: content the archive lacks is
//                        downloaded from this file server as the client
//                        downloads it (manifests, the loading screen's
//                        progress); the archive is then the download's own,
//                        so --archive must name a file Zv.dat
//     --sound            with the UI: the sound engine runs, on the mixer's
//                        capture output, and "heard" tells what it mixed
//     --shadows 0..4     with the UI: the characters' shadow quality, as the
//                        player's ShadowQuality preference would set it
//                        (default: the stored preference)
//     --help             this usage
//   Commands:
//     login                       (always first; implied when missing)
//     pregame                     instead of login, first: the client's own
//                                 screens from the login screen on, driven
//                                 with the UI commands below (--email and
//                                 --password-file name the account the
//                                 account service knows; what is typed
//                                 into the login screen logs in)
//     characters                  the character list
//     create NAME [HEX]           a character, with a summary of bytes
//     delete NAME
//     rename OLD NEW
//     select NAME
//     play W1 W2 W3 W4 W5         the game server the last login or select
//                                 named; stays until "leave" or the end of
//                                 standard input, then says goodbye
//     content                     the account's content
//     contact                     the contact details
//     resend                      the validation e-mail again
//     store-open VALUE | store-catalogue | store-closed
//     logout
//   While playing (the commands right after "play", before it waits for
//   "leave"), the game modules (the agent model) run in the game context at
//   60 frames a second:
//     advance MS                  runs MS of frames, and at least one frame per 50 ms
//     agents                      one line per agent: id, definition, the
//                                 server's and the predicted copy's points,
//                                 speed and facing
//     expect-agent ID X Y TOL     fails unless the predicted copy is within
//                                 TOL of X Y
//     items                       the player's inventory as the item client
//                                 holds it: gold, each bag slot's bag with
//                                 its slots' item ids, the equipment bag and
//                                 the items' quantities
//     equip ITEM                  the controlled character equips the item;
//                                 with the game UI it answers once the
//                                 character's body shows it (the slot,
//                                 whether a hand model hangs) and fails
//                                 when it does not within --timeout
//     move ITEM BAG-SLOT SLOT     the item client's move request (bag slot
//                                 -1: the first basic bag with room)
//     account                     the account as the account client holds
//                                 it: features (count, available), unlocked
//                                 heroes and skills, PvP unlocks with their
//                                 values, the promotion
//     attrib                      the controlled character's attributes:
//                                 points, total, each shown rank and cost
//     attrib-up N                 raises attribute N one rank
//     skills                      its skill bar: each slot's skill, copy,
//                                 recharge (ms left), adrenaline and states
//     use SLOT TARGET             uses the slot's skill on the target agent
//     buffs                       the buffs on it and those it keeps up
//     heroes                      the hero pool and the activated heroes
//     events                      what the character client told the agent
//                                 views since the last "events", in order:
//                                 each command's number, agents and values
//     explored                    the explored map's size and its explored
//                                 cells
//     titles                      the titles with their values, and the map
//                                 markers
//     request NAME ARGS...        one of the character's requests:
//                                 title-select N, title-clear,
//                                 dialog-choice N, skill-place N,
//                                 trader-quote N, map-travel N, map-ping X Y,
//                                 weapon-set N, hair-style N,
//                                 call-target KIND AGENT, observe-follow N,
//                                 skill-capture N, skill-capture-cancel
//     say TEXT                    a chat line to everyone near ("!" TEXT)
//     whisper NAME TEXT           a whisper through the game server
//     chatlog                     the chat log: each line's channel and
//                                 coded text as "#id(args)"
//     dump                        writes the chat log to a new dump file in
//                                 the user's data folder; the notice that
//                                 names it
//     friends                     the friend list: the player's status and
//                                 each contact's id, category, names and
//                                 status
//     friend-add NAME CATEGORY    adds a contact (1 friend, 2 ignored: asked
//                                 of the login server; 3, 4 kept here)
//     guild                       the player's guild as the guild client
//                                 holds it: index, name, tag, level, rank,
//                                 the message of the day and the roster
//     cinematic                   the cinematic client: whether a cinematic
//                                 runs, how many started and ended, the
//                                 skip votes, texts shown, frames played
//                                 and the camera's last points (a running
//                                 cinematic plays in the frames)
//     gadgets                     the gadget table (id, model, class word,
//                                 scale, name), the gadget agents (name,
//                                 flags) and the gadget client's view and
//                                 prop calls
//   With the game UI ("play ui", the words W1 ... W5 are not needed: the
//   Game frame asks for the character's map as character select's Play
//   does), the client runs what it installs for play on its game context:
//   the Game frame, the loading screen, the map loader and the game view
//   with its heads-up windows and camera, drawn headless through the
//   graphics stand-in's OpenGL renderer on a 1024 x 768 screen. The play
//   answers once the game view shows and the loading screen is gone. The
//   content (the map the server names, the UI art, the forms as file
//   96337) is read from --archive: give it a copy of an archive that holds
//   them (scripts/run's build/release/bin/Zv.dat); nothing is downloaded.
//   Then, as game commands:
//     ui-tree                     every visible frame, parents first, in one
//                                 line: name (what the Game frame or the
//                                 game view calls it, else its child code),
//                                 path ("Game/GmView/Chat"), child code,
//                                 rect [left, top, width, height] in screen
//                                 units from the top left, its texts as
//                                 "#id(args)" (plain text in quotes),
//                                 a bar's value and maximum ("bar"),
//                                 whether it has the keyboard focus and
//                                 whether it is disabled
//     ui-key KEY                  presses and releases KEY: a key number
//                                 (0-116), escape, return, enter, space,
//                                 tab, backspace, delete, up, down, left,
//                                 right, pageup, pagedown, or a key action's
//                                 number (128 and up: the first key the key
//                                 bindings bind to it; 139 opens the
//                                 inventory)
//     ui-key KEY=ACTION           binds the key to the key action first,
//                                 as the options' keys page does (actions
//                                 without a default key, such as the hero
//                                 panels' 220, can then be pressed)
//     ui-click NAME               a left click in the middle of the first
//                                 visible frame whose path is NAME or ends
//                                 in "/NAME", or that shows the text NAME
//                                 as ui-tree prints it ("#1109")
//     ui-drop-item ITEM NAME      picks the item ITEM up as the inventory
//                                 would and drops it with a click in the
//                                 middle of the frame NAME (as ui-click
//                                 finds it)
//     ui-ready NAME               as ui-wait, until the frame also takes
//                                 input (is enabled)
//     ui-sleep MS                 the game and its screens run MS
//                                 milliseconds of real time
//     ui-type TEXT                the characters of TEXT (the words after
//                                 it, joined by blanks), to the frame that
//                                 takes them
//     picture FILE                the next drawn frame as FILE: PNG, or
//                                 binary PPM when FILE ends in ".ppm"
//     target ID                   makes the agent the target, as the target
//                                 keys do; answers the target now set
//     target nearest              presses the key that targets the nearest
//                                 foe; answers the target it left
//     pick X Y                    a left click on the world at pixel (X, Y)
//                                 of the picture (y down); answers the
//                                 target the click left
//     sounds                      how many sounds the agent views played
//                                 (footsteps, voices, fights) and the
//                                 newest 64 with their places
//     footprints                  how many map cells hold footprints, and
//                                 the prints in the player's cell
//     heard                       (with --sound) the mix since the last
//                                 "heard": its length in ms, root mean
//                                 square and largest sample, and the
//                                 mixer's voices alive
//   Each input command answers after the frames that take its events and
//   draw their effect.
//   --world X0,Y0,X1,Y1 is the rectangle the agents live in (as the map
//   gives it; default -32768 to 32768). Log lines of severity 2 and above
//   go to standard error.
//
// The password is the first line of the file (or of standard input with
// "-"), never from the command line; it goes only to the portal and is
// wiped after use. An empty one, or a file that is no regular file, is refused.
//
// The crash test's build of this program (NETCLIENT_CRASH_TEST, never
// shipped) adds a way to crash it: with NETCLIENT_CRASH_DIR set the crash
// handler writes its report and dump there; the command "crash MODE" ends
// the run at its turn by a fault ("fault"), a fault deep in the stack
// ("deep") or a failed assertion ("assert"), and NETCLIENT_CRASH_IN_LOGIN=MODE
// does so right after the log-in has started, while the log-in holds the
// password's secrets.
#include "base/file/file.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeio.h"
#include "base/rtl/archive/arcformat.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/agent/msg/agentmsg.h"
#include "engine/event/event.h"
#include "game/account/accountcli.h"
#include "game/const/account.h"
#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charmsg.h"
#include "game/char/charaction.h"
#include "game/item/itemapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcontext.h"
#include "game/item/itemmsg.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/trade/tradecli.h"
#include "game/party/partycli.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcgame.h"
#include "net/cli/gclogin.h"
#include "net/cli/gcloginflow.h"
#include "net/cli/gcportal.h"
#include "net/cli/gctrans.h"
#include "net/gcconn/gcconn.h"
#include "net/services/gcdigest.h"
#include "sys/portal/portal.h"
#include "netclient_char.h"
#include "netclient_feature.h"
#include "netclient_json.h"
#include "netclient_social.h"
#include "toolargs.h"
#include "netclient_ui.h"

#ifdef NETCLIENT_CRASH_TEST
#include "base/os/errdump/errdump.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"

#include <sys/resource.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A line on standard input, posted to the game context.
constexpr uint32_t EVENT_INPUT = 0x4E430001;

// A command line that cannot run.
constexpr int EXIT_USAGE = 2;
// The server left a command unanswered for the timeout.
constexpr int EXIT_TIMEOUT = 3;
// As the client paces its game context.
constexpr uint32_t FRAME_RATE = 60;

struct Options {
    std::string server, email, passwordFile, character, archive, fileServer;
    std::vector<std::string> gameAccounts{"netclient"};
    uint32_t accessKind = 0;
    std::string accessCode;   // empty: none asked for
    float world[4] = {-32768, -32768, 32768, 32768};
    uint32_t timeoutSeconds = 30;
    bool verbose = false;
    bool sound = false;
    int32_t shadows = -1;   // the stored preference
    std::vector<std::vector<std::string>> commands;
};

Options g_opt;
std::u16string g_password;   // until the log-in has passed it on
size_t g_next = 0;           // the next command
uint32_t g_waitFor = 0;      // the client event that ends the running command
std::chrono::steady_clock::time_point g_waitSince;   // when the running command began waiting
int g_exit = 0;
bool g_playing = false;
bool g_leaveAsked = false;   // "leave" (or the end of input) came before the play ended
bool g_inGame = false;       // a command of the running game is running
bool g_ui = false;           // a play runs the game UI
bool g_pregame = false;      // the UI runs from the login screen on
bool g_uiPlayWaiting = false;   // a play with the UI waits for the game view
std::u16string g_character; // the character the last login or select named
int64_t g_advanceLeft = -1;  // ms of frames the running "advance" still runs
// Frames it still runs however long they take: on a loaded machine one slow
// frame would use up the time, and an answer the server sent meanwhile would
// be handled only after the next command looked for it.
int64_t g_advanceFrames = 0;
constexpr int64_t ADVANCE_MS_PER_FRAME = 50;
std::chrono::steady_clock::time_point g_lastFrame;
uint8_t g_gameAddress[GC_ADDRESS_BYTES];
std::atomic<EventContext*> g_context{nullptr};   // set once the game context runs

std::u16string Wide(const std::string& text) { return NetWide(text); }

std::string Narrow(const char16_t* text) { return NetJson(text); }


// Every event's record begins with the request's result.
uint32_t ResultOf(const uint8_t* data, uint32_t bytes) {
    uint32_t v = 0;
    if (bytes >= sizeof v)
        std::memcpy(&v, data, sizeof v);
    return v;
}

// An event's record, when the event holds all of it.
template <class Record>
bool ReadRecord(const uint8_t* data, uint32_t bytes, Record* out) {
    if (bytes < sizeof *out)
        return false;
    std::memcpy(out, data, sizeof *out);
    return true;
}

void Print(const std::string& request, uint32_t result, const std::string& fields) {
    std::printf("{\"request\":\"%s\",\"result\":%u%s%s}\n", request.c_str(), result, fields.empty() ? "" : ",",
                fields.c_str());
    std::fflush(stdout);
}

void Finish(int code) {
    g_exit = code;
    if (g_playing) {
        GcGameDisconnect();
        g_playing = false;
    }
    EventRequestExit();
}

#ifdef NETCLIENT_CRASH_TEST
void CrashDataDir(unsigned dstChars, char16_t* dst) {
    StrPrintf(dst, dstChars, u"%S/", std::getenv("NETCLIENT_CRASH_DIR"));
}

// In assembly: a sanitizer would catch the store written in C++ before the
// crash handler saw it.
__attribute__((noinline)) void Fault() { asm volatile("xorl %%eax, %%eax\n\tmovl $1, (%%rax)\n\t" ::: "rax", "memory"); }

// A crash deep in the stack: the frames on the way hold whatever earlier,
// deeper calls left there, and the dump keeps all of it.
__attribute__((noinline)) void DeepFault(int depth) {
    volatile uint8_t untouched[4096];
    (void)untouched;
    if (depth)
        DeepFault(depth - 1);
    else
        Fault();
}

__attribute__((noinline)) void Crash(const std::string& mode) {
    if (mode == "assert")
        ASSERT_MSG(false, "the crash test's assertion");
    if (mode == "deep")
        DeepFault(16);
    Fault();
}

void InstallCrashHandler() {
    if (!std::getenv("NETCLIENT_CRASH_DIR"))
        return;
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ErrorSetCrashDialog(false);
    ErrorInstallCrashHandler(CrashDataDir, nullptr);
}
#endif

void RunNext();
void Leave();

bool IsGameCommand(const std::string& name) {
    return name == "advance" || name == "agents" || name == "expect-agent" || name == "walk" || name == "face" ||
           name == "char" || name == "items" || name == "equip" || name == "move" || name == "account" || NetCharIsCommand(name) || NetSocialIsCommand(name) ||
           NetFeatureIsCommand(name) ||
           NetUiIsCommand(name) || NetUiIsWaitCommand(name) || name == "ui-password";
}

// The game's own commands run while playing; then the play waits for
// "leave" (which may have come already).
void AfterGameCommand() {
    // From the login screen on, the UI leads: the commands simply follow.
    if (g_pregame && !g_playing) {
        RunNext();
        return;
    }
    if (g_next < g_opt.commands.size() && IsGameCommand(g_opt.commands[g_next][0])) {
        g_inGame = true;
        RunNext();
        return;
    }
    g_inGame = false;
    if (g_leaveAsked)
        Leave();
}

std::string FloatText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}
std::string PointText(const CVector2& p) { return "[" + FloatText(p.x) + "," + FloatText(p.y) + "]"; }

void PrintAgents() {
    AgentContext* context = AgentGetContext();
    const TArray<CAgent*>& server = context->world[WORLD_SYNC].agentArray;
    uint32_t count = 0;
    for (AgentId id = 0; id < server.Count(); ++id) {
        const CAgent* s = server[id];
        const CAgent* p = AgentFindCopy(WORLD_PREDICTED, id);
        if (!s || !p)
            continue;
        ++count;
        const CVector2 sp = s->PositionAt(context->world[WORLD_SYNC].timerQueue.Time()).position;
        const CVector2 pp = p->PositionAt(context->world[WORLD_PREDICTED].timerQueue.Time()).position;
        const CVector2 facing = AgentGetFacingDir(id);
        std::printf("{\"agent\":%u,\"def\":%u,\"server\":%s,\"predicted\":%s,\"speed\":%s,\"moving\":%s,"
                    "\"facing\":%s}\n",
                    id, s->Def(), PointText(sp).c_str(), PointText(pp).c_str(),
                    FloatText(p->MaxSpeed() * p->MoveSpeed()).c_str(), p->IsMoving() ? "true" : "false",
                    PointText(facing).c_str());
    }
    Print("agents", 0, "\"count\":" + std::to_string(count) + ",\"server_ms\":" +
                           std::to_string(context->world[WORLD_SYNC].timerQueue.Time()));
}

// The controlled character: both copies of its agent.
void PrintChar() {
    const AgentId id = CharCliAgentGetControlled();
    AgentContext* context = AgentGetContext();
    const CAgent* s = id ? AgentFindCopy(WORLD_SYNC, id) : nullptr;
    const CAgent* p = id ? AgentFindCopy(WORLD_PREDICTED, id) : nullptr;
    if (!s || !p) {
        Print("char", 0, "\"agent\":0");
        return;
    }
    const CVector2 sp = s->PositionAt(context->world[WORLD_SYNC].timerQueue.Time()).position;
    const CVector2 pp = p->PositionAt(context->world[WORLD_PREDICTED].timerQueue.Time()).position;
    Print("char", 0, "\"agent\":" + std::to_string(id) + ",\"server\":" + PointText(sp) + ",\"predicted\":" +
                         PointText(pp) + ",\"facing\":" + PointText(AgentGetFacingDir(id)));
}

// The player's inventory as the item client holds it: the gold, every bag
// slot's bag with the item id of each of its slots (0: empty), the
// equipment bag, and each item's quantity.
void PrintItems() {
    using namespace ItemClient;
    ItemCliContext* context = ItemCliGetContext();
    const CInventory* inventory = context ? context->playerInventory : nullptr;
    if (!inventory) {
        Print("items", 0, "\"inventory\":0");
        return;
    }
    std::string quantities;
    auto bagText = [&](const CBag* bag) {
        std::string text = "{\"bag\":" + std::to_string(bag->bagId) + ",\"items\":[";
        for (uint32_t slot = 0; slot < bag->SlotCount(); ++slot) {
            const CItem* item = bag->GetItem(slot);
            text += (slot ? "," : "") + std::to_string(item ? item->id : 0);
            if (item) {
                quantities += (quantities.empty() ? "" : ",") + std::string("\"") + std::to_string(item->id) +
                              "\":" + std::to_string(item->quantity);
            }
        }
        return text + "]}";
    };
    std::string bags;
    for (uint32_t slot = 0; slot < ITEM_BAG_SLOTS; ++slot) {
        if (const CBag* bag = inventory->bags[slot])
            bags += (bags.empty() ? "" : ",") + std::string("\"") + std::to_string(slot) + "\":" + bagText(bag);
    }
    const std::string equip = inventory->equipBag ? bagText(inventory->equipBag) : "null";
    Print("items", 0, "\"inventory\":" + std::to_string(inventory->id) + ",\"gold\":" +
                          std::to_string(inventory->gold) + ",\"bags\":{" + bags + "},\"equip\":" + equip +
                          ",\"quantity\":{" + quantities + "}");
}

// A whole decimal number from the command line; false for anything else
// (a sign, letters after the digits, more than 32 bits).
bool CommandNumber(const std::string& text, int64_t low, int64_t* value) {
    if (text.empty() || text.size() > 10)
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end || v < low || v > int64_t(UINT32_MAX))
        return false;
    *value = v;
    return true;
}

// equip ITEM: the controlled character equips one of the player's items
// (character message 54); move ITEM BAG-SLOT SLOT: the item client's move
// request (item message 120; bag slot -1: the first basic bag with room).
// The ids come from the command line: the calls that never assert decide
// first whether there is such an item in the player's inventory.
std::string ItemCommand(const std::vector<std::string>& c, uint32_t* result) {
    *result = 1;
    int64_t item = 0, bagSlot = 0, slot = 0;
    if (!CommandNumber(c[1], 1, &item))
        return "\"error\":\"not an item id\"";
    if (!ItemCliHasPlayerInventory())
        return "\"error\":\"no inventory\"";
    if (!ItemCliValidate(uint32_t(item)) || ItemCliGetInventoryId(uint32_t(item)) != ItemCliGetPlayerInventory())
        return "\"error\":\"not the player's item\"";
    const std::string id = "\"item\":" + std::to_string(item);
    if (c[0] == "equip") {
        uint32_t def = 0;
        if (!ItemCliGetItemDef(uint32_t(item), &def) && !ItemCliGetFlaggedItemDef(uint32_t(item), &def))
            return id + ",\"error\":\"no details\"";
        if (!ItemCliCanEquip(uint32_t(item)))
            return id + ",\"error\":\"not equippable\"";
        CharCliItemUse(uint32_t(item));
        *result = 0;
        return id;
    }
    if (!CommandNumber(c[2], -1, &bagSlot) || bagSlot >= int64_t(ItemClient::ITEM_BAG_SLOTS) ||
        !CommandNumber(c[3], 0, &slot) || slot > 255)
        return id + ",\"error\":\"bad place\"";
    const bool sent = ItemCliMoveItem(uint32_t(item), int32_t(bagSlot), uint32_t(slot));
    *result = sent ? 0 : 1;
    return id + ",\"sent\":" + (sent ? "true" : "false");
}

// The account as the account client holds it: the features with a count,
// the unlocked heroes, skills and PvP unlocks (with their values), the
// current promotion and whether the staged PvP unlocks came.
void PrintAccount() {
    auto bits = [](const AccountCliBitSet& set) {
        std::string text;
        for (uint32_t bit = 0; bit < set.count * 32; ++bit) {
            if (AccountCliBitSetTest(set, bit))
                text += (text.empty() ? "" : ",") + std::to_string(bit);
        }
        return "[" + text + "]";
    };
    std::string features;
    for (uint32_t feature = 0; feature < ACCOUNT_FEATURES; ++feature) {
        if (const uint32_t count = AccountCliGetFeatureCount(feature)) {
            features += (features.empty() ? "\"" : ",\"") + std::to_string(feature) + "\":[" + std::to_string(count) +
                        "," + std::to_string(AccountCliGetFeatureAvailable(feature)) + "]";
        }
    }
    std::string pvp;
    const AccountCliBitSet pvpSet = AccountCliGetPvpUnlockSet();
    for (uint32_t unlock = 0; unlock < pvpSet.count * 32; ++unlock) {
        uint32_t count = 0;
        const uint32_t* values = AccountCliBitSetTest(pvpSet, unlock) ? AccountCliGetPvpUnlockValues(unlock, &count)
                                                                       : nullptr;
        if (!values)
            continue;
        std::string list;
        for (uint32_t k = 0; k < count; ++k)
            list += (k ? "," : "") + std::to_string(values[k]);
        pvp += (pvp.empty() ? "\"" : ",\"") + std::to_string(unlock) + "\":[" + list + "]";
    }
    Print("account", 0, "\"features\":{" + features + "},\"heroes\":" + bits(AccountCliGetHeroUnlockSet()) +
                            ",\"skills\":" + bits(AccountCliGetSkillUnlockSet()) + ",\"pvp\":{" + pvp +
                            "},\"pvpReceived\":" + (AccountCliPvpUnlocksReceived() ? "true" : "false") +
                            ",\"promotion\":" + std::to_string(AccountCliGetPromotion()));
}

// True when the predicted copy is within tolerance of the point.
bool ExpectAgent(const std::vector<std::string>& c) {
    const AgentId id = AgentId(std::strtoul(c[1].c_str(), nullptr, 0));
    const float x = std::strtof(c[2].c_str(), nullptr), y = std::strtof(c[3].c_str(), nullptr);
    const float tolerance = std::strtof(c[4].c_str(), nullptr);
    if (!id || !AgentIsActive(id)) {
        Print("expect-agent", 1, "\"agent\":" + std::to_string(id));
        std::fprintf(stderr, "netclient: expect-agent failed: no agent %u\n", id);
        return false;
    }
    const CVector2 p = AgentGetPositionXY(id);
    const float distance = std::hypot(p.x - x, p.y - y);
    const bool near = distance <= tolerance;
    Print("expect-agent", near ? 0 : 1,
          "\"agent\":" + std::to_string(id) + ",\"at\":" + PointText(p) + ",\"distance\":" + FloatText(distance));
    if (!near)
        std::fprintf(stderr, "netclient: expect-agent failed: agent %u is at %s, %s from %s,%s\n", id,
                     PointText(p).c_str(), FloatText(distance).c_str(), c[2].c_str(), c[3].c_str());
    return near;
}

void Leave() {
    GcGameDisconnect();
    g_playing = false;
    g_leaveAsked = false;
    Print("leave", 0, "");
    RunNext();
}

std::string AddressText(const uint8_t address[GC_ADDRESS_BYTES]) {
    SockAddr a;
    std::memcpy(&a, address, sizeof a);
    char16_t text[64];
    AddrToString(&a, text, 64, 0);
    return Narrow(text);
}

// The fields of a finished command's event.
std::string Describe(uint32_t code, const uint8_t* data, uint32_t bytes) {
    std::ostringstream f;
    switch (code) {
        case GC_CLIENT_EVENT_LOG_IN: {
            GcLoginReply r;
            if (ReadRecord(data, bytes, &r))
                f << "\"account\":\"" << Narrow(r.account) << "\",\"character\":\"" << Narrow(r.character)
                  << "\",\"region\":" << r.region << ",\"game_server\":\"" << AddressText(r.address) << "\"";
            break;
        }
        case GC_CLIENT_EVENT_CREATE_CHARACTER: {
            GcCreateCharacterRecord r;
            if (ReadRecord(data, bytes, &r))
                f << "\"name\":\"" << Narrow(r.name) << "\"";
            break;
        }
        case GC_CLIENT_EVENT_DELETE_CHARACTER: {
            GcDeleteCharacterRecord r;
            if (ReadRecord(data, bytes, &r))
                f << "\"name\":\"" << Narrow(r.name) << "\"";
            break;
        }
        case GC_CLIENT_EVENT_RENAME_CHARACTER: {
            GcRenameCharacterRecord r;
            if (ReadRecord(data, bytes, &r))
                f << "\"new\":\"" << Narrow(r.newName) << "\",\"old\":\"" << Narrow(r.oldName) << "\"";
            break;
        }
        case GC_CLIENT_EVENT_SELECT_CHARACTER: {
            GcSelectCharacterRecord r;
            if (ReadRecord(data, bytes, &r))
                f << "\"name\":\"" << Narrow(r.name) << "\",\"game_server\":\"" << AddressText(r.address) << "\"";
            break;
        }
        case GC_CLIENT_EVENT_PLAY: {
            GcPlayRecord r;
            if (ReadRecord(data, bytes, &r))
                f << "\"w\":[" << r.w1 << "," << r.w2 << "," << r.w3 << "," << r.w4 << "," << r.w5 << "]";
            break;
        }
        case GC_CLIENT_EVENT_ACCOUNT_CONTENT: {
            GcAccountContentRecord r;
            if (ReadRecord(data, bytes, &r))
                f << "\"value\":" << r.value << ",\"count\":" << r.count;
            break;
        }
        case GC_CLIENT_EVENT_STORE_CATALOGUE: {
            auto r = std::make_unique<GcStoreCatalogueRecord>();
            if (ReadRecord(data, bytes, r.get()))
                f << "\"currency\":" << r->currency << ",\"discount\":" << r->discount << ",\"items\":" << r->count;
            break;
        }
        default:
            break;
    }
    return f.str();
}

// A failed result in words, for standard error.
std::string ResultText(uint32_t result) {
    switch (result) {
        case GC_RESULT_CANCELLED: return "the request was cancelled";
        case GC_RESULT_GAME_CONNECT_FAILED: return "could not connect to the game server";
        case GC_RESULT_CONNECTION_LOST: return "the connection to the server was lost";
        case uint32_t(GC_STATUS_NO_ADDRESS): return "the server's address could not be found";
        case uint32_t(GC_STATUS_CONNECT_FAILED): return "could not connect to the server";
        case GC_RESULT_PORTAL_BAD_CREDENTIALS: return "the e-mail address or the password was refused";
        case GC_RESULT_PORTAL_UNKNOWN: return "the account service reported an error";
        case GC_RESULT_NO_GAME_ACCOUNT:
        case GC_RESULT_NO_GAME_ACCOUNT_ERROR: return "the account has no game account";
        case GC_RESULT_TOO_MANY_GAME_ACCOUNTS: return "the account has more than one game account";
        case GC_RESULT_PORTAL_NOT_READY: return "the account service is not ready";
        default: return "the server refused it";
    }
}

void SayFailure(const std::string& request, uint32_t result) {
    std::fprintf(stderr, "netclient: %s failed: %s (result %u)\n", request.c_str(), ResultText(result).c_str(),
                 result);
}

void OnMessage(const EventInfo* info, const void* payload) {
    auto* head = static_cast<const EventMessageHead*>(payload);
    auto* data = reinterpret_cast<const uint8_t*>(head + 1);
    if (head->code == EVENT_INPUT) {
        *info->stop = 1;
        const std::string line(reinterpret_cast<const char*>(data), head->bytes);
        if (line != "leave" && !line.empty())
            return;
        if (g_playing && !g_inGame)
            Leave();
        else
            g_leaveAsked = true;
        return;
    }
    if (head->code == GC_CLIENT_EVENT_GAME_CLOSED && g_playing) {
        g_playing = false;
        Print("game_closed", ResultOf(data, head->bytes), "");
        SayFailure("play", ResultOf(data, head->bytes));
        Finish(1);
        return;
    }
    if (!g_waitFor || head->code != g_waitFor)
        return;
    g_waitFor = 0;
    const uint32_t result = ResultOf(data, head->bytes);
    const std::string& name = g_opt.commands[g_next - 1][0];
    if (name == "characters") {
        return;   // printed by the command itself
    }
    Print(name, result, Describe(head->code, data, head->bytes));
    if (result) {
        SayFailure(name, result);
        Finish(1);
        return;
    }
    GcLoginReply login;
    if (head->code == GC_CLIENT_EVENT_LOG_IN && ReadRecord(data, head->bytes, &login)) {
        std::memcpy(g_gameAddress, login.address, GC_ADDRESS_BYTES);
        g_character.assign(login.character, std::find(login.character, std::end(login.character), u'\0'));
        if (g_ui)
            NetUiLoggedIn();
    }
    GcSelectCharacterRecord selected;
    if (head->code == GC_CLIENT_EVENT_SELECT_CHARACTER && ReadRecord(data, head->bytes, &selected)) {
        std::memcpy(g_gameAddress, selected.address, GC_ADDRESS_BYTES);
        g_character.assign(selected.name, std::find(selected.name, std::end(selected.name), u'\0'));
    }
    if (head->code == GC_CLIENT_EVENT_PLAY) {
        g_playing = true;   // until "leave"
        NetSocialPlaying();
        g_lastFrame = std::chrono::steady_clock::now();
        AfterGameCommand();
        return;
    }
    RunNext();
}

bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
    if (text.size() % 2)
        return false;
    for (size_t k = 0; k < text.size(); k += 2) {
        char* end;
        const std::string pair = text.substr(k, 2);
        out->push_back(uint8_t(std::strtoul(pair.c_str(), &end, 16)));
        if (*end)
            return false;
    }
    return true;
}

uint32_t Number(const std::string& text) { return uint32_t(std::strtoul(text.c_str(), nullptr, 0)); }

// A UI command ended (some wait for frames).
void UiCommandDone(bool ok, const std::string& fields) {
    const std::string& name = g_opt.commands[g_next - 1][0];
    Print(name, ok ? 0 : 1, fields);
    if (!ok) {
        Finish(1);
        return;
    }
    AfterGameCommand();
}

void RunNext() {
    if (g_next >= g_opt.commands.size()) {
        Finish(0);
        return;
    }
    const std::vector<std::string>& c = g_opt.commands[g_next++];
    const std::string& name = c[0];
    g_waitSince = std::chrono::steady_clock::now();
    auto arg = [&](size_t k) { return k < c.size() ? Wide(c[k]) : std::u16string(); };
    if (name == "pregame") {
        Print(name, 0, "\"state\":" + std::to_string(NetUiState()));
        RunNext();
    } else if (name == "login") {
        g_waitFor = GC_CLIENT_EVENT_LOG_IN;
        const std::u16string email = Wide(g_opt.email), character = Wide(g_opt.character);
        GcLogin(email.c_str(), g_password.c_str(), g_opt.character.empty() ? nullptr : character.c_str(), nullptr);
        GcWipe(g_password.data(), uint32_t(g_password.size() * 2));
        g_password.clear();
#ifdef NETCLIENT_CRASH_TEST
        if (const char* mode = std::getenv("NETCLIENT_CRASH_IN_LOGIN"))
            Crash(mode);
#endif
    } else if (name == "characters") {
        std::string list;
        GcCharacterInfo info;
        for (uint32_t k = 0; GcGetCharacterByIndex(k, &info); ++k)
            list += std::string(k ? "," : "") + "{\"name\":\"" + Narrow(info.name) + "\",\"state\":" +
                    std::to_string(info.state) + "}";
        Print(name, 0, "\"characters\":[" + list + "]");
        RunNext();
    } else if (name == "create") {
        std::vector<uint8_t> summary;
        if (c.size() > 2 && !ParseHex(c[2], &summary))
            summary.clear();
        summary.resize(std::min<size_t>(summary.size(), GC_CHARACTER_SUMMARY_BYTES));
        g_waitFor = GC_CLIENT_EVENT_CREATE_CHARACTER;
        GcCreateCharacter(arg(1).c_str(), nullptr, uint32_t(summary.size()), summary.data());
    } else if (name == "delete") {
        g_waitFor = GC_CLIENT_EVENT_DELETE_CHARACTER;
        GcDeleteCharacter(arg(1).c_str());
    } else if (name == "rename") {
        g_waitFor = GC_CLIENT_EVENT_RENAME_CHARACTER;
        GcRenameCharacter(arg(1).c_str(), arg(2).c_str());
    } else if (name == "select") {
        g_waitFor = GC_CLIENT_EVENT_SELECT_CHARACTER;
        GcSelectCharacter(arg(1).c_str());
    } else if (name == "play" && NetUiWanted(c)) {
        // The Game frame plays, as character select tells it; the play
        // ends its wait when the game view shows.
        if (!NetUiPlay(g_character)) {
            Print(name, 1, "\"ui\":true");
            std::fprintf(stderr, "netclient: play failed: the login server listed no character to play\n");
            Finish(1);
            return;
        }
        g_uiPlayWaiting = true;
    } else if (name == "play") {
        uint32_t w[5] = {};
        for (size_t k = 0; k < 5 && k + 1 < c.size(); ++k)
            w[k] = Number(c[k + 1]);
        g_waitFor = GC_CLIENT_EVENT_PLAY;
        GcPlay(w[0], w[1], g_gameAddress, w[2], w[3], w[4]);
    } else if (name == "content") {
        g_waitFor = GC_CLIENT_EVENT_ACCOUNT_CONTENT;
        GcGetAccountContent();
    } else if (name == "contact") {
        g_waitFor = GC_CLIENT_EVENT_GET_CONTACT;
        GcGetContactDetails();
    } else if (name == "resend") {
        g_waitFor = GC_CLIENT_EVENT_RESEND_VALIDATION;
        GcResendValidationEmail();
    } else if (name == "store-open") {
        g_waitFor = GC_CLIENT_EVENT_STORE_RESULT;
        GcStoreOpen(c.size() > 1 ? Number(c[1]) : 0);
    } else if (name == "store-catalogue") {
        g_waitFor = GC_CLIENT_EVENT_STORE_CATALOGUE;
        GcStoreGetCatalogue();
    } else if (name == "store-closed") {
        g_waitFor = GC_CLIENT_EVENT_STORE_CLOSED;
        GcStoreClosed();
    } else if (name == "logout") {
        GcLogout();
        Print(name, 0, "");
        RunNext();
    } else if (name == "advance") {
        g_advanceLeft = int64_t(std::strtoul(c[1].c_str(), nullptr, 0));
        g_advanceFrames = g_advanceLeft / ADVANCE_MS_PER_FRAME;
    } else if (name == "agents") {
        PrintAgents();
        AfterGameCommand();
    } else if (name == "walk") {
        // The controlled character walks there as a click would send it.
        CharCliWalkToPoint(std::strtof(c[1].c_str(), nullptr), std::strtof(c[2].c_str(), nullptr), 0);
        Print(name, 0, "\"agent\":" + std::to_string(CharCliAgentGetControlled()));
        AfterGameCommand();
    } else if (name == "face") {
        // It turns to the angle (radians) once it stands still.
        const float angle = std::strtof(c[1].c_str(), nullptr);
        CharCliSetAutoFace(1);
        CharCliSetFacingDir({std::cos(angle), std::sin(angle)});
        Print(name, 0, "\"agent\":" + std::to_string(CharCliAgentGetControlled()));
        AfterGameCommand();
    } else if (name == "char") {
        PrintChar();
        AfterGameCommand();
    } else if (name == "items") {
        PrintItems();
        AfterGameCommand();
    } else if (name == "equip" || name == "move") {
        uint32_t result = 0;
        const std::string fields = ItemCommand(c, &result);
        // With the game UI an equip answers once the body wears the item
        // (the server's answer came and the body was dressed).
        if (name == "equip" && result == 0 && g_ui) {
            NetUiWaitWorn(uint32_t(std::strtoul(c[1].c_str(), nullptr, 10)), fields, UiCommandDone);
            return;
        }
        Print(name, result, fields);
        AfterGameCommand();
    } else if (name == "account") {
        PrintAccount();
        AfterGameCommand();
    } else if (NetFeatureIsCommand(name)) {
        Print(name, 0, NetFeatureCommand(c));
        AfterGameCommand();
    } else if (NetCharIsCommand(name)) {
        Print(name, 0, NetCharCommand(c));
        AfterGameCommand();
    } else if (NetSocialIsCommand(name)) {
        int result = 0;
        const std::string fields = NetSocialCommand(c, &result);
        Print(name, result, fields);
        AfterGameCommand();
    } else if (name == "ui-password") {
        // Typed from the password source, so that it is never a word of
        // the command line.
        std::string typed;
        for (char16_t unit : g_password)
            typed += char(unit);
        NetUiCommand({"ui-type", typed}, UiCommandDone);
        GcWipe(typed.data(), uint32_t(typed.size()));
    } else if (NetUiIsCommand(name) || NetUiIsWaitCommand(name)) {
        NetUiCommand(c, UiCommandDone);
    } else if (name == "expect-agent") {
        if (!ExpectAgent(c)) {
            Finish(1);
            return;
        }
        AfterGameCommand();
    }
#ifdef NETCLIENT_CRASH_TEST
    else if (name == "crash") {
        Crash(c.size() > 1 ? c[1] : "fault");
    }
#endif
}

// One frame of the game modules while playing, by the time since the last.
void RunFrame() {
    const auto now = std::chrono::steady_clock::now();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - g_lastFrame).count();
    if (ms <= 0)
        return;
    g_lastFrame += std::chrono::milliseconds(ms);
    // With the UI the game view runs the agents' frames.
    if (!NetUiRunsAgents())
        AgentAdvance(uint32_t(std::min<int64_t>(ms, 1000)));
    NetFeatureFrame(float(std::min<int64_t>(ms, 1000)) / 1000.0f);
    if (g_advanceLeft < 0)
        return;
    g_advanceLeft = std::max<int64_t>(g_advanceLeft - ms, 0);
    if (g_advanceFrames > 0)
        --g_advanceFrames;
    if (g_advanceLeft > 0 || g_advanceFrames > 0)
        return;
    g_advanceLeft = -1;
    Print("advance", 0, "\"ms\":" + g_opt.commands[g_next - 1][1]);
    AfterGameCommand();
}

// A play with the UI: done once the game view shows.
void WaitForGameView() {
    std::string why;
    const int state = NetUiPlayState(&why);
    if (state == 0)
        return;
    g_uiPlayWaiting = false;
    if (state < 0) {
        Print("play", 1, "\"ui\":true");
        std::fprintf(stderr, "netclient: play failed: %s\n", why.c_str());
        Finish(1);
        return;
    }
    Print("play", 0, "\"ui\":true");
    g_playing = true;   // until "leave"
    NetSocialPlaying();
    g_lastFrame = std::chrono::steady_clock::now();
    AfterGameCommand();
}

void OnTick(const EventInfo*, const void*) {
    if (g_uiPlayWaiting) {
        WaitForGameView();
        if (g_uiPlayWaiting && std::chrono::steady_clock::now() - g_waitSince > std::chrono::seconds(g_opt.timeoutSeconds)) {
            std::fprintf(stderr, "netclient: play failed: no game view within %u s\n", g_opt.timeoutSeconds);
            g_uiPlayWaiting = false;
            Finish(EXIT_TIMEOUT);
        }
    }
    if (g_playing)
        RunFrame();
    // With the game UI shown the game view sends the client's messages on,
    // as in the program; the tool sends them itself only without it.
    if (!(g_playing && g_ui))
        GcFlushMessages(GC_FLUSH_INTERVAL_MS);
    if (g_waitFor && std::chrono::steady_clock::now() - g_waitSince > std::chrono::seconds(g_opt.timeoutSeconds)) {
        std::fprintf(stderr, "netclient: %s failed: no answer from the server within %u s\n",
                     g_opt.commands[g_next - 1][0].c_str(), g_opt.timeoutSeconds);
        g_waitFor = 0;
        Finish(EXIT_TIMEOUT);
    }
}

void OnClose(const EventInfo*, const void*) {
    NetUiStop();
    NetSocialStop();
    GcApiShutdown();
    g_context.store(nullptr);
}

void NotifyAgent(const AgentNotification&) {}
void AgentFactory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = NotifyAgent;
    *object = nullptr;
}

void LogToStderr(int severity, const char16_t* text) {
    if (severity < LOG_SEVERITY_ERROR && !g_opt.verbose)
        return;
    std::string line;
    for (; *text; ++text)
        line += *text < 0x80 ? char(*text) : '?';
    std::fprintf(stderr, "netclient: log %d: %s\n", severity, line.c_str());
}

void Start(const EventInfo*, const void*) {
    g_context = EventContextGetActive();
    AgentSetWorldBounds(g_opt.world[0], g_opt.world[1], g_opt.world[2], g_opt.world[3]);
    for (uint32_t def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
        AgentRegisterDef(def, AgentFactory);
    // Characters get the character client's objects: the one the server
    // gives the player walks by the walk and face commands.
    AgentRegisterDef(ZV_AGENTDEF_CHAR, CharClassFactory);
    NetCharStart();
    // Items on the ground bind to the item client's records.
    ItemCliRegisterAgentDef();
    // Gadgets bind to the gadget client's records.
    NetFeatureStart(g_ui);
    NetSocialStart();
    EventAddHandler(EVENT_TICK, OnTick, 0);
    EventAddHandler(EVENT_MESSAGE, OnMessage, -100);
    EventAddHandler(EVENT_CLOSE, OnClose, 0);
    const std::u16string server = Wide(g_opt.server);
    SockAddr address{};
    AddrFromString(&address, server.c_str(), GC_DEFAULT_PORT);
    GcSetAuthServer(server.c_str());
    if (!GcPortalInit(AddrGetPort(&address), u"", false)) {
        std::fprintf(stderr, "netclient: the account service could not be started\n");
        Finish(1);
        return;
    }
    // The UI after the servers are named: its login screen may connect at
    // once.
    NetUiSetTimeout(g_opt.timeoutSeconds);
    NetUiSetSound(g_opt.sound);
    NetUiSetShadows(g_opt.shadows);
    if (g_ui && !NetUiStart(g_pregame)) {
        Finish(1);
        return;
    }
    RunNext();
}

// Standard input, a line at a time, to the game context (the play command
// waits for "leave"); its end counts as "leave".
void ReadInput() {
    while (!g_context.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string line;
    while (std::getline(std::cin, line))
        if (EventContext* context = g_context.load())
            EventPost(context, 0, EVENT_INPUT, line.data(), uint32_t(line.size()));
    if (EventContext* context = g_context.load())
        EventPost(context, 0, EVENT_INPUT, "", 0);
}

const char kUsage[] =
    "usage: netclient --server ADDR:PORT --email E --password-file F|- [--character NAME] [--archive FILE]\n"
    "                 [--timeout SECONDS] [--game-accounts A,B,...] [--access-code KIND:CODE] COMMAND...\n"
    "commands: login, characters, create NAME [HEX], delete NAME, rename OLD NEW, select NAME,\n"
    "          play W1 W2 W3 W4 W5, content, contact, resend, store-open VALUE, store-catalogue,\n"
    "          store-closed, logout; while playing: advance MS, agents, expect-agent ID X Y TOLERANCE,\n"
    "          walk X Y, face ANGLE, char (the controlled character), items (the player's inventory)\n"
    "          equip ITEM, move ITEM BAG-SLOT SLOT (the player's item requests; bag slot -1: first with room)\n"
    "          attrib, attrib-up N, skills, use SLOT TARGET, buffs, heroes (the character's numbers)\n"
    "          events, explored, titles, request NAME ARGS... (what the views were told, the explored map,\n"
    "          titles and markers, the character's requests: title-select N, title-clear, dialog-choice N,\n"
    "          skill-place N, trader-quote N, map-travel N, map-ping X Y, weapon-set N, hair-style N,\n"
    "          call-target KIND AGENT, observe-follow N, skill-capture N, skill-capture-cancel)\n"
    "          party, party-accept (the party client's own party, lists, search list and what it\n"
    "          broadcast; the first invitation accepted)\n"
    "          cinematic, gadgets (the cinematic client's playback, the gadget table and calls)\n"
    "          [--world X0,Y0,X1,Y1] [--filesrv ADDR:PORT] (with the game UI: downloads, the archive Zv.dat)\n";

// The game UI's commands, after the others in the usage.
const char kUiUsage[] =
    "          [--verbose] (every log line to standard error)\n"
    "          [--sound] (with the UI: the sound engine on the mixer's capture output; heard: what it\n"
    "          mixed since the last heard, as ms, rms and peak)\n"
    "          [--shadows 0..4] (with the UI: the characters' shadow quality; default the stored one)\n"
    "game UI: play ui (the Game frame plays the character; the world and the heads-up windows\n"
    "          drawn headless on 1024 x 768; content from --archive, e.g. a copy of scripts/run's\n"
    "          build/release/bin/Zv.dat), then:\n"
    "          ui-tree               the visible frames as one JSON line: name, path, code,\n"
    "                                rect [left, top, width, height] from the top left, texts \"#id(args)\"\n"
    "          ui-key KEY            a key number or name (escape, return, space, tab, backspace,\n"
    "                                delete, up, down, left, right, ...), or an action (128+) by its key\n"
    "          ui-key KEY=ACTION     bind the key to the action (128+) as the keys page does, then press it\n"
    "          ui-click NAME         click the middle of the frame whose path is NAME or ends in /NAME,\n"
    "                                or that shows the text NAME as ui-tree prints it (\"#1109\")\n"
    "          ui-drop-item ITEM NAME  pick up the inventory's item ITEM and drop it on the frame NAME\n"
    "          ui-ready NAME         as ui-wait, until the frame also takes input (is enabled)\n"
    "          ui-sleep MS           the game and its screens run MS milliseconds of real time\n"
    "          ui-type TEXT          type the characters\n"
    "          ui-password           type the password of --password-file\n"
    "          picture FILE          the next frame as PNG (PPM when FILE ends in .ppm)\n"
    "          equip ITEM            as without the UI, answered once the character's body shows the\n"
    "                                item (up to --timeout), e.g. equip 107 picture bow.png\n"
    "          ui-wait NAME          wait (up to --timeout) until the frame NAME shows\n"
    "          ui-gone NAME          wait (up to --timeout) until the frame NAME no longer shows\n"
    "          ui-state              the Game frame's UI state (1 login, 2 character select,\n"
    "                                3/4 creation, 7 loading, 8 game, 10 none)\n"
    "pregame UI: pregame (first, instead of login) runs the client's own screens from the login\n"
    "          screen on (--email and --password-file name the account the account service knows);\n"
    "          the UI commands above type, click and wait through them, e.g.\n"
    "          pregame ui-wait Pregame/0 ui-type one@example.com ui-key tab ui-password ui-key return\n"
    "  e.g. netclient --server H:P --email E --password-file F --archive copy.dat \\\n"
    "          play ui ui-tree ui-click Chat ui-key return ui-type hello picture view.png\n";

int Usage(const char* why) {
    std::fprintf(stderr, "netclient: %s\n%s%s", why, kUsage, kUiUsage);
    return EXIT_USAGE;
}

// A password is a line; anything longer is no password file.
constexpr size_t MAX_PASSWORD_BYTES = 1024;

// The first line of the source (a file, or standard input for "-"); why
// not, or null. A named file must be a regular one, refused before it is
// read (a named pipe with no writer would wait for ever); standard input
// (a pipe, a terminal) is read no further than a password can be long.
const char* ReadPassword(const std::string& source, std::string* password) {
    const char* why = nullptr;
    int fd = source == "-" ? 0 : ToolOpenRegularFile(source, &why);
    if (fd < 0)
        return why;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "a folder, not a file";
    char c;
    bool ended = false;
    while (!why && !ended) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            why = std::strerror(errno);
        else if (n == 0 || c == '\n')
            ended = true;
        else if (password->size() >= MAX_PASSWORD_BYTES)
            why = "its first line is too long for a password";
        else
            *password += c;
    }
    if (!why && !password->empty() && password->back() == '\r')
        password->pop_back();
    if (!why && password->empty())
        why = "holds no password";
    if (fd != 0)
        ::close(fd);
    return why;
}

// The user's own data folder for netclient, made when missing (for the
// user alone); empty when there is none.
std::string DataFolder() {
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data && data[0] == '/')
        base = data;
    else if (home && home[0] == '/')
        base = std::string(home) + "/.local/share";
    else
        return "";
    std::string folder = base + "/netclient";
    for (size_t slash = 1; slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? folder : "";
}

// Why the file at path must not be opened as the archive, or null: a new
// archive is made only where nothing is (never through a symbolic link), an
// empty file becomes one, and anything else must be an archive already.
const char* ArchiveRefusal(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? nullptr : std::strerror(errno);
    if (S_ISLNK(st.st_mode) && (::stat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0)))
        return "a symbolic link to no archive; a new archive is not made through it";
    if (S_ISDIR(st.st_mode))
        return "a folder, not an archive";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (st.st_size == 0)
        return nullptr;
    uint8_t header[ARC_HEADER_BYTES];
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    if (got != ssize_t(sizeof header) || !ArcHeaderIsValid(header))
        return "not an archive; left as it is";
    return nullptr;
}

// A write found the disk full: the default tells the user in a message
// box, which no terminal shows. The write then fails as others do.
void DiskFull() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        std::fprintf(stderr, "netclient: the disk is full\n");
}

const std::vector<std::pair<std::string, size_t>> kCommands = {
    {"login", 0},   {"characters", 0}, {"create", 1}, {"delete", 1},        {"rename", 2},
    {"select", 1},  {"play", 0},       {"content", 0}, {"contact", 0},      {"resend", 0},
    {"store-open", 0}, {"store-catalogue", 0}, {"store-closed", 0}, {"logout", 0},
    {"advance", 1}, {"agents", 0}, {"expect-agent", 4}, {"walk", 2}, {"face", 1}, {"char", 0}, {"items", 0}, {"equip", 1}, {"move", 3}, {"account", 0},
    {"attrib", 0}, {"attrib-up", 1}, {"skills", 0}, {"use", 2}, {"buffs", 0}, {"heroes", 0},
    {"events", 0}, {"explored", 0}, {"titles", 0}, {"request", 1},
    {"pregame", 0}, {"ui-wait", 1}, {"ui-gone", 1}, {"ui-state", 0}, {"ui-password", 0},
    {"say", 1}, {"whisper", 2}, {"chatlog", 0}, {"dump", 0}, {"friends", 0}, {"friend-add", 2}, {"guild", 0},
    {"party", 0}, {"party-accept", 0}, {"cinematic", 0}, {"gadgets", 0},
    {"ui-tree", 0}, {"ui-key", 1}, {"ui-click", 1}, {"ui-type", 1}, {"picture", 1},
    {"target", 1},  {"pick", 2}, {"sounds", 0}, {"footprints", 0}, {"heard", 0},
    {"ui-drop-item", 2}, {"ui-ready", 1}, {"ui-sleep", 1},
#ifdef NETCLIENT_CRASH_TEST
    {"crash", 0},
#endif
};

}  // namespace

int main(int argc, char** argv) {
    int k = 1;
    for (; k < argc && ToolIsSwitch(argv[k]); ++k) {
        const std::string a = argv[k];
        if (ToolWantsHelp(argv[k])) {
            std::fputs(kUsage, stdout);
            std::fputs(kUiUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (a == "--verbose") {
            g_opt.verbose = true;
            continue;
        }
        if (a == "--sound") {
            g_opt.sound = true;
            continue;
        }
        if (a != "--server" && a != "--email" && a != "--password-file" && a != "--character" && a != "--archive" &&
            a != "--timeout" && a != "--password" && a != "--world" && a != "--game-accounts" &&
            a != "--access-code" && a != "--filesrv" && a != "--shadows")
            return Usage(ToolUnknown("argument", argv[k]).c_str());
        if (k + 1 >= argc)
            return Usage(("no value for " + a).c_str());
        const std::string v = argv[++k];
        if (a == "--server") g_opt.server = v;
        else if (a == "--email") g_opt.email = v;
        else if (a == "--password-file") g_opt.passwordFile = v;
        else if (a == "--character") g_opt.character = v;
        else if (a == "--archive") g_opt.archive = v;
        else if (a == "--filesrv") g_opt.fileServer = v;
        else if (a == "--timeout") {
            char* end = nullptr;
            const unsigned long seconds = std::strtoul(v.c_str(), &end, 10);
            if (v.empty() || *end || v[0] < '0' || v[0] > '9' || seconds < 1 || seconds > 86400)
                return Usage("--timeout takes a number of seconds from 1 to 86400");
            g_opt.timeoutSeconds = uint32_t(seconds);
        }
        else if (a == "--shadows") {
            if (v.size() != 1 || v[0] < '0' || v[0] > '4')
                return Usage("--shadows takes a shadow quality from 0 to 4");
            g_opt.shadows = v[0] - '0';
        }
        else if (a == "--world") {
            float w[4];
            if (std::sscanf(v.c_str(), "%f,%f,%f,%f", &w[0], &w[1], &w[2], &w[3]) != 4 || !(w[0] < w[2]) ||
                !(w[1] < w[3]) || !std::isfinite(w[0]) || !std::isfinite(w[1]) || !std::isfinite(w[2]) ||
                !std::isfinite(w[3]))
                return Usage("--world takes X0,Y0,X1,Y1 with X0 < X1 and Y0 < Y1");
            std::copy(w, w + 4, g_opt.world);
        }
        else if (a == "--game-accounts") {
            g_opt.gameAccounts.clear();
            std::stringstream names(v);
            for (std::string name; std::getline(names, name, ',');)
                if (!name.empty())
                    g_opt.gameAccounts.push_back(name);
            if (g_opt.gameAccounts.empty() || g_opt.gameAccounts.size() > 16)
                return Usage("--game-accounts takes one to 16 names separated by commas");
        }
        else if (a == "--access-code") {
            const size_t colon = v.find(':');
            char* end = nullptr;
            const unsigned long kind = colon == std::string::npos ? 0 : std::strtoul(v.c_str(), &end, 10);
            const std::string code = colon == std::string::npos ? std::string() : v.substr(colon + 1);
            if (colon == 0 || colon == std::string::npos || end != v.c_str() + colon || kind > 0xFFFF ||
                code.empty() || code.size() > 8 || code.find_first_not_of("0123456789") != std::string::npos)
                return Usage("--access-code takes KIND:CODE, a number and one to eight digits");
            g_opt.accessKind = uint32_t(kind);
            g_opt.accessCode = code;
        }
        else if (a == "--password") return Usage("the password is read from a file or standard input only");
        else return Usage(ToolUnknown("argument", argv[k - 1]).c_str());
    }
    if (g_opt.server.empty() || g_opt.email.empty() || g_opt.passwordFile.empty())
        return Usage("--server, --email and --password-file are needed");
    for (; k < argc; ++k) {
        bool known = false;
        for (const auto& [name, args] : kCommands) {
            if (name != argv[k])
                continue;
            known = true;
            std::vector<std::string> command{name};
            // Arguments are the words that are no command.
            while (k + 1 < argc) {
                bool isCommand = false;
                for (const auto& kc : kCommands)
                    isCommand |= kc.first == argv[k + 1];
                if (isCommand)
                    break;
                command.push_back(argv[++k]);
            }
            if (command.size() - 1 < args)
                return Usage(("too few arguments for " + name).c_str());
            if (const char* why = NetSocialCheck(command))
                return Usage(why);
            if (const char* why = NetCharCheck(command))
                return Usage(why);
            g_opt.commands.push_back(command);
        }
        if (!known)
            return Usage((std::string("unknown command ") + argv[k]).c_str());
    }
    g_pregame = !g_opt.commands.empty() && g_opt.commands[0][0] == "pregame";
    for (size_t k = 1; k < g_opt.commands.size(); ++k)
        if (g_opt.commands[k][0] == "pregame")
            return Usage("pregame comes first, instead of login");
    if (g_pregame)
        for (const auto& command : g_opt.commands)
            if (command[0] == "login" || command[0] == "play")
                return Usage("with pregame, the login screen logs in and character select plays");
    g_ui |= g_pregame;
    if (!g_pregame && (g_opt.commands.empty() || g_opt.commands[0][0] != "login"))
        g_opt.commands.insert(g_opt.commands.begin(), {"login"});
    for (const auto& command : g_opt.commands)
        g_ui |= command[0] == "play" && NetUiWanted(command);

    // The password: the first line of the file or of standard input.
    std::string password;
    const char* source = g_opt.passwordFile == "-" ? "standard input" : g_opt.passwordFile.c_str();
    if (const char* why = ReadPassword(g_opt.passwordFile, &password)) {
        GcWipe(password.data(), uint32_t(password.size()));
        std::fprintf(stderr, "netclient: the password source %s: %s\n", source, why);
        return EXIT_USAGE;
    }
    g_password = Wide(password);
    GcWipe(password.data(), uint32_t(password.size()));

    std::string archive = g_opt.archive;
    if (archive.empty()) {
        const std::string folder = DataFolder();
        if (folder.empty()) {
            std::fprintf(stderr, "netclient: no data folder for the archive (neither $XDG_DATA_HOME nor $HOME); "
                                 "name one with --archive\n");
            return EXIT_USAGE;
        }
        archive = folder + "/netclient.dat";
    }
    if (const char* why = ArchiveRefusal(archive)) {
        std::fprintf(stderr, "netclient: %s: %s\n", archive.c_str(), why);
        return EXIT_USAGE;
    }
    if (!g_opt.fileServer.empty() && (!g_ui || std::filesystem::path(archive).filename() != "Zv.dat"))
        return Usage("--filesrv goes with the game UI and an --archive named Zv.dat (the download's archive)");

    IoApiInit();
    IoSetDiskFullProc(DiskFull);
#ifdef NETCLIENT_CRASH_TEST
    InstallCrashHandler();
#endif
    std::u16string path;
    for (char c : archive)
        path += c == '/' ? u'\\' : char16_t(c);
    uint32_t error = 0;
    HArchive handle = nullptr;
    if (!g_opt.fileServer.empty()) {
        // The download layer opens its archive itself, where the client's
        // would be: Zv.dat in the folder named.
        const size_t slash = path.find_last_of(u'\\');
        const std::u16string folder = slash == std::u16string::npos ? u"." : path.substr(0, std::max<size_t>(slash, 1));
        if (!NetUiPrepareDownloads(folder.c_str(), Wide(g_opt.fileServer).c_str()))
            return EXIT_USAGE;
    } else {
        handle = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        if (!handle) {
            std::fprintf(stderr, "netclient: %s: the archive cannot be opened (error %u)\n", archive.c_str(), error);
            return EXIT_USAGE;
        }
        ArchiveSetDefault(handle);
        if (g_ui && !NetUiPrepare(handle))
            return 1;
    }

    // The portal stand-in knows this one account, with its game accounts
    // and the access code it asks for.
    const std::u16string email = Wide(g_opt.email);
    std::vector<std::u16string> gameAccountNames;
    for (const std::string& name : g_opt.gameAccounts)
        gameAccountNames.push_back(Wide(name));
    std::vector<const char16_t*> gameAccounts;
    for (const std::u16string& name : gameAccountNames)
        gameAccounts.push_back(name.c_str());
    const PortalScriptAccount account{email.c_str(), g_password.c_str(), gameAccounts.data(),
                                      uint32_t(gameAccounts.size())};
    const PortalScript script{&account, 1, {}, {}};
    PortalSetScript(&script);
    if (!g_opt.accessCode.empty())
        PortalSetAccessCode(email.c_str(), g_opt.accessKind, Wide(g_opt.accessCode).c_str());

    // The game modules this client runs on the game connection.
    GcGameAddModule({AgentMsgRegister, AgentSetMsgConn});
    GcGameAddModule({CharMsgRegister, CharCliSetMsgConn});
    GcGameAddModule({ItemMsgRegister, ItemCliSetMsgConn});
    GcGameAddModule({CommMsgRegister, CommCliSetMsgConn});
    GcGameAddModule({GuildMsgRegister, GuildCliSetMsgConn});
    GcGameAddModule({TradeMsgRegister, TradeCliSetMsgConn});
    GcGameAddModule({PartyMsgRegister, PartyCliSetMsgConn});
    GcGameAddModule({AccountMsgRegister, nullptr});
    NetFeatureRegister(g_ui);
    LogAddSink(LogToStderr);
    std::thread input(ReadInput);
    input.detach();
    // Paced as the client paces it: unpaced, the context would spin a whole
    // core while it waits for the server.
    EventSetFrameRate(FRAME_RATE);
    EventContextCreate(Start, 0, nullptr);
    IoRun();
    NetUiEndDownloads();
    PortalSetScript(nullptr);
    std::fflush(stdout);
    std::_Exit(g_exit);
}
