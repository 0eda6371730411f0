/*
 * Runs the game view on the frame system with its surroundings replaced: a scripted start place, a
 * fake camera world and, for the drawing tests, a table of world calls that only records. A test
 * scripts the place and registers its window procedures, makes the view, lets frames pass with
 * Step, and then reads the children, the view's state or the recorders. The place must be scripted
 * before MakeView, since the view copies it at creation. The recorders and the scripted place are
 * globals, because the view reaches them through plain function pointers.
 */
#include "base/rtl/log/log_testing.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/frame/frame.h"
#include "game/mission/missionui.h"
#include "net/cli/gcaccount.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld_testing.h"
#include "ui/game/gmview.h"
#include "ui/game/gmview_internal.h"
#include "ui/game/uigame_testing.h"
#include "ui/uimsg.h"

#include <gtest/gtest.h>

#include "base/rtl/str/strfile_testing.h"
#include "engine/frame/frame_record.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <set>
#include <tuple>
#include <vector>

namespace {

GmViewPlace s_testPlace;
GmViewPlace TestPlace() { return s_testPlace; }

// TearDown destroys whatever m_view names, so a test that destroys its view itself must set m_view
// back to 0.
class GmViewTest : public uigametest::UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        // The floating dialogs keep their state in the preferences.
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        GmCamStartup();
        m_world = std::make_unique<gmcamtest::CTestWorld>();
        s_testPlace = GmViewPlace{};
        s_testPlace.gameMap = true;
        GmViewSetPlaceQuery(TestPlace);
    }
    // The view goes first: its destruction still resets the camera and reads its state, so the
    // camera module and the fake world must outlive it. The null query brings the default place
    // back for later tests.
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        GmViewSetPlaceQuery(nullptr);
        GmViewClearProcs();
        m_world.reset();
        GmCamShutdown();
        UiGameTest::TearDown();
        PrefTestingReset();
        ParamTestingReset();
    }
    // Creation handles the create message before it returns, so the children and flags can be
    // checked at once.
    FrameId MakeView(uint32_t startFlags = 0) {
        m_startFlags = startFlags;
        m_view = FrameCreate(0, 128, 6, GmViewProc, m_startFlags, u"GameView");
        return m_view;
    }
    // Tells which codes are taken, not how often: children that share a code, as spawned parties
    // do, count once.
    std::set<int32_t> DirectChildren() const {
        std::set<int32_t> codes;
        for (int32_t code = 0; code <= GM_VIEW_CONTROL_PARTY_SPAWNED; ++code)
            if (FrameGetChild(m_view, code))
                codes.insert(code);
        return codes;
    }

    std::unique_ptr<gmcamtest::CTestWorld> m_world;
    FrameId m_view = 0;
    uint32_t m_startFlags = 0;
};

// The child codes expected in every start mode; PLAYER holds those added when the player is not
// observing. Codes 0 and 1, the match intro and the letterbox, are added per case.
const std::set<int32_t> ALWAYS = {94, 12, 14, 77, 15, 85, 96, 102, 110, 111};
const std::set<int32_t> PLAYER = {92, 93, 11, 13, 75, 95, 79, 84, 101, 104, 103, 108, 109, 112, 113};

// The first set comes by value, so the shared constants stay as they are; codes in more than one
// set appear once.
std::set<int32_t> Join(std::set<int32_t> a, const std::set<int32_t>& b, std::set<int32_t> extra = {}) {
    a.insert(b.begin(), b.end());
    a.insert(extra.begin(), extra.end());
    return a;
}

TEST_F(GmViewTest, ChildTablePerStartMode) {
    struct Case {
        const char* name;
        GmViewPlace place;
        uint32_t startFlags;
        std::set<int32_t> codes;
    };
    GmViewPlace player{};
    player.gameMap = true;
    GmViewPlace observer = player;
    observer.observer = true;
    GmViewPlace outpost{};
    outpost.outpost = true;
    outpost.region = 3;
    GmViewPlace chapter5 = player;
    chapter5.chapter5Mission = true;
    GmViewPlace perf = player;
    perf.perfOverlay = true;
    // This case starts inside a cinematic, so the intro (0) is missing and only the letterbox (1)
    // is added; in a chapter 5 mission the weapon bar (113) is missing too.
    std::set<int32_t> playerNoWeapons = Join(ALWAYS, PLAYER, {1});
    playerNoWeapons.erase(113);
    const Case cases[] = {
        {"player", player, 0, Join(ALWAYS, PLAYER, {0, 1})},
        {"observer", observer, 0, Join(ALWAYS, {86, 88}, {0, 1})},
        {"outpost", outpost, 0, Join(ALWAYS, PLAYER, {0, 1, 76})},
        {"chapter 5", chapter5, GM_VIEW_START_IN_CINEMATIC, playerNoWeapons},
        {"perf", perf, 0, Join(ALWAYS, PLAYER, {0, 1, 7})},
    };
    for (const Case& c : cases) {
        s_testPlace = c.place;
        MakeView(c.startFlags);
        EXPECT_EQ(DirectChildren(), c.codes) << c.name;
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// The district selector's message 70: {mission, territory, language,
// district number}, as the view sends it.
std::vector<std::vector<uint32_t>> s_districtFeeds;
// Copies the four words out during the call, so the record does not depend on how long the sender
// keeps them.
int32_t DistrictRecorderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == 70 && msg) {
        const auto* words = static_cast<const uint32_t*>(msg);
        s_districtFeeds.push_back({words[0], words[1], words[2], words[3]});
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// In an outpost the selector learns where the player is as soon as it is
// made (without it, its list would be empty until the district changed),
// and again when the server moves the player to another district: the
// territory the login service connected the game to, the map's language
// and the map's region, which is the district's number.
TEST_F(GmViewTest, TheDistrictSelectorIsToldWhereThePlayerIs) {
    s_districtFeeds.clear();
    GmViewRegisterProc("UiDistrictProc", DistrictRecorderProc);
    MissionCliTestPlace place{};
    place.mapKind = MISSION_MAP_OUTPOST;
    place.mission = 80;
    place.region = 2;
    place.language = 0;
    SetPlace(place);
    // The territory (3) differs from the region (2), so the expected {80, 3, 0, 2} would catch the
    // two being swapped.
    GcSetCurrentRegion(3);
    s_testPlace.outpost = true;
    s_testPlace.gameMap = false;
    s_testPlace.region = 2;
    MakeView();
    ASSERT_TRUE(FrameGetChild(m_view, 76));
    ASSERT_EQ(s_districtFeeds.size(), 1u);
    EXPECT_EQ(s_districtFeeds[0], (std::vector<uint32_t>{80, 3, 0, 2}));
    // The new region travels in the pointer itself. Only the last word of the second feed changes,
    // from 2 to 4.
    FrameBroadcastMsg(UI_MSG_MISSION_REGION_CHANGED, reinterpret_cast<void*>(uintptr_t(4)), nullptr);
    ASSERT_EQ(s_districtFeeds.size(), 2u);
    EXPECT_EQ(s_districtFeeds[1], (std::vector<uint32_t>{80, 3, 0, 4}));
    // This setting is not part of the fixture, so it is put back by hand and the next test does
    // not start with territory 3.
    GcSetCurrentRegion(0);
}

TEST_F(GmViewTest, SkillBarStylesDifferInAnOutpostAndTheTradeButtonStartsHidden) {
    s_testPlace.outpost = true;
    s_testPlace.gameMap = false;
    MakeView();
    // Comparing with the whole mask asks for all three style bits; a test for non-zero would pass
    // with one of them.
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(m_view, 101), 0xE000) == 0xE000);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CONTROL_TRADE_BUTTON)));
    // 1 is bit 0: hidden for the player reason and for no other.
    EXPECT_EQ(GmViewGetShowTypes(GM_VIEW_CONTROL_TRADE_BUTTON), 1);
}

TEST_F(GmViewTest, HiddenForTwoReasonsStaysHiddenUntilBothClear) {
    MakeView();
    FrameId chat = FrameGetChild(m_view, 12);
    ASSERT_TRUE(chat);
    EXPECT_TRUE(FrameIsShown(chat));
    GmViewSetControlShown(m_view, 12, false, GM_VIEW_SHOW_PLAYER);
    GmViewSetControlShown(m_view, 12, false, GM_VIEW_SHOW_LAYOUT);
    EXPECT_FALSE(FrameIsShown(chat));
    GmViewSetControlShown(m_view, 12, true, GM_VIEW_SHOW_PLAYER);
    EXPECT_FALSE(FrameIsShown(chat));
    // The two reasons made 1 + 8 = 9; clearing the player's bit leaves 8, the layout's.
    EXPECT_EQ(GmViewGetShowTypes(12), 8);
    GmViewSetControlShown(m_view, 12, true, GM_VIEW_SHOW_LAYOUT);
    EXPECT_TRUE(FrameIsShown(chat));
    EXPECT_EQ(GmViewSetControlShown(m_view, 60, false, GM_VIEW_SHOW_PLAYER), 0);   // no such child
}

TEST_F(GmViewTest, StartingInsideACinematicHidesTheHud) {
    MakeView(GM_VIEW_START_IN_CINEMATIC);
    // 0x40020 is GM_VIEW_FLAG_HUD_CINEMATIC (0x40000) and GM_VIEW_FLAG_LABELS_HELD (0x20); both
    // must be set.
    EXPECT_EQ(GmViewGetFlags() & 0x40020, 0x40020u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, 12)));
    EXPECT_FALSE(FrameGetChild(m_view, 0));   // no match intro
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(m_view, 1), 4224) == 4224);
    // The cinematic was the only reason against the chat window, so taking it away is enough to
    // show it.
    GmViewSetHudShown(m_view, GM_VIEW_SHOW_CINEMATIC, true);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, 12)));
}

// Messages 70 and 71 as the heads-up windows are given them: {child code,
// message, agent}.
using AgentFeed = std::tuple<int32_t, uint32_t, uint32_t>;
std::vector<AgentFeed> s_agentFeeds;
// Here the message pointer is the agent's number itself, unlike in DistrictRecorderProc, where
// message 70 points at words. The child code is recorded because one procedure serves several
// windows.
int32_t AgentRecorderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == 70 || hdr->msgId == 71) {
        s_agentFeeds.emplace_back(FrameGetCode(hdr->frameId), hdr->msgId,
                                  uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The effect monitors, the player's own energy and health bars (message
// 70) and the skill bar (71) show the controlled agent from the start, and
// follow it when another one is controlled; the bars would otherwise show
// no agent (empty).
TEST_F(GmViewTest, TheHudWindowsOfThePlayerShowTheControlledAgent) {
    s_agentFeeds.clear();
    GmViewRegisterProc("GmEffectProc", AgentRecorderProc);
    GmViewRegisterProc("AgentStatusBarProc", AgentRecorderProc);
    GmViewRegisterProc("GmSkillBarProc", AgentRecorderProc);
    s_testPlace.controlledAgent = 5;
    MakeView();
    using Feeds = std::vector<AgentFeed>;
    // Sorted by child code, so the test does not depend on the order in which the windows are fed.
    // It works on a copy and leaves the record as it was.
    auto sorted = [] {
        Feeds feeds = s_agentFeeds;
        std::sort(feeds.begin(), feeds.end());
        return feeds;
    };
    EXPECT_EQ(sorted(), (Feeds{{75, 70, 5}, {101, 71, 5}, {103, 70, 5}, {108, 70, 5}, {109, 70, 5}}));
    s_agentFeeds.clear();
    // The same five windows must hear of agent 9, each by the message it got at creation.
    FrameBroadcastMsg(UI_MSG_CONTROLLED_AGENT_SET, reinterpret_cast<void*>(uintptr_t(9)), nullptr);
    EXPECT_EQ(sorted(), (Feeds{{75, 70, 9}, {101, 71, 9}, {103, 70, 9}, {108, 70, 9}, {109, 70, 9}}));
}

int32_t s_registeredCreates = 0;
// Counts creations and still passes every message on, so the window otherwise behaves like a plain
// frame.
int32_t RegisteredProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        ++s_registeredCreates;
    return FrameCallBaseProc(hdr, msg, out);
}

TEST_F(GmViewTest, RegisteredWindowsReplaceTheirPlaceholders) {
    s_registeredCreates = 0;
    GmViewRegisterProc("GmSkillBarProc", RegisteredProc);
    MakeView();
    EXPECT_EQ(s_registeredCreates, 1);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_view, 101), RegisteredProc));
    // No procedure was registered for the chat window, so it keeps the placeholder while the skill
    // bar beside it is replaced.
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_view, 12), UiPlaceholderProc));
}

TEST_F(GmViewTest, TheViewTakesTheCamerasViewEachFrameAndFollowsTheAgent) {
    m_world->agents[5].position = {100, 200, 1000};
    m_world->controlled = 5;
    s_testPlace.controlledAgent = 5;
    MakeView();
    // The first update makes the camera known and a later message sets the transform, so one
    // message is not enough for both checks below.
    for (int i = 0; i < 5; ++i)
        Step();
    const GmViewState& state = GmViewGetState();
    ASSERT_TRUE(state.cameraKnown);
    EXPECT_TRUE(state.setupDone);
    EXPECT_NE(state.fov, 0.0f);
    EXPECT_NEAR(state.target.x, 100, 50) << state.eye.x;
    EXPECT_NEAR(state.target.y, 200, 50) << state.eye.y;
    // The agent walks off; the camera goes with it.
    m_world->agents[5].position = {900, -400, 1000};
    // The target need not jump to the agent; 120 steps give it time to come within 50 units.
    for (int i = 0; i < 120; ++i)
        Step();
    EXPECT_NEAR(GmViewGetState().target.x, 900, 50);
    EXPECT_NEAR(GmViewGetState().target.y, -400, 50);
    // The eye must keep some distance from the agent's place in the ground plane and not end up
    // straight above it.
    EXPECT_GT(std::hypot(GmViewGetState().eye.x - 900, GmViewGetState().eye.y + 400), 1.0f);
}

}  // namespace

namespace {

// The world the view draws, as a recorder: a map is current, agent 7 stands
// under every point the view asks about.
struct WorldLog {
    uint32_t steps = 0;
    uint32_t cameras = 0;
    uint32_t collects = 0;
    uint32_t released = 0;
    uint32_t mapUpdates = 0;
    uint32_t passes = 0;
    std::vector<bool> effects;
    std::vector<uint32_t> pickFrames;   // the view's frame counter at each pick
    std::vector<uint32_t> pickFilters;
    std::vector<uint32_t> hovers;
    bool mapCurrent = true;
    uint32_t under = 7;
};
WorldLog s_world;

// The entries have no names, so they must keep the order of the members of GmViewWorldCalls. They
// are lambdas without captures, which alone convert to function pointers; that is why they write
// to the global s_world.
const GmViewWorldCalls s_recordingWorld = {
    [](float) { ++s_world.steps; },
    [](const CVector3&, const CVector3&) { ++s_world.cameras; },
    [](float, TArray<HGrModel>* models) {
        ++s_world.collects;
        models->Add(nullptr);   // one agent model, held until released
    },
    [](TArray<HGrModel>* models) {
        // Adds what the array holds and then empties it, so a model that is handed over once
        // cannot be counted twice.
        s_world.released += models->Count();
        models->SetCount(0);
    },
    [](float, const CVector3&, const CVector3&) {
        ++s_world.mapUpdates;
        return s_world.mapCurrent;
    },
    [](float, TArray<HGrModel>* models, bool, uint32_t*, uint32_t*) {
        // The map's model joins the same array as the agents'. Were it released along with them,
        // the released count would pass the collect count, which the tests compare for equality.
        ++s_world.passes;
        models->Add(nullptr);   // the map's own model: no reference of its own
        return false;
    },
    [](TArray<HGrModel>*, uint32_t, uint32_t, bool effects) { s_world.effects.push_back(effects); },
    [](float, float, uint32_t filter) {
        // The frame counter is read from the view's state at the moment of the pick, which lets a
        // test check the rhythm of the picks afterwards.
        s_world.pickFrames.push_back(GmViewGetState().frameCounter);
        s_world.pickFilters.push_back(filter);
        return s_world.under;
    },
    [](uint32_t agent) { s_world.hovers.push_back(agent); },
    [](uint32_t agent) { return agent ? 219u : 0u; },
    [](uint32_t) { return 3u; },
    [] { return false; },
};

class GmViewWorldTest : public GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        // Reset before any view exists, so the counts below belong to this test's view alone.
        s_world = WorldLog{};
        GmViewSetWorldCalls(&s_recordingWorld);
        m_world->agents[5].position = {100, 200, 1000};
        s_testPlace.controlledAgent = 5;
    }
    void TearDown() override {
        // The view is destroyed while the recorder is still installed, so the world calls it makes
        // on its way out still land in s_world.
        GmViewTest::TearDown();
        GmViewSetWorldCalls(nullptr);
    }
    // The mouse over the world, away from the heads-up windows.
    void MoveMouse(int32_t x, int32_t y) {
        Mouse(x, y);
        Step();
    }
};

TEST_F(GmViewWorldTest, EachFrameDrawsTheWorldAndPicksOnEveryFourthFrame) {
    MakeView();
    Step();   // the camera's first view
    MoveMouse(300, 200);
    // Taken together with clearing the picks, so both count from the same frame. The passes are
    // not cleared, hence the check for at least as many passes as frames.
    const uint32_t first = GmViewGetState().frameCounter;
    s_world.pickFrames.clear();
    for (int i = 0; i < 12; ++i)
        Step();
    const uint32_t frames = GmViewGetState().frameCounter - first;
    ASSERT_GE(frames, 12u);
    EXPECT_GE(s_world.passes, frames);
    EXPECT_EQ(s_world.effects.size(), size_t(s_world.passes));
    EXPECT_TRUE(std::all_of(s_world.effects.begin(), s_world.effects.end(), [](bool on) { return on; }));
    EXPECT_GE(s_world.steps, 12u);
    EXPECT_GE(s_world.cameras, 12u);
    // Only the agent views' models are released, each once.
    EXPECT_EQ(s_world.released, s_world.collects);
    ASSERT_FALSE(s_world.pickFrames.empty());
    for (uint32_t frame : s_world.pickFrames)
        EXPECT_EQ(frame % 4, 0u) << frame;
    // 12 frames in a row hold exactly three multiples of 4 wherever they start, so the expected 12
    // / 4 = 3 does not depend on the first frame.
    EXPECT_EQ(s_world.pickFrames.size(), size_t(frames / 4));
    // A player's pick leaves out what only observers see; the picked agent
    // becomes the hover agent.
    EXPECT_EQ(s_world.pickFilters.front(), 0x40026DBu | 0x2000000u);
    ASSERT_FALSE(s_world.hovers.empty());
    EXPECT_EQ(s_world.hovers.back(), 7u);
    EXPECT_EQ(GmViewGetState().pickedType, 219u);
}

TEST_F(GmViewWorldTest, HeldButtonsNarrowThePickToGadgetsAndKeepTheHoverAgent) {
    MakeView();
    Step();
    MoveMouse(300, 200);
    Press(2);
    // The move after the press matters: the view takes the held button from the mouse move and
    // only then narrows its pick.
    MoveMouse(310, 210);
    s_world.pickFilters.clear();
    // Eight frames hold two pick frames, so the list cannot stay empty by chance.
    for (int i = 0; i < 8; ++i)
        Step();
    ASSERT_FALSE(s_world.pickFilters.empty());
    EXPECT_EQ(s_world.pickFilters.back(), 0x200u | 0x2000000u);
}

TEST_F(GmViewWorldTest, WithoutAMapNothingIsDrawnAndNothingIsPicked) {
    s_world.mapCurrent = false;
    MakeView();
    MoveMouse(300, 200);
    for (int i = 0; i < 8; ++i)
        Step();
    // Shows that the view did ask for a map each time it collected; the zeros below are its
    // reaction to the answer false.
    EXPECT_GT(s_world.mapUpdates, 0u);
    EXPECT_EQ(s_world.passes, 0u);
    EXPECT_TRUE(s_world.pickFrames.empty());
    // Models collected for a frame that is not drawn must still be released.
    EXPECT_EQ(s_world.released, s_world.collects);
}

TEST_F(GmViewWorldTest, InsideAStartingCinematicTheWorldIsDrawnWithoutEffectsAndNotPicked) {
    MakeView(GM_VIEW_START_IN_CINEMATIC);
    MoveMouse(300, 200);
    for (int i = 0; i < 8; ++i)
        Step();
    // Guards the call to back() below, and shows that the world is still drawn during the
    // cinematic.
    ASSERT_FALSE(s_world.effects.empty());
    EXPECT_FALSE(s_world.effects.back());
    EXPECT_TRUE(s_world.pickFrames.empty());
}

}  // namespace

namespace {

TEST_F(GmViewWorldTest, TheWorldMapOverlayAppearsThenHoldsTheHudBackAndGoesAgain) {
    MakeView();
    Step();
    FrameId chat = FrameGetChild(m_view, 12);
    GmViewToggleWorldMap(m_view);
    FrameId overlay = FrameGetChild(m_view, GM_VIEW_CONTROL_WORLD_MAP);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(FrameGetUserData(overlay), GM_VIEW_WORLD_MAP_SHOWING);
    EXPECT_TRUE(FrameIsShown(chat)) << "the heads-up display stays while the map fades in";
    // Enough frames for the overlay's timer to run out, which turns it from appearing to shown.
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_EQ(FrameGetUserData(overlay), GM_VIEW_WORLD_MAP_SHOWN);
    // 0x80000 is GM_VIEW_FLAG_WORLD_MAP_FULL. It comes together with the hiding of the heads-up
    // windows, once the map is fully there.
    EXPECT_TRUE(GmViewGetFlags() & 0x80000);
    EXPECT_FALSE(FrameIsShown(chat));
    EXPECT_EQ(GmViewGetShowTypes(12), 1u << GM_VIEW_SHOW_WORLD_MAP);
    // The full-screen map draws the world without its effects.
    ASSERT_FALSE(s_world.effects.empty());
    EXPECT_FALSE(s_world.effects.back());
    // Hiding gives the heads-up windows back at once, while the overlay still exists and fades
    // out.
    GmViewToggleWorldMap(m_view);
    EXPECT_EQ(FrameGetUserData(overlay), GM_VIEW_WORLD_MAP_HIDING);
    EXPECT_FALSE(GmViewGetFlags() & 0x80000);
    EXPECT_TRUE(FrameIsShown(chat));
    // Toggled while it fades out, it comes back.
    GmViewToggleWorldMap(m_view);
    // The overlay is the same frame as before: a toggle during the fade turns it round instead of
    // making a second one.
    EXPECT_EQ(FrameGetUserData(overlay), GM_VIEW_WORLD_MAP_SHOWING);
    GmViewShowWorldMap(m_view, true);   // already appearing: nothing changes
    EXPECT_EQ(FrameGetUserData(overlay), GM_VIEW_WORLD_MAP_SHOWING);
    // Hidden while appearing, the timer never completes it.
    GmViewShowWorldMap(m_view, false);
    // Long enough for the timer of the interrupted showing to run out; neither the flag nor the
    // hidden windows may come of it.
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_FALSE(GmViewGetFlags() & 0x80000);
    EXPECT_TRUE(FrameIsShown(chat));
}

TEST_F(GmViewWorldTest, LeavingTheViewPlaysItsSoundAndTellsTheShellUnlessObserving) {
    Probe(UI_MSG_SHELL_RESET, sizeof(UiMsgShellReset));
    for (bool observer : {false, true}) {
        s_testPlace.observer = observer;
        Sounds();
        // The list of sounds goes on growing over both rounds, so each round is judged by the
        // difference.
        const size_t before = Sounds().size();
        MakeView();
        Step();
        float size[2] = {};
        GmViewGetSize(size);
        EXPECT_GT(size[0], 0) << "the view's size as of its last layout";
        EXPECT_GT(size[1], 0);
        FrameDestroy(m_view);
        m_view = 0;
        Step();
        EXPECT_EQ(Sounds().size() - before, observer ? 0u : 1u) << observer;
        GmViewGetSize(size);
        EXPECT_EQ(size[0], 0) << "cleared when the view goes";
    }
    const auto resets = BroadcastsOf(UI_MSG_SHELL_RESET);
    // One broadcast for each round: the shell is told in both modes, and only the sound depends on
    // observing.
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].As<UiMsgShellReset>().leaving, 0u);
    EXPECT_EQ(resets[0].As<UiMsgShellReset>().toCharSelect, 0u);
}

TEST_F(GmViewWorldTest, TheLayoutPageGetsTheCustomisableTableOfTheStartMode) {
    // The two modes use different tables. For an observer the chat window (12) comes first and
    // goes with preference 5, whereas the next test hides the player's chat window through
    // preference 4.
    const struct {
        bool observer;
        uint32_t count;
        uint32_t firstCode;
        uint32_t firstPref;
    } cases[] = {{false, 26, 11, 3}, {true, 9, 12, 5}};
    for (const auto& c : cases) {
        s_testPlace.observer = c.observer;
        MakeView();
        UiMsgCustomizeQuery query{};
        FrameBroadcastMsg(UI_MSG_CUSTOMIZE_QUERY, nullptr, &query);
        EXPECT_EQ(query.parentFrameId, m_view);
        ASSERT_EQ(query.count, c.count);
        EXPECT_EQ(query.childCodes[0], c.firstCode);
        EXPECT_EQ(query.windowPrefs[0], c.firstPref);
        // One past the spawned parties' code 134, so the codes for placement begin above those of
        // the view's own children.
        EXPECT_EQ(query.firstPlacementCode, 135u);
        FrameDestroy(m_view);
        m_view = 0;
    }
}

TEST_F(GmViewWorldTest, AWindowThePlayerHidInTheLayoutStartsHiddenUnlessItIsAlwaysVisible) {
    // Set before MakeView, because the view places its customisable windows while it is being
    // created.
    PrefSetWindowVisible(4, false);    // chat
    PrefSetWindowVisible(26, false);   // start menu bar: always visible
    MakeView();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, 12)));
    // 1 << 3 = 8: the layout is the only reason, so the player's own bit stays free.
    EXPECT_EQ(GmViewGetShowTypes(12), 1u << GM_VIEW_SHOW_LAYOUT);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, 110)));
}

TEST_F(GmViewWorldTest, ACameraFarOutsideTheWorldFailsTheFrustumCheck) {
    MakeView();
    const struct {
        GrVector3 eye;
        bool valid;
    } cases[] = {{{100, 200, -500}, true}, {{4e6f, 0, -500}, false}, {{0, 0, -2e6f}, false}};
    for (const auto& c : cases) {
        // Both transforms start from identity on each round, since a look-at composes with the
        // view already there and the failing camera before must leave nothing behind.
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 48000.0f, 4.0f / 3.0f, 2);
        // Ten units along x and five downwards. Even at an x of 4 million a float still tells the
        // two points apart, so what fails the check is the place and not a missing direction.
        const GrVector3 target{c.eye.x + 10, c.eye.y, c.eye.z + 5}, up{0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &c.eye, &target, &up);
        EXPECT_EQ(GmViewCheckFrustum(), c.valid) << c.eye.x << " " << c.eye.z;
    }
}

// The view checks the frustum on every frame it draws: a camera that stays
// where the check fails is logged once, not once a frame, and a camera that
// moves to another bad place is logged again.
TEST_F(GmViewWorldTest, AnInvalidFrustumIsLoggedOncePerCamera) {
    MakeView();
    LogCapture& log = *m_log;
    log.Clear();
    // Puts the camera into the view's state, which the log guard compares, and into the
    // transforms, which the check reads. It returns the count of all lines so far, so the expected
    // values go 1, 2, 3 and not 1 each time.
    const auto frames = [&](const CVector3& eye, uint32_t count) {
        GmViewState& state = GmViewGetState();
        state.eye = eye;
        state.target = {eye.x + 10, eye.y, eye.z + 5};
        state.fov = 1.0f;
        for (uint32_t i = 0; i < count; ++i) {
            // Built again for each check, because a failed check sets the view transform back to
            // identity and the next one would then look at another camera.
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 48000.0f, 4.0f / 3.0f, 2);
            const GrVector3 from{eye.x, eye.y, eye.z}, to{eye.x + 10, eye.y, eye.z + 5}, up{0, 0, -1};
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, &from, &to, &up);
            EXPECT_FALSE(GmViewCheckFrustum());
        }
        const auto texts = log.Texts();
        return uint32_t(std::count(texts.begin(), texts.end(), u"Invalid frustum:"));
    };
    EXPECT_EQ(frames({4e6f, 0, -500}, 30), 1u);
    EXPECT_EQ(frames({5e6f, 0, -500}, 30), 2u);
    // The first place again: only the last logged camera is remembered, so coming back to it is
    // due once more.
    EXPECT_EQ(frames({4e6f, 0, -500}, 1), 3u);
}

}  // namespace

namespace {

// The layout forms the art writer's folder holds, as scripts/run serves
// them: every heads-up window of a start mode lies on the screen, and none
// covers another.
TEST_F(GmViewTest, TheLayoutFormPutsEveryHeadsUpWindowOnTheScreenApartFromTheOthers) {
    std::ifstream file(ZV_FORMS_FILE);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty()) << ZV_FORMS_FILE;
    // The real form file is handed over through a fake file, so the frame system loads it by name
    // without the game's own file access.
    StrFileFakeInstall();
    StrFileFakeSet(u"forms.ini", text.str());
    FrameLoadFormFile(u"forms.ini");
    for (bool observer : {false, true}) {
        s_testPlace.observer = observer;
        MakeView();
        // Frames are allowed to pass so that the layout has settled before the rectangles are
        // read.
        Step();
        Step();
        FrameRect screen{};
        FrameGetClientRect(&screen, m_view);
        std::vector<std::pair<int32_t, FrameRect>> placed;
        for (int32_t code : DirectChildren()) {
            if (code <= 1)   // the match intro and the letterbox cover the screen by design
                continue;
            FramePoint pos{};
            FrameSize size{};
            FrameGetRects(FrameGetChild(m_view, code), &pos, &size, nullptr, nullptr);
            EXPECT_GT(size.width, 0) << code;
            EXPECT_GT(size.height, 0) << code;
            EXPECT_GE(pos.x, 0) << code;
            EXPECT_GE(pos.y, 0) << code;
            // Half a unit is allowed for rounding. The client rectangle gives its size by
            // differences, with y growing upwards, so the height is top less bottom.
            EXPECT_LE(pos.x + size.width, screen.right - screen.left + 0.5f) << code;
            EXPECT_LE(pos.y + size.height, screen.top - screen.bottom + 0.5f) << code;
            placed.push_back({code, {pos.x, pos.y, pos.x + size.width, pos.y + size.height}});
        }
        for (size_t a = 0; a < placed.size(); ++a)
            for (size_t b = a + 1; b < placed.size(); ++b) {
                const FrameRect& p = placed[a].second;
                const FrameRect& q = placed[b].second;
                // Windows are apart if one ends where the other begins or before, on either axis.
                // Touching is allowed: one that ends at x = 200 and one that starts at 200 pass.
                // The inner loop starts at a + 1, so each pair is tested once and no window
                // against itself.
                const bool apart = p.right <= q.left || q.right <= p.left || p.top <= q.bottom || q.top <= p.bottom;
                EXPECT_TRUE(apart) << placed[a].first << " and " << placed[b].first << (observer ? " observing" : "");
            }
        FrameDestroy(m_view);
        m_view = 0;
        Step();
    }
    // The loaded forms outlive the view and would place the windows of later tests, so they are
    // dropped here together with the fake file.
    FrameFormsClear();
    StrFileFakeUninstall();
}
}  // namespace
