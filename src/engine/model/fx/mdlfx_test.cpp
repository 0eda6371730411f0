// Animated model effects on the real graphics front end: visibility tracks,
// the batching of cloud steps, colour and material constant tracks, light
// animations, the ends of lightnings and streaks, cloth forces and the
// stopping of emitters, with content that names what is not there.
#include "engine/model/fx/mdlfx.h"

#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/gr/effects/grcloth.h"
#include "engine/gr/effects/grcloud.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/effects/grlightning.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/effects/grstreak.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/anim/mdlanimmodel.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/inst/mdllink.h"
#include "engine/model/anim/mdlseq.h"
#include "engine/model/materials/mdlmtlset.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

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
        geom.m_emitterCount += uint32_t(points.size());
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
    file.geom.m_lightCount = 1;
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

TEST_F(MdlFxTest, MaterialConstantsTakeTheirTrackOfEachKind) {
    CModelFile file = Base(0);
    // Four constants, one per kind of track (byte, scalar, colour, four
    // vector), and a fifth without a track.
    CModelGeometry& g = file.geom;
    const uint32_t kinds[5] = {0x2 | 0x4, 0x2, 0x4 | 0x1, 0, 0};
    for (uint32_t c = 0; c < 5; ++c)
        g.m_mtlConsts.push_back({kinds[c], 0xC0 + c, 0, 40 + c, "c" + std::to_string(c)});
    CModelSkeleton& s = file.skel;
    AddRecord(&s.byteKeyLists, KeyList(0xC0, {0, SECOND}, {0, 255}));
    Bytes scalars;
    Append32(scalars, std::bit_cast<uint32_t>(2.0f)), Append32(scalars, std::bit_cast<uint32_t>(4.0f));
    AddRecord(&s.keyLists85, KeyList(0xC1, {0, SECOND}, scalars));
    AddRecord(&s.keyLists80, KeyList(0xC2, {0, SECOND}, {0x33, 0x66, 0x99, 0xFF, 0x33, 0x66, 0x99, 0xFF}));
    Bytes wide;
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        Append32(wide, std::bit_cast<uint32_t>(f));
    AddRecord(&s.wideKeyLists, KeyList(0xC3, {0, SECOND}, wide));
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    // The geoset's material uses all five: what the material set of a
    // binary material with these constants holds.
    ModelMtlSet set;
    set.animConsts = {0, 1, 2, 3, 4};
    set.animRange = {{0, 5}};
    ModelMtlSet* own = model->m_iOpaqueMtls;
    model->m_iOpaqueMtls = &set;
    model->m_flags |= MODEL_FLAG_BINARY_MTLS;
    ModelTimeSet(7 * SECOND + SECOND / 2);   // the clock loops: halfway
    model->m_seq.time = SECOND;              // constant 2 follows the sequence: its end
    MtlConstsUpdate(model);
    const TArray<GrKeyedValue>& values = Submodel(model, 0).values;
    ASSERT_EQ(values.Count(), 5u);
    auto value = [&](uint32_t c) {
        std::array<float, 4> v;
        std::memcpy(v.data(), values[c].values, sizeof v);
        return v;
    };
    const float b = float(127) / 255.0f;
    EXPECT_EQ(values[0].key, 40u);
    EXPECT_EQ(value(0), (std::array<float, 4>{b, b, b, b}));
    EXPECT_EQ(value(1), (std::array<float, 4>{3, 3, 3, 3}));
    EXPECT_EQ(value(2), (std::array<float, 4>{0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1.0f}));
    EXPECT_EQ(value(3), (std::array<float, 4>{2, 3, 4, 5}));
    EXPECT_EQ(value(4), (std::array<float, 4>{0, 0, 0, 0}));
    model->m_iOpaqueMtls = own;
    HandleClose(handle);
}

TEST_F(MdlFxTest, LightAnimationsKeyColourIntensityAndRange) {
    CModelFile file = Base(0);
    CModelGeometry& g = file.geom;
    g.m_lightCount = 1;
    g.lights.assign(MDL_LIGHT_BYTES, 0);
    g.lights[1] = 0x10, g.lights[2] = 0x20, g.lights[3] = 0x30;
    PutF32(g.lights, 4, 1.0f), PutF32(g.lights, 8, 5.0f), PutF32(g.lights, 12, 50.0f);
    // Colour and far range keyed; the far range falls to 0 at the end.
    Bytes anim = Words({1, 0, 2, 0, 0, 2});
    Append32(anim, 0), Append32(anim, SECOND);
    for (uint8_t c : {0x00, 0x00, 0x00, 0xFF, 0x81, 0x40})
        anim.push_back(c);
    Append32(anim, 0), Append32(anim, SECOND);
    Append32(anim, std::bit_cast<uint32_t>(100.0f)), Append32(anim, std::bit_cast<uint32_t>(0.0f));
    AddRecord(&g.lightAnims, anim);
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    const CGrLight* light = IGrLightFromHandle(model->m_iLights[0]);
    LightAnimUpdate(model, SECOND / 2);
    // Halfway: 0x7F, 0x40, 0x20 truncated; red the first byte.
    EXPECT_FLOAT_EQ(light->m_diffuse[2], 0x7F / 255.0f);
    EXPECT_FLOAT_EQ(light->m_diffuse[1], 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(light->m_diffuse[0], 0x20 / 255.0f);
    EXPECT_FLOAT_EQ(light->m_nearDist, 5.0f);
    EXPECT_FLOAT_EQ(light->m_farDist, 50.0f);
    // A far range of 0 leaves the range as it was.
    LightAnimUpdate(model, SECOND);
    EXPECT_FLOAT_EQ(light->m_farDist, 50.0f);
    HandleClose(handle);

    // The same keys on a directional light: its colour follows them, and the
    // range its file and keys give it is not taken.
    g.lights[0] = 1;
    handle = CreateFile(file);
    model = Of(handle);
    light = IGrLightFromHandle(model->m_iLights[0]);
    ASSERT_EQ(light->m_type, GR_LIGHT_DIRECTIONAL);
    const float farBefore = light->m_farDist;
    LightAnimUpdate(model, SECOND / 2);
    EXPECT_FLOAT_EQ(light->m_diffuse[2], 0x7F / 255.0f);
    EXPECT_FLOAT_EQ(light->m_farDist, farBefore);
    HandleClose(handle);
}

// Lightning of one system: two sources and a target, on action points.
void AddLightning(CModelFile* file, uint32_t flags, const std::vector<uint32_t>& sources, uint32_t target) {
    CModelGeometry& g = file->geom;
    g.lightningCount = 1;
    g.lightnings.assign(MDL_LIGHTNING_BYTES, 0);
    Put32(g.lightnings, 0, flags);
    PutF32(g.lightnings, 8, 0.1f), PutF32(g.lightnings, 12, 0.2f);
    PutF32(g.lightnings, 16, 5.0f);
    Put32(g.lightnings, 20, 8);
    PutF32(g.lightnings, 28, 10.0f), PutF32(g.lightnings, 32, 2.0f), PutF32(g.lightnings, 36, 3.0f);
    Put32(g.lightnings, 40, uint32_t(sources.size())), Put32(g.lightnings, 44, 1);
    g.lightningSourceCount = uint32_t(sources.size());
    g.lightningSources.assign(sources.size() * MDL_LIGHTNING_SOURCE_BYTES, 0);
    for (size_t k = 0; k < sources.size(); ++k) {
        Put32(g.lightningSources, k * MDL_LIGHTNING_SOURCE_BYTES, sources[k]);
        PutF32(g.lightningSources, k * MDL_LIGHTNING_SOURCE_BYTES + 8, 0.1f);
    }
    g.lightningTargetCount = 1;
    g.lightningTargets.assign(MDL_LIGHTNING_TARGET_BYTES, 0);
    Put32(g.lightningTargets, 0, target);
}

TEST_F(MdlFxTest, LightningEndsFollowTheirActionPointsOrTheModelsPoints) {
    CModelFile file = Base(3);
    AddLightning(&file, 0x1, {2, 9}, 1);
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    Place(model);
    const float target[4] = {7, 8, 9, 0};
    std::memcpy(model->m_params[MODEL_PARAM_LIGHTNING_TARGET], target, sizeof target);
    LogCapture log;
    LightningStep(model, 1000);
    LightningStep(model, 1000);
    const CGrLightning* l = IGrLightningFromHandle(model->m_iLightnings[0]);
    EXPECT_EQ(l->m_sources[0].position.x, 2.0f);
    EXPECT_EQ(l->m_sources[1].position.x, -100.0f) << "a source on a point that is not there stays";
    EXPECT_EQ(l->m_targets[0].position.x, 1.0f);
    EXPECT_EQ(l->m_targets[0].position.z, 9.0f) << "the height of the target point";
    size_t refused = 0;
    for (const std::u16string& line : log.Texts())
        refused += line.find(u"lightning source action point 9") != std::u16string::npos;
    EXPECT_EQ(refused, 1u) << "logged once";

    // With flag 1 every end sits at the model's points.
    model->m_geom->m_geom.lightnings[0] = 0x2;
    const float source[4] = {-3, -4, -5, 0};
    std::memcpy(model->m_params[MODEL_PARAM_LIGHTNING_SOURCE], source, sizeof source);
    LightningStep(model, 1000);
    EXPECT_EQ(l->m_sources[0].position.y, -4.0f);
    EXPECT_EQ(l->m_targets[0].position.y, 8.0f);
    HandleClose(handle);
}

TEST_F(MdlFxTest, StreaksTrailTheirActionPointsAndSkipMissingOnes) {
    CModelFile file = Base(2);
    CModelGeometry& g = file.geom;
    g.streakSystemCount = 1;
    g.m_streakCount = 2;
    g.streakSystems.assign(MDL_STREAK_SYSTEM_BYTES, 0);
    g.streakEmitters.assign(2 * MDL_STREAK_EMITTER_BYTES, 0);
    for (uint32_t e = 0; e < 2; ++e) {
        const size_t at = e * MDL_STREAK_EMITTER_BYTES;
        Put32(g.streakEmitters, at + 8, e);   // its place in the system
        Put32(g.streakEmitters, at + 12, 0), Put32(g.streakEmitters, at + 16, e ? 5 : 1);
        PutF32(g.streakEmitters, at + 20 + 8, 1.0f);   // the first end vector (0, 0, 1)
        PutF32(g.streakEmitters, at + 68, 1.0f), PutF32(g.streakEmitters, at + 72, 0.05f);
        PutF32(g.streakEmitters, at + 76, 1.0f);
    }
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model->m_grModel, 0);
    Place(model);
    EXPECT_EQ(model->m_streakEnds[0].ends[0].z, 1.0f);
    LogCapture log;
    StreaksStep(model, 1000);
    const CGrStreak* s = IGrStreakFromHandle(model->m_iStreaks[0]);
    EXPECT_EQ(s->m_emitters[0].first, 0u);
    EXPECT_EQ(s->m_emitters[0].lastTop.x, 0.0f);
    EXPECT_EQ(s->m_emitters[0].lastBottom.x, 1.0f);
    EXPECT_EQ(s->m_emitters[1].first, 1u) << "an end on a point that is not there: not fed";
    EXPECT_TRUE(log.Saw(u"streak action point 5"));
    HandleClose(handle);
}

TEST_F(MdlFxTest, ActionPointsCarryTheirLinkedModelsEmittersAndLights) {
    CModelFile file = Base(2);
    AddCloud(&file, 1.0f, {1});
    CModelGeometry& g = file.geom;
    // Three lights: directional, point, and a type the build makes a point
    // light too (a direction would be refused by a point light).
    g.m_lightCount = 3;
    g.lights.assign(3 * MDL_LIGHT_BYTES, 0);
    for (uint32_t i = 0; i < 3; ++i) {
        g.lights[i * MDL_LIGHT_BYTES] = uint8_t(i == 0 ? 1 : i == 1 ? 0 : 2);
        PutF32(g.lights, i * MDL_LIGHT_BYTES + 16, 1.0f);   // (1, 0, 0)
    }
    HModel parentHandle = CreateFile(file, u"parent.mdl");
    HModel linkedHandle = CreateFile(Base(0), u"linked.mdl");
    HModel placedHandle = CreateFile(Base(0), u"placed.mdl");
    CModel* parent = Of(parentHandle);
    MdlLink(parent, 0xAB01, Of(linkedHandle), 0);
    MdlLink(parent, 0xAB01, Of(placedHandle), MODEL_LINK_WORLD_PLACED);

    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(parent->m_grModel, 0);
    // The geo anim's frame: moved to x = 10 and turned a quarter about z.
    const float rows[3][4] = {{0, -1, 0, 10}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    GrTransformAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    MdlFxRunning running;
    ActionPointsPlace(parent, 2, &running);
    for (uint32_t light = 0; light < 3; ++light)
        GeoanimLightPlace(parent, light);
    EXPECT_EQ(running.actionPoint, 2u);
    EXPECT_EQ(running.emitter, 1u);

    const CModelActionPoint& point = parent->m_actionPoints[1];
    EXPECT_EQ(point.position.x, 10.0f);
    EXPECT_EQ(point.position.y, 1.0f);
    EXPECT_EQ(point.direction.x, -1.0f);
    EXPECT_EQ(point.key, 0xAB01);
    EXPECT_EQ(Of(linkedHandle)->m_position.x, 1.0f) << "in the action point's frame";
    const CModel* placed = Of(placedHandle);
    EXPECT_EQ(placed->m_position.y, 1.0f);
    EXPECT_EQ(placed->m_forward.x, -1.0f);
    EXPECT_EQ(placed->m_up.z, -1.0f);
    EXPECT_TRUE(placed->m_flags & MODEL_FLAG_ORIENTED);
    // The emitter's frame relative to slot 0 (the identity here).
    const GrMatrix& emitter = Cloud(parent, 0)->m_emitters[0].transform;
    EXPECT_EQ(emitter.m[0][3], 10.0f);
    EXPECT_EQ(emitter.m[1][3], 1.0f);
    // The lights in the world: a direction turned, positions moved too.
    const CGrLight* lights[3] = {IGrLightFromHandle(parent->m_iLights[0]), IGrLightFromHandle(parent->m_iLights[1]),
                                 IGrLightFromHandle(parent->m_iLights[2])};
    EXPECT_NEAR(lights[0]->m_vector[1], 1.0f, 0.01f);
    EXPECT_EQ(lights[1]->m_vector[0], 10.0f);
    EXPECT_EQ(lights[2]->m_vector[1], 1.0f);
    // A geo anim's light the geometry does not have is passed over.
    LogCapture log;
    GeoanimLightPlace(parent, 3);
    EXPECT_TRUE(log.Saw(u"light 3"));

    MdlUnlink(parent, 0xAB01, Of(linkedHandle));
    MdlUnlink(parent, 0xAB01, Of(placedHandle));
    HandleClose(placedHandle);
    HandleClose(linkedHandle);
    HandleClose(parentHandle);
}

// A cloth over a 2 × 2 grid of one group on transform 0, material 0.
Bytes ClothRecord(float weight, uint8_t rigidness) {
    CMdlCompactCloth cloth;
    MdlBuildGridCloth(&cloth, 2, 2);
    cloth.a = {1};
    cloth.b = {0};
    cloth.values.assign(cloth.lockCount, 0);
    Bytes compact, full;
    MdlWriteCompactCloth(cloth, &compact);
    const uint8_t* in = compact.data();
    EXPECT_TRUE(MdlDecompCloths(&in, compact.data() + compact.size(), 1, &full));
    Put32(full, 8, 0);   // the material
    PutF32(full, 13, weight);
    full[17] = rigidness;
    return full;
}

struct ClothCase {
    const char* name;
    float weight;
    uint8_t rigidness;
    bool moves;       // the free row falls
    const char16_t* logged;
};

TEST_F(MdlFxTest, ClothsFallUnderTheirWeightAndRefuseWhatWouldBreakTheStep) {
    const ClothCase cases[] = {
        {"weighted", 0.5f, 4, true, nullptr},
        {"no weight: neither wind nor gravity, no division by zero", 0.0f, 4, false, nullptr},
        {"a negative weight", -1.0f, 4, false, u"cloth weight 0"},
        {"rigidness 0", 0.5f, 0, false, u"cloth rigidness 0"},
        {"rigidness 32", 0.5f, 32, false, u"cloth rigidness 32"},
    };
    const GrVector3 wind{300, 0, 0};
    ModelSetWind(&wind);
    for (const ClothCase& c : cases) {
        SCOPED_TRACE(c.name);
        CModelFile file = Base(0);
        file.geom.cloths = ClothRecord(c.weight, c.rigidness);
        file.geom.clothCount = 1;
        HModel handle = CreateFile(file);
        CModel* model = Of(handle);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model->m_grModel, 0);
        LogCapture log;
        const CGrCloth* cloth = IGrClothFromHandle(model->m_iCloths[0]);
        for (int i = 0; i < 4; ++i)
            ClothStep(model, SECOND / 30, 0);
        const std::vector<GrVector3>& at = cloth->m_cps[0].curr;
        bool finite = true, moved = false;
        for (size_t v = 0; v < at.size(); ++v) {
            finite = finite && std::isfinite(at[v].x) && std::isfinite(at[v].y) && std::isfinite(at[v].z);
            moved = moved || at[v].z > 0.001f;
        }
        EXPECT_TRUE(finite);
        EXPECT_EQ(moved, c.moves);
        if (c.logged) {
            EXPECT_TRUE(log.Saw(c.logged));
        }
        HandleClose(handle);
    }
}

TEST_F(MdlFxTest, ClothsTakeTheReducedLevelWithTheModelsDetailWhenAllowed) {
    CModelFile file = Base(0);
    file.geom.cloths = ClothRecord(0.5f, 4);
    file.geom.clothCount = 1;
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    const CGrCloth* cloth = IGrClothFromHandle(model->m_iCloths[0]);
    ASSERT_EQ(cloth->m_numLodLevels, 2u);
    model->m_lodFlags = (model->m_lodFlags & ~MODEL_LOD_LEVEL_MASK) | 4;
    ClothStep(model, 0, 0);
    EXPECT_EQ(cloth->m_lodLevel, 0u) << "not allowed";
    ClothStep(model, 0, 1);
    EXPECT_EQ(cloth->m_lodLevel, 1u);
    EXPECT_TRUE(model->m_lodFlags & 0x8);
    model->m_lodFlags = (model->m_lodFlags & ~MODEL_LOD_LEVEL_MASK) | 1;
    ClothStep(model, 0, 1);
    EXPECT_EQ(cloth->m_lodLevel, 0u);
    EXPECT_FALSE(model->m_lodFlags & 0x8);
    HandleClose(handle);
}

TEST_F(MdlFxTest, ThePoseWalkPlacesTheLightAndWhatRidesTheActionPoints) {
    CModelFile file = Base(2);
    AddCloud(&file, 1.0f, {1});
    // The geo anim stands at (0, 0, 5) and carries a point light at its
    // origin besides its two action points.
    std::vector<MdlTestGeoAnim> rig(1);
    rig[0].flags = MDL_GEOANIM_LIGHT | 2u << MDL_GEOANIM_ACTION_POINT_SHIFT;
    rig[0].translation = {{0, {0, 0, 5}}, {SECOND, {0, 0, 5}}};
    MdlTestSetGeoAnims(&file.skel, rig);
    file.geom.m_lightCount = 1;
    file.geom.lights.assign(MDL_LIGHT_BYTES, 0);
    HModel handle = CreateFile(file);
    CModel* model = Of(handle);
    // The update stores the placement in slot 0 before it poses.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model->m_grModel, 0);
    SkelPose(model, 0);
    EXPECT_EQ(model->m_actionPoints[1].position.x, 1.0f);
    EXPECT_EQ(model->m_actionPoints[1].position.z, 5.0f);
    EXPECT_EQ(model->m_actionPoints[1].key, 0xAB01);
    EXPECT_EQ(IGrLightFromHandle(model->m_iLights[0])->m_vector[2], 5.0f);
    EXPECT_EQ(Cloud(model, 0)->m_emitters[0].transform.m[2][3], 5.0f);
    HandleClose(handle);
}

TEST_F(MdlFxTest, ATemporaryChildWithALoopingEmitterEndsAndLeavesItsParent) {
    // The child plays its second once while its cloud emits for ever; the
    // parent loops.
    CModelFile file = Base(1);
    AddCloud(&file, 0.05f, {0});
    file.geom.m_geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    HModel parentHandle = CreateFile(Base(1), u"parent.mdl");
    HModel childHandle = CreateFile(file, u"child.mdl");
    CModel* parent = Of(parentHandle);
    MdlLink(parent, 0xAB00, Of(childHandle), MODEL_LINK_TEMPORARY | MODEL_LINK_NO_SEQ);
    MdlSeqPlayId(Of(childHandle), 10, MDL_SEQ_ONCE | MDL_SEQ_CUT);
    const CGrCloud* cloud = Cloud(Of(childHandle), 0);
    HandleClose(childHandle);   // the link holds it now
    TArray<HGrModel> list;
    uint32_t frames = 0, stopped = 0;
    bool emitted = false;
    for (; frames < 300 && parent->m_linkCount; ++frames) {
        if (!stopped && ((*parent->m_actionPoints[0].children)[0]->m_flags & MODEL_FLAG_EMITTERS_STOPPING))
            stopped = frames;
        emitted = emitted || !cloud->m_particleArray.empty();
        list.SetCount(0);
        ModelAnimate(parentHandle, 0.01f, &list, 0);
        ModelAdvanceTime(0.01f);
    }
    EXPECT_TRUE(emitted);
    EXPECT_EQ(parent->m_linkCount, 0) << "still linked after " << frames << " frames";
    // Its sequence ends after a second; its particles live 0.05 s more.
    EXPECT_NEAR(stopped, 100, 3);
    EXPECT_LE(frames, stopped + 10);
    EXPECT_EQ(MdlLiveModelCount(), 1u);
    HandleClose(parentHandle);
}

}  // namespace
