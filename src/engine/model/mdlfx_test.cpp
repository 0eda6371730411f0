// Animated model effects on the real graphics front end: visibility tracks,
// the batching of cloud steps, colour and material constant tracks, light
// animations, the ends of lightnings and streaks, cloth forces and the
// stopping of emitters, with content that names what is not there.
#include "engine/model/mdlfx.h"

#include "base/rtl/log_testing.h"
#include "core/endian/endian.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlanim_fixture.h"
#include "engine/model/mdlanim_testing.h"
#include "engine/model/mdllink.h"

#include <bit>
#include <cmath>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4)
        b.resize(at + 4);
    EndianStore32(b.data() + at, v);
}
void PutF32(Bytes& b, size_t at, float f) { Put32(b, at, std::bit_cast<uint32_t>(f)); }
void Append32(Bytes& b, uint32_t v) { Put32(b, b.size(), v); }
void AddRecord(CMdlRecordList* list, const Bytes& record) {
    list->offsets.push_back(uint32_t(list->bytes.size()));
    list->bytes.insert(list->bytes.end(), record.begin(), record.end());
}
// A key list {key, n}, then the n times, then the n values.
Bytes KeyList(uint32_t key, const std::vector<int32_t>& times, const Bytes& values) {
    Bytes b;
    Append32(b, key);
    Append32(b, uint32_t(times.size()));
    for (int32_t t : times)
        Append32(b, uint32_t(t));
    b.insert(b.end(), values.begin(), values.end());
    return b;
}
Bytes Words(const std::vector<uint32_t>& words) {
    Bytes b;
    for (uint32_t w : words)
        Append32(b, w);
    return b;
}

constexpr int32_t SECOND = MODEL_TIME_PER_SECOND;

class MdlFxTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        ModelTimeSet(0);
        const GrVector3 still{0, 0, 0};
        ModelSetWind(&still);
    }

    // The minimal model whose one geo anim carries points action points,
    // point i at (i, 0, 0), playing one sequence of a second.
    static CModelFile Base(uint32_t points) {
        CModelFile file;
        MdlBuildMinimal(&file);
        CModelSkeleton& skel = file.skel;
        skel.sequences.clear();
        MdlTestAddSequence(&skel, 10, 0, SECOND);
        std::vector<MdlTestGeoAnim> rig(1);
        rig[0].flags = points << MDL_GEOANIM_ACTION_POINT_SHIFT;
        MdlTestSetGeoAnims(&skel, rig);
        skel.actionPointCount = points;
        skel.actionPoints.assign(points * MDL_ACTION_POINT_BYTES, 0);
        for (uint32_t i = 0; i < points; ++i) {
            uint8_t* record = skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i;
            EndianStore32(record, 0xAB00 + i);
            EndianStore32(record + 4, std::bit_cast<uint32_t>(float(i)));
        }
        return file;
    }
    // One cloud of material 0 on transform 0 whose particles live life
    // seconds, with one emitter on each of the action points.
    static void AddCloud(CModelFile* file, float life, const std::vector<uint32_t>& points) {
        CModelGeometry& geom = file->geom;
        const size_t at = geom.clouds.size();
        geom.clouds.resize(at + MDL_CLOUD_BYTES);
        PutF32(geom.clouds, at + 16, 1.0f);
        PutF32(geom.clouds, at + 52, life), PutF32(geom.clouds, at + 56, life);
        Put32(geom.clouds, at + 80, uint32_t(points.size()));
        for (uint32_t k = 0; k < points.size(); ++k) {
            Bytes emitter(MDL_CLOUD_EMITTER_BYTES, 0);
            Put32(emitter, 16, points[k]);
            PutF32(emitter, 24, 0.001f);   // a particle a millisecond
            PutF32(emitter, 72, 1.0f), PutF32(emitter, 76, 1.0f);
            geom.cloudEmitters.insert(geom.cloudEmitters.end(), emitter.begin(), emitter.end());
            geom.emitterCloud.push_back(uint8_t(geom.cloudCount));
            geom.emitterOrdinal.push_back(uint8_t(k));
        }
        geom.cloudEmitterCount += uint32_t(points.size());
        ++geom.cloudCount;
    }
    static HModel CreateFile(const CModelFile& file, const char16_t* name = u"fx.mdl") {
        CMdlGeometryRecord* geom = MdlGeometryRecordCreate(name);
        CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(name);
        geom->m_geom = file.geom;
        skel->m_skel = file.skel;
        const GrVector3 at{0, 0, 0};
        HModel model = ModelCreateFromRecords(geom, skel, &at, 0, nullptr);
        EXPECT_TRUE(Of(model)->m_flags & MODEL_FLAG_VALID);
        return model;
    }
    // The pose walk's part: the action points with the identity current.
    static void Place(CModel* model) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        MdlFxRunning running;
        ActionPointsPlace(model, model->m_actionPoints.Count(), &running);
    }
    static const GrSubmodel& Submodel(const CModel* model, uint32_t i) {
        return IGrModelFromHandle(model->m_grModel)->m_submodel[i];
    }
    static CGrCloud* Cloud(const CModel* model, uint32_t i) { return IGrCloudFromHandle(model->m_iClouds[i].cloud); }
};

// A skeleton vis track {id, n, phase} and its key times.
Bytes VisTrack(uint32_t id, uint32_t phase, const std::vector<int32_t>& keys) {
    Bytes b = Words({id, uint32_t(keys.size()), phase});
    for (int32_t k : keys)
        Append32(b, uint32_t(k));
    return b;
}
// A geometry vis track: the objects {type, index} it switches.
Bytes VisObjects(const std::vector<std::pair<uint32_t, uint32_t>>& objects) {
    Bytes b = Words({uint32_t(objects.size())});
    for (auto [type, index] : objects)
        Append32(b, type), Append32(b, index);
    return b;
}

TEST_F(MdlFxTest, VisTracksSwitchTheirObjectsWhenTheKeysSaySo) {
    CModelFile file = Base(2);
    AddCloud(&file, 1.0f, {0});
    file.geom.lightCount = 1;
    file.geom.lights.assign(MDL_LIGHT_BYTES, 0);
    // Track 0 flips at 0.5 s: the geoset and the cloud. Track 1 has no keys
    // and phase 0: never on, so its action point goes off at once. Track 2
    // (id 7) keyed on from the start, but its id bit is cleared below.
    file.skel.m_visTrackCount = 3;
    AddRecord(&file.skel.visTracks, VisTrack(0, 0, {0, SECOND / 2}));
    AddRecord(&file.skel.visTracks, VisTrack(1, 0, {}));
    AddRecord(&file.skel.visTracks, VisTrack(7, 1, {0, SECOND / 2}));
    AddRecord(&file.geom.visTracks, VisObjects({{0, 0}, {2, 0}}));
    AddRecord(&file.geom.visTracks, VisObjects({{3, 1}}));
    AddRecord(&file.geom.visTracks, VisObjects({{1, 0}}));
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    GrLightEnable(model->m_iLights[0]);

    // At 0 the key index is 0, equal to track 0's phase: off.
    VisTracksUpdate(model);
    EXPECT_EQ(Submodel(model, 0).visible, 0u);
    EXPECT_EQ(model->m_iClouds[0].on, 0);
    EXPECT_EQ(model->m_actionPoints[1].on, 0);
    EXPECT_EQ(model->m_actionPoints[0].on, 1);
    EXPECT_EQ(model->m_visOn & 0x3u, 0u);
    // Track 2 is on (index 0 differs from phase 1): it already counts as
    // on, so its light is left alone.
    EXPECT_EQ(IGrLightFromHandle(model->m_iLights[0])->m_enabled, 1u);

    model->m_seq.time = SECOND / 2;
    VisTracksUpdate(model);
    EXPECT_EQ(Submodel(model, 0).visible, 1u);
    EXPECT_EQ(model->m_iClouds[0].on, 1);
    EXPECT_EQ(model->m_actionPoints[1].on, 0) << "a track without keys stays off";
    // Track 2 is now off by its keys: its light goes out.
    EXPECT_EQ(IGrLightFromHandle(model->m_iLights[0])->m_enabled, 0u);

    // With track 2's id bit clear the track counts as off whatever its keys.
    model->m_seq.time = 0;
    model->m_visMask &= ~(1u << 7);
    VisTracksUpdate(model);
    EXPECT_EQ(IGrLightFromHandle(model->m_iLights[0])->m_enabled, 0u);
    HandleClose(handle);
}

TEST_F(MdlFxTest, ContentThatNamesMissingVisObjectsIsSkippedAndLogged) {
    CModelFile file = Base(1);
    file.skel.m_visTrackCount = 1;
    AddRecord(&file.skel.visTracks, VisTrack(0, 0, {}));
    AddRecord(&file.geom.visTracks, VisObjects({{0, 0}}));
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    // What the validator would refuse, reached by a geometry whose tracks
    // do not fit the skeleton it plays: every kind out of range, and a type
    // of no kind.
    CModelGeometry& geom = model->m_geom->m_geom;
    geom.visTracks = CMdlRecordList{};
    AddRecord(&geom.visTracks, VisObjects({{0, 5}, {1, 3}, {2, 1}, {3, 9}, {4, 2}, {5, 40}, {6, 0}, {0, 0}}));
    LogCapture log;
    VisTracksUpdate(model);
    VisTracksUpdate(model);
    EXPECT_EQ(Submodel(model, 0).visible, 0u) << "the one that is there is switched";
    EXPECT_TRUE(log.Saw(u"vis track submodel 5"));
    EXPECT_TRUE(log.Saw(u"vis track object type 6"));
    EXPECT_TRUE(log.Saw(u"vis track object 9"));
    const size_t lines = log.Lines().size();
    model->m_visOn |= 1;   // switch it again: the same faults log no more
    VisTracksUpdate(model);
    EXPECT_EQ(log.Lines().size(), lines);
    HandleClose(handle);
}

TEST_F(MdlFxTest, CloudsStepOnceFiveMillisecondsHaveGathered) {
    CModelFile file = Base(1);
    AddCloud(&file, 1.0f, {0});
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    Place(model);
    // Updated every 2 ms: the clouds step every third update with the sum.
    EXPECT_EQ(CloudsStep(model, 200), 1u);
    EXPECT_EQ(CloudsStep(model, 200), 1u);
    EXPECT_EQ(Cloud(model, 0)->m_started, 0) << "no step below 5 ms";
    EXPECT_EQ(model->m_cloudTime, 400);
    EXPECT_EQ(CloudsStep(model, 200), 1u);
    EXPECT_EQ(model->m_cloudTime, 0);
    EXPECT_EQ(Cloud(model, 0)->m_started, 1);
    ASSERT_FALSE(Cloud(model, 0)->m_particleArray.empty());
    EXPECT_NEAR(Cloud(model, 0)->m_particleArray[0].age, 0.006f, 1e-5f);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_CLOUDS_ALIVE);
    HandleClose(handle);
}

TEST_F(MdlFxTest, AnEmitterEmitsWhileItsSystemAndItsActionPointAreOn) {
    CModelFile file = Base(2);
    AddCloud(&file, 0.001f, {0, 1});
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    Place(model);
    EXPECT_EQ(CloudsStep(model, 1000), 1u);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_CLOUDS_ALIVE);
    model->m_actionPoints[0].on = 0;
    model->m_actionPoints[1].on = 0;
    // Particles of a millisecond are dead by the next step and nothing
    // emits: the clouds are no longer alive.
    EXPECT_EQ(CloudsStep(model, 1000), 0u);
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_CLOUDS_ALIVE);
    model->m_actionPoints[1].on = 1;
    model->m_iClouds[0].on = 0;
    EXPECT_EQ(CloudsStep(model, 1000), 0u);
    model->m_iClouds[0].on = 1;
    EXPECT_EQ(CloudsStep(model, 1000), 1u);
    HandleClose(handle);
}

TEST_F(MdlFxTest, ATemporaryModelWithALoopingEmitterEnds) {
    CModelFile file = Base(1);
    AddCloud(&file, 0.05f, {0});
    HModel parentHandle = CreateFile(file, u"parent.mdl");
    HModel childHandle = CreateFile(file, u"child.mdl");
    CModel* parent = Of(parentHandle);
    CModel* child = Of(childHandle);
    MdlLink(parent, 0xAB00, child, MODEL_LINK_TEMPORARY);
    Place(child);
    for (int i = 0; i < 10; ++i)
        CloudsStep(child, 1000);
    EXPECT_GT(ModelStopEmitters(parentHandle, 0), 0.0f);
    EXPECT_FALSE(Cloud(child, 0)->m_emitters.empty()) << "a query stops nothing";
    // Stopping reaches the linked child: its emitters go, so however long
    // it loops its particles die out and nothing remains.
    const float left = ModelStopEmitters(parentHandle, 1);
    EXPECT_GT(left, 0.0f);
    EXPECT_LE(left, 0.05f);
    EXPECT_TRUE(child->m_flags & MODEL_FLAG_EMITTERS_STOPPING);
    EXPECT_TRUE(Cloud(child, 0)->m_emitters.empty());
    uint32_t steps = 0;
    while (ModelStopEmitters(childHandle, 1) > 0 && steps < 100) {
        CloudsStep(child, 1000);
        ++steps;
    }
    EXPECT_LE(steps, 6u);
    EXPECT_EQ(CloudsStep(child, 1000), 0u);
    EXPECT_FALSE(child->m_flags & MODEL_FLAG_CLOUDS_ALIVE);
    MdlUnlink(parent, 0xAB00, child);
    HandleClose(childHandle);
    HandleClose(parentHandle);
}

TEST_F(MdlFxTest, ColourTracksColourTheSubmodelsOnTheClockOrTheSequence) {
    CModelFile file = Base(0);
    file.geom.m_layeredMtls[0].value = 0xC0105;
    file.geom.m_layeredMtls[0].pixelShaderId = 0;   // a track counts without a pixel shader
    // Red to blue at half alpha over a second (bytes blue, green, red, alpha).
    AddRecord(&file.skel.keyLists80, KeyList(0xC0105, {0, SECOND}, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}));
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    ASSERT_TRUE(model->m_flags & MODEL_FLAG_COLOR_TRACKS);
    // On the model clock the track loops: 3.5 s is halfway.
    ModelTimeSet(3 * SECOND + SECOND / 2);
    ColorsUpdate(model);
    EXPECT_EQ(Submodel(model, 0).color, 0xBF7F007Fu);
    // Faded to 51: the alpha scales by 0.2.
    model->m_alpha = 51;
    ModelTimeSet(0);
    ColorsUpdate(model);
    EXPECT_EQ(Submodel(model, 0).color, 0x33FF0000u);
    // A material whose second flag word has bit 2 follows the sequence.
    model->m_alpha = 255;
    model->m_geom->m_geom.m_layeredMtls[0].flags2 |= 0x4;
    model->m_seq.time = SECOND;
    ColorsUpdate(model);
    EXPECT_EQ(Submodel(model, 0).color, 0x800000FFu);
    // Kept opaque: the colours are never written.
    model->m_flags |= MODEL_FLAG_KEEP_OPAQUE_MTLS | MODEL_FLAG_COLORS_CHANGED;
    model->m_seq.time = 0;
    ColorsUpdate(model);
    EXPECT_EQ(Submodel(model, 0).color, 0x800000FFu);
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_COLORS_CHANGED);
    HandleClose(handle);
}

TEST_F(MdlFxTest, ASubmodelWithoutATrackTakesTheBaseColourWhenTheColourChanged) {
    CModelFile file = Base(0);
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    const uint32_t red = 0xFFFF0000;
    GrModelSetSubmodelColor(model->m_grModel, 0, &red);
    model->m_flags |= MODEL_FLAG_COLOR_TRACKS;
    ColorsUpdate(model);
    EXPECT_EQ(Submodel(model, 0).color, red) << "nothing changed";
    model->m_flags |= MODEL_FLAG_COLORS_CHANGED;
    model->m_alpha = 0x80;
    ColorsUpdate(model);
    EXPECT_EQ(Submodel(model, 0).color, 0x8066667Fu);
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_COLORS_CHANGED);
    HandleClose(handle);
}

}  // namespace
