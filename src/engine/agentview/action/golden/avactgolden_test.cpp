// What a player sees of an attack: two characters facing each other, the
// player's own character caught in its swing at the moment of the hit, and
// the damage the views report at that moment written over the target (the
// number is drawn here as seven-segment bars from the floating-number
// message, where the game's floating-text window would draw it), the
// target's health bar already down by it. Drawn by the view manager into
// the Direct3D 9 back end on the graphics stand-in's OpenGL renderer
// (headless) and compared with a golden picture with a tolerance. Skipped
// with the reason where no OpenGL context can be made.
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "engine/agent/agent_fixture.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avview.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/golden/mdlgolden_fixture.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t TEXTURE_SIZE = 32;
constexpr uint32_t SKY = 0xFF203040;
constexpr uint32_t GROUND = 0xFF587040;
constexpr AgentId ATTACKER = 201, TARGET = 202;
constexpr uint32_t PLAYER = 1;

bool FlatGround(const PathPoint&, float, float* altitude, CVector3* normal) {
    *altitude = 0;
    if (normal)
        *normal = {0, 0, -1};
    return true;
}

struct FloatNumber {
    bool seen = false;
    AgentId agent = 0;
    AgentId source = 0;
    int32_t amount = 0;
    double at = 0;
};
FloatNumber s_number;

void Listen(uint32_t id, void* msg, void*) {
    if (id != UI_MSG_AGENT_FLOAT_NUMBER || s_number.seen)
        return;
    const auto* m = static_cast<const UiMsgAgentFloatNumber*>(msg);
    s_number = {true, m->agentId, m->sourceAgent, m->amount, TriggersClock()};
}

std::vector<uint8_t> FigureTga(uint32_t body) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = uint8_t(TEXTURE_SIZE);
    file[14] = uint8_t(TEXTURE_SIZE);
    file[16] = 32;
    file[17] = 8 | 0x20;
    for (uint32_t y = 0; y < TEXTURE_SIZE; ++y)
        for (uint32_t x = 0; x < TEXTURE_SIZE; ++x) {
            const uint32_t argb = y < TEXTURE_SIZE / 2 ? 0xFFE8C0A0 : body;
            file.insert(file.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
        }
    return file;
}

std::u16string s_figures[2];
HModel FigureModel(AgentId agent, uint32_t, uint32_t, bool, float* scale) {
    *scale = 1;
    const GrVector3 at{0, 0, 0};
    return ModelCreate(s_figures[agent == ATTACKER ? 0 : 1].c_str(), &at,
                       MODEL_CREATE_SHOW_AT_ONCE | MODEL_CREATE_NO_IMPOSTOR, nullptr);
}
const char16_t* Name(AgentId) { return u"\x0108\x0101"; }
uint32_t LocalPlayer() { return PLAYER; }

void NoNotify(const AgentNotification&) {}
void Factory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = NoNotify;
    *object = nullptr;
}

class AvActionGoldenTest : public MdlGoldenSceneTest {
protected:
    void SetUp() override {
        m_width = 192;
        m_height = 128;
        MdlGoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GrTestingStartFileLayer();
        ModelShutdown();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        m_field = std::make_unique<CMapTestField>(MapTestFieldDesc{});
        ASSERT_TRUE(m_field->Loaded());
        const uint64_t start = TimeSecondsToFileTime(3600);
        TimeSetRealTime(uint32_t(start), uint32_t(start >> 32), 1000);
        CRect rect;
        MapGetRect(&rect);
        AgentSetWorldBounds(rect.x0, rect.y0, rect.x1, rect.y1);
        AgentRegisterDef(ZV_AGENTDEF_CHAR, Factory);
        AvSetGroundQuery(FlatGround);
        s_number = {};
        AvSetBroadcast(Listen);
        AvInit();
        AvActionInit();
        s_figures[0] = Figure("attacker", 0xFF3060D0);
        s_figures[1] = Figure("target", 0xFFC03020);
        AvCharClient client{};
        client.createModel = FigureModel;
        client.agentName = Name;
        client.localPlayerId = LocalPlayer;
        AvSetCharClient(&client);
    }
    void TearDown() override {
        if (m_context) {
            AvActionShutdown();
            AvShutdown();
            AvSetCharClient(nullptr);
            AvSetGroundQuery(nullptr);
            AvSetBroadcast(nullptr);
            m_field.reset();
            ModelShutdown();
            PropContextDestroy(m_context);
            PropContextSet(nullptr);
            TimeUseRealClock();
        }
        MdlGoldenSceneTest::TearDown();
    }

    static void MakeAgent(AgentId id, float x, float y, CVector2 dir) {
        AgentCreateParams p;
        p.agent = id;
        p.agentDef = ZV_AGENTDEF_CHAR;
        p.flags = AGENT_FLAG_SOLID;
        p.position = {{x, y}, 0, 0};
        p.facingDir = dir;
        p.facing = 1;
        p.maxSpeed = 200;
        p.moveSpeed = 1;
        p.boundingRadius = 20;
        new CAgent(WORLD_SYNC, p);
        p.segmentStartMs = AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time();
        new CAgent(WORLD_PREDICTED, p);
    }

    std::u16string Figure(const std::string& name, uint32_t body) {
        const std::string dir = m_archive.Dir();
        const std::vector<uint8_t> tga = FigureTga(body);
        std::ofstream(dir + "/" + name + ".tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
        CModelFile file;
        std::vector<uint32_t> ids;
        for (const CharAnimRow& row : g_charAnims)
            if (row.code1 < 0xFFFFFFFC)
                ids.push_back(AnimSequenceKey(row.code1, 'u'));
        MdlBuildCharacter(&file, MdlProgramPath(name + ".tga"), ids, {});
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        return m_archive.PutLoose(name + ".mdl", bytes);
    }

    HGrModel Box(GrVector3 min, GrVector3 max, uint32_t argb) {
        HGrTexture texture = Solid(argb);
        const uint32_t op = 0, flags = 0;
        HGrMaterial material = Keep(GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, 0, 2));
        HGrGeoset geoset = Keep(GrGeosetCreateBox(&min, &max));
        HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return model;
    }

    // The number as seven-segment bars in the plane facing the camera
    // (x to the right, up is -z), its lower left corner at (x, z).
    void Number(int32_t value, float x, float y, float z, std::vector<HGrModel>* out) {
        static const uint8_t SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        const float w = 10, h = 18, t = 2.5f, gap = 4;
        const uint32_t argb = 0xFFFFFF00;   // a foe's damage
        std::string text = std::to_string(value);
        for (char c : text) {
            const float z0 = z, z1 = z - h / 2, z2 = z - h;
            if (c == '-') {
                out->push_back(Box({x, y, z1 - t / 2}, {x + w, y + t, z1 + t / 2}, argb));
            } else {
                const uint8_t s = SEGMENTS[c - '0'];
                auto horizontal = [&](float at) { out->push_back(Box({x, y, at - t / 2}, {x + w, y + t, at + t / 2}, argb)); };
                auto vertical = [&](float left, float top, float bottom) {
                    out->push_back(Box({left, y, top}, {left + t, y + t, bottom}, argb));
                };
                if (s & 0x01) horizontal(z2);
                if (s & 0x02) vertical(x + w - t, z2, z1);
                if (s & 0x04) vertical(x + w - t, z1, z0);
                if (s & 0x08) horizontal(z0);
                if (s & 0x10) vertical(x, z1, z0);
                if (s & 0x20) vertical(x, z2, z1);
                if (s & 0x40) horizontal(z1);
            }
            x += w + gap;
        }
    }

    GlImage Frame(GrVector3 eye, GrVector3 target, const std::vector<HGrModel>& extra) {
        const GrVector3 ahead{target.x - eye.x, target.y - eye.y, target.z - eye.z}, up{0, 0, -1};
        ModelViewSet(&eye, &ahead);
        AvSetCamera(eye, target);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 4000, float(m_width) / float(m_height),
                               GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        TArray<HGrModel> list;
        for (HGrModel model : extra)
            list.Add(HandleDuplicate(model));
        AvRender(0, &list);
        GrModelListSetView(list.Count(), list.Ptr());
        GrDeviceClear(m_gr, 3, &SKY);
        GrDeviceRenderModels(m_gr, list.Count(), list.Ptr(), 0);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        for (HGrModel model : list)
            HandleClose(model);
        return ImageOf(argb, m_width, m_height);
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    PropContext* m_context = nullptr;
    std::unique_ptr<CMapTestField> m_field;
};

TEST_F(AvActionGoldenTest, TheSwingAtItsHitWithTheDamageOverTheTarget) {
    MakeAgent(ATTACKER, -45, 0, {1, 0});
    MakeAgent(TARGET, 45, 0, {-1, 0});
    ASSERT_TRUE(AvCharCreateForPlayer(ATTACKER, 1, PLAYER));
    ASSERT_TRUE(AvCharCreate(TARGET, 2));
    AvCharSetAllegiance(TARGET, 3);
    AvCharSetStatMax(TARGET, AV_CHAR_STAT_HEALTH, 500);
    AvCharSetAttackSpeed(ATTACKER, 1.0f, 1.0f);
    AvFrameUpdate(0.05f);

    // The server's report of one attack: the swing, its wait for the hit,
    // and the damage that belongs to it.
    const double start = TriggersClock();
    AvCharAttack(ATTACKER, TARGET, 0);
    AvCharAction0(ATTACKER);
    AvCharDamage(TARGET, ATTACKER, -0.24f, 0, 0);
    auto* target = static_cast<CCharView*>(AvCharFind(TARGET));
    ASSERT_TRUE(target);
    TArray<HGrModel> scratch;
    for (int frame = 0; frame < 40 && !s_number.seen; ++frame) {
        EXPECT_FLOAT_EQ(CharStatShown(target->DataVisible().health), 1.0f) << "held back until the hit";
        AvFrameUpdate(0.05f);
        // The models animate as they would on screen.
        AvRender(0.05f, &scratch);
        for (HGrModel model : scratch)
            HandleClose(model);
        scratch.SetCount(0);
    }
    ASSERT_TRUE(s_number.seen);
    EXPECT_EQ(s_number.agent, TARGET);
    EXPECT_EQ(s_number.source, ATTACKER);
    EXPECT_EQ(s_number.amount, -120);
    // Half the attack interval after the swing began.
    EXPECT_NEAR(s_number.at - start, 0.5, 0.051);
    EXPECT_FLOAT_EQ(CharStatShown(target->DataVisible().health), 0.76f);
    // The hit flash lasts 0.15 s (our test figures have no flash variant of
    // their material and draw as outlines meanwhile): the picture is taken
    // just after it, the swing still at its hit.
    EXPECT_TRUE(target->ViewFlags() & CHAR_VIEW_HIT_FLASH);
    for (int frame = 0; frame < 4; ++frame) {
        AvFrameUpdate(0.05f);
        AvRender(0.05f, &scratch);
        for (HGrModel model : scratch)
            HandleClose(model);
        scratch.SetCount(0);
    }
    scratch.Free();
    EXPECT_FALSE(target->ViewFlags() & CHAR_VIEW_HIT_FLASH);

    const GrVector3 eye{0, -300, -130}, at{0, 0, -45};
    const HGrTexture groundTexture = Solid(GROUND);
    const uint32_t op = 0, flags = 0;
    HGrMaterial material = Keep(GrMaterialCreateLayered(1, &groundTexture, &op, &flags, nullptr, nullptr, 0, 2));
    const GrVector3 min{-600, -600, 0}, max{600, 600, 8};
    HGrGeoset geoset = Keep(GrGeosetCreateBox(&min, &max));
    HGrModel ground = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(ground, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    std::vector<HGrModel> extra{ground};
    Number(s_number.amount, target->Position().x - 20, target->Position().y - 20,
           target->Position().z - target->Height() - 30, &extra);

    GlImage image;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        GrTexturePollFiles();
        image = Frame(eye, at, extra);
        // Both figures' textures are in (the file layer reads them meanwhile).
        uint32_t blue = 0, red = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x) {
                const uint32_t c = image.At(x, y);
                blue += (c & 0xFF) > 150 && (c >> 16 & 0xFF) < 100;
                red += (c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) < 100 && (c & 0xFF) < 100;
            }
        if ((blue > 20 && red > 20) || std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    GlExpectGolden("av_swing_at_hit_with_damage", image);
}

}  // namespace
