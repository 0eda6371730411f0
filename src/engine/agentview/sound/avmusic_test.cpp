// The combat music: once a second the foes near the camera against the
// party, combat on and off by the alert, the hostile actions and the
// intensity, the music values it leaves to the sound engine, and the
// location music's rows.
#include "engine/agentview/sound/avsound.h"

#include "engine/agentview/sound/avsound_fixture.h"
#include "game/const/music.h"

namespace {

class AvMusicTest : public AvSoundFixture {
protected:
    void SetUp() override {
        AvSoundFixture::SetUp();
        AvSetCamera({0, 0, -1}, {0, 1, -1});
        AvMusicInit();
    }
    void TearDown() override {
        while (ManagerAlertIsRaised())
            ManagerAlertLower();
        AvMusicShutdown();
        AvSoundFixture::TearDown();
    }
    CCharView* Char(AgentId id, float x, uint8_t level, bool ally, uint8_t allegiance) {
        CCharView* view = AddChar(id, x, 0);
        view->SetLevel(level);
        view->SetViewFlag(CHAR_VIEW_PARTY_ALLY, ally);
        view->SetAllegiance(allegiance);
        return view;
    }
    // Frames of the views (their positions) with the music's step, s
    // seconds in steps of 0.25.
    void Run(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.25f) {
            Step(0.25f);
            AvMusicUpdate(0.25f);
        }
    }
};

TEST_F(AvMusicTest, IntensityIsTheThreatNearTheCameraOverTheParty) {
    Char(1, 0, 20, true, 1);
    Char(2, 50, 10, true, 1);
    Char(3, 1500, 20, false, 3);   // beyond 1200: a third
    Run(1.0f);
    EXPECT_NEAR(AvMusicGetState().intensity, 0.2f, 1e-6);
    // A strong foe counts four times; one beyond 2400 not at all.
    CCharView* strong = Char(4, 600, 5, false, 3);
    strong->SetViewFlag(0x800, true);
    Char(5, 3000, 50, false, 3);
    Run(1.0f);
    EXPECT_NEAR(AvMusicGetState().intensity, (6 + 20) / 30.0f, 1e-6);
}

TEST_F(AvMusicTest, TheEvaluationRunsOncePerSecond) {
    Char(1, 0, 10, true, 1);
    Run(0.75f);
    Char(2, 300, 10, false, 3);
    Run(0.25f);   // the second is full: the foe counts
    EXPECT_NEAR(AvMusicGetState().intensity, 1.0f, 1e-6);
    Char(3, 400, 10, false, 3);
    Run(0.75f);   // not yet again
    EXPECT_NEAR(AvMusicGetState().intensity, 1.0f, 1e-6);
    Run(0.25f);
    EXPECT_NEAR(AvMusicGetState().intensity, 2.0f, 1e-6);
}

TEST_F(AvMusicTest, CombatMusicStartsWithAlertAndThreatAndEndsWhenQuiet) {
    Char(1, 0, 10, true, 1);
    Char(2, 300, 10, false, 3);
    // Threatened but no alert: no combat.
    Run(1.0f);
    EXPECT_FALSE(AvMusicGetState().combat);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_COMBAT), 0u);
    // Alert, but the last hostile action 30 s ago: still none.
    ManagerAlertRaise();
    Run(0.25f);
    EXPECT_FALSE(AvMusicGetState().combat);
    AvMusicHostileAction();
    Run(0.25f);
    EXPECT_TRUE(AvMusicGetState().combat);
    EXPECT_EQ(SndGetMusicValue(), AV_MUSIC_VALUE_COMBAT);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_COMBAT), 1u);
    // While the alert stands and the hostile action is recent, it stays.
    Run(20.0f);
    EXPECT_TRUE(AvMusicGetState().combat);
    // The foe goes: intensity 0 and 5 s after the last hostile action.
    AvCharDestroy(2);
    AvMusicHostileAction();
    Run(4.5f);
    EXPECT_TRUE(AvMusicGetState().combat);
    Run(0.75f);
    EXPECT_FALSE(AvMusicGetState().combat);
    EXPECT_EQ(SndGetMusicValue(), AV_MUSIC_VALUE_NONE);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_COMBAT), 0u);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_STRONG), 0u);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_INTENSE), 0u);
}

TEST_F(AvMusicTest, CombatMusicWaitsForOtherMusicAndTheEngineMayEndIt) {
    Char(1, 0, 10, true, 1);
    CCharView* foe = Char(2, 300, 10, false, 3);
    foe->SetViewFlag(0x800, true);
    AvMusicPlayLocation(5);
    EXPECT_EQ(SndGetMusicValue(), 4u);
    ManagerAlertRaise();
    AvMusicHostileAction();
    Run(1.0f);
    // Combat, but the location music is not interrupted.
    EXPECT_TRUE(AvMusicGetState().combat);
    EXPECT_EQ(SndGetMusicValue(), 4u);
    SndSetMusicValues(0, 0);
    Run(0.25f);
    EXPECT_EQ(SndGetMusicValue(), AV_MUSIC_VALUE_COMBAT);
    // The engine's callback ends it only at a low intensity.
    SndInvokeCallback(AV_MUSIC_CALLBACK_KEY);
    EXPECT_TRUE(AvMusicGetState().combat);
    AvCharDestroy(2);
    Run(1.0f);
    SndInvokeCallback(AV_MUSIC_CALLBACK_KEY);
    EXPECT_FALSE(AvMusicGetState().combat);
    EXPECT_EQ(SndGetMusicValue(), AV_MUSIC_VALUE_NONE);
}

TEST_F(AvMusicTest, StrongAndIntenseFightsLeaveTheirValuesAtTheEnd) {
    Char(1, 0, 5, true, 1);
    CCharView* foe = Char(2, 300, 5, false, 3);
    foe->SetViewFlag(0x800, true);   // 20 against 5: intensity 4
    ManagerAlertRaise();
    AvMusicHostileAction();
    Run(1.0f);
    ASSERT_EQ(SndGetMusicValue(), AV_MUSIC_VALUE_COMBAT);
    // The alert drops and 30 s pass without hostile actions.
    ManagerAlertLower();
    Run(29.0f);
    EXPECT_FALSE(AvMusicGetState().combat);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_STRONG), 1u);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_INTENSE), 1u);
}

TEST_F(AvMusicTest, OutpostsHaveNoThreat) {
    AvMusicShutdown();
    AvCharClient client = AvGetCharClient();
    client.mapKind = [] { return MISSION_MAP_OUTPOST; };
    AvSetCharClient(&client);
    AvMusicInit();
    Char(1, 0, 10, true, 1);
    Char(2, 300, 10, false, 3);
    ManagerAlertRaise();
    AvMusicHostileAction();
    Run(2.0f);
    EXPECT_EQ(AvMusicGetState().intensity, 0.0f);
    EXPECT_FALSE(AvMusicGetState().combat);
    AvSetCharClient(nullptr);
}

TEST_F(AvMusicTest, LocationMusicRows) {
    const uint32_t tracks[CONST_MUSIC_LOCATIONS] = {
        0x3060A72D, 0x30000644, 0xDEC204ED, 0x301455B5, 0x8F9F524F, 0x38971ACC, 0x38AD32DA, 0x746F4345,
        0x8F7126FE, 0x9CF5CEBB, 0x30028B4E, 0xF87CE8BA, 0x36E8942E, 0x30034C44, 0x30079165, 0x300BD686,
        0x36F128D3, 0x3FC40204, 0x4896DB35, 0x5169B466, 0x5A3C8D97, 0x5443E1CD, 0x3000074B};
    for (uint32_t type = 0; type < CONST_MUSIC_LOCATIONS; ++type) {
        SndSetMusicValues(9, 9);
        AvMusicPlayLocation(type);
        EXPECT_EQ(SndGetMusicValue(), type == 22 ? 0u : 4u) << type;
        EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_STATE), tracks[type]) << type;
    }
    // Any other number is ignored.
    SndSetMusicValues(9, 9);
    AvMusicPlayLocation(23);
    AvMusicPlayLocation(0xFFFFFFFF);
    EXPECT_EQ(SndGetMusicValue(), 9u);
}

}  // namespace
