// The game windows' fixture tested on its own: the scripted world through
// the clients' headers, the recorders, the teardown check, coded texts as
// "#id(args)" and random notices against a window that reads them soundly.
#include "ui/game/uigame_testing.h"
#include "ui/game/uirandom_testing.h"

#include "engine/text/text.h"

#include <cmath>

namespace uigametest {
namespace {

constexpr uint32_t PLAYER = 5;
constexpr uint32_t FOE = 7;

class UiGameFixtureTest : public UiGameTest {};

TEST_F(UiGameFixtureTest, TheScriptedWorldIsSeenThroughTheClientsHeaders) {
    AddCharacter(FOE, 1000, -250, AV_ALLEGIANCE_FOE);
    SetPlayer(PLAYER);
    EXPECT_TRUE(AvValidate(FOE));
    EXPECT_TRUE(AvIsCharacter(FOE));
    EXPECT_EQ(AvCharGetAllegiance(FOE), AV_ALLEGIANCE_FOE);
    EXPECT_EQ(AvCharGetAllegiance(99), AV_ALLEGIANCE_NONE);
    EXPECT_EQ(AvGetControlledAgent(), PLAYER);
    EXPECT_TRUE(AvIsCharacter(PLAYER));
    float pos[3];
    AvGetPosition(pos, FOE);
    EXPECT_EQ(pos[0], 1000.0f);
    EXPECT_EQ(pos[2], UiGameTerrainHeight(1000, -250)) << "characters stand on the ground";

    // The selection broadcasts its change, which the probe keeps.
    Probe(UI_MSG_AGENT_SELECTION_CHANGED, sizeof(UiMsgAgentSelection));
    AvSelectSetTarget(FOE);
    AvSelectSetTarget(FOE);   // no change, no message
    ASSERT_EQ(BroadcastsOf(UI_MSG_AGENT_SELECTION_CHANGED).size(), 1u);
    const auto selection = Broadcasts()[0].As<UiMsgAgentSelection>();
    EXPECT_EQ(selection.target, FOE);
    EXPECT_EQ(selection.targetChanged, 1u);
    EXPECT_EQ(selection.manualTarget, FOE);
    EXPECT_EQ(selection.autoTargetChanged, 0u);
    EXPECT_ASSERT(AvSelectSetTarget(12345), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");

    // An agent that goes takes its selection with it.
    AvFakeRemoveAgent(FOE);
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_AGENT_SELECTION_CHANGED).size(), 2u);
}

// A window that follows up a selection request as the game view does.
int32_t FollowUpProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == UI_MSG_AGENT_ACTION) {
        const auto* select = static_cast<const UiMsgGameSelect*>(msg);
        if (AvValidate(select->id))
            AvSelectSetTarget(select->flags & UI_GAME_SELECT_NO_INTERACT ? 0 : select->id);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr->frameId, UI_MSG_AGENT_ACTION);
    return FrameCallBaseProc(hdr, msg, out);
}

TEST_F(UiGameFixtureTest, RequestsAreRecordedWithTheirArguments) {
    AddCharacter(FOE);
    FrameId window = FrameCreate(0, 0, 0, FollowUpProc, 0, u"FollowUp");
    UiMsgGameSelect select{UI_GAME_SELECT_DUE_TO_CLICK, FOE};
    FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
    select = {UI_GAME_SELECT_NO_INTERACT, FOE};
    FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
    select = {0, 4242};   // no such agent
    FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
    AvSelectSetHover(FOE);
    EXPECT_EQ(Requests(), (std::vector<AvFakeCall>{{"AvSelectSetTarget", {FOE}},
                                                    {"AvSelectSetTarget", {0}},
                                                    {"AvSelectSetHover", {FOE}}}));
    FrameDestroy(window);
}

TEST_F(UiGameFixtureTest, UrlsAndPreferenceChangesAreRecorded) {
    char url[] = "https://example.invalid/page";
    FrameBroadcastMsg(UI_MSG_OPEN_URL, url, nullptr);
    PrefMsgValue flag{36, 1};
    FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, &flag, nullptr);
    const PrefWindow record{0x25, 1, 2, 3, 4};
    PrefMsgWindow window{60, &record};
    FrameBroadcastMsg(UI_MSG_PREF_WINDOW_CHANGED, &window, nullptr);
    EXPECT_EQ(OpenedUrls(), std::vector<std::string>{url});
    EXPECT_EQ(PrefChanges(), (std::vector<UiGamePrefChange>{{UI_MSG_PREF_FLAG_CHANGED, 36, 1},
                                                            {UI_MSG_PREF_WINDOW_CHANGED, 60, 0x25}}));
}

// A class that keeps a class-wide image list, and forgets to close it
// when its last frame goes.
HFrameImageList s_leakyList = nullptr;
uint32_t s_leakyInstances = 0;
int32_t LeakyProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        s_leakyList = FrameImageListCreateEmpty(0, 7, 18, {32, 32});
        break;
    case FRAME_MSG_CREATE:
        ++s_leakyInstances;
        break;
    case FRAME_MSG_DESTROY:
        --s_leakyInstances;
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

TEST_F(UiGameFixtureTest, ALeakedImageListIsCaughtAtTeardown) {
    UiGameRegisterResource("s_leakyList", &s_leakyList);
    UiGameRegisterCounter("s_leakyInstances", &s_leakyInstances);
    FrameId frame = FrameCreate(0, 0, 0, LeakyProc, 0, nullptr);
    ASSERT_TRUE(s_leakyList);
    EXPECT_EQ(UiGameCheckClean(), (std::vector<std::string>{"s_leakyList is still held", "s_leakyInstances is 1, not 0"}));
    FrameDestroy(frame);
    EXPECT_EQ(UiGameCheckClean(), std::vector<std::string>{"s_leakyList is still held"});
    HandleClose(s_leakyList);
    s_leakyList = nullptr;
    EXPECT_TRUE(UiGameCheckClean().empty());
}

TEST_F(UiGameFixtureTest, CodedTextsReadAsIdsAndArguments) {
    const std::u16string inner(TextEncode(5, TEXT_PARAM_NUMBER_FIRST, 70000u, 0));
    EXPECT_EQ(UiGameTextOf(inner.c_str()), u"#5(70000)");
    const std::u16string outer(
        TextEncode(12, TEXT_PARAM_NUMBER_FIRST, 3u, TEXT_PARAM_LITERAL_FIRST, u"a[b]\\c", TEXT_PARAM_SEGMENT_FIRST,
                   inner.c_str(), 0));
    EXPECT_EQ(UiGameTextOf(outer.c_str()), u"#12(3,\"a[b]\\c\",#5(70000))");
    EXPECT_EQ(UiGameTextOf(TextEncodeId(TEXT_STRING_NONE)), u"#100298");
    EXPECT_EQ(UiGameTextOf(TextAppendId(outer.c_str(), 8)), u"#12(3,\"a[b]\\c\",#5(70000))+#8");
    EXPECT_EQ(UiGameTextOf(nullptr), u"(null)");
    EXPECT_EQ(UiGameTextOf(u""), u"(bad)");
    const char16_t cut[] = {char16_t(WORD_VALUE_BASE + 5), char16_t(WORD_VALUE_BASE + TEXT_PARAM_LITERAL_FIRST), u'x', 0};
    EXPECT_EQ(UiGameTextOf(cut), u"(bad)");
}

TEST(UiGameTerrain, TheSlopeIsTheHeightsDerivative) {
    for (float x : {-3000.0f, 0.0f, 250.0f, 1570.8f})
        for (float y : {-800.0f, 0.0f, 2356.0f}) {
            float dx, dy;
            UiGameTerrainGradient(x, y, &dx, &dy);
            const float h = 0.5f;
            EXPECT_NEAR(dx, (UiGameTerrainHeight(x + h, y) - UiGameTerrainHeight(x - h, y)) / (2 * h), 2e-3f);
            EXPECT_NEAR(dy, (UiGameTerrainHeight(x, y + h) - UiGameTerrainHeight(x, y - h)) / (2 * h), 2e-3f);
            EXPECT_LE(std::fabs(UiGameTerrainHeight(x, y)), 200.0f);
        }
}

// A window that reads every catalogue notice the way the game windows
// must: ids checked before use, texts possibly null, counts bounded.
uint32_t s_readNotices = 0;
int32_t CarefulReaderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case UI_MSG_AGENT_SELECTION_CHANGED: {
        const auto* selection = static_cast<const UiMsgAgentSelection*>(msg);
        if (AvValidate(selection->target)) {
            float pos[3];
            AvGetPosition(pos, selection->target);
        }
        break;
    }
    case UI_MSG_NOTICE_TEXT:
    case UI_MSG_GADGET_TEXT: {
        const auto* notice = static_cast<const UiMsgNoticeText*>(msg);
        if (notice->codedText) {
            EXPECT_NE(UiGameTextOf(notice->codedText), u"(bad)");
        }
        break;
    }
    case UI_MSG_CHAT_MESSAGE:
        EXPECT_NE(UiGameTextOf(static_cast<const UiMsgChatMessage*>(msg)->codedText), u"(bad)");
        break;
    case UI_MSG_AGENT_ACTION: {
        const auto* select = static_cast<const UiMsgGameSelect*>(msg);
        if (AvValidate(select->id))
            AvSelectSetTarget(select->id);
        break;
    }
    default:
        if (hdr->msgId < UI_MSG_FIRST)
            return FrameCallBaseProc(hdr, msg, out);
    }
    ++s_readNotices;
    return 0;
}

TEST_F(UiGameFixtureTest, RandomNoticesNeverAssertInACarefulWindow) {
    AddCharacter(FOE);
    SetPlayer(PLAYER);
    FrameId window = FrameCreate(0, 0, 0, CarefulReaderProc, 0, nullptr);
    for (uint32_t seed : {1u, 2u, 77u}) {
        UiRandomNotices notices(seed);
        notices.SetKnownAgents({PLAYER, FOE});
        notices.Add(0x10000197, {UiRandomNotices::AGENT, UiRandomNotices::WORD, UiRandomNotices::WORD_ARRAY,
                                 UiRandomNotices::FLOAT});
        for (uint32_t id = UI_MSG_FIRST; id < UI_MSG_TERM; ++id)
            FrameSubscribeMsg(window, id);
        s_readNotices = 0;
        for (int i = 0; i < 400; ++i) {
            notices.SendOne();
            if (HasFailure()) {
                ADD_FAILURE() << "seed " << seed << ", notice " << i << ": " << notices.Describe();
                break;
            }
        }
        EXPECT_GE(s_readNotices, 400u) << "every notice reached the window";
    }
    FrameDestroy(window);
}

TEST_F(UiGameFixtureTest, TheSameSeedSendsTheSameNotices) {
    UiRandomNotices a(9), b(9), c(10);
    EXPECT_GT(a.CatalogueSize(), 10u);
    std::vector<std::string> first, second, other;
    for (int i = 0; i < 50; ++i) {
        a.SendOne();
        b.SendOne();
        c.SendOne();
        first.push_back(a.Describe());
        second.push_back(b.Describe());
        other.push_back(c.Describe());
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
}

}  // namespace
}  // namespace uigametest
