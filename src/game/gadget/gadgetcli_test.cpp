// The gadget client: the gadget table, the agents of definitions 2 and 3,
// every gadget message's effect on the views, the props and the windows,
// the notice buffer, and server values past their tables dropped.
#include "game/gadget/gadgetcli.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "engine/agent/agent_fixture.h"
#include "game/char/charworldmsg.h"
#include "game/comm/commcli.h"
#include "game/const/color.h"
#include "game/gadget/gadgetmsg.h"
#include "game/gadget/gadgetmsgs.h"
#include "game/mission/missioncli_testing.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionteam.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The log the recording services and the broadcast watch append to, one line per call in call
// order. Tests compare it whole, so an extra call fails them as surely as a missing one.
std::vector<std::string> s_gadgetCalls;

// Casts each character to char, which suits the plain ASCII the tests use. Null becomes the word
// "null", so a null text and an empty one give different lines.
std::string Text(const char16_t* text) {
    if (!text)
        return "null";
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

void Call(const std::string& line) { s_gadgetCalls.push_back(line); }
// A bool converts to 0 or 1 here, which is why the disabled lines end in one of those.
std::string N(uint32_t v) { return std::to_string(v); }

// The lambdas are matched to the fields of GadgetCliServices by position, so a field added or
// moved there needs the same change here. Each writes one line: its name, then its arguments in
// decimal.
const GadgetCliServices s_recording = {
    [](AgentId a, uint32_t g) { Call("create " + N(a) + " " + N(g)); },
    [](AgentId a) { Call("destroy " + N(a)); },
    [](AgentId a, uint32_t f) { Call("activate " + N(a) + " " + N(f)); },
    [](AgentId a, uint32_t f) { Call("deactivate " + N(a) + " " + N(f)); },
    [](AgentId a) { Call("launch " + N(a)); },
    [](AgentId a, bool on) { Call("disabled " + N(a) + " " + N(on)); },
    [](AgentId a, uint32_t c) { Call("team colour " + N(a) + " " + N(c)); },
    [](AgentId a, uint32_t t) { Call("team party " + N(a) + " " + N(t)); },
    [](uint32_t p, uint32_t anim, uint32_t f) { Call("prop sequence " + N(p) + " " + N(anim) + " " + N(f)); },
    [](uint32_t p, uint32_t v) { Call("prop variant " + N(p) + " " + N(v)); },
    [](uint32_t p, const PropsColor& c) {
        // The line tells only whether the bytes equal team 3's colour, so a test that wants "team
        // 3" has to use colour or team 3.
        const ConstColorRecord& want = ConstColorGetTeamColor(3);
        Call("prop colour " + N(p) + (std::memcmp(c.values, want.c, sizeof(c.values)) ? " other" : " team 3"));
    },
    [](uint32_t p, uint32_t key, PropsCallback cb) {
        // The callback is known by its address: GadgetCliTeamTexture is "team texture", and
        // everything else, null included, is "none".
        Call("prop callback " + N(p) + " " + N(key) + (cb == GadgetCliTeamTexture ? " team texture" : " none"));
    },
    [](uint32_t p, uint32_t layer, uint32_t on) { Call("pathing " + N(p) + " " + N(layer) + " " + N(on)); },
    [](uint32_t p, uint32_t state) { Call("sight " + N(p) + " " + N(state)); },
    [](uint32_t a, const char16_t* text, uint32_t b, uint32_t c) {
        Call("dialogue " + N(a) + " " + Text(text) + " " + N(b) + " " + N(c));
    },
    [](HGrTexture, const uint32_t*, uint32_t team) { Call("tabard " + N(team)); },
    [](HGrTexture, const float* c) {
        // Here c is a bare pointer, so the length has to come from the record's array; sizeof(c)
        // would give the size of the pointer.
        const ConstColorRecord& want = ConstColorGetTeamColor(3);
        Call(std::string("adjust") + (std::memcmp(c, want.c, sizeof(want.c)) ? " other" : " team 3"));
    },
};

// The cast comes before the id is known, but the record is read only under the two ids tested
// below. Other broadcasts pass without a line.
void OnGadgetBroadcast(uint32_t msgId, void* msg) {
    const auto* notice = static_cast<const CharWorldUi::UiMsgNoticeText*>(msg);
    if (msgId == UI_MSG_GADGET_TEXT)
        Call("ui text " + N(notice->source) + " " + N(notice->agentId) + " " + Text(notice->codedText));
    else if (msgId == CharWorldUi::UI_MSG_NOTICE_TEXT)
        Call("ui notice " + N(notice->source) + " " + N(notice->agentId) + " " + Text(notice->codedText));
}

// Feeds messages straight to the handlers that GadgetMsgHandler returns, with no connection
// between, and checks the outcome through the log and the GadgetCli queries.
class GadgetCliTest : public AgentFixture {
protected:
    static constexpr AgentId kViewed = 5;    // gadget 7, which has a view
    static constexpr AgentId kHidden = 6;    // gadget 8, which has none
    static constexpr AgentId kOther = 9;     // an agent of another definition

    void SetUp() override {
        // The test framework makes a new fixture object for each test, so registration that
        // belongs to the whole process sits behind a static once flag.
        static std::once_flag s_once;
        std::call_once(s_once, [] {
            IoApiInit();
            GadgetCliRegister();
        });
        AgentFixture::SetUp();
        TimeUseRealClock();
        GadgetCliRegisterAgentDefs();
        GadgetCliSetServices(&s_recording);
        CommCliSetBroadcastWatch(OnGadgetBroadcast);
        // Emptied last, so that nothing logged during the set-up counts as a line of the test.
        s_gadgetCalls.clear();
    }
    void TearDown() override {
        // The base fixture is torn down while the recorder is still in place; only then are the
        // watch and the services taken away, so calls made during the teardown still have
        // somewhere to go.
        AgentFixture::TearDown();
        CommCliSetBroadcastWatch(nullptr);
        GadgetCliSetServices(nullptr);
    }

    // Takes the record by value, so writing the id leaves the caller's copy as it was and a test
    // can send the same record twice. The handler must return 1 even for a record whose contents
    // it drops; drops are counted by ZvExpectUnexpected instead.
    template <class TRecord>
    void Deliver(TRecord msg, uint32_t id) {
        msg.id = id;
        const MsgHandler handler = GadgetMsgHandler(id);
        // A failed ASSERT returns from Deliver alone, not from the test, but it does keep the null
        // handler from being called.
        ASSERT_NE(handler, nullptr) << id;
        EXPECT_EQ(handler(&msg, nullptr), 1);
    }
    // The file id is 1000 plus the gadget id, so gadget 3 is expected back with 1003, and the
    // scale is 80 for each gadget.
    void SetData(uint32_t gadget, uint32_t classWord, const char16_t* name = u"") {
        GadgetRecvData msg{};
        msg.gadget = gadget;
        msg.fileId = 1000 + gadget;
        msg.classWord = classWord;
        msg.scale = 80;
        // The + 1 copies the terminating null as well; an empty name therefore copies one
        // character.
        std::char_traits<char16_t>::copy(msg.name, name, std::char_traits<char16_t>::length(name) + 1);
        Deliver(msg, GADGET_SMSG_DATA);
    }
    void MakeAgent(AgentId id, uint32_t def, uint32_t gadget) {
        const CRect rect = m_field->Rect();
        // Agents stand in a row from the middle of the field, 50 units per id: agent 5 is 250 to
        // the right, agent 9 is 450. Ids that differ give places that differ.
        AgentCreateParams p = Params(id, (rect.x0 + rect.x1) / 2 + float(id) * 50, (rect.y0 + rect.y1) / 2);
        p.agentDef = def;
        p.defData = gadget;
        Create(p);
        // Runs what the creation has queued, so the agent's gadget record and its "create" line
        // are there when the test goes on.
        AgentGetContext()->notifyQueue.Run();
    }
    // The usual world: a viewed gadget agent, a hidden one, another agent.
    void MakeWorld() {
        // Gadget 8 must be hidden before its agent is made, because an agent keeps the class word
        // its gadget had at that moment. The log is emptied at the end, so "create 5 7" does not
        // show up in the tests.
        SetData(7, 2, u"Chest");
        SetData(8, 0, u"Door");
        GadgetCliHideView(8);
        MakeAgent(kViewed, ZV_AGENTDEF_GADGET, 7);
        MakeAgent(kHidden, ZV_AGENTDEF_GADGET, 8);
        MakeAgent(kOther, ZV_AGENTDEF_CHAR, 0);
        s_gadgetCalls.clear();
    }
    // Swapping hands the lines over and leaves the log empty, so each check sees just what was
    // logged since the one before.
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        out.swap(s_gadgetCalls);
        return out;
    }
};

using Lines = std::vector<std::string>;

// Setting gadget 3 in an empty table makes four entries, 0 to 3, and those before it stay zeroed
// with a null name.
TEST_F(GadgetCliTest, TheTableGrowsToTheIdAndKeepsANameUntilANewOneComes) {
    SetData(3, 6, u"Lever");
    ASSERT_EQ(GadgetCliGetCount(), 4u);
    for (uint32_t id : {0u, 1u, 2u}) {
        const GadgetCliData* data = GadgetCliGetData(id);
        ASSERT_NE(data, nullptr);
        // The OR of the three fields is 0 only when each of them is 0.
        EXPECT_EQ(data->fileId | data->classWord | data->scale, 0u);
        EXPECT_EQ(data->name, nullptr);
    }
    // The class word goes from 6 to 2 while the name stays "Lever": an empty name means no change,
    // not an erased name.
    SetData(3, 2, u"");
    const GadgetCliData* data = GadgetCliGetData(3);
    EXPECT_EQ(data->fileId, 1003u);
    EXPECT_EQ(data->classWord, 2u);
    EXPECT_EQ(data->scale, 80u);
    EXPECT_EQ(Text(data->name), "Lever");
    SetData(3, 2, u"Gate");
    EXPECT_EQ(Text(GadgetCliGetData(3)->name), "Gate");

    GadgetRecvHideView hide{};
    // Hiding a gadget the table has not seen also grows it: id 5 takes the count from 4 to 6, and
    // id 6 is then the first one past the end.
    hide.gadget = 5;
    Deliver(hide, GADGET_SMSG_HIDE_VIEW);
    EXPECT_EQ(GadgetCliGetCount(), 6u);
    EXPECT_EQ(GadgetCliGetData(5)->classWord, GADGET_CLASS_NO_VIEW);
    EXPECT_EQ(GadgetCliGetData(6), nullptr);
}

// The bound itself is the first bad id. 0xFFFFFFFF matters as well, since a size worked out as id
// + 1 in 32 bits would wrap to 0 and pass for small.
TEST_F(GadgetCliTest, GadgetIdsPastTheBoundAreDroppedWithoutGrowingTheTable) {
    ZvExpectUnexpected faults;
    SetData(GADGET_CLI_MAX_GADGETS, 2, u"Far");
    SetData(0xFFFFFFFF, 2, u"Farther");
    GadgetRecvHideView hide{};
    hide.gadget = 0x80000000;
    Deliver(hide, GADGET_SMSG_HIDE_VIEW);
    // Two data messages and one hide message, one fault for each, and the table is still empty
    // afterwards.
    EXPECT_EQ(faults.Count(), 3);
    EXPECT_EQ(GadgetCliGetCount(), 0u);
    // The largest good id; it grows the table to its full size in one step.
    SetData(GADGET_CLI_MAX_GADGETS - 1, 2, u"Last");
    EXPECT_EQ(GadgetCliGetCount(), GADGET_CLI_MAX_GADGETS);
}

TEST_F(GadgetCliTest, GadgetAgentsGetViewsByTheirClassAndMarkersGetNothing) {
    SetData(7, 2, u"Chest");
    SetData(8, GADGET_CLASS_NO_VIEW, u"Door");
    MakeAgent(5, ZV_AGENTDEF_GADGET, 7);
    MakeAgent(6, ZV_AGENTDEF_GADGET, 8);
    MakeAgent(7, ZV_AGENTDEF_GADGET_MARKER, 7);
    // Only agent 5 has a view. Agent 6 is of a gadget without one, and agent 7 is a marker, though
    // its definition data names the viewed gadget 7.
    EXPECT_EQ(Calls(), Lines{"create 5 7"});
    EXPECT_EQ(Text(GadgetCliGetName(5)), "Chest");
    // Having no view does not take the name away, but a marker has no gadget record and so answers
    // null.
    EXPECT_EQ(Text(GadgetCliGetName(6)), "Door");
    EXPECT_EQ(GadgetCliGetName(7), nullptr);

    // The class word is the gadget's when the agent was made.
    SetData(7, GADGET_CLASS_NO_VIEW);
    Destroy(5);
    Destroy(6);
    Destroy(7);
    AgentGetContext()->notifyQueue.Run();
    // Agent 5 still gets its "destroy" although gadget 7 has lost its view in the meantime, so a
    // view that was created is also taken down. Agents 6 and 7 had none and log nothing.
    EXPECT_EQ(Calls(), Lines{"destroy 5"});
    EXPECT_EQ(GadgetCliGetName(5), nullptr);
}

TEST_F(GadgetCliTest, AgentMessagesReachOnlyGadgetsAndTheViewCallsOnlyViewedOnes) {
    MakeWorld();
    struct Case {
        const char* what;
        uint32_t id;
        AgentId agent;
        uint32_t value;
        Lines calls;
    };
    // The rows share one world and run in order, so the flags rows build on each other. Bit 0
    // picks activate or deactivate, and "disabled" is logged when bit 5 changes: 0x21 (33) sets
    // both bits, 0x20 keeps bit 5 and gives just "deactivate 5 32", and 0x1 clears it and gives
    // "disabled 5 0". Agent 6 has no view, so it gets the disabled line alone.
    const Case cases[] = {
        {"launch", GADGET_SMSG_LAUNCH, kViewed, 0, {"launch 5"}},
        {"launch without a view", GADGET_SMSG_LAUNCH, kHidden, 0, {}},
        {"launch of another agent", GADGET_SMSG_LAUNCH, kOther, 0, {}},
        {"team colour", GADGET_SMSG_TEAM_COLOR, kViewed, 4, {"team colour 5 4"}},
        {"team colour without a view", GADGET_SMSG_TEAM_COLOR, kHidden, 4, {}},
        {"team colour of another agent", GADGET_SMSG_TEAM_COLOR, kOther, 4, {}},
        {"flags on", GADGET_SMSG_FLAGS, kViewed, 0x21, {"activate 5 33", "disabled 5 1"}},
        {"flags, bit 5 kept", GADGET_SMSG_FLAGS, kViewed, 0x20, {"deactivate 5 32"}},
        {"flags, bit 5 cleared", GADGET_SMSG_FLAGS, kViewed, 0x1, {"activate 5 1", "disabled 5 0"}},
        {"flags without a view", GADGET_SMSG_FLAGS, kHidden, 0x21, {"disabled 6 1"}},
        {"flags without a view, same bit 5", GADGET_SMSG_FLAGS, kHidden, 0x20, {}},
        {"flags of another agent", GADGET_SMSG_FLAGS, kOther, 0x21, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.id == GADGET_SMSG_LAUNCH) {
            GadgetRecvLaunch msg{};
            msg.agent = c.agent;
            Deliver(msg, c.id);
        } else if (c.id == GADGET_SMSG_TEAM_COLOR) {
            GadgetRecvTeamColor msg{};
            msg.agent = c.agent;
            msg.color = c.value;
            Deliver(msg, c.id);
        } else {
            GadgetRecvFlags msg{};
            msg.agent = c.agent;
            msg.flags = c.value;
            Deliver(msg, c.id);
            // The other agent keeps no flags word, so its answer is checked once after the loop,
            // where it must be 0.
            if (c.agent != kOther) {
                EXPECT_EQ(GadgetCliGetFlags(c.agent), c.value);
            }
        }
        EXPECT_EQ(Calls(), c.calls);
    }
    // A launch clears the active bit of the flags word.
    EXPECT_EQ(GadgetCliGetFlags(kViewed), 1u);
    GadgetRecvLaunch launch{};
    launch.agent = kViewed;
    Deliver(launch, GADGET_SMSG_LAUNCH);
    EXPECT_EQ(GadgetCliGetFlags(kViewed), 0u);
    EXPECT_EQ(GadgetCliGetFlags(kOther), 0u);
}

TEST_F(GadgetCliTest, AnAgentsOwnNameComesBeforeItsGadgetsAndAnEmptyOneChangesNothing) {
    MakeWorld();
    // The rows build on each other: the first empty name falls back to the gadget's "Chest", and
    // the second leaves the "Strongbox" set just before it. The other agent has no record to name,
    // so its answer stays null.
    for (const auto& [agent, name, want] :
         {std::tuple{kViewed, u"", "Chest"}, std::tuple{kViewed, u"Strongbox", "Strongbox"},
          std::tuple{kViewed, u"", "Strongbox"}, std::tuple{kOther, u"Nobody", "null"}}) {
        GadgetRecvName msg{};
        msg.agent = agent;
        std::char_traits<char16_t>::copy(msg.name, name, std::char_traits<char16_t>::length(name) + 1);
        Deliver(msg, GADGET_SMSG_NAME);
        EXPECT_EQ(Text(GadgetCliGetName(agent)), want);
    }
    // Naming agent 5 has not touched agent 6, which still shows its gadget's name.
    EXPECT_EQ(Text(GadgetCliGetName(kHidden)), "Door");
}

TEST_F(GadgetCliTest, AnUnknownTeamTokenIsDroppedAndTheTextureLeftAsItIs) {
    MakeWorld();
    ZvExpectUnexpected faults;
    GadgetRecvTeam msg{};
    msg.agent = kViewed;
    msg.teamToken = 0x1234;
    Deliver(msg, GADGET_SMSG_TEAM);
    // Another agent is not a gadget: nothing to check.
    msg.agent = kOther;
    Deliver(msg, GADGET_SMSG_TEAM);
    // Two messages but one fault: the token is checked only once the agent has proved to be a
    // gadget.
    EXPECT_EQ(faults.Count(), 1);
    // Called directly with the same unknown token, the texture callback must log neither a tabard
    // nor a colour.
    GadgetCliTeamTexture(HGrTexture{}, 0x1234, 1);
    EXPECT_EQ(Calls(), Lines{});
}

// A prop's texture for a team the mission client holds: the guild's tabard
// in the team's colour when asked for and the party has an emblem, the
// team's colour otherwise. A prop can be coloured on any map, so a town's
// teams serve as well as a game's.
TEST_F(GadgetCliTest, AKnownTeamPaintsItsTabardOrItsColour) {
    // Adds a party on team 3, the team whose colour the recorder can recognise. Token and flags
    // are what the rows vary.
    auto party = [](uint32_t id, uint32_t token, uint32_t flags) {
        MissionRecvPartyAdd add{};
        add.id = MISSION_RECV_PARTY_ADD;
        add.party = id;
        add.token = token;
        add.flags = flags;
        add.team = 3;
        add.kind = 2;
        EXPECT_EQ(MissionCliTestDeliver(&add), 1);
    };
    struct Row {
        const char* name;
        uint32_t token;
        uint32_t useTabard;
        const char* call;
    } rows[] = {
        {"a guild with an emblem, tabard asked for", 0x77, 1, "tabard 3"},
        {"a guild with an emblem, colour asked for", 0x77, 0, "adjust team 3"},
        {"a party without a guild", 0x78, 1, "adjust team 3"},
        {"a guild whose emblem is not shown", 0x79, 1, "adjust team 3"},
    };
    for (uint32_t mapKind : {MISSION_MAP_GAME, MISSION_MAP_OUTPOST}) {
        MissionCliTestPlace place;
        place.mapKind = mapKind;
        MissionCliTestSetPlace(place);
        // Each map's teams under tokens and parties of their own.
        const uint32_t other = mapKind == MISSION_MAP_GAME ? 0 : 0x100;
        // On the second map 0x100 is added throughout, so party 3 with token 0x77 becomes party
        // 0x103 with token 0x177, and a row cannot pass on what the first map left behind.
        party(3 + other, 0x77 + other, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_EMBLEM);
        party(4 + other, 0x78 + other, 0);
        party(5 + other, 0x79 + other, TEAM_PARTY_FLAG_GUILD);
        // Party 4 gets no guild record. Party 5 gets one with an emblem but lacks the emblem flag,
        // so its texture must still take the colour.
        for (uint32_t guildParty : {3u, 5u}) {
            MissionRecvPartyGuild guild{};
            guild.id = MISSION_RECV_PARTY_GUILD;
            guild.party = guildParty + other;
            guild.emblem1 = 2;
            EXPECT_EQ(MissionCliTestDeliver(&guild), 1);
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << " on map kind " << mapKind);
            GadgetCliTeamTexture(HGrTexture{}, row.token + other, row.useTabard);
            EXPECT_EQ(Calls(), Lines{row.call});
        }
    }
}

TEST_F(GadgetCliTest, TextsGoToTheWindowsAndTheNoticeBufferCollectsPieces) {
    GadgetRecvText text{};
    text.agent = 12;
    // The count is 7 characters and the null; "Hello" below takes 6 in the same way.
    std::char_traits<char16_t>::copy(text.text, u"Open me", 8);
    Deliver(text, GADGET_SMSG_TEXT);

    GadgetRecvDialogue dialogue{};
    dialogue.a = 3;
    std::char_traits<char16_t>::copy(dialogue.text, u"Hello", 6);
    dialogue.b = 40;
    dialogue.c = 65535;
    Deliver(dialogue, GADGET_SMSG_DIALOGUE);

    GadgetRecvNotice notice{};
    // Sent before a piece has come, so the notice goes out with a null text.
    notice.agent = 12;
    Deliver(notice, GADGET_SMSG_NOTICE);
    // The pieces are joined in order with nothing put between them, which is why the first ends in
    // a space. The empty piece adds nothing.
    for (const char16_t* piece : {u"The gate ", u"opens", u""}) {
        GadgetRecvNoticePiece msg{};
        std::char_traits<char16_t>::copy(msg.text, piece, std::char_traits<char16_t>::length(piece) + 1);
        Deliver(msg, GADGET_SMSG_NOTICE_PIECE);
    }
    // The first of these two takes the collected text, and the second finds the buffer empty again
    // and gives null.
    Deliver(notice, GADGET_SMSG_NOTICE);
    Deliver(notice, GADGET_SMSG_NOTICE);
    // The parentheses around Lines are needed: the preprocessor does not see braces as grouping
    // and would split the list at its commas.
    EXPECT_EQ(Calls(), (Lines{"ui text 0 12 Open me", "dialogue 3 Hello 40 65535", "ui notice 0 12 null",
                              "ui notice 0 12 The gate opens", "ui notice 0 12 null"}));
}

TEST_F(GadgetCliTest, NoticePiecesPastTheBufferAreDroppedAndTheNoticeKeepsWhatCameBefore) {
    GadgetRecvNoticePiece piece{};
    for (uint32_t i = 0; i < 121; ++i)
        piece.text[i] = u'a';
    uint32_t kept = 0;
    {
        ZvExpectUnexpected faults;
        for (int i = 0; i < 40; ++i)
            Deliver(piece, GADGET_SMSG_NOTICE_PIECE);
        // Whole pieces that fit, since a piece that would overflow is dropped entire, not cut. If
        // the buffer held 1000 characters, 8 pieces of 121 would fit, 968 characters would be kept
        // and the other 32 of the 40 pieces would each be a fault.
        kept = (GADGET_CLI_NOTICE_MAX / 121) * 121;
        EXPECT_EQ(faults.Count(), 40 - int(GADGET_CLI_NOTICE_MAX / 121));
    }
    GadgetRecvNotice notice{};
    Deliver(notice, GADGET_SMSG_NOTICE);
    const Lines calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    // Checked by length: the fixed start of the line for source 0 and agent 0, then the characters
    // kept.
    EXPECT_EQ(calls[0].size(), std::string("ui notice 0 0 ").size() + kept);
}

TEST_F(GadgetCliTest, PropMessagesAnimateTintAndSwitchTheirParts) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;   // id, then the fields
        Lines calls;
    };
    // Each row is the raw message, so its words must stand in the record's field order. Of the
    // animation flags, bit 0 becomes 3 and bit 1 becomes 4, so 3 arrives as 7. For the states,
    // mask 5 picks bits 0 and 2 out of states 4: bit 0 is clear and gives pathing on and sight 1,
    // bit 2 is set and gives pathing off and sight 2.
    const Case cases[] = {
        {"animation 1, flags none", {GADGET_SMSG_PROP_ANIMATION, 40, 1, 0}, {"prop sequence 40 904310313 0"}},
        {"animation 13, loop", {GADGET_SMSG_PROP_ANIMATION, 40, 13, 1}, {"prop sequence 40 1858019780 3"}},
        {"animation 25, both bits", {GADGET_SMSG_PROP_ANIMATION, 41, 25, 3}, {"prop sequence 41 1125315335 7"}},
        {"animation 0 is none", {GADGET_SMSG_PROP_ANIMATION, 41, 0, 2}, {"prop sequence 41 0 4"}},
        {"colour 0 shows the model values", {GADGET_SMSG_PROP_COLOR, 9, 0}, {"prop variant 9 1", "prop variant 9 2"}},
        {"colour 3 tints", {GADGET_SMSG_PROP_COLOR, 9, 3}, {"prop colour 9 team 3"}},
        {"team token", {GADGET_SMSG_PROP_TEAM, 9, 0x55}, {"prop callback 9 85 team texture"}},
        {"no team token", {GADGET_SMSG_PROP_TEAM, 9, 0}, {"prop callback 9 0 none"}},
        {"mask 5, states 4",
         {GADGET_SMSG_PROP_STATES, 2, 4, 5},
         {"pathing 2 0 1", "sight 2 1", "pathing 2 2 0", "sight 2 2"}},
        {"top bit", {GADGET_SMSG_PROP_STATES, 2, 0x80000000, 0x80000000}, {"pathing 2 31 0", "sight 2 2"}},
        {"empty mask", {GADGET_SMSG_PROP_STATES, 2, 0xFF, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four words hold the longest rows; a shorter one leaves the rest zero, and a row of five
        // words would write past the array.
        uint32_t record[4] = {};
        std::copy(c.words.begin(), c.words.end(), record);
        const MsgHandler handler = GadgetMsgHandler(record[0]);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler(record, nullptr), 1);
        EXPECT_EQ(Calls(), c.calls);
    }
}

TEST_F(GadgetCliTest, AnAnimationIndexPastTheTableIsDropped) {
    uint32_t animation = 0;
    EXPECT_TRUE(GadgetCliPropAnimation(GADGET_PROP_ANIMATIONS - 1, &animation));
    // The same value as the 1125315335 of the animation 25 row above, written in hex, so 25 is the
    // last index and 26 the first bad one.
    EXPECT_EQ(animation, 0x4312F307u);
    for (uint32_t index : {26u, 255u}) {
        // Made anew for each index, so each count starts from zero.
        ZvExpectUnexpected faults;
        GadgetRecvPropAnimation msg{};
        msg.prop = 1;
        msg.animation = index;
        Deliver(msg, GADGET_SMSG_PROP_ANIMATION);
        EXPECT_EQ(faults.Count(), 1) << index;
        EXPECT_FALSE(GadgetCliPropAnimation(index, &animation));
    }
    EXPECT_EQ(Calls(), Lines{});
}

TEST_F(GadgetCliTest, TheViewsReadTheTableThroughTheirCalls) {
    SetData(7, 4, u"Chest");
    EXPECT_EQ(GadgetCliGetData(8), nullptr);
    // A context without the table answers as an empty one.
    PropContextSet(nullptr);
    // Made by hand without the gadget client's table, so the queries have to cope with a current
    // context that lacks it, and a write has to report false.
    PropContext* bare = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
    PropContextSet(bare);
    EXPECT_EQ(GadgetCliGetData(7), nullptr);
    EXPECT_EQ(GadgetCliGetCount(), 0u);
    EXPECT_FALSE(GadgetCliSetData(1, 1, 1, 1, u"x"));
    // The bare context stops being the current one before it is destroyed, and the fixture's own
    // is put back for the teardown.
    PropContextSet(nullptr);
    PropContextDestroy(bare);
    PropContextSet(m_context);
    // The name is still there, as the table belongs to its context and not to the process.
    EXPECT_EQ(Text(GadgetCliGetData(7)->name), "Chest");
}

}  // namespace
