// The cinematic and gadget messages as the game channel holds them after
// the start-up: every row has the fields its message carries (by wire
// form, id by id) and the handler of its client, and each handler, fed a
// record the message builder writes from text, does what its client does:
// the cinematic's order of chunks, binds, start, groups, votes and end,
// messages that need a script dropped without one, a new script ending the
// running one; the gadget table, texts, the collected notice, the props.
#include "game/modules/gamemodules.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop_testing.h"
#include "game/char/charworldmsg.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinematicmsg.h"
#include "game/cinematic/cinematicservices.h"
#include "game/cinematic/cinescript_testing.h"
#include "game/comm/commcli.h"
#include "game/gadget/gadgetcli.h"
#include "game/gadget/gadgetmsg.h"
#include "net/cli/gcgame.h"
#include "net/cli/gcmsgdefs.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgtext_testing.h"
#include "testing/zv_test.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A field's wire form as the message tables write it: u8, u16, u32,
// wstrN (a string of at most N units), bytesN (a counted run of at most N).
std::string Describe(const MsgDef* def, uint32_t count) {
    std::string out;
    for (uint32_t k = 1; k < count; ++k) {
        const uint32_t type = MSG_FIELD_TYPE_GET(def[k]), n = MSG_FIELD_COUNT_GET(def[k]);
        std::string field;
        switch (type) {
        case MSG_FIELD_U32:
        case MSG_FIELD_WORDS1: field = "u32"; break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_X: field = "u" + std::to_string(8 * n); break;
        case MSG_FIELD_STRING: field = "wstr" + std::to_string(n); break;
        case MSG_FIELD_ARRAY_COUNT:
            // The run of bytes that follows it.
            field = "bytes" + std::to_string(n);
            k += k + 1 < count && MSG_FIELD_TYPE_GET(def[k + 1]) == MSG_FIELD_VARBLOB;
            break;
        default: field = "type" + std::to_string(type); break;
        }
        out += (out.empty() ? "" : " ") + field;
    }
    return out;
}

struct HookRow {
    uint32_t id;
    const char* fields;
    bool cinematic;   // else the gadget client's
};
// The hooks' tables: the cinematic messages 256-263 and the gadget
// messages 266-280 with their fields.
const HookRow kHooks[] = {
    {256, "", true},
    {257, "u8 u8", true},
    {258, "u8", true},
    {259, "u8", true},
    {260, "u32 u16 wstr80", true},
    {261, "", true},
    {262, "bytes1024", true},
    {263, "", true},
    {266, "u32 u32 u32 u8 wstr32", false},
    {267, "u32", false},
    {268, "u32 wstr122", false},
    {269, "u8 wstr122 u32 u16", false},
    {270, "wstr122", false},
    {271, "u32", false},
    {272, "u32", false},
    {273, "u16 u8 u32", false},
    {274, "u16 u8", false},
    {275, "u16 u32", false},
    {276, "u16 u32 u32", false},
    {277, "u32 u8", false},
    {278, "u32 wstr32", false},
    {279, "u32 u32", false},
    {280, "u32 u32", false},
};

TEST(GameHooks, TheChannelsRowsAreTheHooksTablesWithTheClientsHandlers) {
    GameModulesRegister();
    GcGameRegister();
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(GC_GAME_CHANNEL, 0, &maxBytes);
    ASSERT_NE(channel, nullptr);
    for (const HookRow& hook : kHooks) {
        SCOPED_TRACE(hook.id);
        const MsgRecvRow* row = MsgChannelGetRecvRow(channel, hook.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->def[0], hook.id);
        EXPECT_EQ(Describe(row->def, row->count), hook.fields);
        EXPECT_EQ(row->dispatch, hook.cinematic ? CinematicMsgHandler(hook.id) : GadgetMsgHandler(hook.id));
        EXPECT_NE(row->dispatch, nullptr);
    }
    // Nothing of theirs between or around them.
    for (uint32_t id : {255u, 264u, 265u, 281u})
        if (const MsgRecvRow* row = MsgChannelGetRecvRow(channel, id)) {
            EXPECT_NE(row->dispatch, CinematicMsgHandler(256)) << id;
            EXPECT_NE(row->dispatch, GadgetMsgHandler(266)) << id;
        }
    MsgChannelRelease(channel);
    GcGameUnregister();
    GcGameClearModules();
}

// ---- The handlers fed by the message builder

std::vector<std::string> s_lines;
void Line(const std::string& line) { s_lines.push_back(line); }
std::string N(uint32_t v) { return std::to_string(v); }
std::string Text(const char16_t* text) {
    if (!text)
        return "null";
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

void OnBroadcast(uint32_t msgId, void* msg) {
    const auto* w = static_cast<const uint32_t*>(msg);
    switch (msgId) {
    case UI_MSG_CINEMATIC_START: Line("ui start " + N(w ? *w : 0)); break;
    case UI_MSG_CINEMATIC_END: Line("ui end"); break;
    case UI_MSG_CINEMATIC_SKIP_VOTES: Line("ui votes " + N(w[0]) + " " + N(w[1])); break;
    case UI_MSG_CINEMATIC_NO_SKIP: Line("ui no skip"); break;
    case UI_MSG_GADGET_TEXT:
    case CharWorldUi::UI_MSG_NOTICE_TEXT: {
        const auto* notice = static_cast<const CharWorldUi::UiMsgNoticeText*>(msg);
        Line(std::string(msgId == UI_MSG_GADGET_TEXT ? "ui gadget text " : "ui notice ") + N(notice->source) +
             " " + N(notice->agentId) + " " + Text(notice->codedText));
        break;
    }
    default: break;
    }
}

const CinematicCliServices& CinematicRecording() {
    static const CinematicCliServices s_services = [] {
        CinematicCliServices services = CinematicCliDefaultServices();
        services.mapPauseStreaming = [] { Line("map pause"); };
        services.mapResumeStreaming = [] { Line("map resume"); };
        return services;
    }();
    return s_services;
}

const GadgetCliServices s_gadgets = {
    [](AgentId a, uint32_t g) { Line("create " + N(a) + " " + N(g)); },
    [](AgentId a) { Line("destroy " + N(a)); },
    [](AgentId a, uint32_t f) { Line("activate " + N(a) + " " + N(f)); },
    [](AgentId a, uint32_t f) { Line("deactivate " + N(a) + " " + N(f)); },
    [](AgentId a) { Line("launch " + N(a)); },
    [](AgentId a, bool on) { Line("disabled " + N(a) + " " + N(on)); },
    [](AgentId a, uint32_t c) { Line("team colour " + N(a) + " " + N(c)); },
    [](AgentId a, uint32_t t) { Line("team party " + N(a) + " " + N(t)); },
    [](uint32_t p, uint32_t anim, uint32_t f) {
        uint32_t want = 0;
        GadgetCliPropAnimation(2, &want);
        Line("prop sequence " + N(p) + (anim == want ? " animation 2 " : " other ") + N(f));
    },
    [](uint32_t p, uint32_t v) { Line("prop variant " + N(p) + " " + N(v)); },
    [](uint32_t p, const PropsColor&) { Line("prop colour " + N(p)); },
    [](uint32_t p, uint32_t key, PropsCallback cb) {
        Line("prop callback " + N(p) + " " + N(key) + (cb ? " team texture" : " none"));
    },
    [](uint32_t p, uint32_t layer, uint32_t on) { Line("pathing " + N(p) + " " + N(layer) + " " + N(on)); },
    [](uint32_t p, uint32_t state) { Line("sight " + N(p) + " " + N(state)); },
    [](uint32_t a, const char16_t* text, uint32_t b, uint32_t c) {
        Line("dialogue " + N(a) + " " + Text(text) + " " + N(b) + " " + N(c));
    },
    [](HGrTexture, const uint32_t*, uint32_t team) { Line("tabard " + N(team)); },
    [](HGrTexture, const float*) { Line("adjust"); },
};

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out = "hex:";
    for (uint8_t b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

struct Step {
    uint32_t id;
    std::vector<std::string> fields;
    Lines heard;
    int dropped = 0;   // server checks that refuse the message
};

class GameHooksTest : public PropContextTest {
protected:
    void SetUp() override {
        static std::once_flag s_once;
        std::call_once(s_once, [] { IoApiInit(); });
        GameModulesRegister();
        GcGameRegister();
        PropContextTest::SetUp();
        TimeUseRealClock();
        CinematicCliSetServices(&CinematicRecording());
        GadgetCliSetServices(&s_gadgets);
        CommCliSetBroadcastWatch(OnBroadcast);
        uint32_t maxBytes = 0;
        m_channel = MsgChannelAcquire(GC_GAME_CHANNEL, 0, &maxBytes);
        s_lines.clear();
    }
    void TearDown() override {
        CinematicCliGameDisconnected();
        CommCliSetBroadcastWatch(nullptr);
        GadgetCliSetServices(nullptr);
        CinematicCliSetServices(nullptr);
        PropContextTest::TearDown();
        if (m_channel)
            MsgChannelRelease(m_channel);
        GcGameUnregister();
        GcGameClearModules();
    }

    // The message from its fields as text, through the channel's handler.
    void Feed(uint32_t id, const std::vector<std::string>& fields = {}) {
        ASSERT_NE(m_channel, nullptr);
        const MsgRecvRow* row = MsgChannelGetRecvRow(m_channel, id);
        ASSERT_NE(row, nullptr) << id;
        std::vector<uint8_t> record;
        std::string error;
        ASSERT_TRUE(MsgTestingRecordFromText(MsgSendRow{row->def, row->count}, fields, &record, &error))
            << id << ": " << error;
        MsgTestingRecordForHandler(MsgSendRow{row->def, row->count}, &record);
        EXPECT_EQ(row->dispatch(record.data(), nullptr), 1) << id;
    }
    static Lines Heard() {
        Lines out;
        out.swap(s_lines);
        return out;
    }
    // Each step's message, what it was heard to do, and whether a server
    // check refused it.
    void Run(const std::vector<Step>& steps) {
        for (size_t k = 0; k < steps.size(); ++k) {
            const Step& step = steps[k];
            SCOPED_TRACE("step " + std::to_string(k) + ": message " + std::to_string(step.id));
            ZvExpectUnexpected faults;
            Feed(step.id, step.fields);
            EXPECT_EQ(faults.Count(), step.dropped);
            EXPECT_EQ(Heard(), step.heard);
        }
    }

    MsgChannel* m_channel = nullptr;
};

TEST_F(GameHooksTest, TheCinematicHandlersFollowTheServersOrder) {
    CineScriptWriter w;
    w.Event(28, 1, 3000);
    const std::string script = Hex(w.Bytes());
    const std::vector<Step> steps = {
        // Without a script: a skip and votes change nothing; a group, a
        // bind, the start and the end are dropped.
        {256, {}, {}},
        {257, {"2", "5"}, {}},
        {258, {"1"}, {}, 1},
        {260, {"1", "150", "\"Someone\""}, {}, 1},
        {261, {}, {}, 1},
        {263, {}, {}, 1},
        // Chunks, the empty chunk that builds the script, a bind, the start,
        // the votes once started, a group and the end.
        {262, {script}, {}},
        {262, {"hex:"}, {}},
        {260, {"1", "150", "\"Someone\""}, {}},
        {261, {}, {"map pause", "ui start 1"}},
        {257, {"2", "5"}, {"ui votes 2 5"}},
        {258, {"1"}, {}},
        {263, {}, {}},
        // A new script's first chunk ends the running one first.
        {262, {script}, {"map resume", "ui end"}},
        // A cinematic without a script that forbids skipping.
        {259, {"1"}, {"map pause", "ui start 0", "ui no skip"}},
    };
    Run(steps);
}

TEST_F(GameHooksTest, TheGadgetHandlersReachTheTableTheWindowsAndTheProps) {
    const std::vector<Step> steps = {
        {266, {"7", "4660", "6", "120", "\"Chest\""}, {}},
        {268, {"12", "\"Open me\""}, {"ui gadget text 0 12 Open me"}},
        {269, {"3", "\"Hello\"", "40", "65535"}, {"dialogue 3 Hello 40 65535"}},
        // A notice without pieces has no words; pieces are joined.
        {271, {"12"}, {"ui notice 0 12 null"}},
        {270, {"\"ab\""}, {}},
        {270, {"\"cd\""}, {}},
        {271, {"12"}, {"ui notice 0 12 abcd"}},
        {271, {"12"}, {"ui notice 0 12 null"}},
        {273, {"3", "2", "1"}, {"prop sequence 3 animation 2 3"}},
        {273, {"3", "26", "0"}, {}, 1},
        {274, {"3", "0"}, {"prop variant 3 1", "prop variant 3 2"}},
        {274, {"3", "2"}, {"prop colour 3"}},
        {275, {"3", "0x7465616d"}, {"prop callback 3 1952801133 team texture"}},
        {275, {"3", "0"}, {"prop callback 3 0 none"}},
        {276, {"3", "1", "3"}, {"pathing 3 0 0", "sight 3 2", "pathing 3 1 1", "sight 3 1"}},
        // Agents that are no gadgets: nothing to do.
        {272, {"9"}, {}},
        {277, {"9", "2"}, {}},
        {278, {"9", "\"Lid\""}, {}},
        {279, {"9", "5"}, {}},
        {280, {"9", "1"}, {}},
        {267, {"7"}, {}},
    };
    Run(steps);
    const GadgetCliData* data = GadgetCliGetData(7);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->fileId, 4660u);
    EXPECT_EQ(data->classWord, GADGET_CLASS_NO_VIEW);
    EXPECT_EQ(data->scale, 120u);
    EXPECT_EQ(Text(data->name), "Chest");
}

}  // namespace
