/*
 * Broadcasts notices to a live game view and checks how the view answers. A table of module calls
 * that write themselves down, together with the fixture's scripted clients, takes the place of the
 * real modules. For the table of notices, a helper builds a new view, sends one notice and gathers
 * the children made or gone, the calls, chat lines, sounds and probed broadcasts into one result
 * to compare. The other tests follow longer exchanges: dialogue panels, presence records, a vendor
 * that grows, refused server values, words kept until a map change, and random sequences. The
 * recorded calls and the scripted answers are shared by all tests, so they are reset before use.
 */
#include "ui/game/gmviewnotice.h"

#include "ui/game/gmviewinput_fixture.h"

#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/friend/friendcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemui.h"
#include "ui/game/gmannouncement.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmperson.h"
#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "ui/game/gmviewdlg.h"
#include "ui/game/gmviewnotice_testing.h"
#include "ui/game/uirandom_testing.h"
#include "ui/icons/uiicon.h"
#include "ui/queue/uiframequeue.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace gminputtest;
using uigametest::UiGameTextOf;

constexpr uint32_t ANN = 40;  // another player's character, player 4
constexpr uint32_t ANN_PLAYER = 4;
constexpr uint32_t TRADER = 41;  // a merchant
constexpr uint32_t GONE = 99;    // no view
// An item that SetUp puts into the world as a stack of 3. Moving the whole stack to bag 2, slot 5
// must therefore be recorded as itemMoveToBag(70,3,2,5), with the quantity taken from the item and
// not from the message.
constexpr uint32_t BLADE = 70;
// The sounds' play flags (the recorder keeps no archive file id).
constexpr uint32_t PLAY_FLAGS = 65;
// Play flags expected of the sound for an error line and for a trade that another player asks of
// us. They differ from PLAY_FLAGS, so a row also tells which of the two ways of playing was taken.
constexpr uint32_t UI_SOUND = 0x2042;
// The agent views' effects (their header and the clients' do not meet in
// one file): the hit flash and the rise after a fall.
constexpr uint32_t DAMAGE_TAKEN = 0x1000001F;
constexpr uint32_t RESURRECTED = 0x1000008C;
// The points a view query asks the camera to fill.
float s_queryEye[3], s_queryLook[3], s_queryFov;
// Sent as raw memory under DAMAGE_TAKEN, so the order and size of the fields must agree with what
// the view reads. A change to the record on the agent views' side has to be repeated here by hand.
struct DamageTaken {
    uint32_t argb;
    uint32_t count;
};

// One record type serves the text, number and label messages. Everything but the agent stays zero,
// because the rows look only at the child code that follows from the agent: 40 is 0x28, so the
// floater is 0x1000028.
UiMsgAgentFloatText Float(uint32_t agent) {
    UiMsgAgentFloatText record{};
    record.agentId = agent;
    return record;
}
UiMsgAgentLabel Label(uint32_t agent) {
    UiMsgAgentLabel record{};
    record.agentId = agent;
    return record;
}
// The mode is what the hero behaviour rows vary: 1 gives a chat line that names the agent, while 3
// is past the modes and must give nothing.
CharCliHero Hero(uint32_t hero, uint32_t agent, uint32_t mode) {
    CharCliHero record{};
    record.hero = hero;
    record.agent = agent;
    record.aiMode = mode;
    return record;
}

// The recorder's functions capture nothing and so can't reach the fixture, which is why the list
// lives outside it. It outlasts a single test, so whoever compares it has to clear it first.
std::vector<std::string>& Recorded() {
    static std::vector<std::string> s_recorded;
    return s_recorded;
}
void Note(std::string call) { Recorded().push_back(std::move(call)); }
// Joins the numbers with commas in the stream's default format, which keeps six significant
// digits. 1.005f therefore reads 1.005 in the expected text although the float isn't exact, but
// 16777215 would come out as 1.67772e+07, so large whole numbers need another way of printing.
std::string Args(std::initializer_list<double> args) {
    std::ostringstream out;
    const char* comma = "";
    for (double arg : args) {
        out << comma << arg;
        comma = ",";
    }
    return out.str();
}

// What the recorder answers when the view asks whether post-processing is ready. With false, a
// screen effect must make no calls. The notice table sets it back to true before each row.
bool s_postProc = true;
// The name the recorder gives for whatever quest is asked for; null means the quest has no name,
// and then an updated quest must not broadcast a mission text.
const char16_t* s_questName = nullptr;

const GmViewNoticeCalls RECORDER = {
    .walkSetPlayer = [](uint32_t player) { Note("walkSetPlayer(" + Args({double(player)}) + ")"); },
    .walkCancelAutoRun = [] { Note("walkCancelAutoRun()"); },
    .walkStop = [] { Note("walkStop()"); },
    .agentsShow = [](bool shown) { Note(shown ? "agentsShow()" : "agentsHide()"); },
    .labelsShow = [] { Note("labelsShow()"); },
    .labelsHide = [] { Note("labelsHide()"); },
    .labelNotice = [](FrameId, int32_t code, const void*) { Note("labelNotice(" + Args({double(code)}) + ")"); },
    .heroCommanderCreate = [](uint32_t hero) { Note("heroCommanderCreate(" + Args({double(hero)}) + ")"); },
    .heroCommanderRemove = [](uint32_t hero) { Note("heroCommanderRemove(" + Args({double(hero)}) + ")"); },
    .heroCommanderRebuild = [] { Note("heroCommanderRebuild()"); },
    .itemUseOnAgent =
        [](uint32_t item, uint32_t agent) {
            Note("itemUseOnAgent(" + Args({double(item), double(agent)}) + ")");
        },
    .itemMoveToBag =
        [](uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot) {
            Note("itemMoveToBag(" + Args({double(item), double(quantity), double(bag), double(slot)}) + ")");
        },
    .itemUseConfirmAlt = [] { Note("itemUseConfirmAlt()"); },
    .itemRequestUpgradeTarget =
        [](uint32_t owner, uint32_t item) {
            Note("itemRequestUpgradeTarget(" + Args({double(owner), double(item)}) + ")");
        },
    .itemRequestUpgradeItem =
        [](uint32_t owner, uint32_t item) {
            Note("itemRequestUpgradeItem(" + Args({double(owner), double(item)}) + ")");
        },
    .iconMarkStale = [](uint32_t item) { Note("iconMarkStale(" + Args({double(item)}) + ")"); },
    .itemType = [](uint32_t) -> uint32_t { return 2; },
    .addPlayerToFriendCategory =
        [](uint32_t player, uint32_t category) {
            Note("friendCategory(" + Args({double(player), double(category)}) + ")");
        },
    .accountUnlocksAvailable = [](uint32_t type) -> uint32_t { return type == 3 ? 2 : 0; },
    .accountUnlockTypeName = [](uint32_t type) -> uint32_t { return 900 + type; },
    .cameraNotice = [](uint32_t msgId, const void*) { Note("cameraNotice(" + Args({double(msgId & 0xFFF)}) + ")"); },
    .skillListNotice = [](uint32_t msgId,
                          const void*) { Note("skillListNotice(" + Args({double(msgId & 0xFFF)}) + ")"); },
    .postProcInitialized = [] { return s_postProc; },
    .postProcLevels =
        [](float a, float b) {
            Note("levels(" + Args({a, b}) + ")");
        },
    .postProcTint =
        [](float strength, uint32_t argb, float fade) {
            // The colour goes through to_string because Args would round it to six digits. The top
            // byte is masked off, so the expected numbers hold 24 bits at most (16777215 is
            // 0xFFFFFF) and a change in the top byte doesn't show in a row.
            Note("tint(" + Args({strength}) + "," + std::to_string(argb & 0xFFFFFF) + "," + Args({fade}) + ")");
        },
    .postProcPulse =
        [](float a, float b, float c) {
            Note("pulse(" + Args({a, b, c}) + ")");
        },
    .postProcFadeIn = [](float seconds) { Note("fadeIn(" + Args({seconds}) + ")"); },
    .postProcFadeOut = [](float seconds) { Note("fadeOut(" + Args({seconds}) + ")"); },
    .partySearchAgent = [](uint32_t index) -> uint32_t { return index == 1 ? ANN : 0; },
    .playerLinkValue = [](uint32_t) -> uint32_t { return 1; },
    .heroAgent = [](uint32_t hero) -> uint32_t { return hero == 5 ? ANN : 0; },
    .heroOfAgent = [](uint32_t agent) -> uint32_t { return agent == ANN ? 5 : 0; },
    .petOwner =
        [](uint32_t pet, uint32_t* owner) {
            *owner = pet == 50 ? ME : ANN;
            // The owner is written before this answer, even for a number that is no pet: pet 52
            // yields ANN together with false. A caller has to go by the returned value, and the
            // row with the pet panel of no pet checks that it does.
            return pet == 50 || pet == 51;
        },
    .firstPetOf = [](uint32_t owner) -> uint32_t { return owner == ME ? 50 : 0; },
    .statValue = [](uint32_t stat) -> uint32_t { return stat == 9 ? 2 : 0; },
    .questName = [](uint32_t) { return s_questName; },
};

// What a notice did: the view's direct children made and destroyed, the
// recorded calls of the modules (the scripted clients' as "name(args)"),
// the chat lines as "channel:#id(args)", the sounds' play flags and the probed
// broadcasts' ids.
struct Outcome {
    // A set, so two new children with the same code count as one entry here.
    std::set<int32_t> made;
    std::set<int32_t> gone;
    // The recorder's lines come first and the scripted clients' requests after them. The order
    // within each group is the order of the calls, but the order between the two groups isn't
    // kept.
    std::vector<std::string> calls;
    std::vector<std::string> chat;
    std::vector<uint32_t> sounds;
    // Holds just the messages named in PROBED. A row that itself sends a probed message finds that
    // message here as well, as the hero panel rows that send UI_MSG_HERO_PANEL_CLOSE show.
    std::vector<uint32_t> broadcasts;
    // Compares all six members, so a call, sound or chat line the row doesn't list fails it just
    // as a lacking one does.
    bool operator==(const Outcome& other) const = default;
};

// GoogleTest finds this by its name and argument type and uses it when a comparison fails; without
// it the result would be printed as raw bytes. Child codes and message ids are in hexadecimal
// because the base of a bound child can be read off that way, and the stream returns to decimal
// for the sound flags.
void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << "{made";
    for (int32_t code : outcome.made)
        *os << " 0x" << std::hex << code;
    *os << "; gone";
    for (int32_t code : outcome.gone)
        *os << " 0x" << std::hex << code;
    *os << "; calls";
    for (const std::string& call : outcome.calls)
        *os << " " << call;
    *os << "; chat";
    for (const std::string& line : outcome.chat)
        *os << " " << line;
    *os << "; sounds" << std::dec;
    for (uint32_t sound : outcome.sounds)
        *os << " " << sound;
    *os << "; broadcasts";
    for (uint32_t id : outcome.broadcasts)
        *os << " 0x" << std::hex << id;
    *os << "}";
}

// The child code under which the view keeps a dialog. It is signed like the other child codes, so
// that it fits the sets of codes in Outcome.
constexpr int32_t DLG(uint32_t dialog) { return GM_VIEW_DIALOG_CODE_FIRST + int32_t(dialog); }

const uint32_t PROBED[] = {UI_MSG_MISSION_TEXT, UI_MSG_ICON_UPDATED, UI_MSG_SHOW_STORE_NOTICE, UI_MSG_HERO_PANEL_CLOSE,
                           UI_MSG_PET_PANEL_QUERY};

// Each test gets a world with the player, another player's character and a merchant, plus a fresh
// game-UI context and the recording calls. The view itself isn't made here, since its start flags
// and the place it opens in differ from test to test and must be settled beforehand.
class GmViewNoticeTest : public GmInputTest {
protected:
    void SetUp() override {
        GmInputTest::SetUp();
        // Set before a view is made, so that calls from the view's own creation also reach the
        // recorder and not the real modules.
        GmViewSetNoticeCalls(&RECORDER);
        Recorded().clear();
        s_postProc = true;
        s_questName = nullptr;
        GmContextCreate();
        // The player number is given to the agent and, below, to its character as well. Notices
        // that name a player, such as player 4 speaking, must lead to agent 40, and this pairing
        // is what lets them.
        AddAgent(ANN, AV_TYPE_CHARACTER, 1, 0, ANN_PLAYER);
        World().Character(ANN).playerId = ANN_PLAYER;
        World().Character(ANN).name = u"Ann";
        AddAgent(TRADER, AV_TYPE_CHARACTER, 6);
        World().Character(TRADER).name = u"Tobin";
        World().items[BLADE] = {BLADE, 3, TextEncodeId(5000)};
        for (uint32_t id : PROBED)
            Probe(id, id == UI_MSG_SHOW_STORE_NOTICE || id == UI_MSG_ICON_UPDATED ? 0
                      : id == UI_MSG_HERO_PANEL_CLOSE                          ? 4
                                                                               : 8);
    }
    // Undoes SetUp from the end: the view goes while the context, the recorder and the base
    // fixture still exist, so whatever it calls while closing finds them. The id is then zeroed
    // because the other helpers take a nonzero m_view for a live frame and would destroy it again.
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        m_view = 0;
        GmContextDestroy();
        GmViewSetNoticeCalls(nullptr);
        GmInputTest::TearDown();
    }

    // Walks the view's direct children from the first through each next sibling; frames deeper
    // down, such as a panel inside a queue, aren't seen. Codes may repeat among siblings, hence a
    // multiset, whose counts can be compared before and after a notice.
    std::multiset<int32_t> Children() const {
        std::multiset<int32_t> codes;
        for (FrameId child = FrameGetRelative(m_view, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_view, FRAME_REL_CHILD_NEXT, child))
            codes.insert(FrameGetCode(child));
        return codes;
    }

    // The view made afresh, then one notice.
    Outcome Run(const std::function<void()>& send, uint32_t startFlags = 0) {
        if (m_view)
            FrameDestroy(m_view);
        MakeView(startFlags);
        // Cleared after the view is made and before the notice is sent, so that what the creation
        // itself called, said or broadcast isn't charged to the notice.
        Recorded().clear();
        World().chatShown.clear();
        Broadcasts().clear();
        // The sounds aren't cleared but counted. With 3 sounds played so far, the comparison
        // further down starts at index 3 and takes just what the notice added.
        const size_t sounds = Sounds().size();
        const std::multiset<int32_t> before = Children();
        send();
        const std::multiset<int32_t> after = Children();
        Outcome outcome;
        // Counts are compared, not mere presence: a code held by two children before and by three
        // after counts as made. A child destroyed and made again under the same code during one
        // notice leaves the count at 1 and shows neither as made nor as gone, so a test of that
        // has to compare frame ids.
        for (int32_t code : after)
            if (after.count(code) > before.count(code))
                outcome.made.insert(code);
        for (int32_t code : before)
            if (before.count(code) > after.count(code))
                outcome.gone.insert(code);
        outcome.calls = Recorded();
        for (const AvFakeCall& call : Requests()) {
            // Skips the requests whose names begin with Av; rfind with position 0 can match at the
            // very start only. They would otherwise appear among the calls of rows that don't list
            // them.
            if (call.name.rfind("Av", 0) == 0)
                continue;
            std::string text = call.name + "(";
            for (size_t i = 0; i < call.args.size(); ++i)
                text += (i ? "," : "") + std::to_string(call.args[i]);
            outcome.calls.push_back(text + ")");
        }
        for (const uigametest::UiGameChatLine& line : World().chatShown) {
            std::string text = std::to_string(line.channelOrAgent) + ":";
            // Narrows each character to a byte, which is enough for the ids, quotes and plain
            // names the rows use. A name outside ASCII would be garbled here and couldn't be
            // matched by an expected line.
            for (char16_t c : line.text)
                text += char(c);
            outcome.chat.push_back(text);
        }
        const auto played = Sounds();
        for (size_t i = sounds; i < played.size(); ++i) {
            outcome.sounds.push_back(played[i].flags);
        }
        for (const uigametest::UiGameBroadcast& broadcast : Broadcasts())
            outcome.broadcasts.push_back(broadcast.msgId);
        return outcome;
    }
};

// The record is copied into the returned function, because rows are built long before they are
// sent. The copy is shallow: a text or buff the record points to must live until then. The lambda
// is mutable so that the broadcast gets a writable address, and sending the same function twice
// reuses the same copy.
template <class TRecord>
std::function<void()> Send(uint32_t msgId, TRecord record) {
    return [msgId, record]() mutable { FrameBroadcastMsg(msgId, &record, nullptr); };
}
// For messages whose argument is the number itself and not the address of a record. Sending such a
// message through Send would hand the view an address where it expects an id.
std::function<void()> SendValue(uint32_t msgId, uintptr_t value) {
    return [msgId, value] { FrameBroadcastMsg(msgId, UiMsgWord(value), nullptr); };
}
// Serves two ends: messages that carry no record, and messages that should carry one but arrive
// without it, which must then change nothing.
std::function<void()> SendNothing(uint32_t msgId) {
    return [msgId] { FrameBroadcastMsg(msgId, nullptr, nullptr); };
}

// The record starts out as zeros, so the names end properly although copy_n writes no terminator.
// Kinds 0 to 2 each have a chat line of their own; 3 is the first past them and must stay silent.
GuildCliInvitation Invitation(uint32_t kind) {
    GuildCliInvitation invitation{};
    std::copy_n(u"Oaks", 4, invitation.guildName);
    std::copy_n(u"OAK", 3, invitation.guildTag);
    invitation.kind = kind;
    return invitation;
}

struct Row {
    const char* name;
    std::function<void()> send;
    Outcome expected;
    // Runs after the row loop has put the shared answers back and before the view is made, so it
    // can also change the place the view opens in.
    std::function<void()> setup = nullptr;
    uint32_t startFlags = 0;
};

// Gives a coded text that outlives the call. The strings are kept in a ring of eight: the ninth
// call writes over the first, so a pointer holds its text for seven further calls at most.
const char16_t* Coded(uint32_t id) {
    static std::u16string s_kept[8];
    static int s_next = 0;
    std::u16string& slot = s_kept[s_next++ % 8];
    slot = TextEncodeId(id);
    return slot.c_str();
}

TEST_F(GmViewNoticeTest, EachNoticeAsTheViewAnswersIt) {
    // The message holds just the buff's address and Send doesn't copy what lies behind it, so the
    // buff has to exist for as long as the rows do.
    static CharCliBuffTarget buff{2504, 1, 77, 0, 0, 0};
    // The braces of an expected result stand for made, gone, calls, chat, sounds and broadcasts,
    // in that order. Empty braces are a claim too: the notice must do nothing that can be seen
    // from outside. Many notices therefore come in pairs, one with a good value and one with a
    // value just past the limit, such as floating text for agent 0x1000000, where the next base's
    // codes would begin.
    const Row rows[] = {
        // Agents and their views.
        {"view of a player in a game map: no marker", SendValue(UI_MSG_AGENT_VIEW_CREATED, ANN), {}},
        {"party marker in an outpost",
         SendValue(UI_MSG_PLAYER_LINK_CHANGED, ANN_PLAYER),
         {{0x4000000 + int32_t(ANN)}, {}, {}, {}, {}, {}},
         [] {
             // Replaces the game map the loop has just set, so that the place is an outpost alone.
             // The marker of agent 40 must then appear as 0x4000028, while the row before it, on a
             // game map, expects none.
             InputTestPlace() = GmViewPlace{};
             InputTestPlace().outpost = true;
         }},
        {"condition forwarded to the watcher",
         Send(UI_MSG_AGENT_CONDITION_CHANGED, UiMsgAgentCondition{ANN, 1, 1}),
         {}},
        {"floating text", Send(UI_MSG_AGENT_FLOAT_TEXT, Float(ANN)), {{0x1000000 + int32_t(ANN)}, {}, {}, {}, {}, {}}},
        {"floating number",
         Send(UI_MSG_AGENT_FLOAT_NUMBER, Float(ANN)),
         {{0x1000000 + int32_t(ANN)}, {}, {}, {}, {}, {}}},
        {"floating label",
         Send(UI_MSG_AGENT_FLOAT_LABEL, Float(ANN)),
         {{0x1000000 + int32_t(ANN)}, {}, {}, {}, {}, {}}},
        {"floating text past the agent codes", Send(UI_MSG_AGENT_FLOAT_TEXT, Float(0x1000000)), {}},
        {"animation monitor where the match intro holds child 0", Send(UI_MSG_ANIM_MONITOR_OPEN, uint32_t(0)), {}},
        {"animation monitor",
         Send(UI_MSG_ANIM_MONITOR_OPEN, uint32_t(0)),
         {{0}, {}, {}, {}, {}, {}},
         nullptr,
         GM_VIEW_START_IN_CINEMATIC},
        {"monolog bubble",
         Send(UI_MSG_MONOLOG, UiMsgMonolog{5, Coded(600), 3000, 0}),
         {{0x2000005}, {}, {}, {}, {}, {}}},
        {"watcher", Send(UI_MSG_AGENT_LABEL_SHOW, Label(ANN)), {{0x3000000 + int32_t(ANN)}, {}, {}, {}, {}, {}}},
        {"screen flash", Send(DAMAGE_TAKEN, DamageTaken{0xFFFF0000, 1}), {{9}, {}, {}, {}, {}, {}}},
        {"walking's player", SendValue(UI_MSG_WALK_PLAYER, 4), {{}, {}, {"walkSetPlayer(4)"}, {}, {}, {}}},
        {"camera request",
         Send(UI_MSG_CAMERA_QUERY, UiMsgCameraQuery{s_queryEye, &s_queryFov, s_queryLook}),
         {{}, {}, {"cameraNotice(110)"}, {}, {}, {}}},
        {"camera request of floats",
         Send(UI_MSG_CAMERA_SHAKE_WAVE, UiMsgCameraShakeWave{1, 2, 3}),
         {{}, {}, {"cameraNotice(113)"}, {}, {}, {}}},
        {"buff on the controlled agent", Send(UI_MSG_BUFF_ADDED, CharCliBuffTargetMsg{ME, &buff}), {}},
        // Camera and screen.
        {"screen effect 1 at 0.5",
         Send(UI_MSG_SCREEN_EFFECT, UiMsgScreenEffect{1, 0.5f}),
         {{}, {}, {"levels(0.2,1.005)", "tint(0,16777215,1)", "pulse(0.01,0.7576,1)", "fadeIn(1)"}, {}, {}, {}}},
        {"screen effect 0 is not squared",
         Send(UI_MSG_SCREEN_EFFECT, UiMsgScreenEffect{0, 0.5f}),
         {{}, {}, {"levels(0.3,1.005)", "tint(0.375,23807,1)", "pulse(0.0075,3.4,2)", "fadeIn(1)"}, {}, {}, {}}},
        {"screen effect off",
         Send(UI_MSG_SCREEN_EFFECT, UiMsgScreenEffect{4, 0}),
         {{}, {}, {"fadeOut(1)"}, {}, {}, {}}},
        {"screen effect past the table", Send(UI_MSG_SCREEN_EFFECT, UiMsgScreenEffect{9, 1}), {}},
        {"screen effect without post-processing",
         Send(UI_MSG_SCREEN_EFFECT, UiMsgScreenEffect{1, 1}),
         {},
         [] { s_postProc = false; }},
        {"cinematic starts",
         SendNothing(UI_MSG_CINEMATIC_START),
         {{}, {}, {"walkCancelAutoRun()", "agentsHide()", "labelsHide()"}, {}, {}, {}}},
        {"cinematic ends", SendNothing(UI_MSG_CINEMATIC_END), {{}, {}, {"agentsShow()"}, {}, {}, {}}},
        {"player down", SendNothing(UI_MSG_AGENT_DOWN), {{}, {}, {"tint(0.4,0,1)", "fadeIn(4)"}, {}, {PLAY_FLAGS}, {}}},
        {"player up", SendNothing(RESURRECTED), {{}, {}, {"walkCancelAutoRun()", "fadeOut(1)"}, {}, {PLAY_FLAGS}, {}}},
        // Chat lines and queued notices.
        {"account feature with unlocks",
         Send(UI_MSG_ACCOUNT_FEATURE, uint32_t(44)),
         {{}, {}, {}, {"10:#1728(2,#903)"}, {}, {}}},
        {"account feature without unlocks", Send(UI_MSG_ACCOUNT_FEATURE, uint32_t(4)), {}},
        {"account feature past the features", Send(UI_MSG_ACCOUNT_FEATURE, uint32_t(132)), {}},
        {"hero behaviour",
         Send(UI_MSG_HERO_AI_MODE_CHANGED, Hero(3, ANN, 1)),
         {{}, {}, {}, {"11:#1643(\"Ann\",#56360)"}, {}, {}}},
        {"hero behaviour past the modes", Send(UI_MSG_HERO_AI_MODE_CHANGED, Hero(3, ANN, 3)), {}},
        {"error line", Send(UI_MSG_CHAT_MESSAGE, UiMsgChatMessage{7, Coded(601)}), {{4}, {}, {}, {}, {UI_SOUND}, {}}},
        {"chat line of another channel", Send(UI_MSG_CHAT_MESSAGE, UiMsgChatMessage{3, Coded(601)}), {}},
        {"agent speaks",
         Send(UI_MSG_AGENT_CHAT_MESSAGE, UiMsgAgentChatMessage{1, Coded(602), nullptr, ANN, 0}),
         {{0x2000000 + int32_t(ANN)}, {}, {}, {}, {}, {}}},
        {"agent speaks silently",
         Send(UI_MSG_AGENT_CHAT_MESSAGE, UiMsgAgentChatMessage{1, Coded(602), nullptr, ANN, 1}),
         {}},
        {"player speaks",
         Send(UI_MSG_PLAYER_CHAT_MESSAGE, UiMsgPlayerChatMessage{3, Coded(602), ANN_PLAYER}),
         {{0x2000000 + int32_t(ANN)}, {}, {}, {}, {}, {}}},
        {"an agent's words wait in a dialogue queue, with no bubble",
         Send(UI_MSG_GADGET_TEXT, UiMsgNoticeText{0, TRADER, Coded(603)}),
         {}},
        {"unlock blurb", Send(UI_MSG_ACCOUNT_PVP_UNLOCK, UiMsgUnlock{1, 1}), {{97}, {}, {}, {}, {}, {}}},
        {"item unlock that says nothing new", Send(UI_MSG_UNLOCK_ITEM, UiMsgUnlock{1, 0}), {}},
        {"error text", Send(UI_MSG_PARTY_REFUSED, PartyCliResultMsg{1, Coded(604)}), {{}, {}, {}, {"7:#604"}, {}, {}}},
        {"party search entry",
         Send(UI_MSG_SEARCH_MARK_FROM, uint32_t(1)),
         {{}, {}, {}, {"10:#57793(\"Ann\")"}, {}, {}}},
        {"party search entry that does not exist", Send(UI_MSG_SEARCH_MARK_FROM, uint32_t(3)), {}},
        {"quest updated",
         Send(UI_MSG_QUEST_UPDATED, uint32_t(7)),
         {{}, {}, {}, {}, {}, {UI_MSG_MISSION_TEXT}},
         [] { s_questName = Coded(605); }},
        {"quest without a name", Send(UI_MSG_QUEST_UPDATED, uint32_t(7)), {}},
        // Windows and dialogs.
        {"announcement",
         [] { FrameBroadcastMsg(UI_MSG_ANNOUNCEMENT, const_cast<char16_t*>(Coded(606)), nullptr); },
         {{DLG(GM_DLG_ANNOUNCEMENT)}, {}, {}, {}, {}, {}}},
        {"label notice", Send(UI_MSG_SHOW_MESSAGE, UiMsgShowMessage{}), {{}, {}, {"labelNotice(5)"}, {}, {}, {}}},
        {"attributes to the skill list",
         Send(UI_MSG_CHAR_ATTRIBS_UPDATED, CharCliAttribMsg{ME, nullptr}),
         {{}, {}, {"skillListNotice(48)"}, {}, {}, {}}},
        {"account inventory",
         Send(UI_MSG_ACCOUNT_INVENTORY_OPEN, uint32_t(1)),
         {{DLG(GM_DLG_INV_ACCOUNT)}, {}, {}, {}, {}, {}}},
        {"hair style", SendNothing(UI_MSG_HAIR_STYLE_OPEN), {{DLG(GM_DLG_HAIR_STYLE)}, {}, {}, {}, {}, {}}},
        {"mercenaries",
         SendNothing(UI_MSG_MERCENARY_ROSTER_OPEN),
         {{DLG(GM_DLG_MERCENARY_ROSTER)}, {}, {}, {}, {}, {}}},
        {"account notice", SendNothing(UI_MSG_STORE_NOTICE_ON), {{}, {}, {}, {}, {}, {UI_MSG_SHOW_STORE_NOTICE}}},
        {"leaving the TRADER", SendNothing(UI_MSG_NPC_LEAVE), {{}, {}, {"walkStop()"}, {}, {}, {}}},
        {"level progress", SendValue(UI_MSG_CHAR_STAT_CHANGED, 9), {{DLG(GM_DLG_DECK_BUILDER)}, {}, {}, {}, {}, {}}},
        {"another statistic", SendValue(UI_MSG_CHAR_STAT_CHANGED, 8), {}},
        {"vote", Send(UI_MSG_VOTE_OPEN, UiMsgVoteOpen{1, u"Ann"}), {{DLG(GM_DLG_VOTE)}, {}, {}, {}, {}, {}}},
        {"credits", Send(UI_MSG_MISSION_VALUE_401, UiMsgMissionValue{2}), {{2}, {}, {}, {}, {}, {}}},
        {"TRADER dialog",
         Send(UI_MSG_NOTICE_TEXT, UiMsgNoticeText{1, TRADER, Coded(607)}),
         {{DLG(GM_DLG_NPC_INTERACT)}, {}, {}, {}, {}, {}}},
        {"TRADER dialog without words", Send(UI_MSG_NOTICE_TEXT, UiMsgNoticeText{1, TRADER, nullptr}), {}},
        {"skill trainer",
         Send(UI_MSG_SKILL_PLACE_OPEN, UiMsgSkillPlaceOpen{0, TRADER}),
         {{DLG(GM_DLG_SKILL_PLACE)}, {}, {}, {}, {}, {}}},
        {"small vendor",
         Send(UI_MSG_VENDOR_OPEN, UiMsgVendorOpen{1, TRADER, 0, 0}),
         {{DLG(GM_DLG_VENDOR)}, {}, {}, {}, {}, {}}},
        {"TRADER's own window",
         Send(UI_MSG_VENDOR_OPEN, UiMsgVendorOpen{6, TRADER, 0, 1}),
         {{DLG(GM_DLG_VENDOR_NPC_INTERACT)}, {}, {}, {}, {}, {}}},
        {"bag added", Send(UI_MSG_BAG_ADDED, std::array<uint32_t, 3>{1, 2, 3}), {}},
        {"item updated",
         Send(UI_MSG_ITEM_UPDATED, uint32_t(BLADE)),
         {{}, {}, {"iconMarkStale(70)"}, {}, {}, {UI_MSG_ICON_UPDATED}}},
        {"item deleted", Send(UI_MSG_ITEM_DELETED, uint32_t(BLADE)), {{}, {}, {"iconMarkStale(70)"}, {}, {}, {}}},
        {"item removed",
         Send(UI_MSG_ITEM_REMOVED, std::array<uint32_t, 4>{1, BLADE, 0, 0}),
         {{}, {}, {"iconMarkStale(70)"}, {}, {}, {}}},
        {"book", Send(UI_MSG_BOOK_OPEN, std::array<uint32_t, 2>{BLADE, 0}), {{10}, {}, {}, {}, {}, {}}},
        {"use confirmation", SendNothing(UI_MSG_TOOL_USE_PROMPT), {{}, {}, {"itemUseConfirmAlt()"}, {}, {}, {}}},
        {"skill tome",
         Send(UI_MSG_SKILL_TOME_OPEN, std::array<uint32_t, 3>{BLADE, 1, 2}),
         {{DLG(GM_DLG_SKILL_TOME)}, {}, {}, {}, {}, {}}},
        {"skill tome of no item", Send(UI_MSG_SKILL_TOME_OPEN, std::array<uint32_t, 3>{GONE, 1, 2}), {}},
        {"upgrade step 1",
         Send(UI_MSG_UPGRADE_TARGET, std::array<uint32_t, 4>{0, 11, 12, 13}),
         {{}, {}, {"itemRequestUpgradeTarget(11,12)"}, {}, {}, {}}},
        {"upgrade step 2",
         Send(UI_MSG_UPGRADE_START, std::array<uint32_t, 2>{0, 9}),
         {{}, {}, {"itemRequestUpgradeItem(0,0)"}, {}, {}, {}}},
        {"upgrade dialog", SendNothing(UI_MSG_UPGRADE_OPEN), {{DLG(GM_DLG_INV_UPGRADE)}, {}, {}, {}, {}, {}}},
        {"item on an agent",
         Send(UI_MSG_ITEM_USE_ON_AGENT, UiMsgItemUseOnAgent{BLADE, ANN}),
         {{}, {}, {"itemUseOnAgent(70,40)"}, {}, {}, {}}},
        {"item on no agent", Send(UI_MSG_ITEM_USE_ON_AGENT, UiMsgItemUseOnAgent{BLADE, 0}), {}},
        {"whole stack to a bag",
         Send(UI_MSG_ITEM_MOVE, UiMsgItemMove{BLADE, 2, 5, 0}),
         {{}, {}, {"itemMoveToBag(70,3,2,5)"}, {}, {}, {}}},
        {"split to a bag", Send(UI_MSG_ITEM_MOVE, UiMsgItemMove{BLADE, 2, 5, 1}), {{107}, {}, {}, {}, {}, {}}},
        {"trade request",
         Send(UI_MSG_TRADE_START, UiMsgAgentChanged{ANN}),
         {{}, {}, {"CharCliRequestTrade(40)"}, {}, {}, {}}},
        {"trade request for a gone agent", Send(UI_MSG_TRADE_START, UiMsgAgentChanged{GONE}), {}},
        {"trade asked of us",
         Send(UI_MSG_TRADE_OPENED, UiMsgTradeOpened{1, ANN}),
         {{DLG(GM_DLG_TRADE)}, {}, {"friendCategory(4,4)"}, {}, {UI_SOUND}, {}}},
        {"our trade answered",
         Send(UI_MSG_TRADE_OPENED, UiMsgTradeOpened{0, ANN}),
         {{DLG(GM_DLG_INVENTORY), DLG(GM_DLG_TRADE)}, {}, {"friendCategory(4,4)"}, {}, {}, {}}},
        {"party changed", Send(UI_MSG_PARTY_OWN_SET, uint32_t(0)), {{}, {}, {"heroCommanderRebuild()"}, {}, {}, {}}},
        {"hero joined our party",
         Send(UI_MSG_PARTY_HERO_ADDED, PartyCliHeroMsg{0, 5, MY_PLAYER, 0, 0}),
         {{}, {}, {"skillListNotice(284)", "heroCommanderCreate(5)"}, {}, {}, {}}},
        {"hero left our party",
         Send(UI_MSG_PARTY_HERO_REMOVED, PartyCliHeroRemovedMsg{0, 0, MY_PLAYER, 5}),
         {{}, {}, {"heroCommanderRemove(5)"}, {}, {}, {UI_MSG_HERO_PANEL_CLOSE}}},
        {"our hero came into the map",
         Send(UI_MSG_HERO_ACTIVATED, CharCliHero{5, ANN, 0, 0, {}, 0, 0, 0}),
         {{}, {}, {"heroCommanderCreate(5)"}, {}, {}, {}}},
        {"our hero left the map",
         Send(UI_MSG_HERO_DEACTIVATED, CharCliHero{5, ANN, 0, 0, {}, 0, 0, 0}),
         {{}, {}, {"heroCommanderRemove(5)"}, {}, {}, {UI_MSG_HERO_PANEL_CLOSE}}},
        {"party member met",
         Send(UI_MSG_PARTY_PLAYER_ADDED, PartyCliPlayerMsg{0, ANN_PLAYER, 0, 0}),
         {{}, {}, {"friendCategory(4,3)"}, {}, {}, {}}},
        {"redirect prompt", SendNothing(UI_MSG_PARTY_FLAG5), {{90}, {}, {}, {}, {}, {}}},
        {"promotion hint", Send(UI_MSG_PROMOTION_STARTED, uint32_t(0)), {{270}, {}, {}, {}, {}, {}}},
        {"quest complete", Send(UI_MSG_QUEST_COMPLETE_FIRST + 2, uint32_t(0)), {{8}, {}, {}, {}, {}, {}}},
        {"score summary", Send(UI_MSG_SCORE_SUMMARY, uint32_t(0)), {{100}, {}, {}, {}, {}, {}}},
        {"credits dialog", SendNothing(UI_MSG_CREDITS_DIALOG), {{3}, {}, {}, {}, {}, {}}},
        {"deck builder",
         Send(UI_MSG_DECK_BUILDER_TOGGLE, uint32_t(1)),
         {{DLG(GM_DLG_DECK_BUILDER)}, {}, {}, {}, {}, {}}},
        {"dye", Send(UI_MSG_DYE_OPEN, uint32_t(1)), {{DLG(GM_DLG_DYE)}, {}, {}, {}, {}, {}}},
        {"help", SendNothing(UI_MSG_HELP_OPEN), {{DLG(GM_DLG_HELP_GUIDE)}, {}, {}, {}, {}, {}}},
        {"hero panel of a hero without an entry",
         Send(UI_MSG_HERO_PANEL_CLOSE, uint32_t(5)),
         {{}, {}, {}, {}, {}, {UI_MSG_HERO_PANEL_CLOSE}}},
        {"hero panel",
         Send(UI_MSG_HERO_PANEL_OPEN, uint32_t(5)),
         {{DLG(GM_DLG_AGENT_COMMANDER0 + 2)}, {}, {}, {}, {}, {}},
         [] {
             // An entry ties hero 5 to slot 2, and the panel's code is the first commander dialog
             // plus the slot. Without an entry, or with slot 7 as in the next row, which is past
             // the panels, nothing may open.
             GmContextGet()->commanderEntries = {{5, 2, 0}};
         }},
        {"hero panel of a slot past the panels",
         Send(UI_MSG_HERO_PANEL_TOGGLE, uint32_t(5)),
         {},
         [] { GmContextGet()->commanderEntries = {{5, 7, 0}}; }},
        {"pet panel of the player's pet",
         Send(UI_MSG_PET_PANEL_OPEN, uint32_t(50)),
         {{DLG(GM_DLG_PET_COMMANDER_PLAYER)}, {}, {}, {}, {}, {}}},
        {"pet panel of a hero's pet",
         Send(UI_MSG_PET_PANEL_TOGGLE, uint32_t(51)),
         {{DLG(GM_DLG_PET_COMMANDER_HERO0 + 2)}, {}, {}, {}, {}, {UI_MSG_PET_PANEL_QUERY}},
         [] {
             // The way from pet to panel has several steps: pet 51 belongs to agent ANN, ANN is
             // hero 5, and hero 5 has slot 2, which gives the third of the hero pet panels.
             // Without this entry the last step would have no slot to go by.
             GmContextGet()->commanderEntries = {{5, 2, 0}};
         }},
        {"pet panel of no pet", Send(UI_MSG_PET_PANEL_OPEN, uint32_t(52)), {}},
        {"template manager",
         Send(UI_MSG_TEMPLATE_MANAGE, uint32_t(0)),
         {{DLG(GM_DLG_TEMPLATES_MANAGE)}, {}, {}, {}, {}, {}}},
        {"template code of skills",
         Send(UI_MSG_TEMPLATE_CODE, std::array<uint32_t, 2>{0, 0}),
         {{DLG(GM_DLG_TEMPLATES_CODE_SKILL)}, {}, {}, {}, {}, {}}},
        {"template load on a game map", Send(UI_MSG_TEMPLATE_LOAD, uint32_t(1)), {}},
        {"template close of a kind past the kinds", SendValue(UI_MSG_TEMPLATE_CLOSE, 7), {}},
        // Guild invitations by kind; the names stay literal text.
        {"guild invitation", Send(UI_MSG_GUILD_INVITE_ADDED, Invitation(0)), {{}, {}, {}, {"10:#32919(\"Oaks\")"}, {}, {}}},
        {"alliance invitation",
         Send(UI_MSG_GUILD_INVITE_ADDED, Invitation(1)),
         {{}, {}, {}, {"10:#1844(\"OAK\",\"Oaks\")"}, {}, {}}},
        {"guest invitation",
         Send(UI_MSG_GUILD_INVITE_ADDED, Invitation(2)),
         {{}, {}, {}, {"10:#32920(\"OAK\",\"Oaks\")"}, {}, {}}},
        {"invitation of a kind past the kinds", Send(UI_MSG_GUILD_INVITE_ADDED, Invitation(3)), {}},
        {"invitation without its record", SendNothing(UI_MSG_GUILD_INVITE_ADDED), {}},
    };
    for (const Row& row : rows) {
        // Each row starts from the same ground: no commander entries, post-processing ready, no
        // quest name, a game map. Without this a row's setup would reach into the rows after it,
        // and their results would depend on the order of the table.
        GmContextGet()->commanderEntries.clear();
        s_postProc = true;
        s_questName = nullptr;
        InputTestPlace() = GmViewPlace{};
        InputTestPlace().gameMap = true;
        if (row.setup)
            row.setup();
        EXPECT_EQ(Run(row.send, row.startFlags), row.expected) << row.name;
    }
}

// Friends and guild members coming online or going offline become person
// records by character name; a friend's status the login service never
// told, other categories and changes without a presence step make none.
// An agent's words wait as a panel in a dialogue queue; the controlled
// character's own words go to the second queue with the portrait on the
// other side; without the queues (observing) they show as a bubble.
struct SpokenLine {
    FrameId queue;
    uint32_t styles;
    uint32_t agent;
    std::u16string speaker, text;
};
std::vector<SpokenLine>& SpokenLines() {
    static std::vector<SpokenLine> s_lines;
    return s_lines;
}
// Takes the place of the dialogue panel's own procedure and writes down what the panel was made
// with. The texts are decoded and copied while the create message is being handled, so the list
// doesn't depend on the record afterwards. Every message still goes on to the default procedure,
// so the frame lives like any other.
int32_t SpokenLineProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE && msg) {
        // The create message doesn't point at the record itself but at a word that holds the
        // record's address, so it is read in two steps.
        const auto* create = reinterpret_cast<const GmAgentDialogueCreate*>(*static_cast<const uintptr_t*>(msg));
        SpokenLines().push_back({FrameGetParent(hdr->frameId), hdr->styles, create->agentId,
                                 create->codedSpeaker ? UiGameTextOf(create->codedSpeaker) : u"",
                                 UiGameTextOf(create->codedText)});
    }
    return FrameDefProc(hdr, msg, out);
}

TEST_F(GmViewNoticeTest, AnAgentsWordsWaitAsAPanelInADialogueQueue) {
    // The real queue procedure is needed here: it is the queue that makes the panel from the entry
    // it is given. The panel's procedure has to be registered under its own name as well, before
    // the view is made.
    GmViewRegisterProc("UiFrameQueueProc", UiFrameQueueProc);
    GmViewRegisterProc("GmAgentDialogueProc", SpokenLineProc);
    SpokenLines().clear();
    MakeView();
    const FrameId first = FrameGetChild(m_view, GM_VIEW_CONTROL_DIALOGUE);
    const FrameId own = FrameGetChild(m_view, GM_VIEW_CONTROL_DIALOGUE_OWN);
    ASSERT_TRUE(first && own);
    const std::multiset<int32_t> before = Children();
    const char16_t* text = Coded(603);
    // Three speakers cover the choice of queue: the merchant uses the first, the player's own
    // character the second with the mirrored style, and an agent without a view still speaks
    // through the first. A lost agent must not swallow the words.
    const struct {
        uint32_t agent;
        FrameId queue;
        uint32_t mirrored;
        std::u16string speaker;
    } rows[] = {
        {TRADER, first, 0, u""},   // the stand-in's names are bare literals, no whole coded text
        {ME, own, GM_VIEW_DIALOGUE_STYLE_MIRRORED, u""},
        {GONE, first, 0, u""},
    };
    for (const auto& row : rows) {
        SpokenLines().clear();
        UiMsgNoticeText words{0, row.agent, text};
        FrameBroadcastMsg(UI_MSG_GADGET_TEXT, &words, nullptr);
        ASSERT_EQ(SpokenLines().size(), 1u) << row.agent;
        const SpokenLine& line = SpokenLines()[0];
        EXPECT_EQ(line.queue, row.queue) << row.agent;
        // Masks out the one style bit of interest, so the panel's other styles can change without
        // breaking this check.
        EXPECT_EQ(line.styles & GM_VIEW_DIALOGUE_STYLE_MIRRORED, row.mirrored) << row.agent;
        EXPECT_EQ(line.agent, row.agent);
        EXPECT_EQ(line.speaker, row.speaker) << row.agent;
        EXPECT_EQ(line.text, u"#603");
    }
    // The panels are children of a queue, not of the view, so the view's own children must be the
    // same as before the words. A bubble would show up as one more code.
    EXPECT_EQ(Children(), before) << "no bubble beside the panel";
    // Words without text make nothing.
    SpokenLines().clear();
    UiMsgNoticeText empty{0, TRADER, nullptr};
    FrameBroadcastMsg(UI_MSG_GADGET_TEXT, &empty, nullptr);
    EXPECT_TRUE(SpokenLines().empty());

    // An observer's view has no dialogue queues: a bubble over the agent.
    FrameDestroy(m_view);
    // The place is changed while no view exists, because the queues are made, or left out, when
    // the view is created.
    Place(MISSION_MAP_GAME, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER);
    MakeView();
    ASSERT_EQ(FrameGetChild(m_view, GM_VIEW_CONTROL_DIALOGUE), 0u);
    UiMsgNoticeText words{0, TRADER, text};
    FrameBroadcastMsg(UI_MSG_GADGET_TEXT, &words, nullptr);
    EXPECT_NE(FrameGetChild(m_view, 0x2000000 + int32_t(TRADER)), 0u);
}

TEST_F(GmViewNoticeTest, PresenceChangesOfFriendsAndGuildMembersBecomePersonRecords) {
    // The context is taken down and built again around the registration, so that the new context
    // includes the notices' own part. The end of the test goes the opposite way: it removes the
    // added parts and leaves a plain context for TearDown to destroy.
    GmContextDestroy();
    GmViewNoticeRegister();
    GmContextCreate();
    // Static, so the lambdas below can fill and send these without capturing them. The messages
    // carry their addresses, and each sending first resets the entry, so nothing is left over from
    // the case before.
    static FriendCliEntry s_friend{};
    static GuildCliMember s_member{};
    struct Presence {
        const char* name;
        std::function<void()> send;
        std::vector<std::pair<uint32_t, std::string>> records;   // type, "character friend guild"
    };
    // The new status goes into the entry and the old one into the message; the view must compare
    // the two. From 2 to 0 is a step offline and from 0 to 1 a step online, while 1 to 2 stays
    // online and makes no record.
    auto friendUpdate = [](uint32_t category, uint32_t before, uint32_t now) {
        return [=] {
            s_friend = {};
            s_friend.category = category;
            s_friend.status = now;
            std::copy_n(u"Bo", 2, s_friend.friendName);
            std::copy_n(u"Bo Lee", 6, s_friend.characterName);
            UiMsgFriendUpdated update{&s_friend, category, before};
            FrameBroadcastMsg(UI_MSG_FRIEND_UPDATED, &update, nullptr);
        };
    };
    // Works like the friend's update but with a guild member's record. The full name takes up all
    // GUILD_NAME_CHARS places with no terminator, so code that reads to the next zero would run on
    // into the fields behind it; the expected record has exactly that many letters.
    auto memberUpdate = [](uint32_t before, uint32_t now, bool fullName) {
        return [=] {
            s_member = {};
            // A name that fills its field has no terminator.
            if (fullName)
                std::fill_n(s_member.name, GUILD_NAME_CHARS, u'z');
            else
                std::copy_n(u"bo lee", 6, s_member.name);
            std::copy_n(u"Bo", 2, s_member.displayName);
            s_member.status = now;
            GuildUiMemberUpdated update{&s_member, 0, before};
            FrameBroadcastMsg(UI_MSG_GUILD_MEMBER_UPDATED, &update, nullptr);
        };
    };
    const std::string longName(GUILD_NAME_CHARS, 'z');
    const Presence cases[] = {
        {"friend comes online", friendUpdate(FRIEND_CATEGORY_FRIEND, 0, 1), {{PERSON_ONLINE, "Bo Lee Bo -"}}},
        {"friend goes offline", friendUpdate(FRIEND_CATEGORY_FRIEND, 2, 0), {{PERSON_OFFLINE, "Bo Lee Bo -"}}},
        {"friend first told offline", friendUpdate(FRIEND_CATEGORY_FRIEND, FRIEND_STATUS_UNKNOWN, 0), {}},
        {"friend told nothing new", friendUpdate(FRIEND_CATEGORY_FRIEND, 0, FRIEND_STATUS_UNKNOWN), {}},
        {"friend changes status", friendUpdate(FRIEND_CATEGORY_FRIEND, 1, 2), {}},
        {"ignored player comes online", friendUpdate(FRIEND_CATEGORY_IGNORED, 0, 1), {}},
        {"member comes online", memberUpdate(0, 1, false), {{PERSON_ONLINE, "bo lee - Bo"}}},
        {"member goes offline", memberUpdate(3, 0, false), {{PERSON_OFFLINE, "bo lee - Bo"}}},
        {"member of a full name", memberUpdate(0, 1, true), {{PERSON_ONLINE, longName + " - Bo"}}},
        {"member stays online", memberUpdate(1, 2, false), {}},
        {"no record", SendNothing(UI_MSG_FRIEND_UPDATED), {}},
        {"no member record", SendNothing(UI_MSG_GUILD_MEMBER_UPDATED), {}},
    };
    // Writes an empty name as a dash, so that a record's three names always give three parts. A
    // friend's record ends in a dash and a guild member's has it in the middle, which shows that
    // each report fills its own field.
    auto narrow = [](const std::u16string& text) { return text.empty() ? std::string("-") : std::string(text.begin(), text.end()); };
    for (const Presence& presence : cases) {
        // Drops the person records of the previous case. Run replaces the view but leaves the
        // context alone, so the records would otherwise add up.
        GmContextClear();
        Run(presence.send);
        std::vector<std::pair<uint32_t, std::string>> records;
        for (uint32_t k = 0; k < PersonGetRecordCount(); ++k) {
            const PersonRecordView record = PersonGetRecord(k);
            records.push_back({record.type, narrow(record.characterName) + " " + narrow(record.friendName) + " " +
                                                narrow(record.guildMemberName)});
        }
        EXPECT_EQ(records, presence.records) << presence.name;
    }
    // A friend's report and a guild report of one character, told apart by
    // case only, meet in one record.
    GmContextClear();
    Run(friendUpdate(FRIEND_CATEGORY_FRIEND, 0, 1));
    // Sent directly and not through Run, so both reports reach the same view. The names are "Bo
    // Lee" and "bo lee"; a comparison that minds case would give two records here.
    memberUpdate(0, 1, false)();
    ASSERT_EQ(PersonGetRecordCount(), 1u);
    EXPECT_EQ(PersonGetRecord(0).guildMemberName, u"Bo");
    EXPECT_EQ(PersonGetRecord(0).friendName, u"Bo");
    FrameDestroy(m_view);
    m_view = 0;
    GmContextDestroy();
    GmContextRemoveSubContexts();
    GmContextCreate();
}

TEST_F(GmViewNoticeTest, TheAnnouncementShowsItsTextInAScrollingView) {
    // With the real procedure registered the dialog builds its own children, among them the
    // scrolling view checked below. The registration must come before the notice that opens the
    // dialog.
    GmViewRegisterProc("GmAnnouncementProc", GmAnnouncementProc);
    MakeView();
    const std::u16string text = TextEncodeId(606);
    // The message argument is the text itself, not a record that points to it. The broadcast takes
    // a writable pointer, hence the cast.
    FrameBroadcastMsg(UI_MSG_ANNOUNCEMENT, const_cast<char16_t*>(text.c_str()), nullptr);
    const FrameId dialog = FrameGetChild(m_view, DLG(GM_DLG_ANNOUNCEMENT));
    ASSERT_NE(dialog, 0u);
    EXPECT_NE(FrameGetChild(dialog, GM_ANNOUNCEMENT_CHILD_VIEW), 0u);
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(dialog, GM_ANNOUNCEMENT_CHILD_VIEW), GM_ANNOUNCEMENT_VIEW_STYLES));
    // A text that is no coded text opens nothing.
    const char16_t broken[] = {u'[', 0};
    FrameBroadcastMsg(UI_MSG_ANNOUNCEMENT, const_cast<char16_t*>(broken), nullptr);
    // The frame id is the same as before, so the broken text has neither closed the open
    // announcement nor put another in its place.
    EXPECT_EQ(FrameGetChild(m_view, DLG(GM_DLG_ANNOUNCEMENT)), dialog);
    Step();
}

TEST_F(GmViewNoticeTest, AnOpenVendorHearsOfTheRecordAndASmallOneTurningLargeIsMadeAgain) {
    MakeView();
    Send(UI_MSG_VENDOR_OPEN, UiMsgVendorOpen{1, TRADER, 0, 0})();
    const FrameId small = FrameGetChild(m_view, DLG(GM_DLG_VENDOR));
    ASSERT_NE(small, 0u);
    EXPECT_EQ(FrameGetUserData(small), 0u);
    // Still a small vendor, so the open window must be kept and merely told of the new record. The
    // same frame id proves that it wasn't destroyed and made again.
    Send(UI_MSG_VENDOR_OPEN, UiMsgVendorOpen{2, TRADER, 0, 0})();
    EXPECT_EQ(FrameGetChild(m_view, DLG(GM_DLG_VENDOR)), small);
    // Kind 9 needs the large window. The size is fixed when the window is made and kept as its
    // user data, 0 for small and 1 for large, so the view has to replace the frame: a new id under
    // the same child code.
    Send(UI_MSG_VENDOR_OPEN, UiMsgVendorOpen{9, TRADER, 0, 0})();
    const FrameId large = FrameGetChild(m_view, DLG(GM_DLG_VENDOR));
    ASSERT_NE(large, 0u);
    EXPECT_NE(large, small);
    EXPECT_EQ(FrameGetUserData(large), 1u);
    // The opposite way needs no new window. The large frame stays for kind 1, so the change of
    // size goes in one direction while the window is open.
    Send(UI_MSG_VENDOR_OPEN, UiMsgVendorOpen{1, TRADER, 0, 0})();
    EXPECT_EQ(FrameGetChild(m_view, DLG(GM_DLG_VENDOR)), large) << "a large vendor stays large";
    Step();
}

// ---- Server values the view refuses ------------------------------------------

TEST_F(GmViewNoticeTest, ServerValuesThatWouldStopTheClientAreLoggedAndChangeNothing) {
    // The logged text is a part of the expected error line, enough to tell which condition refused
    // the value. Rewording such a condition in the view's code means changing it here too.
    struct Case {
        const char* name;
        std::function<void()> send;
        std::u16string logged;
        std::function<void()> setup = nullptr;
    };
    const Case cases[] = {
        {"a hero without a commander entry", Send(UI_MSG_HERO_PANEL_CLOSE, uint32_t(5)), u"commander"},
        {"a hero whose slot is past the panels", Send(UI_MSG_HERO_PANEL_OPEN, uint32_t(5)),
         u"commander->slotIndex < DLG_AGENT_COMMANDERS",
         [] {
             GmContextGet()->commanderEntries = {{5, 7, 0}};
         }},
        {"a party-search entry that does not exist", Send(UI_MSG_SEARCH_MARK_FROM, uint32_t(9)), u"searchParty"},
        {"a monolog code past the codes", Send(UI_MSG_MONOLOG, UiMsgMonolog{GM_VIEW_MONOLOG_CODES, Coded(600), 1, 0}),
         u"monolog code"},
        {"a bubble over an agent past the codes",
         Send(UI_MSG_AGENT_CHAT_MESSAGE, UiMsgAgentChatMessage{1, Coded(600), nullptr, 0x1234567, 0}), u"monolog code"},
        {"a trade with an agent that is gone", Send(UI_MSG_TRADE_START, UiMsgAgentChanged{GONE}),
         u"AvValidate(targetAgentId)"},
        {"a trade with an agent without a player while a trade is open",
         Send(UI_MSG_TRADE_START, UiMsgAgentChanged{TRADER}), u"targetPlayerId",
         [] {
             // Opens a trade with ANN first, since this refusal concerns a trade that is already
             // under way. The merchant exists as an agent but has no player behind it, so it
             // passes the check for a live agent and fails at the one for a player.
             UiMsgTradeOpened opened{1, ANN};
             FrameBroadcastMsg(UI_MSG_TRADE_OPENED, &opened, nullptr);
         }},
    };
    for (const Case& c : cases) {
        GmContextGet()->commanderEntries.clear();
        if (m_view)
            FrameDestroy(m_view);
        MakeView();
        // Here the setup runs after the view is made, unlike in the notice table, because one case
        // has to send the view a notice of its own.
        if (c.setup)
            c.setup();
        // Taken after the setup, and the lists are emptied after it too. The trade dialog and the
        // calls the setup brought about thus belong to the starting state, and just the refused
        // notice is judged.
        const std::multiset<int32_t> before = Children();
        Recorded().clear();
        Requests().clear();
        m_log->Clear();
        c.send();
        EXPECT_EQ(Children(), before) << c.name;
        EXPECT_TRUE(Recorded().empty()) << c.name;
        EXPECT_TRUE(Requests().empty()) << c.name;
        // One matching line among those logged is enough, but it must have error severity. A
        // refusal logged as a mere warning, or a silent one, fails the case.
        bool logged = false;
        for (const LogCapture::Line& line : m_log->Lines())
            logged |= line.severity == LOG_SEVERITY_ERROR && line.text.find(c.logged) != std::u16string::npos;
        EXPECT_TRUE(logged) << c.name;
    }
}

// The map loader clears the game-UI context at every map change; the
// notices' kept words go with it, so that no agent id of the last map is
// used on the next.
TEST_F(GmViewNoticeTest, KeptWordsAreForgottenAtEveryMapChange) {
    // The registration has to happen before the context is created, since it is the context's
    // clearing that must reach the kept words. At the end the added part is removed again, so
    // later tests start with a plain context.
    GmContextDestroy();
    GmViewNoticeRegister();
    GmContextCreate();
    MakeView();
    // Four notices, each leaving different words behind: the source of an item's use, the
    // upgrade's target, the upgrade's item and the merchant being spoken to.
    Send(UI_MSG_ITEM_USE_SOURCE, std::array<uint32_t, 2>{21, 22})();
    Send(UI_MSG_UPGRADE_TARGET, std::array<uint32_t, 4>{0, 11, 12, 13})();
    Send(UI_MSG_UPGRADE_START, std::array<uint32_t, 2>{0, 14})();
    Send(UI_MSG_NOTICE_TEXT, UiMsgNoticeText{1, TRADER, Coded(607)})();
    GmViewKeptWords kept = GmViewGetKeptWords();
    EXPECT_EQ(kept.useSource[0], 21u);
    // The target's words aren't kept in the order they arrive. From 0, 11, 12, 13 the third
    // becomes upgrade[0] and the second upgrade[1], with 13 after them; the 14 of the later start
    // message is put behind these as upgrade[3] and must not disturb them.
    EXPECT_EQ(kept.upgrade[0], 12u);
    EXPECT_EQ(kept.upgrade[1], 11u);
    EXPECT_EQ(kept.upgrade[2], 13u);
    EXPECT_EQ(kept.upgrade[3], 14u);
    EXPECT_EQ(kept.merchantAgent, TRADER);
    GmContextClear();
    // The variable is a copy, so it has to be fetched again to show the effect of the clearing.
    kept = GmViewGetKeptWords();
    EXPECT_EQ(kept.useSource[0], 0u);
    EXPECT_EQ(kept.upgrade[0], 0u);
    EXPECT_EQ(kept.upgrade[3], 0u);
    EXPECT_EQ(kept.merchantAgent, 0u);
    GmContextDestroy();
    GmContextRemoveSubContexts();
    GmContextCreate();
}

// ---- Random notices ---------------------------------------------------------------

// Any sequence of notices with server values at their limits, into a live
// view that is made anew for every seed, never stops the client and leaves
// no frame, counter or kept word behind.
TEST_F(GmViewNoticeTest, RandomNoticeSequencesNeverAssertAndLeaveNothingBehind) {
    GmContextDestroy();
    GmViewNoticeRegister();
    GmContextCreate();
    // Draws the choices made in this test, apart from the notices, which have a generator of their
    // own for each seed. It starts from a fixed number and so repeats from run to run, but it runs
    // on through all 30 rounds: one seed taken out and run alone would meet other steps and
    // clearings.
    std::mt19937 random(167);
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        UiRandomNotices notices(seed);
        // Names the agents and players that really exist, so that the drawn notices can also hit
        // live ones and get past the first checks for an unknown id.
        notices.SetKnownAgents({ME, ANN, TRADER});
        notices.SetKnownPlayers({MY_PLAYER, ANN_PLAYER});
        GmViewNoticeAddRandom(&notices);
        InputTestPlace() = GmViewPlace{};
        // The remainders spread the kinds of place over the seeds: 3, 6, 9 and so on are outposts
        // and the others game maps, every fifth sets mission flags and every seventh starts in a
        // cinematic. Seed 15, for example, is an outpost with flags.
        InputTestPlace().gameMap = seed % 3 != 0;
        InputTestPlace().outpost = seed % 3 == 0;
        InputTestPlace().missionFlags = seed % 5 == 0 ? 0x40000 : 0;
        MakeView(seed % 7 == 0 ? GM_VIEW_START_IN_CINEMATIC : 0);
        // Slots run from 0 to 8 for hero 5 and from 0 to 11 for a random hero, so some lie past
        // the panels on purpose. Seed 7 gives hero 5 slot 7, the value that must be refused.
        GmContextGet()->commanderEntries = {{5, seed % 9, 0}, {uint32_t(random()), uint32_t(random() % 12), 0}};
        for (int i = 0; i < 250; ++i) {
            notices.SendOne();
            if (random() % 8 == 0) {
                // The record the catalogue cannot draw: a buff.
                CharCliBuffTarget buff{uint32_t(random()), uint32_t(random()), uint32_t(random()), 0, 0, 0};
                // Sent at once, while the buff on the stack still exists, as the message holds no
                // more than its address. About half of the buffs go to the player's own agent and
                // the rest to random ids.
                Send(UI_MSG_BUFF_ADDED, CharCliBuffTargetMsg{random() % 2 ? ME : uint32_t(random()), &buff})();
            }
            // Lets time pass at odd moments, from 0 to 899, so that notices also meet windows and
            // bubbles at different ages.
            if (random() % 6 == 0)
                Step(uint32_t(random() % 900));
            // The same clearing as at a map change, but in the middle of a sequence and with the
            // view still open. Notices that follow must cope with kept words that are suddenly
            // gone.
            if (random() % 40 == 0)
                GmContextClear();
            // Stops at the first failure, while the description still ends with the notice that
            // caused it. The seed is added by the trace set at the top of the loop.
            if (HasFailure()) {
                ADD_FAILURE() << "after " << notices.Describe();
                return;
            }
        }
        FrameDestroy(m_view);
        m_view = 0;
        // One more step after the view is destroyed and before the check, so whatever the check
        // reports has outlived both the view and that step.
        Step();
        for (const std::string& problem : uigametest::UiGameCheckClean())
            ADD_FAILURE() << problem;
    }
    GmContextClear();
    // The context's part: after a last clearing no person record may be left, and the kept words
    // must be zero again whatever the thirty rounds have put into them.
    EXPECT_EQ(PersonGetRecordCount(), 0u);
    const GmViewKeptWords kept = GmViewGetKeptWords();
    EXPECT_EQ(kept.merchantAgent + kept.useSource[0] + kept.upgrade[0], 0u);
    GmContextDestroy();
    GmContextRemoveSubContexts();
    GmContextCreate();
}

}  // namespace
