// What a player sees of a cinematic at a scripted moment: the server's
// script, played by the cinematic client through its services in the world,
// swings the camera round the bound actor to its second keyframe, has the
// actor play a sequence, and tints the screen. The frame at the keyframe's
// time (the actor halfway through its sequence, the tint faded in) is drawn
// by the agent views and the post-processing on the Direct3D 9 back end over
// the graphics stand-in's OpenGL renderer (headless) and compared with a
// golden picture with a tolerance. Skipped with the reason where no OpenGL
// context can be made.
#include "engine/agentview/avcharclient.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/golden/avgolden_fixture.h"
#include "engine/model/model.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinematicmsg.h"
#include "game/cinematic/cinematicmsgs.h"
#include "game/cinematic/cinescript_testing.h"
#include "game/cinematic/world/cineworld.h"
#include "game/comm/commcli.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace {

constexpr AgentId ACTOR = 201;
constexpr uint32_t ACTOR_TOKEN = 1, CENTRE_TOKEN = 4;
// The second camera keyframe's time, the picture's moment.
constexpr uint32_t KEYFRAME_MS = 1500;

std::u16string s_figure;
HModel FigureModel(AgentId, uint32_t, uint32_t, bool, float* scale) {
    *scale = 1;
    const GrVector3 at{0, 0, 0};
    return ModelCreate(s_figure.c_str(), &at, MODEL_CREATE_SHOW_AT_ONCE | MODEL_CREATE_NO_IMPOSTOR, nullptr);
}
const char16_t* Name(AgentId) { return u"\x0108\x0101"; }

// The game camera the cinematic starts from: south of the actor, above it.
void AnswerCamera(uint32_t msgId, void* record) {
    if (msgId != UI_MSG_CAMERA_QUERY)
        return;
    auto* query = static_cast<UiMsgCameraQuery*>(record);
    const float eye[3] = {0, -400, -200}, lookAt[3] = {0, 0, -40};
    std::copy(eye, eye + 3, query->eye);
    std::copy(lookAt, lookAt + 3, query->lookAt);
    *query->fov = 1.0f;
}

// What the actor's view answered to the script's sequence.
int32_t s_played = -2;

// The world's services with the sound engine and the downloads, which this
// program does not start, left out.
CinematicCliServices WorldWithoutSound() {
    CinematicCliServices s = CinematicWorldServices();
    s.soundGetVolume = [](uint32_t) { return 1.0f; };
    s.soundSetVolume = [](uint32_t, float) {};
    s.soundSetTypeScale = [](uint32_t, float, uint32_t) {};
    s.soundPlay = [](uint32_t, uint32_t, const float*) { return uintptr_t(0); };
    s.soundSetHandleVolume = [](uintptr_t, float) {};
    s.soundStop = [](uintptr_t, uint32_t) {};
    s.soundSetValue = [](uint32_t, uint32_t) {};
    s.soundRegisterCallback = [](void (*)(uintptr_t), uint32_t) {};
    s.soundUnregisterCallback = [](uint32_t) {};
    s.downloadSetSuspended = [](bool) {};
    s.charPlaySpecial = [](uint32_t agent, uint32_t sequence, uint32_t loop, uint32_t variant) {
        s_played = AvCharPlaySpecial(agent, sequence, loop, variant);
    };
    return s;
}
CinematicCliServices s_services;

template <class TRecord>
void Deliver(TRecord msg, uint32_t id) {
    msg.id = id;
    const MsgHandler handler = CinematicMsgHandler(id);
    ASSERT_NE(handler, nullptr) << id;
    EXPECT_EQ(handler(&msg, nullptr), 1) << id;
}

// The sequence the actor plays: the first of the figure's that lasts long
// enough to be caught halfway.
uint32_t ActorSequence() {
    for (const CharAnimRow& row : g_charAnims)
        if (row.code1 < 0xFFFFFFFC)
            return AnimSequenceKey(row.code1, 'u');
    return 0;
}

class CineGoldenTest : public AvGoldenSceneTest {
protected:
    void SetUp() override {
        static std::once_flag s_once;
        std::call_once(s_once, [] { CinematicCliRegister(); });
        AvGoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        s_played = -2;
        s_services = WorldWithoutSound();
        CinematicCliSetServices(&s_services);
        CommCliSetBroadcastWatch(AnswerCamera);
        s_figure = FigurePath("actor", 0xFF3060D0);
        AvCharClient client{};
        client.createModel = FigureModel;
        client.agentName = Name;
        AvSetCharClient(&client);
        PostProcInit();
    }
    void TearDown() override {
        if (m_context) {
            CinematicCliGameDisconnected();
            PostProcShutdown();
        }
        CommCliSetBroadcastWatch(nullptr);
        CinematicCliSetServices(nullptr);
        AvGoldenSceneTest::TearDown();
    }

    // The views and the ground through the post-processing, seen as the
    // cinematic camera sees it.
    GlImage CinematicFrame(const float eye[3], const float lookAt[3], float fov) {
        const GrVector3 from{eye[0], eye[1], eye[2]}, to{lookAt[0], lookAt[1], lookAt[2]}, up{0, 0, -1};
        const GrVector3 ahead{to.x - from.x, to.y - from.y, to.z - from.z};
        ModelViewSet(&from, &ahead);
        AvSetCamera(from, to);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, 4000, float(m_width) / float(m_height),
                               GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &from, &to, &up);
        TArray<HGrModel> list;
        list.Add(HandleDuplicate(m_ground));
        AvRender(0, &list);
        GrModelListSetView(list.Count(), list.Ptr());
        PostProcRender(&list, nullptr, 1, avgolden::SKY);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        for (HGrModel model : list)
            HandleClose(model);
        return ImageOf(argb, m_width, m_height);
    }

    HGrModel m_ground = nullptr;
};

TEST_F(CineGoldenTest, AtItsKeyframeTheCameraFramesTheActorMidSequenceUnderTheTint) {
    MakeAgent(ACTOR, 0, 0, {0, -1});
    ASSERT_TRUE(AvCharCreate(ACTOR, 2));
    m_ground = Ground(0);
    AvFrameUpdate(0.05f);
    // The actor's texture in first, seen plainly (the tint below hides the
    // blue the wait looks for).
    FrameWhenDrawn({0, -300, -130}, {0, 0, -45}, {m_ground});
    const uint32_t sequence = ActorSequence();
    ASSERT_NE(sequence, 0u);

    // The script: the camera looks at the actor's point from 160 units,
    // south-west and 10 degrees up, and swings to the south-east over 1.5 s
    // with easing; the actor plays its sequence once from 1 s; the screen's
    // effects fade in at once and an orange tint (preset 5, 60 %, colours
    // at 40 %) is set.
    CineScriptWriter w;
    w.Position(CENTRE_TOKEN, 0, 0, -40)
        .Event(30, 1, 0, {CENTRE_TOKEN, 0})
        .Event(23, 1, 0, {160, 225, 10, 1})
        .Event(23, 1, KEYFRAME_MS, {160, 315, 10, 0x20})
        .Event(50, 1, 1000, {ACTOR_TOKEN, sequence})
        .Event(82, 1, 0, {0})
        .Event(86, 1, 0, {60, 40, 5})
        .Event(28, 1, 3000);
    for (const auto& chunk : w.Chunks()) {
        CinematicRecvChunk msg{};
        msg.bytesCount = uint32_t(chunk.size());
        std::copy(chunk.begin(), chunk.end(), msg.bytes);
        Deliver(msg, CINEMATIC_SMSG_CHUNK);
    }
    Deliver(CinematicRecvChunk{}, CINEMATIC_SMSG_CHUNK);
    CinematicRecvBind bind{};
    bind.token = ACTOR_TOKEN;
    bind.agent = ACTOR;
    std::char_traits<char16_t>::copy(bind.name, u"Actor", 6);
    Deliver(bind, CINEMATIC_SMSG_BIND);
    Deliver(CinematicRecvStart{}, CINEMATIC_SMSG_START);
    CinematicRecvPlayGroup group{};
    group.group = 1;
    Deliver(group, CINEMATIC_SMSG_PLAY_GROUP);
    ASSERT_TRUE(CinematicCliIsRunning());

    // Frames of 50 ms up to the keyframe, the views and the effects
    // advancing with the script.
    float eye[3] = {}, lookAt[3] = {}, fov = 0;
    uint32_t flags = 0;
    TArray<HGrModel> scratch;
    for (uint32_t ms = 50; ms <= KEYFRAME_MS; ms += 50) {
        CinematicCliUpdate(0.05f, eye, lookAt, &fov, &flags);
        ASSERT_FALSE(flags & CINEMATIC_UPDATE_ENDED) << ms;
        AvFrameUpdate(0.05f);
        PostProcUpdate(0.05f);
        AvRender(0.05f, &scratch);
        for (HGrModel model : scratch)
            HandleClose(model);
        scratch.SetCount(0);
    }
    scratch.Free();

    // The camera stands on its second keyframe: 160 units from the look-at
    // point, south-east of it and 10 degrees above.
    const float dx = eye[0] - lookAt[0], dy = eye[1] - lookAt[1], dz = eye[2] - lookAt[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 160.0f, 0.5f);
    EXPECT_NEAR(lookAt[0], 0.0f, 0.01f);
    EXPECT_NEAR(lookAt[1], 0.0f, 0.01f);
    EXPECT_NEAR(lookAt[2], -40.0f, 0.01f);
    EXPECT_GT(dx, 0.0f);
    EXPECT_LT(dy, 0.0f);
    EXPECT_NEAR(dx, -dy, 1.0f);
    EXPECT_LT(dz, 0.0f) << "above the point (z points down)";

    // The actor's view played the script's sequence, from 1 s: halfway
    // through its second.
    EXPECT_EQ(s_played, int32_t(sequence));

    // The frame at the keyframe: the golden picture.
    const GlImage image = CinematicFrame(eye, lookAt, fov);
    GlExpectGolden("cine_keyframe_actor_tinted", image);

    // The tint is what turns it orange: without it the same frame's ground
    // is greener and its sky bluer.
    PostProcSetTint(0, 0, 1);
    for (int frame = 0; frame < 60; ++frame)
        PostProcUpdate(0.05f);
    const GlImage plain = CinematicFrame(eye, lookAt, fov);
    auto warmth = [&](const GlImage& picture) {
        double sum = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x) {
                const uint32_t c = picture.At(x, y);
                sum += double(c >> 16 & 0xFF) - double(c & 0xFF);
            }
        return sum / double(m_width * m_height);
    };
    EXPECT_GT(warmth(image), warmth(plain) + 10) << warmth(image) << " " << warmth(plain);
}

}  // namespace
