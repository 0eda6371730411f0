// The instance build on the real graphics front end and its recording back
// end: the submodel list and its order, the effect objects and what the
// build hands them, the flags the creation flags and the content set, the
// placeholder for content the build cannot use, and destruction releasing
// every object it made.
#include "engine/model/inst/mdlinst.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/gr/effects/grcloth.h"
#include "engine/gr/effects/grclothmodel.h"
#include "engine/gr/materials/grmaterial_fixture.h"
#include "engine/gr/effects/grcloud.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/device/grid.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/effects/grlightning.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/effects/grstreak.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/debug/mdldebug.h"
#include "engine/model/inst/mdlinst_internal.h"
#include "engine/model/materials/mdlinstmtl.h"
#include "engine/model/inst/mdllink.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/compact/mdldecomp.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores at a byte offset and never grows the vector, so the block must already reach at + 4. That
// is why the record blocks below are assigned at full size, zero-filled, before their fields are
// put.
void Put32(Bytes& b, size_t at, uint32_t v) { EndianStore32(b.data() + at, v); }
// The float's bit pattern goes through the same endian store as an integer, so 1.0f is put as the
// word 0x3F800000.
void PutF32(Bytes& b, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, at, v);
}
// Grows first and then stores at the old end. Unlike Put32, this needs no block sized beforehand.
void Append32(Bytes& b, uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}
// The offset is the byte count before the append, so it has to be taken first. After a first
// record of 24 bytes the second one gets offset 24.
void AddRecord(CMdlRecordList* list, const Bytes& record) {
    list->offsets.push_back(uint32_t(list->bytes.size()));
    list->bytes.insert(list->bytes.end(), record.begin(), record.end());
}
// A key list: {key, n}, the n times, then the n values.
Bytes KeyList(uint32_t key, const std::vector<std::pair<int32_t, uint32_t>>& keys) {
    // Values are raw words: a colour is given as it is, a float as its bits. Two keys make six
    // words, 24 bytes: key, 2, both times, both values.
    Bytes b;
    Append32(b, key);
    Append32(b, uint32_t(keys.size()));
    for (auto [time, value] : keys)
        Append32(b, uint32_t(time));
    for (auto [time, value] : keys)
        Append32(b, value);
    return b;
}

// The recording sound system: every sound started, as a handle of its own.
struct SoundCall {
    // The path is copied into a string and the position by value, so a test can compare them after
    // the caller's buffers are gone.
    std::u16string path;
    uint32_t flags;
    GrVector3 position;
    float distanceFactor;
};
// At namespace scope because the service callbacks are lambdas without captures. SetUp empties it,
// and a test that creates a second model with sounds has to clear it itself.
std::vector<SoundCall> s_sounds;
std::vector<std::pair<uint32_t, int32_t>> s_params;
class CFakeSound : public CRefObject {};
const MdlSoundServices s_recordSound = {
    [](const char16_t* path, uint32_t flags, const GrVector3* position, float distanceFactor) -> HSound {
        // The position is dereferenced without a check: a sound started through these services
        // must come with one.
        s_sounds.push_back({path, flags, *position, distanceFactor});
        return HandleCreate(new CFakeSound, "HSound", HandleTag("asnd"), nullptr, nullptr);
    },
    [](HSound, uint32_t key, int32_t value) { s_params.push_back({key, value}); },
    [](HSound, const GrVector3*) -> uint32_t { return 1; },   // every sound plays on
};

// A full cloth record over a 2 × 2 grid of one group of one transform, on
// material 0; soft: every vertex has a group and the free ones soft locks.
Bytes ClothRecord(bool soft) {
    // The record is made by writing a compact cloth and expanding it again, so its layout is the
    // one the expansion produces and not bytes laid out by hand here.
    CMdlCompactCloth cloth;
    MdlBuildGridCloth(&cloth, 2, 2);
    cloth.a = {1};
    cloth.b = {0};
    if (soft) {
        cloth.flags |= 0x40;
        // Five entries of vertices make one vertex, so the division gives the vertex count. The
        // soft cloth needs a value for every vertex, the other only for the locked ones.
        cloth.values.assign(cloth.vertices.size() / 5, 0);
        cloth.weights = {{uint16_t(cloth.lockCount), 128}};
    } else {
        cloth.values.assign(cloth.lockCount, 0);
    }
    Bytes compact, full;
    MdlWriteCompactCloth(cloth, &compact);
    // The expansion moves the read pointer along and takes the end as its bound. The check is an
    // EXPECT because a gtest ASSERT can only be used in a function returning void.
    const uint8_t* in = compact.data();
    EXPECT_TRUE(MdlDecompCloths(&in, compact.data() + compact.size(), 1, &full));
    // Material 0 exists in every geometry the tests put this record in. The "cloth material" case
    // further down overwrites the same word with 2 to get a refusal.
    Put32(full, 8, 0);   // the material index word
    return full;
}

// A model with one of every part: two geosets (the second of three equal
// detail levels), two clouds of three emitters, a cloth, a lightning of two
// sources and a target, a streak system of two emitters, two lights and two
// sounds, one of them ambient.
void BuildEverything(CModelFile* file) {
    // The minimal model has to come first: the code below copies its first layer, layered material
    // and geoset, and edits its geo anim 0.
    MdlBuildMinimal(file);
    CModelGeometry& geom = file->geom;
    CModelSkeleton& skel = file->skel;
    geom.m_layers.push_back(geom.m_layers[0]);
    CModelLayeredMtl second = geom.m_layeredMtls[0];
    // The second material starts at the layer just appended, index 1. Inserting a layer before it
    // means moving this index too, as the coordinate set test does.
    second.firstLayer = 1;
    second.flags2 |= 0x1;   // a colour track
    // The key of the colour list added to keyLists80 at the end of this function. The second
    // streak emitter names the same key.
    second.value = 0xC0105;
    geom.m_layeredMtls.push_back(second);
    CModelGeoset flat = geom.geosets[0];
    flat.mtlIndex = 1;
    // Levels 1 and 2 repeat the index range of level 0. That makes the three levels equal, which
    // the test of shared graphics geosets depends on.
    for (uint32_t level = 1; level < 3; ++level) {
        flat.indexCount[level] = flat.indexCount[0];
        flat.indexStart[level] = flat.indexStart[0];
    }
    geom.geosets.push_back(flat);

    geom.cloudCount = 2;
    // The total over both clouds. It has to agree with the emitter counts in the cloud records, 2
    // + 1, and with the three emitter records below.
    geom.m_emitterCount = 3;
    geom.obstacleCount = 1;
    geom.clouds.assign(2 * MDL_CLOUD_BYTES, 0);
    for (uint32_t c = 0; c < 2; ++c) {
        const size_t at = c * MDL_CLOUD_BYTES;
        Put32(geom.clouds, at + 4, c ? 0 : 0xFFFFFFFF);   // the root slot, then transform 0
        Put32(geom.clouds, at + 8, c);                    // material
        PutF32(geom.clouds, at + 16, 2.0f);               // scale
        PutF32(geom.clouds, at + 52, 1.0f), PutF32(geom.clouds, at + 56, 2.0f);   // lifetime
        Put32(geom.clouds, at + 80, c ? 1 : 2);           // emitters
    }
    // The key of the float list added to keyLists84 below, whose values are the bits of 1.0f and
    // 2.0f.
    Put32(geom.clouds, 12, 0x5CA1E);   // cloud 0 ramps its scale
    // Only cloud 0 gets these words. Cloud 1 keeps zero columns, so the flipbook cases can give it
    // rows or a rate alone and expect a refusal.
    Put32(geom.clouds, 60, 4), Put32(geom.clouds, 64, 2), Put32(geom.clouds, 72, 8);
    PutF32(geom.clouds, 76, 10.0f);    // a 4 × 2 flipbook
    Put32(geom.clouds, 84, 1);         // one obstacle
    geom.obstaclePlanes.assign(MDL_OBSTACLE_PLANE_BYTES, 0);
    PutF32(geom.obstaclePlanes, 8, 1.0f);
    geom.obstacleDrags.assign(4, 0);
    geom.obstacleTypes = {GR_CLOUD_OBSTACLE_KILL};
    geom.cloudEmitters.assign(3 * MDL_CLOUD_EMITTER_BYTES, 0);
    // Three file kinds that the build turns into sphere, rectangle and sphere. The word at byte 20
    // of an emitter holds the kind, and the surface emitter test overwrites it.
    const uint32_t kinds[3] = {3, 4, 7};
    for (uint32_t e = 0; e < 3; ++e) {
        Put32(geom.cloudEmitters, e * MDL_CLOUD_EMITTER_BYTES + 16, e);   // the sort key
        Put32(geom.cloudEmitters, e * MDL_CLOUD_EMITTER_BYTES + 20, kinds[e]);
        PutF32(geom.cloudEmitters, e * MDL_CLOUD_EMITTER_BYTES + 24, 0.1f);
        PutF32(geom.cloudEmitters, e * MDL_CLOUD_EMITTER_BYTES + 72, 1.0f);
        PutF32(geom.cloudEmitters, e * MDL_CLOUD_EMITTER_BYTES + 76, 1.0f);
    }
    // For each emitter, the cloud it belongs to, then on the next line its place within that
    // cloud. Emitters 0 and 1 are the first and second of cloud 0, emitter 2 is the first of cloud
    // 1.
    geom.emitterCloud = {0, 0, 1};
    geom.emitterOrdinal = {0, 1, 0};

    geom.cloths = ClothRecord(false);
    geom.clothCount = 1;

    geom.lightningCount = 1;
    geom.lightningSourceCount = 2;
    geom.lightningTargetCount = 1;
    geom.lightnings.assign(MDL_LIGHTNING_BYTES, 0);
    Put32(geom.lightnings, 4, 1);   // material 1, which has a colour track
    PutF32(geom.lightnings, 8, 0.1f), PutF32(geom.lightnings, 12, 0.2f);
    PutF32(geom.lightnings, 16, 5.0f);
    Put32(geom.lightnings, 20, 8);   // segments
    PutF32(geom.lightnings, 28, 10.0f), PutF32(geom.lightnings, 32, 2.0f), PutF32(geom.lightnings, 36, 3.0f);
    // Two sources and one target, the same counts as the arrays hold. Raising the first to 3 is
    // how a later case asks for more sources than there are.
    Put32(geom.lightnings, 40, 2), Put32(geom.lightnings, 44, 1);
    geom.lightningSources.assign(2 * MDL_LIGHTNING_SOURCE_BYTES, 0);
    // The tests still expect a valid model with this source in it, so a kind the build does not
    // know must not lead to a refusal.
    Put32(geom.lightningSources, MDL_LIGHTNING_SOURCE_BYTES + 4, 9);   // an unknown kind
    Put32(geom.lightningSources, 20, 1), Put32(geom.lightningSources, MDL_LIGHTNING_SOURCE_BYTES + 20, 1);
    geom.lightningTargets.assign(MDL_LIGHTNING_TARGET_BYTES, 0);

    geom.streakSystemCount = 1;
    geom.m_streakCount = 2;
    geom.streakSystems.assign(MDL_STREAK_SYSTEM_BYTES, 0);
    Put32(geom.streakSystems, 8, 0xFFFFFFFF);
    // The word at byte 4 of each emitter, the system it belongs to, stays 0, which is the one
    // system here. A later case sets it to 1 to get a refusal.
    geom.streakEmitters.assign(2 * MDL_STREAK_EMITTER_BYTES, 0);
    for (uint32_t e = 0; e < 2; ++e) {
        Put32(geom.streakEmitters, e * MDL_STREAK_EMITTER_BYTES, 0xF9);   // only the low 3 bits pass
        PutF32(geom.streakEmitters, e * MDL_STREAK_EMITTER_BYTES + 68, 1.0f);
        PutF32(geom.streakEmitters, e * MDL_STREAK_EMITTER_BYTES + 72, 0.05f);
        PutF32(geom.streakEmitters, e * MDL_STREAK_EMITTER_BYTES + 76, 1.0f);
    }
    Put32(geom.streakEmitters, MDL_STREAK_EMITTER_BYTES + 80, 0xC0105);   // the second names the colour track

    geom.m_lightCount = 2;
    geom.lights.assign(2 * MDL_LIGHT_BYTES, 0);
    for (uint32_t i = 0; i < 2; ++i) {
        // The first byte is the light's type: 0 gives the point light, 1 the directional one.
        geom.lights[i * MDL_LIGHT_BYTES] = uint8_t(i);
        geom.lights[i * MDL_LIGHT_BYTES + 1] = 0xFF;
        PutF32(geom.lights, i * MDL_LIGHT_BYTES + 4, 1.0f);
    }
    // Light 1 keeps zeros in these two fields, so it shows what the build does when the file gives
    // no range.
    PutF32(geom.lights, 8, 10.0f), PutF32(geom.lights, 12, 400.0f);   // light 0 has a range

    // One action point, on geo anim 0.
    skel.actionPointCount = 1;
    skel.actionPoints.assign(MDL_ACTION_POINT_BYTES, 0);
    // The key by which the rebuild test links a child model to this action point.
    Put32(skel.actionPoints, 0, 0xAB01);
    // The shift binds tighter than the or, so this sets bit 8 and leaves the rest of the word as
    // the minimal model wrote it.
    EndianStore32(skel.geoAnims.fixed.data() + 12, EndianLoad32(skel.geoAnims.fixed.data() + 12) | 1 << 8);

    // This is the first record of the list, so its 1-based index is 1. That is the 1 the tests
    // expect for material 1 and for the second streak emitter, with 0 meaning no track.
    AddRecord(&skel.keyLists80, KeyList(0xC0105, {{0, 0xFFFF0000}, {50000, 0xFF0000FF}}));
    AddRecord(&skel.keyLists84, KeyList(0x5CA1E, {{0, 0x3F800000}, {100000, 0x40000000}}));
    // Two sound keys: one of sequence 0, then one ambient.
    skel.soundPaths.strings = {u"step.wav", u"sfx\\hum.wav"};
    skel.soundKeyCount = 2;
    // The layout is one sequence word per key, then the key records: 2 × 4 bytes followed by 2 ×
    // MDL_SOUND_KEY_BYTES.
    skel.sounds.assign(2 * (4 + MDL_SOUND_KEY_BYTES), 0);
    Put32(skel.sounds, 0, 0), Put32(skel.sounds, 4, MDL_SOUND_KEY_ANY_SEQUENCE);
    // Skips the two sequence words and the first key record to reach the second key, the ambient
    // one.
    uint8_t* ambient = skel.sounds.data() + 8 + MDL_SOUND_KEY_BYTES;
    // The index into soundPaths, so the ambient key plays the hum and not the step.
    EndianStore32(ambient + 4, 1);
    float factor = 0.5f;
    std::memcpy(ambient + 8, &factor, 4);
    // Positions are signed 16-bit values: -20 is stored as 0xFFEC and has to come back as -20.
    EndianStore16(ambient + 12, 10), EndianStore16(ambient + 14, uint16_t(-20)), EndianStore16(ambient + 16, 30);
}

// The records as the reader makes them from the file's bytes.
void ReadBack(const CModelFile& built, CModelFile* file) {
    // Goes through the writer and the reader, so the content must pass the reader's own checks.
    // Tests that hand a built file straight to Create skip this and bring their content to the
    // build unread.
    Bytes bytes;
    MdlWriteFile(built, CMdlFileExtras{}, &bytes);
    uint32_t failed = 0;
    ASSERT_EQ(MdlFileRead(file, bytes.data(), uint32_t(bytes.size()), u"test", &failed), 0u) << "chunk " << failed;
}

uint32_t LiveDynamics() {
    uint32_t live = 0;
    // Tries the ids 1 to 1023 one by one and adds 1 for each valid one. An object with a higher id
    // would not be counted, so the tests have to stay below that.
    for (uint32_t id = 1; id < 1024; ++id)
        live += GrIdMgr(DDI_ID_DYNASET)->IsValid(id);
    return live;
}

// A count of the graphics objects alive at one moment. Comparing two of them as a whole also
// compares the materials, which TearDown leaves to the base fixture.
struct Live {
    uint32_t geosets, models, lights, dynamics, materials;
    bool operator==(const Live&) const = default;
};
uint32_t LiveLights() {
    uint32_t live = 0;
    const TList<CGrLight>& lights = IGrLightGetLive();
    for (const CGrLight* light = lights.Head(); light; light = lights.Next(light))
        ++live;
    return live;
}

Live CountLive() {
    // The initialisers follow the order of the fields. All are uint32_t, so two swapped ones would
    // still compile and only make the test messages misleading.
    return {IGrGeosetLiveCount(), IGrModelLiveCount(), LiveLights(), LiveDynamics(), IGrMaterialGetCounts().materials};
}

// The real front end on the recording back end, whose fixture checks at the
// end that every texture and material the test made is gone.
class MdlInstTest : public GrMaterialTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up before the device is created on top of it.
        GrMaterialTest::SetUp();
        GrRegisterAll();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        GrDeviceSetMode(m_gr, 2);
        // Drops whatever an earlier test left behind, so the record and model counts start from
        // zero.
        ModelShutdown();
        // With this off, records go when their last model does. The tests that count geosets and
        // records after closing a handle depend on it.
        ModelKeepUnusedFiles(false);
        s_sounds.clear();
        s_params.clear();
        MdlSoundSet(&s_recordSound);
        // Taken last, so anything the device itself keeps alive is part of the baseline and not
        // mistaken for a leak.
        m_before = CountLive();
    }
    void TearDown() override {
        MdlSoundSet(nullptr);
        // Has to come before the counts: it lets go of what is still cached, and only then must
        // everything be back at the baseline.
        ModelShutdown();
        EXPECT_EQ(MdlLiveModelCount(), 0u);
        EXPECT_EQ(MdlRecordCount(), 0u);
        const Live after = CountLive();
        EXPECT_EQ(after.geosets, m_before.geosets);
        EXPECT_EQ(after.models, m_before.models);
        EXPECT_EQ(after.lights, m_before.lights);
        EXPECT_EQ(after.dynamics, m_before.dynamics);
        GrDeviceFlush(m_gr);
        // The device is closed before the base fixture tears down, so nothing it held can still
        // count as a live texture or material there.
        HandleClose(m_gr);
        GrMaterialTest::TearDown();
    }

    // A model of the file under the name; the records are the caller's
    // until the model holds them.
    HModel Create(const CModelFile& file, const char16_t* name = u"Art\\Props\\lamp.mdl", uint32_t flags = 0,
                  const HGrTexture* blits = nullptr) {
        // Each call makes a new pair of records, so two models made this way share nothing. Tests
        // that need sharing make the pair themselves and pass it twice.
        CMdlGeometryRecord* geom = MdlGeometryRecordCreate(name);
        CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(name);
        geom->m_geom = file.geom;
        skel->m_skel = file.skel;
        // Not the origin, so that a test can tell a position in model space from one in the world.
        const GrVector3 at = {100, 200, 300};
        return ModelCreateFromRecords(geom, skel, &at, flags, blits);
    }
    // The usual way to a valid model: the full content, written and read back, under a name with a
    // directory that relative sound paths can be resolved against.
    HModel CreateEverything(uint32_t flags = 0, const char16_t* name = u"Art\\Props\\lamp.mdl") {
        CModelFile built, file;
        BuildEverything(&built);
        ReadBack(built, &file);
        return Create(file, name, flags);
    }
    // Gives a borrowed pointer and adds no reference, so it is good only while something else,
    // usually the handle, keeps the model alive.
    static CModel* Model(HModel handle) {
        return static_cast<CModel*>(HandleGetObject(handle, MODEL_HANDLE_TAG));
    }

    Live m_before{};
    HGrDevice m_gr = nullptr;
};

TEST_F(MdlInstTest, SubmodelsFollowGeosetsCloudsClothsLightningsStreaks) {
    HModel handle = CreateEverything();
    CModel* model = Model(handle);
    ASSERT_TRUE(model->m_flags & MODEL_FLAG_VALID);
    CIGrModel* gr = IGrModelFromHandle(model->m_grModel);
    // Seven submodels: two geosets, two clouds, a cloth, a lightning and a streak system. The
    // lights are not among them.
    ASSERT_EQ(gr->m_submodelCount, 2u + 2 + 1 + 1 + 1);
    const std::vector<HHandle>& geosets = model->m_geom->m_grGeosets;
    ASSERT_EQ(geosets.size(), 6u) << "three levels of two geosets";
    // The six geosets are stored level by level, so indices 0 and 1 are level 0 of both geosets.
    // Only those are in the submodel list of a new model.
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(gr->m_submodel[i].geoset, IGrGeosetFromHandle(geosets[i])) << "level 0 of geoset " << i;
    EXPECT_EQ(gr->m_submodel[2].dynamic, IGrCloudFromHandle(model->m_iClouds[0].cloud));
    EXPECT_EQ(gr->m_submodel[3].dynamic, IGrCloudFromHandle(model->m_iClouds[1].cloud));
    EXPECT_EQ(gr->m_submodel[4].dynamic, IGrClothFromHandle(model->m_iCloths[0]));
    EXPECT_EQ(gr->m_submodel[5].dynamic, IGrLightningFromHandle(model->m_iLightnings[0]));
    EXPECT_EQ(gr->m_submodel[6].dynamic, IGrStreakFromHandle(model->m_iStreaks[0]));
    for (uint32_t i = 0; i < gr->m_submodelCount; ++i)
        EXPECT_EQ(gr->m_submodel[i].color, 0xFF66667Fu) << "submodel " << i;
    EXPECT_EQ(model->m_iClouds[0].on, 1);
    HandleClose(handle);
}

// The cloth of the writer's full sample is a record as the expansion makes
// it: the instance build takes it.
TEST_F(MdlInstTest, TheFullSamplesClothBuilds) {
    CModelFile sample, built, file;
    MdlBuildFull(&sample);
    BuildEverything(&built);
    // Only the cloth records and their count are exchanged. The material each one names must
    // therefore exist among the two materials of this geometry.
    built.geom.cloths = sample.geom.cloths;
    built.geom.clothCount = sample.geom.clothCount;
    ReadBack(built, &file);
    HModel handle = Create(file);
    CModel* model = Model(handle);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_VALID);
    EXPECT_EQ(model->m_iCloths.Count(), 1u);
    HandleClose(handle);
}

// The writer's full sample, as a file, builds as one valid instance.
TEST_F(MdlInstTest, TheWritersFullSampleBuildsAsOneInstance) {
    CModelFile sample, file;
    MdlBuildFull(&sample);
    ReadBack(sample, &file);
    // The capture must be in place before the build, since a refusal is logged while the model is
    // created.
    LogCapture log;
    HModel handle = Create(file);
    EXPECT_TRUE(Model(handle)->m_flags & MODEL_FLAG_VALID);
    EXPECT_FALSE(log.Saw(u"refused"));
    HandleClose(handle);
}

// The front end draws a material's texture coordinate sets in order from
// 0: a material that skips one, or names one far past any vertex, is
// refused before anything is made.
TEST_F(MdlInstTest, AMaterialWhoseCoordinateSetsLeaveAGapGivesThePlaceholder) {
    struct Case {
        const char* what;
        std::function<void(CModelFile*)> spoil;
        const char16_t* why;
    };
    const Case cases[] = {
        {"layers on sets 0 and 3",
         [](CModelFile* f) {
             // Copied to a local first, as the insertion may move the layers. Material 0 then
             // covers layers 0 and 1, on sets 0 and 3, which leaves sets 1 and 2 empty; material 1
             // moves on to layer 2.
             CModelLayer fourth = f->geom.m_layers[0];
             fourth.texArray = 3;
             f->geom.m_layers.insert(f->geom.m_layers.begin() + 1, fourth);
             f->geom.m_layeredMtls[0].shaderCount = 2;
             f->geom.m_layeredMtls[1].firstLayer = 2;
         },
         u"gap"},
        {"a layer on set 1 alone", [](CModelFile* f) { f->geom.m_layers[1].texArray = 1; }, u"gap"},
        {"a layer on set 40", [](CModelFile* f) { f->geom.m_layers[0].texArray = 40; }, u"out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CModelFile built, file;
        BuildEverything(&built);
        c.spoil(&built);
        // The spoiled file still has to pass the writer and the reader, which shows that the
        // refusal comes from the instance build.
        ReadBack(built, &file);
        LogCapture log;
        HModel handle = Create(file);
        EXPECT_FALSE(Model(handle)->m_flags & MODEL_FLAG_VALID);
        EXPECT_TRUE(log.Saw(u"refused"));
        EXPECT_TRUE(log.Saw(c.why));
        HandleClose(handle);
    }
}

TEST_F(MdlInstTest, ASoftLockedClothBuilds) {
    CModelFile built, file;
    BuildEverything(&built);
    // The count stays at one: this record takes the place of the plain cloth.
    built.geom.cloths = ClothRecord(true);
    ReadBack(built, &file);
    HModel handle = Create(file);
    CModel* model = Model(handle);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_VALID);
    ASSERT_EQ(model->m_iCloths.Count(), 1u);
    EXPECT_TRUE(IGrClothFromHandle(model->m_iCloths[0])->m_flags & GR_CLOTH_SOFT_LOCK);
    HandleClose(handle);
}

TEST_F(MdlInstTest, ConstructionAndBuildSetTheirFields) {
    HModel handle = CreateEverything();
    CModel* model = Model(handle);
    EXPECT_EQ(model->RefCount(), 1u) << "the handle's reference";
    EXPECT_EQ(model->m_position.z, 300.0f);
    EXPECT_EQ(model->m_forward.y, 1.0f);
    EXPECT_EQ(model->m_up.z, -1.0f);
    EXPECT_EQ(model->m_scale, 1.0f);
    EXPECT_EQ(model->m_alpha, 255u);
    EXPECT_EQ(model->m_fadeTarget, 255u);
    EXPECT_EQ(model->m_visMask, 0xFFFFFFFFu);
    EXPECT_EQ(model->m_seq.seq, &model->m_skel->m_skel.sequences[0]);
    EXPECT_EQ(model->m_seq.time, 0);
    // Compared for equality, so a further flag set by the build fails the test as much as a
    // missing one. The colour tracks come from material 1 and the second streak emitter, the
    // sounds flag from the ambient key.
    const uint32_t expected = MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED | MODEL_FLAG_VALID | MODEL_FLAG_CONTINUOUS |
                              MODEL_FLAG_COLOR_TRACKS | MODEL_FLAG_SOUNDS_PLAYING;
    EXPECT_EQ(model->m_flags, expected);
    EXPECT_EQ(model->m_lodFlags, 1u) << "detail level 1, textures not shown at once";
    EXPECT_TRUE(std::isinf(model->m_impostorDist));
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_HAS_IMPOSTOR);
    EXPECT_EQ(model->m_geom->m_instanceCount, 1u);
    EXPECT_EQ(model->m_skel->m_instanceCount, 1u);
    EXPECT_EQ(MdlLiveModelCount(), 1u);
    // The streak emitters' colour tracks: only the second names one.
    ASSERT_EQ(model->m_streakEnds.Count(), 2u);
    // The first emitter names no key, which gives 0; the second finds the first list of
    // keyLists80, which gives the 1-based index 1.
    EXPECT_EQ(model->m_streakEnds[0].keyList, 0u);
    EXPECT_EQ(model->m_streakEnds[1].keyList, 1u);
    EXPECT_EQ(IGrStreakFromHandle(model->m_iStreaks[0])->m_emitters.size(), 2u);
    // Both material sets, one reference each, made for every material.
    ASSERT_TRUE(model->m_iOpaqueMtls && model->m_iFadeMtls);
    EXPECT_EQ(model->m_iOpaqueMtls->key, MODEL_MTL_KEY_PLAIN);
    EXPECT_EQ(model->m_iFadeMtls->key, MODEL_MTL_KEY_FADE);
    EXPECT_EQ(model->m_iOpaqueMtls->refCount, 1u);
    EXPECT_EQ(model->m_iOpaqueMtls->mtlCount, 2u);
    // Switched on before the handle is closed, so that the two material sets outlive the model and
    // can be counted.
    ModelKeepUnusedFiles(true);
    HandleClose(handle);
    EXPECT_EQ(ModelMtlSetUnreferencedCount(), 2u) << "released, kept for a while";
    ModelKeepUnusedFiles(false);
}

TEST_F(MdlInstTest, EffectsGetWhatTheRecordsSay) {
    HModel handle = CreateEverything();
    CModel* model = Model(handle);
    // File emitter kinds 3, 4 and 7 become spheres, rectangles and spheres.
    const CGrCloud* first = IGrCloudFromHandle(model->m_iClouds[0].cloud);
    const CGrCloud* second = IGrCloudFromHandle(model->m_iClouds[1].cloud);
    // Emitters reach their cloud through the per-emitter cloud index {0, 0, 1}, hence two for the
    // first cloud and one for the second.
    ASSERT_EQ(first->m_emitters.size(), 2u);
    ASSERT_EQ(second->m_emitters.size(), 1u);
    EXPECT_EQ(first->m_emitters[0].shape, GR_CLOUD_SHAPE_SPHERE);
    EXPECT_EQ(first->m_emitters[1].shape, GR_CLOUD_SHAPE_RECT);
    EXPECT_EQ(second->m_emitters[0].shape, GR_CLOUD_SHAPE_SPHERE);
    EXPECT_TRUE(first->m_flipbook) << "four columns";
    EXPECT_FALSE(second->m_flipbook);
    EXPECT_EQ(first->m_obstacles.size(), 1u);
    EXPECT_EQ(second->m_obstacles.size(), 0u);
    // The geometry's needed transform count is the root slot.
    ASSERT_EQ(first->m_transformIndices.size(), 1u);
    // The file's 0xFFFFFFFF does not stay an index: the build replaces it by the model's root
    // slot. The 0 of cloud 1 stays as it is.
    EXPECT_EQ(first->m_transformIndices[0], ModelRootSlot(model));
    EXPECT_EQ(second->m_transformIndices[0], 0u);

    // File light 0 is a point light with a range; light 1 a directional one
    // that keeps the default range.
    ASSERT_EQ(model->m_iLights.Count(), 2u);
    const CGrLight* omni = IGrLightFromHandle(model->m_iLights[0]);
    const CGrLight* directional = IGrLightFromHandle(model->m_iLights[1]);
    EXPECT_EQ(omni->m_type, GR_LIGHT_OMNI);
    EXPECT_EQ(omni->GetFarDist(), 400.0f);
    EXPECT_EQ(directional->m_type, GR_LIGHT_DIRECTIONAL);
    EXPECT_EQ(directional->GetFarDist(), UNATTENUATING_NEAR_DIST);
    HandleClose(handle);
}

// A range the file gives a directional light is not taken: such a light
// reaches everywhere.
TEST_F(MdlInstTest, ADirectionalLightKeepsNoRangeItsFileGivesIt) {
    CModelFile built, file;
    BuildEverything(&built);
    // The same range as light 0 has. There it gives a far distance of 400; here the type byte of 1
    // makes the build pass it over.
    PutF32(built.geom.lights, MDL_LIGHT_BYTES + 8, 10.0f);
    PutF32(built.geom.lights, MDL_LIGHT_BYTES + 12, 400.0f);
    ReadBack(built, &file);
    HModel handle = Create(file);
    CModel* model = Model(handle);
    ASSERT_TRUE(model->m_flags & MODEL_FLAG_VALID);
    const CGrLight* directional = IGrLightFromHandle(model->m_iLights[1]);
    EXPECT_EQ(directional->m_type, GR_LIGHT_DIRECTIONAL);
    EXPECT_EQ(directional->GetFarDist(), UNATTENUATING_NEAR_DIST);
    HandleClose(handle);
}

TEST_F(MdlInstTest, AmbientSoundsStartBesideADiskModelUnlessAskedNot) {
    HModel handle = CreateEverything();
    ASSERT_EQ(s_sounds.size(), 1u) << "only the key of no sequence is ambient";
    // Only the end of the path is compared, as what stands before it depends on the directory the
    // test runs in.
    const std::u16string beside = u"\\Art\\Props\\sfx\\hum.wav";
    // An ASSERT, because with a shorter path the unsigned subtraction on the next line would wrap
    // and substr would throw.
    ASSERT_GE(s_sounds[0].path.size(), beside.size());
    EXPECT_EQ(s_sounds[0].path.substr(s_sounds[0].path.size() - beside.size()), beside);
    EXPECT_EQ(s_sounds[0].flags, 0x811u);
    EXPECT_EQ(s_sounds[0].distanceFactor, 0.5f);
    // Model space (10, -20, 30) facing +y with up -z, at (100, 200, 300).
    EXPECT_EQ(s_sounds[0].position.x, 110.0f);
    // 200 + (-20): the offset is added to the model's position along the world axes, with the
    // orientation a new model has.
    EXPECT_EQ(s_sounds[0].position.y, 180.0f);
    EXPECT_EQ(s_sounds[0].position.z, 330.0f);
    CModel* model = Model(handle);
    ASSERT_EQ(model->m_ambientSounds.Count(), 1u);
    // The model keeps the position in model space, -20, while the sound system was handed the
    // world position, 180.
    EXPECT_EQ(model->m_ambientSounds[0].position.y, -20.0f);
    HandleClose(handle);

    // The record of the first model would otherwise still be there and hide whether the flag kept
    // the sounds from starting.
    s_sounds.clear();
    handle = CreateEverything(MODEL_CREATE_NO_SOUNDS);
    EXPECT_TRUE(s_sounds.empty());
    EXPECT_FALSE(Model(handle)->m_flags & MODEL_FLAG_SOUNDS_PLAYING);
    HandleClose(handle);

    // An archive model names archive content only: its sound of a path is
    // not played, one of a file id is, as it stands.
    char16_t name[3], sound[3];
    FormatArchiveFileId(0x1234, name);
    handle = CreateEverything(0, name);
    EXPECT_TRUE(s_sounds.empty());
    HandleClose(handle);
    FormatArchiveFileId(0x4321, sound);
    CModelFile built, file;
    BuildEverything(&built);
    // String 1 is the one the ambient key names. The step sound keeps its path, since it belongs
    // to a sequence and is not started here.
    built.skel.soundPaths.strings[1] = sound;
    ReadBack(built, &file);
    handle = Create(file, name);
    ASSERT_EQ(s_sounds.size(), 1u);
    EXPECT_EQ(s_sounds[0].path, std::u16string(sound));
    HandleClose(handle);
}

TEST_F(MdlInstTest, CreationFlagsLandInTheLowByteAndShowAtOnceMarksTexturesReady) {
    // 0x1300 lies above the low byte, so it stands for flags a caller may not set. The checks
    // below show that it is dropped and the two real creation flags are kept.
    HModel handle = CreateEverything(MODEL_CREATE_SHOW_AT_ONCE | MODEL_CREATE_NO_IMPOSTOR | 0x1300);
    CModel* model = Model(handle);
    EXPECT_EQ(model->m_flags & MODEL_FLAG_CREATE_MASK, MODEL_CREATE_SHOW_AT_ONCE | MODEL_CREATE_NO_IMPOSTOR);
    EXPECT_FALSE(model->m_flags & 0x1000) << "callers set creation flags only";
    EXPECT_EQ(model->m_lodFlags, 1u | MODEL_LOD_TEX_READY);
    EXPECT_TRUE(std::isinf(model->m_impostorDist));
    HandleClose(handle);
}

TEST_F(MdlInstTest, OwnerTagNamesTheArchiveFile) {
    char16_t name[3];
    FormatArchiveFileId(0x1234, name);
    HModel handle = CreateEverything(0, name);
    // The file id 0x1234 in the low bits under a fixed 0xF0000000. For a plain path the low bits
    // stay 0, as the second half of the test shows.
    EXPECT_EQ(IGrModelFromHandle(Model(handle)->m_grModel)->m_ownerTag, 0xF0001234u);
    HandleClose(handle);
    handle = CreateEverything(0, u"lamp.mdl");
    EXPECT_EQ(IGrModelFromHandle(Model(handle)->m_grModel)->m_ownerTag, 0xF0000000u) << "a path has no file id";
    HandleClose(handle);
}

// Two texture animations of keys 0x1235 and 0x1236; the geometry reserves
// the identity and the projection slots after them.
void AddTexAnims(CModelFile* file) {
    CModelSkeleton& skel = file->skel;
    // The position in this loop is the transform slot: 0x1235 gets slot 0 and 0x1236 slot 1.
    for (uint32_t key : {0x1235u, 0x1236u}) {
        Bytes fixed(MDL_TEX_ANIM_BYTES, 0);
        Put32(fixed, 16, key);
        skel.texAnims.fixed.insert(skel.texAnims.fixed.end(), fixed.begin(), fixed.end());
        Bytes keys(4, 0);   // no track of any kind
        AddRecord(&skel.texAnims.keys, keys);
    }
    // The reserved slots come after the animations: with two of them, the identity is slot 2, the
    // projection slot 3, and there are four transforms in all.
    file->geom.m_geometryFlags |=
        MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM | MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
}

TEST_F(MdlInstTest, BindingResolvesTracksAndReservedSlotsOnce) {
    CModelFile file;
    BuildEverything(&file);
    AddTexAnims(&file);
    // Layer 0 projects texture animation 0x1236; layer 1 is projected with
    // no animation of its own and takes the projection slot.
    file.geom.m_layers[0].texArray = -1;
    // Names the second animation, so the binding must give slot 1. Naming the first would give 0,
    // which could not be told from a slot nobody had set.
    file.geom.m_layers[0].texTransform = 0x1236;
    file.geom.m_layers[0].texFlags |= 0x800;
    file.geom.m_layers[1].texArray = -2;
    file.geom.m_layers[1].texTransform = 0;
    // Cleared on purpose: the binding has to set this flag itself once it has put the layer on the
    // projection slot, which is checked below.
    file.geom.m_layers[1].texFlags &= ~0x800u;
    // With key 0 the third number picks the reserved slot: 1 the projection, slot 3, and 0 the
    // identity, slot 2. The unknown key 0x9999 is not refused but ends up at slot 0.
    file.geom.m_uvAnims = {{0x1235, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0x9999, 0, 0}};
    HModel handle = Create(file);
    CModel* model = Model(handle);
    ASSERT_TRUE(model->m_flags & MODEL_FLAG_VALID);
    const CMdlGeometryRecord* geom = model->m_geom;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    EXPECT_EQ(geom->m_layerTexTransform[0], 1u);
    // The binding writes into the skeleton's record as well: the animation a projected layer uses
    // is marked. Animation 0 is used by no projected layer and must stay unmarked.
    EXPECT_TRUE(EndianLoad32(skel.texAnims.fixed.data() + MDL_TEX_ANIM_BYTES + 12) & 0x20000000)
        << "the animation follows the projective mapping";
    EXPECT_FALSE(EndianLoad32(skel.texAnims.fixed.data() + 12) & 0x20000000);
    EXPECT_EQ(geom->m_layerTexTransform[1], 3u) << "after two animations and the identity";
    EXPECT_TRUE(geom->m_geom.m_layers[1].texFlags & 0x800);
    const std::vector<uint32_t> uvSlots = {0, 3, 2, 0};
    EXPECT_EQ(geom->m_uvAnimSlots, uvSlots) << "keyed, projection, identity, and a key of nothing";
    EXPECT_EQ(geom->m_layeredKeyLists, (std::vector<uint32_t>{0, 1})) << "material 1 names colour track 1";
    // The reserved transforms sit in the graphics model's texture slots.
    uint32_t count = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetTexTransformArray(model->m_grModel, &count, &matrices);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(matrices[2].m[0][0], 1.0f);
    // The projection slot scales by one half and turns y over, unlike the identity in slot 2.
    EXPECT_EQ(matrices[3].m[0][0], 0.5f);
    EXPECT_EQ(matrices[3].m[1][1], -0.5f);
    HandleClose(handle);
}

TEST_F(MdlInstTest, AProjectedLayerOfAMissingAnimationOrAMissingReservedSlotGivesThePlaceholder) {
    const std::function<void(CModelFile*)> spoils[] = {
        [](CModelFile* f) {   // no texture animation at all
            f->geom.m_layers[0].texArray = -1;
            f->geom.m_layers[0].texFlags |= 0x800;
        },
        [](CModelFile* f) {   // a projection slot not reserved
            // Has to run first, since it sets both reserve flags and would undo the clearing on
            // the next line.
            AddTexAnims(f);
            f->geom.m_geometryFlags &= ~MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
            // Key 0 with a third number of 1 asks for the projection slot, which is no longer
            // reserved.
            f->geom.m_uvAnims = {{0, 0, 1}};
        },
        [](CModelFile* f) {   // a projected layer naming an animation without following it
            AddTexAnims(f);
            f->geom.m_layers[0].texArray = -1;
            f->geom.m_layers[0].texTransform = 0x1235;
            // The animation 0x1235 exists, so the name alone is fine. The refusal comes from
            // naming one while the 0x800 flag is off.
            f->geom.m_layers[0].texFlags &= ~0x800u;
        },
    };
    for (const auto& spoil : spoils) {
        CModelFile file;
        BuildEverything(&file);
        spoil(&file);
        LogCapture log;
        HModel handle = Create(file);
        EXPECT_FALSE(Model(handle)->m_flags & MODEL_FLAG_VALID);
        EXPECT_TRUE(log.Saw(u"refused"));
        HandleClose(handle);
    }
}

TEST_F(MdlInstTest, GeosetsAreMadeOncePerGeometryAndEqualLevelsShareOneGeoset) {
    CModelFile built, file;
    BuildEverything(&built);
    ReadBack(built, &file);
    // The pair is made here and not by Create, because both instances have to be built from the
    // same records.
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"a.mdl");
    CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(u"a.mdl");
    geom->m_geom = file.geom;
    skel->m_skel = file.skel;
    const GrVector3 at = {0, 0, 0};
    HModel first = ModelCreateFromRecords(geom, skel, &at, 0, nullptr);
    // Counted after the first instance and before the second, so any geoset the second one made
    // would show.
    const uint32_t geosets = IGrGeosetLiveCount();
    HModel second = ModelCreateFromRecords(geom, skel, &at, 0, nullptr);
    EXPECT_EQ(IGrGeosetLiveCount(), geosets) << "the second instance makes no geoset";
    EXPECT_EQ(geom->m_instanceCount, 2u);
    // The flat geoset's three levels are one graphics geoset.
    const std::vector<HHandle>& levels = geom->m_grGeosets;
    // With two geosets, level n of geoset 1 sits at 2n + 1, hence the indices 1, 3 and 5.
    EXPECT_EQ(IGrGeosetFromHandle(levels[1]), IGrGeosetFromHandle(levels[3]));
    EXPECT_EQ(IGrGeosetFromHandle(levels[3]), IGrGeosetFromHandle(levels[5]));
    EXPECT_NE(Model(first)->m_grModel, Model(second)->m_grModel) << "each instance has its graphics model";
    HandleClose(first);
    HandleClose(second);
}

TEST_F(MdlInstTest, BlitTexturesAreDuplicatedAndClosedWithTheModel) {
    HGrTexture texture = Texture(0xFFFF0000);
    // The slots not listed are null. Slot 0 is null too, so the test covers both an empty slot and
    // a filled one.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {nullptr, texture};
    CModelFile file;
    MdlBuildMinimal(&file);
    HModel handle = Create(file, u"a.mdl", 0, blits);
    CModel* model = Model(handle);
    EXPECT_EQ(model->m_blitTexs[0], nullptr);
    ASSERT_NE(model->m_blitTexs[1], nullptr);
    EXPECT_NE(model->m_blitTexs[1], texture) << "a handle of its own";
    HandleClose(handle);
}

TEST_F(MdlInstTest, LastInstanceGoneDropsUnusedRecordsUnlessKept) {
    HModel handle = CreateEverything();
    // One geometry record and one skeleton record.
    EXPECT_EQ(MdlRecordCount(), 2u);
    HandleClose(handle);
    EXPECT_EQ(MdlLiveModelCount(), 0u);
    EXPECT_EQ(MdlRecordCount(), 0u) << "before the game starts the records go with the last model";

    ModelKeepUnusedFiles(true);
    handle = CreateEverything();
    HandleClose(handle);
    // The same two records are now unused but still cached, because the keeping was switched on
    // before the model was closed.
    EXPECT_EQ(MdlUnusedCount(), 2u) << "kept for a purge";
    ModelKeepUnusedFiles(false);
}

// Content the build cannot use gives the placeholder: a white column, not
// valid, with the reason logged.
struct PlaceholderCase {
    // One way to spoil the full model. A null in logged means that only the placeholder is checked
    // and no particular reason is asked for.
    const char* name;
    std::function<void(CModelFile*)> spoil;
    const char16_t* logged;
};

TEST_F(MdlInstTest, UnusableContentGivesThePlaceholder) {
    const PlaceholderCase cases[] = {
        {"no sequences", [](CModelFile* f) { f->skel.sequences.clear(); }, nullptr},
        {"no parts",
         [](CModelFile* f) {
             f->geom = CModelGeometry();
         },
         nullptr},
        {"negative cloud scale", [](CModelFile* f) { PutF32(f->geom.clouds, 16, -1.0f); }, u"negative scale"},
        {"flipbook rows without columns", [](CModelFile* f) { Put32(f->geom.clouds, MDL_CLOUD_BYTES + 64, 2); },
         u"flipbook"},
        {"flipbook rate without columns",
         [](CModelFile* f) { PutF32(f->geom.clouds, MDL_CLOUD_BYTES + 76, 1.0f); }, u"flipbook"},
        {"cloud material", [](CModelFile* f) { Put32(f->geom.clouds, 8, 2); }, u"cloud's material"},
        {"lightning material", [](CModelFile* f) { Put32(f->geom.lightnings, 4, 7); }, u"lightning's material"},
        {"streak material", [](CModelFile* f) { Put32(f->geom.streakSystems, 0, 2); }, u"streak system's material"},
        {"cloth material", [](CModelFile* f) { Put32(f->geom.cloths, 8, 2); }, u"cloth's material"},
        {"a geoset skinned to the root slot", [](CModelFile* f) { f->geom.geosets[1].transforms = {0xFFFFFFFF}; },
         u"root slot"},
        {"projected layer without texture animation",
         [](CModelFile* f) {
             f->geom.m_layers[0].texArray = -1;
             f->geom.m_layers[0].texFlags |= 0x800;
         },
         u"texture animation"},
        {"soft locks of another count",
         [](CModelFile* f) {
             f->geom.cloths = ClothRecord(true);
             // The word at byte 26 is the number of soft locks. Raising it by one makes it
             // disagree with the rest of the record, and the record has to be the soft one for
             // that.
             EndianStore32(f->geom.cloths.data() + 26, EndianLoad32(f->geom.cloths.data() + 26) + 1);
         },
         u"soft locks"},
        {"streak emitter of no system", [](CModelFile* f) { Put32(f->geom.streakEmitters, 4, 1); },
         u"streak emitter"},
        {"more lightning sources than there are", [](CModelFile* f) { Put32(f->geom.lightnings, 40, 3); },
         u"sources"},
    };
    for (const PlaceholderCase& c : cases) {
        SCOPED_TRACE(c.name);
        CModelFile file;
        // Every case starts from a fresh full model, so one case's damage does not carry over. The
        // file is not written and read back, so the build is what has to catch it.
        BuildEverything(&file);
        c.spoil(&file);
        LogCapture log;
        HModel handle = Create(file);
        CModel* model = Model(handle);
        EXPECT_FALSE(model->m_flags & MODEL_FLAG_VALID);
        CIGrModel* gr = IGrModelFromHandle(model->m_grModel);
        // The placeholder is a graphics model with a single submodel, however many parts the
        // refused content had.
        ASSERT_EQ(gr->m_submodelCount, 1u) << "one column";
        EXPECT_EQ(model->m_iClouds.Count() + model->m_iCloths.Count() + model->m_iLights.Count(), 0u);
        // Nothing clears the list between the cases, so a sound started by any of them would fail
        // here.
        EXPECT_TRUE(s_sounds.empty());
        if (c.logged) {
            EXPECT_TRUE(log.Saw(c.logged));
        }
        HandleClose(handle);
    }
}

TEST_F(MdlInstTest, NoRecordsGiveThePlaceholderToo) {
    const GrVector3 at = {0, 0, 0};
    // Without records there is nothing to check or to bind. The caller still gets a handle it has
    // to close.
    HModel handle = ModelCreateFromRecords(nullptr, nullptr, &at, 0, nullptr);
    EXPECT_FALSE(Model(handle)->m_flags & MODEL_FLAG_VALID);
    HandleClose(handle);
}

TEST_F(MdlInstTest, ARefusedPairIsNotCheckedAgain) {
    CModelFile file;
    BuildEverything(&file);
    PutF32(file.geom.clouds, 16, -1.0f);
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"a.mdl");
    CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(u"a.mdl");
    geom->m_geom = file.geom;
    skel->m_skel = file.skel;
    const GrVector3 at = {0, 0, 0};
    LogCapture log;
    HModel first = ModelCreateFromRecords(geom, skel, &at, 0, nullptr);
    HModel second = ModelCreateFromRecords(geom, skel, &at, 0, nullptr);
    // The capture spans both creations, so a single text means that the second one took over the
    // refusal without checking and logging again.
    EXPECT_EQ(log.Texts().size(), 1u) << "logged once";
    EXPECT_FALSE(Model(second)->m_flags & MODEL_FLAG_VALID);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(MdlInstTest, DestructionReleasesEverythingTheBuildMade) {
    // Taken within the test to check the handle's close on its own, before TearDown's shutdown
    // could clean up anything left over.
    const Live before = CountLive();
    HModel handle = CreateEverything();
    const Live during = CountLive();
    EXPECT_GT(during.dynamics, before.dynamics);
    EXPECT_EQ(during.lights, before.lights + 2);
    HandleClose(handle);
    const Live after = CountLive();
    EXPECT_EQ(after.models, before.models);
    EXPECT_EQ(after.lights, before.lights);
    EXPECT_EQ(after.dynamics, before.dynamics);
    // Geosets belong to the geometry record and not to the instance. They go here only because
    // unused records are not being kept.
    EXPECT_EQ(after.geosets, before.geosets) << "the records went with the last model";
}

TEST_F(MdlInstTest, DestroyingAParentDropsTheLinksReferences) {
    HModel parent = CreateEverything();
    HModel child = CreateEverything();
    CModel* parentModel = Model(parent);
    CModel* childModel = Model(child);
    ASSERT_EQ(parentModel->m_actionPoints.Count(), 1u);
    // An infinite position marks an action point that no pose has placed yet.
    EXPECT_TRUE(std::isinf(parentModel->m_actionPoints[0].position.x)) << "not posed yet";
    EXPECT_EQ(parentModel->m_actionPoints[0].on, 1);
    // A link as the link part makes it: the child array of an action point
    // holds a reference.
    parentModel->m_actionPoints[0].children = new TArray<CModel*>;
    parentModel->m_actionPoints[0].children->Add(childModel);
    // The reference that belongs to the array entry. Without it, closing the child's handle would
    // destroy the child while the parent still pointed at it.
    childModel->AddRef();
    childModel->m_flags |= MODEL_FLAG_LINKED;
    HandleClose(child);
    // Two references less the handle's leave the link's one. Closing the parent must drop that
    // too, which brings the live model count to 0.
    EXPECT_EQ(childModel->RefCount(), 1u);
    HandleClose(parent);
    EXPECT_EQ(MdlLiveModelCount(), 0u);
}

// A rebuild as the composites make it: the materials, the graphics model
// and the effect objects go, the instance is built again.
void Rebuild(CModel* model) {
    // Mirrors the destruction for everything the next build makes again, while the model, its
    // records and its links stay in place.
    ModelInstMtlRelease(model);
    for (HGrLight light : model->m_iLights)
        HandleClose(light);
    // The handles are closed by now, so the array has to be emptied too, or the new build would
    // find dead handles in it.
    model->m_iLights.Free();
    MdlInstReleaseParts(model);
    ModelBuild(model);
}

TEST_F(MdlInstTest, ARebuildMakesTheDisplayModelAgainAndRebindsTheLinkedModelsSurfaceEmitters) {
    HModel parent = CreateEverything(MODEL_CREATE_NO_SOUNDS);
    CModelFile built, file;
    BuildEverything(&built);
    // Byte 20 of the first emitter is its kind. It was 3, a sphere; 2 makes it take its positions
    // from the surface of the model the child is linked to.
    Put32(built.geom.cloudEmitters, 20, 2);   // the first emitter of cloud 0 emits from a surface
    ReadBack(built, &file);
    HModel child = Create(file, u"Art\\Props\\sparks.mdl", MODEL_CREATE_NO_SOUNDS);
    CModel* parentModel = Model(parent);
    CModel* childModel = Model(child);
    MdlLink(parentModel, 0xAB01, childModel, 0);
    // These references reach into the child's cloud. They stay good through the rebuild because
    // only the parent is taken apart.
    const GrCloudEmitter& surface = IGrCloudFromHandle(childModel->m_iClouds[0].cloud)->m_emitters[0];
    const GrCloudEmitter& other = IGrCloudFromHandle(childModel->m_iClouds[0].cloud)->m_emitters[1];
    EXPECT_EQ(surface.model, IGrModelReaderResolve(parentModel->m_grModel));
    EXPECT_EQ(surface.submodels, (std::vector<uint32_t>{0, 1})) << "the parent's two geosets";
    ModelSetEffect(parent, MDL_DEBUG_CYLINDER_0);
    ASSERT_TRUE(parentModel->m_grEffectModel);
    // Taken with the display model already made, so an equal count afterwards means that it was
    // replaced and not added a second time.
    const Live before = CountLive();

    Rebuild(parentModel);
    EXPECT_TRUE(parentModel->m_flags & MODEL_FLAG_VALID);
    EXPECT_EQ(surface.model, IGrModelReaderResolve(parentModel->m_grModel)) << "the new graphics model";
    // The second emitter is of kind 4 and emits from no surface, so neither the link nor the
    // rebuild may give it a model.
    EXPECT_EQ(other.model, nullptr);
    EXPECT_EQ(parentModel->m_effect, MDL_DEBUG_CYLINDER_0);
    ASSERT_TRUE(parentModel->m_grEffectModel) << "the display kind stays";
    EXPECT_EQ(IGrModelFromHandle(parentModel->m_grEffectModel)->m_submodelCount, 1u);
    EXPECT_EQ(CountLive(), before) << "the old graphics models went with the new ones made";

    // A first build has no display model and nothing linked yet.
    HModel plain = CreateEverything(MODEL_CREATE_NO_SOUNDS);
    EXPECT_FALSE(Model(plain)->m_grEffectModel);
    HandleClose(plain);
    // Unlinking clears the emitter's pointer to the parent's graphics model. It is done while both
    // handles are open, so the reference can still be looked at.
    MdlUnlink(parentModel, 0xAB01, childModel);
    EXPECT_EQ(surface.model, nullptr);
    HandleClose(child);
    HandleClose(parent);
}

TEST_F(MdlInstTest, CreateTakesCachedRecordsAndClosesWhatItOpened) {
    CModelFile built, file;
    BuildEverything(&built);
    ReadBack(built, &file);
    const char16_t* name = u"Art\\Props\\cached.mdl";
    bool created = false;
    // Puts empty records into the cache under the name. They are filled by hand below, so the
    // creation finds them there and needs no file on disk.
    auto* geom = static_cast<CMdlGeometryRecord*>(MdlCacheFindOrCreate(MDL_RECORD_GEOMETRY, name, &created));
    auto* skel = static_cast<CMdlSkeletonRecord*>(MdlCacheFindOrCreate(MDL_RECORD_SKELETON, name, &created));
    geom->m_geom = file.geom;
    skel->m_skel = file.skel;
    const GrVector3 at = {1, 2, 3};
    HModel first = ModelCreate(name, &at, MODEL_CREATE_NO_SOUNDS, nullptr);
    HModel second = ModelCreatePlain(name, &at);
    EXPECT_EQ(Model(first)->m_geom, geom) << "the cached records, nothing read";
    EXPECT_EQ(Model(second)->m_skel, skel);
    EXPECT_TRUE(Model(first)->m_flags & MODEL_FLAG_VALID);
    EXPECT_EQ(Model(first)->m_flags & MODEL_FLAG_CREATE_MASK, MODEL_CREATE_NO_SOUNDS);
    EXPECT_EQ(Model(second)->m_flags & MODEL_FLAG_CREATE_MASK, 0u);
    // Both models were created by name and ended up on the one cached pair.
    EXPECT_EQ(geom->m_instanceCount, 2u);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(MdlInstTest, AFileThatCannotBeOpenedGivesThePlaceholder) {
    const GrVector3 at = {0, 0, 0};
    const std::string missing = m_dir + "/no such model.mdl";
    // Widens the path character by character, which gives the right name as long as the directory
    // is plain ASCII.
    const std::u16string name(missing.begin(), missing.end());
    HModel handle = ModelCreatePlain(name.c_str(), &at);
    // The failed open must not give a null handle: the caller gets a model that can be drawn and
    // closed, only without the valid flag.
    EXPECT_FALSE(Model(handle)->m_flags & MODEL_FLAG_VALID);
    EXPECT_EQ(IGrModelFromHandle(Model(handle)->m_grModel)->m_submodelCount, 1u);
    HandleClose(handle);
}

}  // namespace
