// The character view on the model engine and the graphics front end over
// the recording back end: its life cycle and models, water, fade, the
// health bar's geometry and when it is rebuilt and drawn, the name colour,
// the filter and the picking cylinder; and the shadows: quality groups,
// strength, the 500-update sizing, proximity transitions, blobs against
// textured shadows and a device that refuses render targets.
#include "engine/agentview/avdevice_fixture.h"

#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avghost.h"
#include "engine/agentview/avshadow.h"
#include "engine/agentview/avworld.h"
#include "engine/gr/img/imgreg.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace {

// The state behind the client functions below, which take no context and so read it through s_cw.
// A test changes a field in the middle of its run, and the next call from the views answers with
// the new value. The defaults describe a game map with no party, no local player and no water, so
// a test sets only what it is about.
struct CharWorld {
    std::map<uint32_t, AvCharClass> classes;
    uint32_t localPlayer = 0;
    uint32_t mapKind = MISSION_MAP_GAME;
    uint32_t missionFlags = 0;
    uint32_t parties = 0;
    uint32_t linkMembers = 0;
    bool ally = false;
    float scale = 1.0f;
    std::map<uint32_t, std::u16string> modelFiles;   // by class id
    // Heights grow downward here: a character is in the water when its z is greater than the
    // level. An infinite level therefore lies below everything and means dry land.
    float water = std::numeric_limits<float>::infinity();
    uint32_t modelsMade = 0;
};
// Points at the running fixture's m_world from SetUp until TearDown. The functions below use it
// unchecked, so the views must not call the client outside that span.
CharWorld* s_cw = nullptr;

// An unknown class id gives false and leaves the output untouched.
bool CwClass(uint32_t id, AvCharClass* out) {
    auto it = s_cw->classes.find(id);
    if (it == s_cw->classes.end())
        return false;
    *out = it->second;
    return true;
}
// The name functions return the same literal for each agent, so a test can tell the living name
// from the dead one by comparing pointers.
const char16_t* CwName(AgentId) { return u"\x0108\x0101"; }
const char16_t* CwDeadName(AgentId) { return u"\x0109\x0101"; }
uint32_t CwLocal() { return s_cw->localPlayer; }
uint32_t CwMapKind() { return s_cw->mapKind; }
uint32_t CwMissionFlags() { return s_cw->missionFlags; }
uint32_t CwParties() { return s_cw->parties; }
// Puts the team and the variant into the colour, so the expected value shows which call was made:
// team 2 without the variant gives 0xFF100000 | 2 * 0x40 = 0xFF100080.
uint32_t CwTeam(uint32_t id, bool b) { return (b ? 0xFF000000 : 0xFF100000) | id * 0x40; }
uint32_t CwLink(uint32_t) { return s_cw->linkMembers; }
bool CwAlly(AgentId, uint32_t, uint32_t) { return s_cw->ally; }
// A class without an entry in modelFiles gets no model, and then neither the scale nor the counter
// changes. Each successful call raises modelsMade, from which the transformation test sees that
// exactly one more model was made.
HModel CwModel(AgentId, uint32_t classId, uint32_t, bool, float* scale) {
    auto it = s_cw->modelFiles.find(classId);
    if (it == s_cw->modelFiles.end())
        return nullptr;
    *scale = s_cw->scale;
    ++s_cw->modelsMade;
    const GrVector3 at{0, 0, 0};
    return ModelCreatePlain(it->second.c_str(), &at);
}
float CwWater(float, float) { return s_cw->water; }
// Kept outside CharWorld, so a fresh fixture does not reset it; a test that changes it has to put
// 1 back.
uint32_t s_cwWaterKind = 1;
uint32_t CwWaterKind(float, float) { return s_cwWaterKind; }

class AvCharViewTest : public AvDeviceFixture {
protected:
    // The order matters: s_cw must be set before the client is installed, and client, world and
    // class 1 must be ready before AvInit starts the views again.
    void SetUp() override {
        AvDeviceFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it must be asked
        // for here before anything builds on the device.
        if (HasFatalFailure())
            return;
        s_cw = &m_world;
        AvCharClient client{};
        client.classData = CwClass;
        client.agentName = CwName;
        client.deadName = CwDeadName;
        client.localPlayerId = CwLocal;
        client.mapKind = CwMapKind;
        client.missionFlags = CwMissionFlags;
        client.partyCount = CwParties;
        client.teamColor = CwTeam;
        client.playerLinkMembers = CwLink;
        client.isPartyAlly = CwAlly;
        client.createModel = CwModel;
        AvSetCharClient(&client);
        AvWorld world{};
        world.waterLevel = CwWater;
        world.waterKind = CwWaterKind;
        AvSetWorld(&world);
        // Class 1 is the default of AddChar, and its model file gives the characters a body. Tests
        // that need other class flags or a second model add classes of their own.
        m_world.classes[1] = {0, 0, 7, 0};
        m_world.modelFiles[1] = FigureFile("figure.mdl");
        // The views start again with the device there.
        AvShutdown();
        AvInit();
        // Since z grows downward, -500 puts the camera above the ground, 1000 units back along y
        // and looking at the origin.
        AvSetCamera({0, -1000, -500}, {0, 0, 0});
    }
    // The views shut down first, while the client, the world and s_cw can still answer them; only
    // then are these taken away. Quality, end time query and device caps are global, so they are
    // put back here, or one test's setting would reach the next. The base goes last because it was
    // set up first.
    void TearDown() override {
        AvShutdown();
        ShadowSetQuality(0);
        AvSetCharClient(nullptr);
        AvSetWorld(nullptr);
        GhostSetEndTimeQuery(nullptr);
        s_cw = nullptr;
        GrTestSetCaps(m_caps);
        AvDeviceFixture::TearDown();
    }
    // Builds a small character model in memory, writes it to bytes and puts these into the test
    // archive; the result is the name ModelCreatePlain opens. Its one sequence, 0x33E46F23, is the
    // one the effect tests play and measure.
    std::u16string FigureFile(const std::string& name) {
        CModelFile file;
        MdlBuildCharacter(&file, u"figure.tga", {AnimSequenceKey(0x33E46F23, 'u')}, {});
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        return m_archive.PutLoose(name, bytes);
    }
    // Makes the agent before the view that stands for it, and returns null when the manager does
    // not take the view. Player 0 means a character that no player controls.
    CCharView* AddChar(AgentId id, float x, float y, uint32_t classId = 1, uint8_t allegiance = 1,
                       uint32_t player = 0) {
        MakeAgent(id, x, y);
        auto* view = new CCharView(id, classId, allegiance, player);
        return ManagerAddView(view) ? view : nullptr;
    }
    // Renders one frame without an update of the views, so a test that needs both also calls
    // AvFrameUpdate. The handles that AvRender lists belong to the caller and are closed here.
    void Draw(float dt = 0.016f) {
        TArray<HGrModel> drawn;
        AvRender(dt, &drawn);
        for (HGrModel model : drawn)
            HandleClose(model);
    }

    CharWorld m_world;
    // The full set of device caps that TearDown restores after a test that took one away.
    uint32_t m_caps = GR_CAPS_RENDER_TARGET | GR_CAPS_PS_1_1 | GR_CAPS_HARDWARE_TNL;
};

// Computes the 16 vertices a second time from the layout and compares them. The bar is a left cap,
// a middle, a right cap and the empty rest. A cap is 4/252 = 0.015873 wide but at most half the
// value, so at 0.02 the caps shrink to 0.01 each and the middle has no width.
TEST(AvCharHealthBar, TheGeometryOfTheFourQuadsForAValueAndTheHighlight) {
    const struct {
        float v;
        bool highlight;
        float h;
    } rows[] = {{1.0f, false, 0.015873017f}, {0.5f, true, 0.015873017f}, {0.02f, false, 0.01f}, {0, true, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.v);
        float g[16 * 7];
        CharHealthBarGeometry(row.v, row.highlight, g);
        // Start and width of each quad as fractions of the bar. For 0.5 the widths are 0.015873,
        // 0.468254, 0.015873 and 0.5, which add up to 1, so the quads meet without a gap.
        const float a[4] = {0, row.h, row.v - row.h, row.v};
        const float c[4] = {row.h, row.v - 2 * row.h, row.h, 1 - row.v};
        // Where each quad starts in the first texture layer. It differs from the position only for
        // the right cap, which takes the right end of the art wherever the value ends: for 0.5 it
        // stands at 0.484 but reads from 0.984.
        const float b[4] = {0, row.h, 1 - row.h, row.v};
        // The art row of the first layer: the filled quads use row 2 and the empty rest row 3. The
        // second layer uses row 1 when highlighted, otherwise row 0.
        const float r[4] = {2, 2, 2, 3};
        const float w = row.highlight ? 1.0f : 0.0f;
        for (int q = 0; q < 4; ++q)
            for (int k = 0; k < 4; ++k) {
                // Vertices come in fours of seven floats. Within a quad the low bit of k picks the
                // lower edge and the next bit the far end, so the order is start top, start
                // bottom, end top, end bottom.
                const float* p = g + (q * 4 + k) * 7;
                const bool end = k >= 2, bottom = k & 1;
                EXPECT_EQ(p[0], 0);
                EXPECT_FLOAT_EQ(p[1], a[q] * 27 - 13.5f + (end ? c[q] * 27 : 0)) << q << k;
                EXPECT_EQ(p[2], bottom ? -1.5f : 1.5f);
                // Two texels stay free at each border: 252 of 256 are used across, so 0 maps to
                // 2/256 and 1 to 254/256. Rows are 32 of 128 texels high with 28 used (0.21875),
                // so row 2 runs from 66/128 to 94/128.
                EXPECT_FLOAT_EQ(p[3], (b[q] * 252 + 2) / 256 + (end ? c[q] * 252 / 256 : 0));
                EXPECT_FLOAT_EQ(p[4], (r[q] * 32 + 2) / 128 + (bottom ? 0.21875f : 0));
                EXPECT_FLOAT_EQ(p[5], (a[q] * 252 + 2) / 256 + (end ? c[q] * 252 / 256 : 0));
                EXPECT_FLOAT_EQ(p[6], (w * 32 + 2) / 128 + (bottom ? 0.21875f : 0));
            }
    }
    // The whole bar spans 27 units along y.
    float g[16 * 7];
    CharHealthBarGeometry(1, false, g);
    EXPECT_FLOAT_EQ(g[0 * 7 + 1], -13.5f);
    // Vertex 10 is the far end of the right cap. At the full value the fourth quad has no width,
    // so the cap closes the bar.
    EXPECT_FLOAT_EQ(g[10 * 7 + 1], 13.5f);
}

// Follows views from creation through a model change to destruction. The shared character data is
// looked up by agent id and outlives the view, which is why the last part can still read it after
// the view is gone.
TEST_F(AvCharViewTest, LifeCycleTheDefaultViewAModelAScaleFromOutsideAndATransformation) {
    CCharView* def = CharViewDefault();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->AgentIdOf(), 0u);
    EXPECT_EQ(def->Model(), nullptr);
    EXPECT_EQ(CharDataGet(0, false), nullptr) << "the default view has no character data";

    // Set before AddChar, since the view takes sex and level from its class when it is created.
    m_world.classes[1].sex = 1;
    m_world.classes[1].level = 12;
    CCharView* view = AddChar(50, 0, 0);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->Model());
    EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_FEMALE);
    EXPECT_EQ(view->DataVisible().level, 12) << "the class's level fills an unknown one";
    EXPECT_EQ(view->m_animation, 2u) << "a new character stands idle";

    // A model scale from outside the views' range stands at 1.
    m_world.scale = 0.02f;
    CCharView* tiny = AddChar(51, 300, 0);
    EXPECT_EQ(tiny->Scale(), 1.0f);
    m_world.scale = 2.0f;
    CCharView* big = AddChar(52, 600, 0);
    EXPECT_EQ(big->Scale(), 2.0f);

    // A transformation shows the other class's model until it ends.
    m_world.modelFiles[9] = FigureFile("other.mdl");
    // The count is taken before the change, so the check sees only the model that the
    // transformation asks for. The main model stays beside the other one, and EndTransform can go
    // back to it.
    const uint32_t made = m_world.modelsMade;
    view->Transform(9);
    EXPECT_EQ(m_world.modelsMade, made + 1);
    EXPECT_EQ(view->AltClassId(), 9u);
    ASSERT_TRUE(view->AltModel());
    EXPECT_TRUE(view->MainModel());
    EXPECT_TRUE(view->Model());
    view->EndTransform();
    EXPECT_FALSE(view->AltModel());
    EXPECT_TRUE(view->Model());
    EXPECT_EQ(view->AltClassId(), 0u);

    // A view that goes resets its character's data unless a party ally.
    CharDataGet(51, false)->teamColor = 4;
    ManagerDestroyView(tiny);
    EXPECT_EQ(CharDataGet(51, false)->teamColor, 0);
    // The view was made while the client still answered no, so UpdateAlly has to ask again before
    // destruction. With the ally flag set the entry keeps team colour 4; without it, as for agent
    // 51, it falls back to 0.
    m_world.ally = true;
    big->UpdateAlly();
    CharDataGet(52, false)->teamColor = 4;
    ManagerDestroyView(big);
    EXPECT_EQ(CharDataGet(52, false)->teamColor, 4);
}

// The three views cover the local player, another player and a character without a player. The
// local id is set first because the own player flag is checked with no update in between.
TEST_F(AvCharViewTest, OwnPlayerFlagAndThePartyAllyFlagByMapKind) {
    m_world.localPlayer = 77;
    CCharView* own = AddChar(60, 0, 0, 1, 1, 77);
    CCharView* other = AddChar(61, 100, 0, 1, 1, 78);
    CCharView* npc = AddChar(62, 200, 0);
    EXPECT_TRUE(own->ViewFlags() & CHAR_VIEW_OWN_PLAYER);
    EXPECT_FALSE(other->ViewFlags() & CHAR_VIEW_OWN_PLAYER);
    // On a game map the party decides.
    EXPECT_FALSE(other->ViewFlags() & CHAR_VIEW_PARTY_ALLY);
    m_world.ally = true;
    other->UpdateAlly();
    EXPECT_TRUE(other->ViewFlags() & CHAR_VIEW_PARTY_ALLY);
    // Elsewhere every player is, and other characters keep theirs.
    m_world.ally = false;
    // The client now answers no, so the flag on the other player can only come from the map's
    // kind. The third character was not updated while the answer was yes, so keeping its flag
    // means staying without it.
    m_world.mapKind = MISSION_MAP_OUTPOST;
    other->UpdateAlly();
    npc->UpdateAlly();
    EXPECT_TRUE(other->ViewFlags() & CHAR_VIEW_PARTY_ALLY);
    EXPECT_FALSE(npc->ViewFlags() & CHAR_VIEW_PARTY_ALLY);
}

// The rows run in order on one view, each starting from the flags of the row before. The depth is
// z minus the level: 24 exactly is not yet deep, 25 is. The last row follows the deep one with a
// depth of 0, so it shows that both flags are cleared.
TEST_F(AvCharViewTest, WaterSetsInWaterOnceDeepBeyond24AndLeavingClearsIt) {
    CCharView* view = AddChar(70, 0, 0);
    AvFrameUpdate(0.016f);
    EXPECT_FALSE(view->ViewFlags() & CHAR_VIEW_IN_WATER);
    const float z = view->Position().z;
    const struct {
        float level;
        bool in, deep;
    } rows[] = {
        {z + 1, false, false}, {z - 1, true, false}, {z - 24, true, false}, {z - 25, true, true}, {z, false, false},
    };
    for (const auto& row : rows) {
        m_world.water = row.level;
        AvFrameUpdate(0.016f);
        EXPECT_EQ(bool(view->ViewFlags() & CHAR_VIEW_IN_WATER), row.in) << row.level - z;
        EXPECT_EQ(bool(view->ViewFlags() & CHAR_VIEW_DEEP_WATER), row.deep) << row.level - z;
    }
    // Only the camera focus splashes; the entry file is not preloaded here,
    // so no effect appears either way.
    EXPECT_EQ(GhostsActiveCount(), 0u);
    // A water kind outside the table (map data) splashes nothing.
    view->SetViewFlag(CHAR_VIEW_CAMERA_FOCUS, true);
    // The level falls below the feet at the end of each round, so the character enters the water
    // anew with each kind and the kind is looked at again.
    for (uint32_t kind : {9u, 0xFFFFFFFFu}) {
        s_cwWaterKind = kind;
        m_world.water = z - 5;
        AvFrameUpdate(0.016f);
        EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_IN_WATER) << kind;
        EXPECT_EQ(GhostsActiveCount(), 0u) << kind;
        m_world.water = z + 5;
        AvFrameUpdate(0.016f);
    }
    s_cwWaterKind = 1;
}

// In the game the views read the map that is loaded: its water, its sun and
// its light (the test field has no water or environment of its own, so the
// map's defaults answer, which differ from the views' plain world).
TEST_F(AvCharViewTest, TheViewsReadTheWaterSunAndLightOfTheCurrentMap) {
    // Replaces the plain world that SetUp installed, so the answers below come from the map.
    AvUseMapWorld();
    ASSERT_TRUE(MapIsCreated());
    EXPECT_EQ(AvWaterLevel(100, -200), MapGetWaterLevel());
    EXPECT_EQ(AvWaterKind(100, -200), MapGetEnvWaterKind());
    EnvLighting sun{}, now{};
    // The sun's angle is taken from lighting 1, but colours and strengths from lighting 0, so the
    // test needs both.
    MapGetEnvLighting(1, &sun);
    MapGetEnvLighting(0, &now);
    EXPECT_EQ(AvSunElevation(), sun.sunAngle);
    EXPECT_NE(AvSunElevation(), 1.0471976f) << "not the plain sun";
    AvLight light{}, expected{};
    AvGetLight(&light);
    AvLightOfEnv(now, &expected);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(light.color[c], expected.color[c]);
        EXPECT_EQ(light.shadowColor[c], expected.shadowColor[c]);
    }
    EXPECT_EQ(light.intensity, expected.intensity);
    EXPECT_EQ(light.darknessOffset, expected.darknessOffset);
    EXPECT_EQ(light.color[1], now.sunColour.g);
    EXPECT_EQ(light.darknessOffset, now.ambientIntensity);
    // A character is in the water by the map's level.
    CCharView* view = AddChar(71, 0, 0);
    AvFrameUpdate(0.016f);
    // The expected flag is worked out from the map's own level, so the check holds whichever side
    // of it the character stands on.
    EXPECT_EQ(bool(view->ViewFlags() & CHAR_VIEW_IN_WATER), view->Position().z > MapGetWaterLevel());
}

// A fade from 1 to 0 in 1000 ms moves by 1 per second, and nothing moves until an update. After
// 0.5 s the opacity is 0.5 and the alpha 0.5 * 255 = 127.5, cut to 127. Another 0.75 s would reach
// -0.25 but stops at 0. With 0 ms the target is taken at once, without an update, and at full
// opacity the alpha is released.
TEST_F(AvCharViewTest, SetFadeMovesTheOpacityAtItsRateAndHoldsTheAlpha) {
    CCharView* view = AddChar(80, 0, 0);
    view->SetFade(0, 1000);
    EXPECT_EQ(view->Fade(), 1.0f);
    AvFrameUpdate(0.5f);
    EXPECT_NEAR(view->Fade(), 0.5f, 1e-5f);
    EXPECT_EQ(view->AlphaTarget(), 127);
    EXPECT_TRUE(view->Flags() & AV_FLAG_KEEP_ALPHA);
    AvFrameUpdate(0.75f);
    EXPECT_EQ(view->Fade(), 0.0f) << "stops at the target";
    view->SetFade(1, 0);
    EXPECT_EQ(view->Fade(), 1.0f);
    EXPECT_EQ(view->AlphaTarget(), 255);
    EXPECT_FALSE(view->Flags() & AV_FLAG_KEEP_ALPHA);
}

// The rows run in order, and each value is compared with the one shown, not with the last one set.
// From 1.0, 0.997 moves by 0.003 and is skipped, while 0.994 moves by 0.006 and is built. From
// 0.003, zero is built although the move is small, so a dead character shows no sliver. A value of
// -0.5 is taken as 0 and changes nothing.
TEST_F(AvCharViewTest, TheHealthBarIsRebuiltOnlyForAMoveOfAtLeastAHalfPercentOrReachingZero) {
    CCharView* view = AddChar(90, 0, 0);
    const struct {
        float health;
        float shown;
        bool rebuilt;
    } rows[] = {
        {0.997f, 1.0f, false}, {0.994f, 0.994f, true}, {0.5f, 0.5f, true},       {0.498f, 0.5f, false},
        {0.003f, 0.003f, true}, {0.0f, 0.0f, true},    {-0.5f, 0.0f, false},     {0.004f, 0.0f, false},
    };
    for (const auto& row : rows) {
        const uint32_t before = view->HealthRebuilds();
        view->SetHealth(row.health);
        AvFrameUpdate(0.016f);
        EXPECT_FLOAT_EQ(view->HealthShown(), row.shown) << row.health;
        EXPECT_EQ(view->HealthRebuilds() != before, row.rebuilt) << row.health;
    }
}

// The camera hangs straight above the character, so the distance is the row's number, and both
// limits, 100 and 3000, still draw. The own player is at half health too, so only being the own
// player keeps its bar away.
TEST_F(AvCharViewTest, TheHealthBarDrawsFrom100To3000UnitsForOthersAwayFromOutposts) {
    m_world.localPlayer = 5;
    CCharView* view = AddChar(100, 0, 0);
    CCharView* own = AddChar(101, 0, 50, 1, 1, 5);
    view->SetHealth(0.5f);
    own->SetHealth(0.5f);
    AvFrameUpdate(0.016f);
    const float z = view->Position().z;
    const struct {
        float distance;
        uint32_t mapKind;
        bool drawn;
    } rows[] = {
        {99, MISSION_MAP_GAME, false},   {100, MISSION_MAP_GAME, true},    {3000, MISSION_MAP_GAME, true},
        {3001, MISSION_MAP_GAME, false}, {500, MISSION_MAP_OUTPOST, false},
    };
    for (const auto& row : rows) {
        m_world.mapKind = row.mapKind;
        AvSetCamera({0, 0, z - row.distance}, {0, 0, z});
        Draw();
        EXPECT_EQ(view->HealthBarDrawn(), row.drawn) << row.distance;
        EXPECT_FALSE(own->HealthBarDrawn()) << "never over the own player";
    }
    // At full health the bar shows only while hovered, selected or marked;
    // then it is highlighted.
    CCharView* full = AddChar(102, 0, -50);
    m_world.mapKind = MISSION_MAP_GAME;
    AvSetCamera({0, 0, z - 500}, {0, 0, z});
    AvFrameUpdate(0.016f);
    Draw();
    EXPECT_FALSE(full->HealthBarDrawn());
    full->SetHover(true);
    Draw();
    EXPECT_TRUE(full->HealthBarDrawn());
    EXPECT_TRUE(full->HealthHighlight());
}

// Each row gets a view of its own, as player and allegiance are given at creation. Mission flag
// 0x40000 switches the team colours on. A dead character takes three quarters of each channel and
// keeps the alpha: 0xFF100080 becomes 0xFF0C0060, as 0x10 turns into 0x0C and 0x80 into 0x60.
// Without a team, two parties turn a foe grey but leave a friend green.
TEST_F(AvCharViewTest, NameColourByAllegianceDeathOutpostAndTeamColours) {
    const struct {
        const char* name;
        uint8_t allegiance;
        uint32_t player;
        bool dead;
        uint32_t mapKind, missionFlags, team, parties, links;
        uint32_t expected;
    } rows[] = {
        {"friend", 1, 0, false, 1, 0, 0, 0, 0, 0xFF00FF00},
        {"foe", 3, 0, false, 1, 0, 0, 0, 0, 0xFFFF0000},
        {"allegiance 6", 6, 0, false, 1, 0, 0, 0, 0, 0xFFA0FF00},
        {"dead foe", 3, 0, true, 1, 0, 0, 0, 0, 0xFFA0A0A0},
        {"outpost player alone", 1, 9, false, 0, 0, 0, 0, 1, 0xFF9BBEFF},
        {"outpost player linked", 1, 9, false, 0, 0, 0, 0, 2, 0xFF6060FF},
        {"team colour", 3, 0, false, 1, 0x40000, 2, 0, 0, 0xFF100080},
        {"dead team colour", 3, 0, true, 1, 0x40000, 2, 0, 0, 0xFF0C0060},
        {"teamless foe of two parties", 3, 0, false, 1, 0x40000, 0, 2, 0, 0xFFA0A0A0},
        {"teamless friend of two parties", 1, 0, false, 1, 0x40000, 0, 2, 0, 0xFF00FF00},
    };
    AgentId id = 110;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_world.mapKind = row.mapKind;
        m_world.missionFlags = row.missionFlags;
        m_world.parties = row.parties;
        m_world.linkMembers = row.links;
        CCharView* view = AddChar(id, float(id - 110) * 100, 0, 1, row.allegiance, row.player);
        // The team colour goes into the shared entry, which exists once the view is made; the
        // lookup does not create one, so this must come after AddChar.
        CharDataGet(id, false)->teamColor = uint8_t(row.team);
        view->SetStatus(row.dead ? CHAR_STATUS_DEAD : 0);
        EXPECT_EQ(view->GetNameColor(false), row.expected);
        ++id;
    }
    // The own player on an outpost.
    m_world.mapKind = MISSION_MAP_OUTPOST;
    m_world.localPlayer = 3;
    CCharView* own = AddChar(130, 0, 500, 1, 1, 3);
    EXPECT_EQ(own->GetNameColor(false), 0xFF40FF40u);
    // The label: the name, the colour and a dimmer copy.
    AvLabelInfo info{};
    own->GetLabel(&info, nullptr);
    EXPECT_EQ(info.argb, 0xFF40FF40u);
    // The dimmer copy differs only in its alpha, 0xC0 for 0xFF.
    EXPECT_EQ(info.dimArgb, 0xC040FF40u);
    EXPECT_TRUE(info.name);
    // A dead non-player shows its dead name.
    m_world.mapKind = MISSION_MAP_GAME;
    CCharView* npc = AddChar(131, 200, 500);
    npc->SetStatus(CHAR_STATUS_DEAD);
    EXPECT_EQ(npc->GetDisplayName(), CwDeadName(131));
    npc->SetStatus(0);
    EXPECT_EQ(npc->GetDisplayName(), CwName(131));
}

// The low bits of the mask select, the higher ones exclude or add weight. Allegiances 3, 5 and 6
// answer to 0x8, 0x40 and 0x80. Bit 0x100000 drops a living foe, and 0x2000 the dead. A dead
// character also needs class flag 0x8 to match at all. Bits 0x8000000 and 0x4000000 raise the
// weight to 1, for allegiance 6 and for the dead.
TEST_F(AvCharViewTest, MatchFlagsByKindAllegianceDeathAndExclusions) {
    m_world.classes[2] = {0x10000, 0, 1, 0};   // never matches
    m_world.classes[3] = {0x10 | 0x8, 0, 1, 0};
    const struct {
        const char* name;
        uint32_t classId;
        uint8_t allegiance;
        uint32_t player;
        bool dead;
        uint32_t mask;
        uint32_t match;
        float weight;
    } rows[] = {
        {"class 0x10000", 2, 3, 0, false, 0xFFFFFFFF, 0, 0},
        {"foe by its bit", 1, 3, 0, false, 0x8, 1, 0},
        {"foe without its bit", 1, 3, 0, false, 0x1, 0, 0},
        {"allegiance 5", 1, 5, 0, false, 0x40, 1, 0},
        {"allegiance 6 weighted", 1, 6, 0, false, 0x80 | 0x8000000, 1, 1},
        {"player by kind", 1, 3, 4, false, 0x100, 1, 0},
        {"class 0x10 by kind", 3, 3, 0, false, 0x20, 1, 0},
        {"living foe excluded", 1, 3, 0, false, 0x8 | 0x100000, 0, 0},
        {"living foe other exclusion", 1, 3, 0, false, 0x8 | 0x80000, 1, 0},
        {"dead without class 0x8", 1, 3, 0, true, 0x8, 0, 0},
        {"dead with class 0x8", 3, 3, 0, true, 0x8 | 0x4000000, 1, 1},
        {"dead excluded", 3, 3, 0, true, 0x8 | 0x2000, 0, 0},
    };
    AgentId id = 140;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CCharView* view = AddChar(id, float(id - 140) * 100, 0, row.classId, row.allegiance, row.player);
        view->SetStatus(row.dead ? CHAR_STATUS_DEAD : 0);
        // Starts at a value no row expects, so a match that fails to write its weight is noticed.
        // Without a match the weight is not looked at.
        float weight = -1;
        EXPECT_EQ(view->MatchFlags(row.mask, &weight), row.match);
        if (row.match) {
            EXPECT_EQ(weight, row.weight);
        }
        ++id;
    }
    // The camera focus is left out on request.
    CCharView* focus = AddChar(id, 0, 800, 1, 3);
    focus->SetViewFlag(CHAR_VIEW_CAMERA_FOCUS, true);
    // The priority pointer may be null when only the match is wanted.
    EXPECT_EQ(focus->MatchFlags(0x8 | 0x2000000, nullptr), 0u);
    EXPECT_EQ(focus->MatchFlags(0x8, nullptr), 1u);
}

// The ray runs level along y through the character's axis, so only its height decides. Upward is
// negative z: half the height above the feet hits the living body, and a tenth passes below the
// cylinder. For the dead the two answers swap. The distance is reset before each call so that no
// earlier hit affects the next.
TEST_F(AvCharViewTest, ThePickCylinderIsTheBodyWhileAliveAndTheGroundWhenDead) {
    CCharView* view = AddChar(160, 0, 0);
    AvFrameUpdate(0.016f);
    const float z = view->Position().z, h = view->Height();
    ASSERT_GT(h, 0);
    const CVector3 along{0, 1, 0};
    float dist = 10000;
    EXPECT_TRUE(view->RayIntersect({0, -500, z - 0.5f * h}, along, &dist));
    dist = 10000;
    EXPECT_FALSE(view->RayIntersect({0, -500, z - 0.1f * h}, along, &dist));
    view->SetStatus(CHAR_STATUS_DEAD);
    dist = 10000;
    EXPECT_TRUE(view->RayIntersect({0, -500, z - 0.1f * h}, along, &dist));
    dist = 10000;
    EXPECT_FALSE(view->RayIntersect({0, -500, z - 0.5f * h}, along, &dist));
}

// ---- shadows ------------------------------------------------------------------

TEST_F(AvCharViewTest, ShadowQualityGroupsAndTheDistanceStrength) {
    EXPECT_EQ(ShadowGroupOf(0), nullptr);
    EXPECT_EQ(ShadowGroupOf(1), nullptr);
    // Indexed by quality; the first two rows only fill the places of the qualities that have no
    // group, so no textured shadows.
    const uint32_t expected[5][3] = {{0, 0, 0}, {0, 0, 0}, {1, 128, 128}, {9, 128, 128}, {32, 256, 256}};
    for (uint32_t q = 2; q < 5; ++q) {
        const ShadowGroup* group = ShadowGroupOf(q);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->count, expected[q][0]);
        EXPECT_EQ(group->width, expected[q][1]);
        EXPECT_EQ(group->height, expected[q][2]);
    }
    ShadowSetQuality(3);
    // The values fit a strength that falls from 1 at 1000 units to 0 at the quality's greatest
    // distance: (1500 - 1250) / 500 = 0.5 here, and (2500 - 1250) / 1500 at quality 4.
    EXPECT_FLOAT_EQ(ShadowDistanceStrength(1250), 0.5f);
    EXPECT_FLOAT_EQ(ShadowDistanceStrength(900), 1.0f);
    ShadowSetQuality(4);
    EXPECT_FLOAT_EQ(ShadowDistanceStrength(1250), 1250.0f / 1500);
    ShadowSetQuality(7);
    EXPECT_EQ(ShadowGetQuality(), 4u) << "refused";
    ShadowSetQuality(0);
}

// Quality 2 has a single slot, so one textured shadow must lose it before another can take it. The
// controlled agent's shadow gets it first, and the other two stay without.
TEST_F(AvCharViewTest, AtQualityTwoTheNearestTakesTheSlotAndTheTwoSwapWithAFade) {
    ShadowSetQuality(2);
    CCharView* a = AddChar(170, 0, 0);
    CCharView* b = AddChar(171, 300, 0);
    CCharView* c = AddChar(172, -600, 0);
    ManagerSetControlledAgent(170);
    AvFrameUpdate(0.016f);
    Draw();
    ASSERT_TRUE(a->Shadow() && b->Shadow() && c->Shadow());
    EXPECT_EQ(ShadowCount(), 3u);
    EXPECT_GE(a->Shadow()->slot, 0) << "the controlled agent's own";
    EXPECT_LT(b->Shadow()->slot, 0);
    EXPECT_LT(c->Shadow()->slot, 0);
    EXPECT_TRUE(a->Shadow()->near);

    // The control passes to b: its shadow is now the nearest to the
    // reference point and takes the slot after the fades.
    a->Shadow()->near = false;
    ManagerSetControlledAgent(171);
    Draw();
    // One transition is the old holder fading out, the other the new one taking over.
    EXPECT_EQ(ShadowTransitionCount(), 2u);
    EXPECT_TRUE(a->Shadow()->inTransition);
    // Twenty frames of 0.016 s make 0.32 s: long enough for both transitions to finish, too short
    // for the new shadow to reach full strength.
    for (int frame = 0; frame < 20; ++frame) {
        Draw(0.016f);
        AvFrameUpdate(0.016f);
    }
    EXPECT_EQ(ShadowTransitionCount(), 0u);
    EXPECT_LT(a->Shadow()->slot, 0);
    EXPECT_GE(b->Shadow()->slot, 0);
    EXPECT_LT(b->Shadow()->fade, 1.0f) << "fading in";
}

// Compares the two kinds through their overlay: a blob has only a radius, about three quarters of
// the character's, while a textured shadow has a sized rectangle. The first view is destroyed
// before the quality changes, so the single slot of quality 2 goes to the second one.
TEST_F(AvCharViewTest, AShadowAtQualityOneIsABlobAndATexturedOneRendersIntoItsSlot) {
    ShadowSetQuality(1);
    CCharView* blob = AddChar(180, 0, 0);
    Draw();
    ASSERT_TRUE(blob->Shadow());
    EXPECT_LT(blob->Shadow()->group, 0);
    ASSERT_TRUE(blob->Shadow()->overlay);
    EXPECT_FALSE(blob->Shadow()->overlay->sized);
    EXPECT_NEAR(blob->Shadow()->overlay->radius, blob->Radius() * 0.75f, 2.0f);
    ManagerDestroyView(blob);

    ShadowSetQuality(2);
    CCharView* textured = AddChar(181, 0, 0);
    ManagerSetControlledAgent(181);
    Draw();
    ASSERT_TRUE(textured->Shadow());
    EXPECT_GE(textured->Shadow()->slot, 0);
    ASSERT_TRUE(textured->Shadow()->overlay);
    EXPECT_TRUE(textured->Shadow()->overlay->sized);
    const float* r = textured->Shadow()->overlay->rect;
    // The rectangle holds the low x and y, then the high x and y. It reaches further towards +x
    // than towards -x but is even along y.
    EXPECT_GT(r[2], -r[0]) << "stretched towards +x";
    EXPECT_EQ(r[1], -r[3]);
}

// A larger size is taken at once, but a smaller one only after a run of updates that saw nothing
// larger, so the shadow does not pump with the animation.
TEST_F(AvCharViewTest, TheTexturedRectangleGrowsAtOnceAndShrinksOnlyAfter500Updates) {
    ShadowSetQuality(2);
    CCharView* view = AddChar(190, 0, 0);
    ManagerSetControlledAgent(190);
    Draw();
    CShadow* shadow = view->Shadow();
    ASSERT_TRUE(shadow && shadow->slot >= 0);
    const float size = shadow->sizeA;
    ASSERT_GT(size, 0);
    // A sudden larger size (as a wide pose would give) shrinks back only
    // once 500 updates saw nothing larger.
    shadow->sizeA = size + 50;
    // The first Draw already counted, so the counter is set back. The loop then draws one time
    // fewer than the limit and the size must hold; the next Draw reaches the limit. The size found
    // at first held a margin of 10, so the result is size - 10.
    shadow->frames = 0;
    for (uint32_t frame = 1; frame < SHADOW_SHRINK_FRAMES; ++frame)
        Draw();
    EXPECT_EQ(shadow->sizeA, size + 50);
    Draw();
    EXPECT_NEAR(shadow->sizeA, size - 10, 0.01f) << "the largest seen, without the margin";
}

TEST_F(AvCharViewTest, ADeviceThatRefusesRenderTargetsLeavesEveryShadowABlob) {
    // The caps are changed between shutdown and start, so that the views start on a device without
    // render targets. Quality 3 and the controlled agent would otherwise earn a slot, so only the
    // device explains the blob.
    AvShutdown();
    GrTestSetCaps(GR_CAPS_PS_1_1 | GR_CAPS_HARDWARE_TNL);
    AvInit();
    ShadowSetQuality(3);
    CCharView* view = AddChar(200, 0, 0);
    ManagerSetControlledAgent(200);
    Draw();
    ASSERT_TRUE(view->Shadow());
    EXPECT_LT(view->Shadow()->slot, 0);
    EXPECT_FALSE(view->Shadow()->overlay->sized);
}

// The limit depends on the quality: 1600 units are too far at quality 1, whose limit is 1500, but
// not at 4, whose limit is 2500. The shadow is also made again when a row comes back within range.
TEST_F(AvCharViewTest, ShadowsGoBeyondTheShadowDistanceAndForSeatedCharacters) {
    ShadowSetQuality(1);
    CCharView* view = AddChar(210, 0, 0);
    AvFrameUpdate(0.016f);
    const float z = view->Position().z;
    const struct {
        float distance;
        uint32_t quality;
        bool shadow;
    } rows[] = {{1400, 1, true}, {1600, 1, false}, {1600, 4, true}, {2600, 4, false}};
    for (const auto& row : rows) {
        ShadowSetQuality(row.quality);
        AvSetCamera({0, 0, z - row.distance}, {0, 0, z});
        Draw();
        EXPECT_EQ(view->Shadow() != nullptr, row.shadow) << row.distance;
    }
    // Well within range at quality 4, so only the seated status can take the shadow away.
    AvSetCamera({0, 0, z - 500}, {0, 0, z});
    view->SetStatus(CHAR_STATUS_SEATED);
    Draw();
    EXPECT_FALSE(view->Shadow());
}

// ---- attached effects ---------------------------------------------------------

float s_ghostEnd = 0;
// Stands in for the length of a model's ending animation; 0 means there is none.
float GhostEndQuery(HModel) { return s_ghostEnd; }
uint32_t s_ghostCallbacks = 0;
void GhostCounted(CGhost*) { ++s_ghostCallbacks; }

class AvGhostTest : public AvCharViewTest {
protected:
    // Makes a model for an effect and remembers the handle, which stays the test's own to close,
    // apart from what the effect does with it.
    HModel EffectModel() {
        const GrVector3 at{0, 0, 0};
        HModel model = ModelCreatePlain(m_world.modelFiles[1].c_str(), &at);
        m_effects.push_back(model);
        return model;
    }
    void TearDown() override {
        // The handles are closed before the base TearDown, which shuts down the views and the
        // device.
        for (HModel model : m_effects)
            HandleClose(model);
        AvCharViewTest::TearDown();
    }
    std::vector<HModel> m_effects;
};

// An effect with duration 0 lives for one run of its sequence. The destroy callback comes when
// that run is over, not when the effect is freed: with an ending animation of 0.5 s the effect
// stays active, flagged as ending, and goes only after that time.
TEST_F(AvGhostTest, DurationZeroPlaysOnceAndEndsAfterTheSequenceWithOrWithoutAnEndingAnimation) {
    GhostSetEndTimeQuery(GhostEndQuery);
    uint32_t data[3] = {};
    ModelSeqQuery(EffectModel(), 0, data);
    // The query gives raw words, and the second holds the length as the bits of a float. The check
    // that follows keeps the length well above the 0.01 s by which the steps below miss or pass
    // the end.
    const float length = std::bit_cast<float>(data[1]);
    ASSERT_GT(length, 0.1f);
    const float at[3] = {0, 0, 0};
    for (float ending : {0.0f, 0.5f}) {
        SCOPED_TRACE(ending);
        s_ghostEnd = ending;
        s_ghostCallbacks = 0;
        CGhost* ghost = GhostCreate(EffectModel(), 0x33E46F23, 0, at, 0);
        GhostSetDestroyCallback(ghost, GhostCounted);
        EXPECT_EQ(GhostsActiveCount(), 1u);
        TriggersAdvance(length - 0.01f);
        EXPECT_EQ(GhostsActiveCount(), 1u);
        TriggersAdvance(0.02f);
        EXPECT_EQ(s_ghostCallbacks, 1u);
        if (ending == 0) {
            EXPECT_EQ(GhostsActiveCount(), 0u) << "no ending animation: gone at once";
            // The effect has been released, so its flags must not be read any more.
            continue;
        }
        EXPECT_TRUE(ghost->flags & GHOST_FLAG_ENDING);
        EXPECT_EQ(GhostsActiveCount(), 1u);
        TriggersAdvance(0.49f);
        EXPECT_EQ(GhostsActiveCount(), 1u);
        TriggersAdvance(0.02f);
        EXPECT_EQ(GhostsActiveCount(), 0u);
    }
}

// Destroying an effect puts it on the ending list, and only GhostsUpdate moves it to the free
// list. Whoever still holds the pointer within the frame therefore does not find another effect
// behind it. The pointers are compared only by address here.
TEST_F(AvGhostTest, AnEffectReleasedInAFrameIsReusedOnlyFromTheNextFrame) {
    const float at[3] = {0, 0, 0};
    CGhost* first = GhostCreate(EffectModel(), 0, std::numeric_limits<float>::infinity(), at, 0);
    GhostDestroy(first);
    CGhost* second = GhostCreate(EffectModel(), 0, std::numeric_limits<float>::infinity(), at, 0);
    EXPECT_NE(second, first) << "the released one waits on the ending list";
    TArray<HGrModel> list;
    GhostsUpdate(0.016f, &list);
    for (HGrModel model : list)
        HandleClose(model);
    GhostDestroy(second);
    CGhost* third = GhostCreate(EffectModel(), 0, std::numeric_limits<float>::infinity(), at, 0);
    EXPECT_EQ(third, first) << "back on the free list after a frame";
    GhostDestroy(third);
}

// The target is not animated, so the effect stands at its source: x 100, and half the source's
// height above its feet, since upward is negative z. The target lies 300 units along +x, so facing
// it gives a direction of about (1, 0).
TEST_F(AvGhostTest, AFollowingEffectStandsAtItsSourceAndATwoPointOneWithoutAnimatedTargetToo) {
    CCharView* source = AddChar(220, 100, 50);
    CCharView* target = AddChar(221, 400, 50);
    AvFrameUpdate(0.016f);
    const float at[3] = {0, 0, 0};
    CGhost* ghost = GhostCreate(EffectModel(), 0, std::numeric_limits<float>::infinity(), at,
                                GHOST_FLAG_CENTER_ON_BODY);
    GhostAttach(ghost, 220);
    GhostSetTarget(ghost, 221);
    EXPECT_FALSE(target->Flags() & AV_FLAG_ANIMATED);
    TArray<HGrModel> list;
    GhostsUpdate(0.016f, &list);
    EXPECT_FLOAT_EQ(ghost->pos.x, 100);
    EXPECT_FLOAT_EQ(ghost->pos.z, source->Position().z - source->Height() / 2);
    // Facing the target turns it towards the target.
    GhostFaceAgent(ghost, 221);
    GhostsUpdate(0.016f, &list);
    EXPECT_NEAR(ghost->dir.x, 1, 0.01f);
    for (HGrModel model : list)
        HandleClose(model);
    // Even an end after 0 seconds goes through a trigger, so the triggers must advance a little
    // before the effect is gone.
    GhostEnd(ghost, 0);
    TriggersAdvance(0.001f);
    EXPECT_EQ(GhostsActiveCount(), 0u);
}

// The effect takes its height from the water level, not from the agent: at level -5 it stands at
// -5.5, half a unit above the surface.
TEST_F(AvGhostTest, AWaterEffectAttachedToAnAgentIsFoundUntilItEndsAndSitsOnTheSurface) {
    AddChar(230, 0, 0);
    m_world.water = -5;
    const float at[3] = {0, 0, 0};
    CGhost* ghost = GhostCreate(EffectModel(), 0, std::numeric_limits<float>::infinity(), at,
                                GHOST_FLAG_WATER_EFFECT);
    GhostAttach(ghost, 230);
    EXPECT_EQ(GhostFindWater(230), ghost);
    TArray<HGrModel> list;
    GhostsUpdate(0.016f, &list);
    for (HGrModel model : list)
        HandleClose(model);
    EXPECT_FLOAT_EQ(ghost->pos.z, -5.5f);
    // One second remains, yet the search no longer finds the effect: one that is ending does not
    // count as the agent's water effect, so a new one can be made.
    GhostEnd(ghost, 1);
    EXPECT_EQ(GhostFindWater(230), nullptr);
    // Sitting on the surface and being centred on the body exclude each other, so creating an
    // effect with both flags asserts.
    EXPECT_ASSERT(GhostCreate(EffectModel(), 0, 1, at, GHOST_FLAG_WATER_EFFECT | GHOST_FLAG_CENTER_ON_BODY),
                  "GHOST_FLAG_CENTER_ON_BODY");
}

// An effect of infinite duration adds no trigger of its own, so the pending count shows just the
// sequence changes. A trigger that fires leaves the effect's list; one that still waits must go
// with the effect, or it would later act on one that is no longer in use.
TEST_F(AvGhostTest, ASequenceChangeTriggerPlaysItsActionAndADestroyedEffectTakesItsTriggersAlong) {
    const float at[3] = {0, 0, 0};
    CGhost* ghost = GhostCreate(EffectModel(), 0, std::numeric_limits<float>::infinity(), at, 0);
    EXPECT_EQ(TriggersPending(), 0u) << "an endless effect has no destroy trigger";
    GhostChangeSequenceAfter(ghost, 0.5f, 0x33E46F23);
    EXPECT_EQ(TriggersPending(), 1u);
    TriggersAdvance(0.6f);
    EXPECT_EQ(TriggersPending(), 0u);
    EXPECT_FALSE(ghost->triggers.Head()) << "the fired trigger left the effect";
    // One still waiting goes with the effect, its action freed.
    GhostChangeSequenceAfter(ghost, 0.5f, 0x33E46F23);
    GhostDestroy(ghost);
    EXPECT_EQ(TriggersPending(), 0u);
    EXPECT_EQ(GhostsActiveCount(), 0u);
}

}  // namespace

#include "engine/agentview/avinterface.h"

namespace {

AgentId AvApiAllegianceAgent = 0;
// Other agents get 9, a value the views refuse as an allegiance, so a question about the wrong
// agent would show.
uint32_t AvApiAllegiance(AgentId agent) { return agent == AvApiAllegianceAgent ? 3 : 9; }

// Values set before the view exists are kept in the agent's record, and the new view takes them
// over. Once there is a view, the same setters change it as well. Agents without a view get
// neutral answers.
TEST_F(AvCharViewTest, CreateTakesThePendingRecordAndDestroyAlwaysTellsTheWindows) {
    // Before the view: the setters keep the values, the readers answer them.
    AvCharSetLevel(40, 12);
    AvCharSetProfessions(40, 2, 5);
    AvCharSetStatus(40, CHAR_STATUS_DEAD);
    EXPECT_EQ(AvCharGetLevel(40), 12u);
    AvCharStatInfo health{};
    AvCharGetHealth(40, &health);
    // The bar is empty because the character is dead, although the stored fraction is still full.
    EXPECT_EQ(health.bar, 0.0f);
    EXPECT_EQ(health.fraction, 1.0f);
    EXPECT_EQ(health.flags, CHAR_STATUS_DEAD);

    AvApiAllegianceAgent = 40;
    // Replaces the fixture's client with one that answers only the allegiance, so level and
    // professions can come from the record alone.
    AvCharClient client{};
    client.allegiance = AvApiAllegiance;
    AvSetCharClient(&client);
    MakeAgent(40, 100, 100);
    // Emptied just before the creation, so that the first message found must be the one it sends.
    m_sent.clear();
    ASSERT_TRUE(AvCharCreateForPlayer(40, 1, 7));
    EXPECT_FALSE(AvCharCreate(40, 1));   // one view per agent
    auto* view = static_cast<CCharView*>(AvCharFind(40));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Allegiance(), 3u);
    EXPECT_EQ(view->DataVisible().level, 12u);
    EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_DEAD);
    uint8_t a = 0, b = 0;
    AvCharGetProfessions(40, &a, &b);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 5u);
    EXPECT_EQ(AvCharGetPlayerId(40), 7u);
    EXPECT_TRUE(AvCharIsPlayer(40));
    ASSERT_FALSE(m_sent.empty());
    EXPECT_EQ(m_sent.front().id, UI_MSG_AGENT_VIEW_CREATED);

    // After it: the view's values; an allegiance out of range is refused.
    AvCharSetLevel(40, 13);
    EXPECT_EQ(view->DataVisible().level, 13u);
    AvCharSetAllegiance(40, 9);
    EXPECT_EQ(view->Allegiance(), 3u);
    AvCharSetAllegiance(40, 2);
    EXPECT_EQ(view->Allegiance(), 2u);

    // Out-of-range ids, unknown agents and agents without a view: no crash.
    AvCharSetLevel(AGENT_ID_LIMIT + 5, 3);
    EXPECT_EQ(CharDataGet(AGENT_ID_LIMIT + 5, false), nullptr);
    EXPECT_FALSE(AvCharCreate(0, 1));
    float dir[2] = {1, 1};
    AvGetDirection(dir, 77);
    EXPECT_EQ(dir[0], 0.0f);
    EXPECT_EQ(AvGetHeight(77), 0.0f);
    AvSetAlphaTarget(77, 10);
    AvCharSetAllegiance(77, 2);
    EXPECT_EQ(AvMatchFlags(77, 0xFFFFFFFF), 0u);

    m_sent.clear();
    AvCharDestroy(40);
    // Agent 41 has no view, yet its destruction is announced like the other one, so two messages
    // are expected.
    AvCharDestroy(41);
    EXPECT_EQ(AvCharFind(40), nullptr);
    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_sent[0].id, UI_MSG_AGENT_VIEW_DESTROYED);
    EXPECT_EQ(m_sent[1].value, 41u);
    // The record outlives the view; only this reset brings the level back to 255, which stands for
    // unknown.
    AvCharResetData(40);
    EXPECT_EQ(AvCharGetLevel(40), 255u);
}

}  // namespace

// Without a map (the log-in screens, a map change) the views' world is the
// plain one: no water, the plain sun and light.
TEST(AvMapWorld, WithoutACurrentMapTheViewsSeeNoWaterAndThePlainLight) {
    // The test uses no fixture, so it first makes sure that no map is there; otherwise the map's
    // values would answer.
    ASSERT_FALSE(MapIsCreated());
    AvUseMapWorld();
    EXPECT_EQ(AvWaterLevel(0, 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(AvWaterKind(0, 0), 0u);
    EXPECT_EQ(AvSunElevation(), 1.0471976f);
    AvLight light{};
    AvGetLight(&light);
    EXPECT_EQ(light.color[0], 255);
    EXPECT_EQ(light.intensity, 0.5f);
    EXPECT_EQ(AvSurfaceKind(0, 0, 0), 0u);
    // The world is global, so the map's functions are taken out again for the tests that follow.
    AvSetWorld(nullptr);
}

// The shadows' darkness under the light the map's environment blends: the
// ambient light, which alone lights a shadowed spot, adds its strength to
// the darkness the sun leaves. Under the generated world's daylight the
// sun alone left 0.15, too faint to see on the meadow.
TEST(AvMapWorld, TheShadowsDarknessTakesTheAmbientLightBesideTheSun) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        EnvLighting env;   // ambient colour (b, g, r), strength, sun colour, strength, angle
        // What the views should get, kept apart from the environment's own numbers because
        // unusable ones are replaced: a bad sun strength by 0.5, a bad ambient strength by 0.
        float intensity, offset, darkness;
    };
    const Row rows[] = {
        {"the generated world's daylight", {{0xC0, 0xB0, 0xA8}, 140 / 256.0f, {0xC8, 0xF0, 0xFF}, 230 / 256.0f, 1},
         230 / 256.0f, 140 / 256.0f, 0.70022f},
        {"the valley's darker light, at most 0.75",
         {{0x90, 0x70, 0x60}, 90 / 256.0f, {0x90, 0xA0, 0xB0}, 120 / 256.0f, 1}, 120 / 256.0f, 90 / 256.0f, 0.75f},
        {"no ambient light: the sun's alone", {{0, 0, 0}, 0, {0xFF, 0xFF, 0xFF}, 0.6f, 1}, 0.6f, 0, 0.4f},
        {"a sun strength that is no number: the plain 0.5", {{0, 0, 0}, 0, {0xFF, 0xFF, 0xFF}, NaN, 1}, 0.5f, 0, 0.5f},
        {"a negative sun strength: the plain 0.5", {{0, 0, 0}, 0, {0xFF, 0xFF, 0xFF}, -2, 1}, 0.5f, 0, 0.5f},
        {"an endless ambient strength adds nothing", {{1, 2, 3}, INF, {0xFF, 0xFF, 0xFF}, 0.8f, 1}, 0.8f, 0, 0.2f},
        {"a negative ambient strength adds nothing", {{1, 2, 3}, -0.5f, {0xFF, 0xFF, 0xFF}, 0.8f, 1}, 0.8f, 0, 0.2f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AvLight light{};
        AvLightOfEnv(row.env, &light);
        // The light counts its channels red, green, blue, while the environment's colours are
        // listed blue first. Comparing by name catches a swap of the two orders.
        EXPECT_EQ(light.color[0], row.env.sunColour.r);
        EXPECT_EQ(light.color[1], row.env.sunColour.g);
        EXPECT_EQ(light.color[2], row.env.sunColour.b);
        EXPECT_EQ(light.shadowColor[0], row.env.ambientColour.r);
        EXPECT_EQ(light.shadowColor[1], row.env.ambientColour.g);
        EXPECT_EQ(light.shadowColor[2], row.env.ambientColour.b);
        EXPECT_EQ(light.intensity, row.intensity);
        EXPECT_EQ(light.darknessOffset, row.offset);
        EXPECT_NEAR(ShadowDarkness(light), row.darkness, 1e-4f);
    }
}
