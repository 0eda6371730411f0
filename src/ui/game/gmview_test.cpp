#include "engine/frame/frame.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld_testing.h"
#include "ui/game/gmview.h"
#include "ui/game/gmview_internal.h"
#include "ui/game/uigame_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

GmViewPlace s_testPlace;
GmViewPlace TestPlace() { return s_testPlace; }

class GmViewTest : public uigametest::UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        GmCamStartup();
        m_world = std::make_unique<gmcamtest::CTestWorld>();
        s_testPlace = GmViewPlace{};
        s_testPlace.gameMap = true;
        GmViewSetPlaceQuery(TestPlace);
    }
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        GmViewSetPlaceQuery(nullptr);
        GmViewClearProcs();
        m_world.reset();
        GmCamShutdown();
        UiGameTest::TearDown();
    }
    FrameId MakeView(uint32_t startFlags = 0) {
        m_startFlags = startFlags;
        m_view = FrameCreate(0, 128, 6, GmViewProc, m_startFlags, u"GameView");
        return m_view;
    }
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

const std::set<int32_t> ALWAYS = {94, 12, 14, 77, 15, 85, 96, 102, 110, 111};
const std::set<int32_t> PLAYER = {92, 93, 11, 13, 75, 95, 79, 84, 101, 104, 103, 108, 109, 112, 113};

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

TEST_F(GmViewTest, SkillBarStylesDifferInAnOutpostAndTheTradeButtonStartsHidden) {
    s_testPlace.outpost = true;
    s_testPlace.gameMap = false;
    MakeView();
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(m_view, 101), 0xE000) == 0xE000);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CONTROL_TRADE_BUTTON)));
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
    EXPECT_EQ(GmViewGetShowTypes(12), 8);
    GmViewSetControlShown(m_view, 12, true, GM_VIEW_SHOW_LAYOUT);
    EXPECT_TRUE(FrameIsShown(chat));
    EXPECT_EQ(GmViewSetControlShown(m_view, 60, false, GM_VIEW_SHOW_PLAYER), 0);   // no such child
}

TEST_F(GmViewTest, StartingInsideACinematicHidesTheHud) {
    MakeView(GM_VIEW_START_IN_CINEMATIC);
    EXPECT_EQ(GmViewGetFlags() & 0x40020, 0x40020u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, 12)));
    EXPECT_FALSE(FrameGetChild(m_view, 0));   // no match intro
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(m_view, 1), 4224) == 4224);
    GmViewSetHudShown(m_view, GM_VIEW_SHOW_CINEMATIC, true);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, 12)));
}

int32_t s_registeredCreates = 0;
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
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_view, 12), UiPlaceholderProc));
}

TEST_F(GmViewTest, TheViewTakesTheCamerasViewEachFrame) {
    m_world->agents[5].position = {100, 200, 1000};
    s_testPlace.controlledAgent = 5;
    MakeView();
    for (int i = 0; i < 5; ++i)
        Step();
    const GmViewState& state = GmViewGetState();
    ASSERT_TRUE(state.cameraKnown);
    EXPECT_TRUE(state.setupDone);
    EXPECT_TRUE(std::isfinite(state.eye.x) && std::isfinite(state.target.z));
    EXPECT_NE(state.fov, 0.0f);
}

}  // namespace
