// The scene of the agent views' golden pictures: a model context of its
// own on a test map, both agent worlds, the view manager started on a
// ground query and a broadcast the test names, figures written as
// character models with every character animation, a slab of ground, and
// frames drawn through the view manager on the Direct3D 9 back end, waited
// for until the figures' textures are in.
#pragma once

#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "engine/agent/agent_fixture.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharclient.h"
#include "engine/agentview/avview.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/golden/mdlgolden_fixture.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace avgolden {

constexpr uint32_t TEXTURE_SIZE = 32;
constexpr uint32_t SKY = 0xFF203040;
constexpr uint32_t GROUND = 0xFF587040;
constexpr uint32_t SKIN = 0xFFE8C0A0;

inline bool FlatGround(const PathPoint&, float, float* altitude, CVector3* normal) {
    *altitude = 0;
    if (normal)
        *normal = {0, 0, -1};
    return true;
}

inline void NoMessages(uint32_t, void*, void*) {}
inline void NoNotify(const AgentNotification&) {}
inline void Factory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = NoNotify;
    *object = nullptr;
}

// A TGA: the head's skin above, the body's colour below, top row first.
inline std::vector<uint8_t> FigureTga(uint32_t body) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = uint8_t(TEXTURE_SIZE);
    file[14] = uint8_t(TEXTURE_SIZE);
    file[16] = 32;
    file[17] = 8 | 0x20;
    for (uint32_t y = 0; y < TEXTURE_SIZE; ++y)
        for (uint32_t x = 0; x < TEXTURE_SIZE; ++x) {
            const uint32_t argb = y < TEXTURE_SIZE / 2 ? SKIN : body;
            file.insert(file.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
        }
    return file;
}

// Pixels of a strong blue or red body.
inline bool IsBlue(uint32_t c) { return (c & 0xFF) > 150 && (c >> 16 & 0xFF) < 100; }
inline bool IsRed(uint32_t c) { return (c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) < 100 && (c & 0xFF) < 100; }

}  // namespace avgolden

class AvGoldenSceneTest : public MdlGoldenSceneTest {
protected:
    // A derived test may name these before calling SetUp.
    AvGroundQueryFunc m_groundQuery = avgolden::FlatGround;
    AvBroadcastFunc m_broadcast = avgolden::NoMessages;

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
        AgentRegisterDef(ZV_AGENTDEF_CHAR, avgolden::Factory);
        AvSetGroundQuery(m_groundQuery);
        AvSetBroadcast(m_broadcast);
        AvInit();
    }
    void TearDown() override {
        if (m_context) {
            for (HModel model : m_models)
                HandleClose(model);
            m_models.clear();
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

    // Both copies of an agent at (x, y), facing along dir.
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

    // A character model of the body's colour with every character
    // animation, as a loose archive file; its path.
    std::u16string FigurePath(const std::string& name, uint32_t body) {
        const std::string dir = m_archive.Dir();
        const std::vector<uint8_t> tga = avgolden::FigureTga(body);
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

    // The figure's model, kept until the test ends.
    HModel Figure(const std::string& name, uint32_t body) {
        m_lastPath = FigurePath(name, body);
        const GrVector3 at{0, 0, 0};
        HModel model =
            ModelCreate(m_lastPath.c_str(), &at, MODEL_CREATE_SHOW_AT_ONCE | MODEL_CREATE_NO_IMPOSTOR, nullptr);
        EXPECT_EQ(ModelIsReady(model), 1u) << name;
        m_models.push_back(model);
        return model;
    }

    // The character client draws each agent as the figure file given for it
    // (FigurePath), names every agent alike and has player 1 as the local
    // player. An agent not listed gets the first listed figure.
    void UseFigureClient(std::map<AgentId, std::u16string> figures) {
        Figures() = std::move(figures);
        AvCharClient client{};
        client.createModel = [](AgentId agent, uint32_t, uint32_t, bool, float* scale) {
            *scale = 1;
            const auto found = Figures().find(agent);
            const std::u16string& path = found != Figures().end() ? found->second : Figures().begin()->second;
            const GrVector3 at{0, 0, 0};
            return ModelCreate(path.c_str(), &at, MODEL_CREATE_SHOW_AT_ONCE | MODEL_CREATE_NO_IMPOSTOR, nullptr);
        };
        client.agentName = [](AgentId) { return u"\x0108\x0101"; };
        client.localPlayerId = [] { return 1u; };
        AvSetCharClient(&client);
    }
    static std::map<AgentId, std::u16string>& Figures() {
        static std::map<AgentId, std::u16string> s_figures;
        return s_figures;
    }

    // A box of one colour in world space.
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

    // A slab of ground under the figures, turned onto the slope z = slope * x.
    HGrModel Ground(float slope) {
        HGrModel model = Box({-600, -600, 0}, {600, 600, 8}, avgolden::GROUND);
        const float n = std::sqrt(1 + slope * slope);
        const float row0[4] = {1 / n, 0, -slope / n, 0}, row1[4] = {0, 1, 0, 0}, row2[4] = {slope / n, 0, 1 / n, 0};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return model;
    }

    // One frame of the views and the extra models seen from eye.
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
        GrDeviceClear(m_gr, 3, &avgolden::SKY);
        GrDeviceRenderModels(m_gr, list.Count(), list.Ptr(), 0);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        for (HGrModel model : list)
            HandleClose(model);
        return ImageOf(argb, m_width, m_height);
    }

    // Frames until a blue figure (and a red one, when asked) shows: the file
    // layer reads the figures' textures meanwhile. The last frame after 20 s.
    GlImage FrameWhenDrawn(GrVector3 eye, GrVector3 target, const std::vector<HGrModel>& extra,
                           bool red = false) {
        GlImage image;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            GrTexturePollFiles();
            image = Frame(eye, target, extra);
            uint32_t blues = 0, reds = 0;
            for (uint32_t y = 0; y < m_height; ++y)
                for (uint32_t x = 0; x < m_width; ++x) {
                    blues += avgolden::IsBlue(image.At(x, y));
                    reds += avgolden::IsRed(image.At(x, y));
                }
            if ((blues > 20 && (!red || reds > 20)) || std::chrono::steady_clock::now() > until)
                return image;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    PropContext* m_context = nullptr;
    std::unique_ptr<CMapTestField> m_field;
    std::vector<HModel> m_models;
    std::u16string m_lastPath;
};
