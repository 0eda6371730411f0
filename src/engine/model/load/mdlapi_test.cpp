// The model API on built instances: the getters answer from the instance
// and its file records (a placeholder's too), and the setters change what
// the table says, fade reaching the models that inherit it.
#include "engine/model/load/mdlapi.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "core/endian/endian.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/debug/mdldebug.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/file/mdlrecord.h"
#include "testing/zv_test.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Repeats MODEL_SPHERE_KEY, which is local to mdlapi.cpp: the two must change together.
constexpr uint32_t SPHERE_KEY = 0x64B0B3FA;
// Also what m_impostorDist holds in an instance whose impostor distance was never set.
constexpr float INF = std::numeric_limits<float>::infinity();

// Returned by value, so each test can alter its copy without touching another's.
CModelFile MinimalFile() {
    CModelFile file;
    MdlBuildMinimal(&file);
    return file;
}

// The minimal model with action points of the given keys, all on the one
// geo anim.
CModelFile WithActionPoints(const std::vector<uint32_t>& keys) {
    CModelFile file = MinimalFile();
    CModelSkeleton& skel = file.skel;
    // The count and the size of the byte block must agree. Only the key of each record is written
    // below; the rest stays zero.
    skel.actionPointCount = uint32_t(keys.size());
    skel.actionPoints.assign(keys.size() * MDL_ACTION_POINT_BYTES, 0);
    for (size_t i = 0; i < keys.size(); ++i)
        EndianStore32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i, keys[i]);
    // The geo anim's own count of action points sits from bit 8 up in the word at byte 12. Two
    // keys OR in 0x200 and leave the low byte alone. This relies on the minimal model having no
    // action points there.
    uint8_t* flags = skel.geoAnims.fixed.data() + 12;
    EndianStore32(flags, EndianLoad32(flags) | uint32_t(keys.size()) << 8);
    return file;
}

class MdlApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrRegisterAll();
        ImgRegisterAll();
        // Starts from an empty model engine, whatever ran earlier in the process.
        ModelShutdown();
        ModelKeepUnusedFiles(false);
    }
    void TearDown() override {
        ModelShutdown();
        ModelImpostorsShutdown();   // what an impostor model set up
        // Checked after each test, so a model or record left over is reported by the test that
        // left it.
        EXPECT_EQ(MdlLiveModelCount(), 0u);
        EXPECT_EQ(MdlRecordCount(), 0u);
    }

    // An instance of the file's records, as the creation makes it.
    static HModel Create(const CModelFile& file, const char16_t* name = u"Art\\Props\\lamp.mdl") {
        // Geometry and skeleton are separate records under one name. The file is copied into them,
        // so one CModelFile can build several models, as the fade test does.
        CMdlGeometryRecord* geom = MdlGeometryRecordCreate(name);
        CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(name);
        geom->m_geom = file.geom;
        skel->m_skel = file.skel;
        const GrVector3 at = {100, 200, 300};
        return ModelCreateFromRecords(geom, skel, &at, 0, nullptr);
    }
    // The placeholder: a file with nothing in it.
    static HModel CreateEmpty() {
        // No MODEL_FLAG_VALID comes of empty records, which is what makes the instance a
        // placeholder.
        CModelFile file;
        return Create(file, u"Art\\Props\\none.mdl");
    }
    // Links child below parent at the parent's first action point, holding
    // a reference as a link does.
    static void Link(HModel parent, HModel child, uint32_t flags) {
        // The parent must have been built with at least one action point, or there is no entry 0
        // to link at.
        CModelActionPoint& point = ModelObject(parent)->m_actionPoints[0];
        if (!point.children)
            point.children = new TArray<CModel*>;
        CModel* object = ModelObject(child);
        // This reference belongs to the parent's list. The test still owns the handle and closes
        // it itself.
        object->AddRef();
        object->m_flags |= MODEL_FLAG_LINKED | flags;
        point.children->Add(object);
    }
};

// Each field gets a value of its own, so a getter that read the wrong field or the wrong record
// would show.
TEST_F(MdlApiTest, GettersAnswerFromTheInstanceAndItsFile) {
    CModelFile file = MinimalFile();
    file.geom.classFlags = 0x1234;
    file.skel.classFlags = 0x5678;
    file.skel.value36 = 0x8EBF;
    file.skel.value40 = std::bit_cast<uint32_t>(2.5f);
    // Slot 1 is filled, neither the first nor the last, so an ignored index would be noticed.
    file.skel.boundingCylinders[1][0] = 10, file.skel.boundingCylinders[1][1] = 20,
    file.skel.boundingCylinders[1][2] = 5;
    HModel model = Create(file, u"Art\\Props\\Lamp.mdl");
    EXPECT_EQ(ModelIsReady(model), 1u);
    EXPECT_EQ(ModelIsPosed(model), 0u);
    // Set by hand, since no pose is run here; the getter must turn the flag bit into a plain 1.
    ModelObject(model)->m_flags |= MODEL_FLAG_POSED;
    EXPECT_EQ(ModelIsPosed(model), 1u);
    EXPECT_EQ(ModelGetFileFlags(model), 0x1234u);
    EXPECT_EQ(ModelGetSkeletonFileFlags(model), 0x5678u);
    EXPECT_EQ(ModelGetLinkKey(model), 0x8EBFu);
    EXPECT_EQ(ModelGetFileScale(model), 2.5f);
    char16_t name[64];
    ModelGetFileName(model, 64, name);
    EXPECT_EQ(std::u16string(name), u"Art\\Props\\Lamp.mdl");
    // Five units leave room for four characters and the terminator.
    ModelGetFileName(model, 5, name);
    EXPECT_EQ(std::u16string(name), u"Art\\");
    float cylinder[3];
    ModelGetBoundingCylinder(model, 1, &cylinder[0], &cylinder[1], &cylinder[2]);
    EXPECT_EQ(cylinder[0], 10.0f);
    EXPECT_EQ(cylinder[1], 20.0f);
    EXPECT_EQ(cylinder[2], 5.0f);
    HandleClose(model);

    // A placeholder answers from its records all the same: a skeleton
    // without cylinders answers (36, 72, 0) in every slot, and a file that
    // stores no scale answers 1.
    model = CreateEmpty();
    EXPECT_EQ(ModelIsReady(model), 0u);
    EXPECT_EQ(ModelGetFileScale(model), 1.0f);
    EXPECT_EQ(ModelGetLinkKey(model), 0u);
    for (uint32_t slot = 0; slot < 3; ++slot) {
        ModelGetBoundingCylinder(model, slot, &cylinder[0], &cylinder[1], &cylinder[2]);
        EXPECT_EQ(cylinder[0], 36.0f);
        EXPECT_EQ(cylinder[1], 72.0f);
        EXPECT_EQ(cylinder[2], 0.0f);
    }
    HandleClose(model);
}

// Runs ModelGetSphere over the ways it can refuse: a wrong kind, too many points and no point. The
// single success has its point second in the list.
TEST_F(MdlApiTest, SphereIsTheOneActionPointOfItsKey) {
    struct Case {
        const char* what;
        std::vector<uint32_t> keys;
        uint32_t kind;
        uint32_t result;
    };
    const Case cases[] = {
        {"one point of the key", {0x1111, SPHERE_KEY}, 2, 1},
        {"kind 0", {SPHERE_KEY}, 0, 0},
        {"kind 1", {SPHERE_KEY}, 1, 0},
        {"two points of the key", {SPHERE_KEY, SPHERE_KEY}, 2, 0},
        {"no point of the key", {0x1111}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CModelFile file = WithActionPoints(c.keys);
        // The radius must come from cylinder 2, so only that one gets the value 17.
        file.skel.boundingCylinders[2][0] = 17;
        HModel model = Create(file);
        ASSERT_EQ(ModelIsReady(model), 1u);
        CModel* object = ModelObject(model);
        // Posed: the action points stand where the pose put them.
        for (uint32_t i = 0; i < object->m_actionPoints.Count(); ++i)
            object->m_actionPoints[i].position = {float(i), 2, 3};
        object->m_flags |= MODEL_FLAG_POSED;
        GrVector3 centre{-1, -1, -1};
        float radius = -1;
        EXPECT_EQ(ModelGetSphere(model, c.kind, &centre, &radius), c.result);
        if (c.result) {
            // Each point's x is its index, so 1 proves that the second point was chosen, the one
            // with the sphere key.
            EXPECT_EQ(centre.x, 1.0f);
            EXPECT_EQ(centre.z, 3.0f);
            EXPECT_EQ(radius, 17.0f);
        }
        HandleClose(model);
    }
}

// A sound block of no keys and the given entries, each {key, path index}.
void SetSoundEntries(CModelSkeleton* skel, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    // Without keys the entries start at the very beginning of the block, so they can be written
    // from offset 0.
    skel->soundKeyCount = 0;
    skel->soundEntryCount = uint32_t(entries.size());
    // The caller must pass the entries sorted by key, because the lookup is a binary search.
    skel->sounds.assign(entries.size() * MDL_SOUND_ENTRY_BYTES, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        EndianStore32(skel->sounds.data() + MDL_SOUND_ENTRY_BYTES * i, entries[i].first);
        // The path index goes 4 bytes into the entry, where SOUND_ENTRY_PATH reads it.
        EndianStore32(skel->sounds.data() + MDL_SOUND_ENTRY_BYTES * i + 4, entries[i].second);
    }
}

// Covers the search and the run behind it, for keys at both ends of the table, in the middle and
// absent.
TEST_F(MdlApiTest, SoundFilesOfAKeyComeInEntryOrder) {
    CModelFile file = MinimalFile();
    file.skel.soundPaths.strings = {u"a.wav", u"b.wav", u"c.wav", u"d.wav"};
    // The run of key 5 names paths 2, 1, 9 and 3, out of order on purpose: the result must follow
    // the entries, not the table. Path 9 lies past the four strings and drops out, leaving c, b
    // and d. The absent keys 0, 4 and 9 fall before, between and after those present.
    SetSoundEntries(&file.skel, {{3, 0}, {5, 2}, {5, 1}, {5, 9}, {5, 3}, {8, 0}});
    HModel model = Create(file);
    struct Case {
        uint32_t key;
        std::vector<std::u16string> files;
    };
    // A path index past the table names nothing.
    const Case cases[] = {
        {3, {u"a.wav"}}, {5, {u"c.wav", u"b.wav", u"d.wav"}}, {8, {u"a.wav"}}, {4, {}}, {9, {}}, {0, {}},
    };
    for (const Case& c : cases) {
        TArray<const char16_t*> files;
        // An entry already there must survive, since the function appends; hence the + 1 in the
        // counts below.
        files.Add(u"kept");
        ModelGetSoundFiles(model, c.key, &files);
        // Stops the test on a wrong count, as the loop below would index past the end.
        ASSERT_EQ(files.Count(), c.files.size() + 1) << c.key;
        EXPECT_EQ(std::u16string(files[0]), u"kept");
        for (size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(std::u16string(files[uint32_t(i + 1)]), c.files[i]) << c.key;
    }
    HandleClose(model);
}

// The tree: parent holds child and other, child holds grandchild, other holds below. All inherit
// except other, which cuts off below although that one inherits from its own parent.
TEST_F(MdlApiTest, FadeReachesTheModelsThatInheritIt) {
    const CModelFile file = WithActionPoints({0x1111});
    HModel parent = Create(file), child = Create(file), grandchild = Create(file), other = Create(file),
           below = Create(file);
    // Each link hangs at the parent's action point 0, so child and other share one list.
    Link(parent, child, MODEL_FLAG_INHERIT_FADE);
    Link(child, grandchild, MODEL_FLAG_INHERIT_FADE);
    Link(parent, other, 0);
    Link(other, below, MODEL_FLAG_INHERIT_FADE);
    const HModel all[] = {parent, child, grandchild, other, below};
    for (HModel model : all) {
        EXPECT_EQ(ModelObject(model)->m_fadeTarget, 255u);
        EXPECT_EQ(ModelObject(model)->m_alpha, 255u);
        // Clears the marks left from creation, so that those found later come from the fade calls.
        ModelObject(model)->m_flags &= ~(MODEL_FLAG_DIRTY | MODEL_FLAG_COLORS_CHANGED);
    }

    // The value it has already changes nothing, in it or below it.
    ModelSetFade(parent, 255);
    for (HModel model : all)
        EXPECT_FALSE(ModelObject(model)->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_COLORS_CHANGED));

    ModelSetFade(parent, 100);
    // In the order of all: the value reaches parent, child and grandchild, while other and below
    // keep 255.
    const uint32_t expected[] = {100, 100, 100, 255, 255};
    for (size_t i = 0; i < 5; ++i) {
        const CModel* object = ModelObject(all[i]);
        EXPECT_EQ(object->m_fadeTarget, expected[i]) << i;
        // Only the models that took the new value are marked to recompute their colours.
        EXPECT_EQ((object->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_COLORS_CHANGED)) != 0, expected[i] == 100) << i;
        // Setting the fade moves the target alone; the applied opacity stays at 255.
        EXPECT_EQ(object->m_alpha, 255u) << i;
    }
    for (HModel model : all)
        HandleClose(model);
}

// The setters must return before they store anything, so the whole flag word is compared, not
// single bits.
TEST_F(MdlApiTest, PlaceholderSettersDoNothing) {
    HModel model = CreateEmpty();
    CModel* object = ModelObject(model);
    const uint32_t flags = object->m_flags;
    ModelSetFade(model, 10);
    // A valid model that allows an impostor would store 2500 here.
    ModelSetImpostorDistance(model, 50);
    EXPECT_EQ(object->m_fadeTarget, 255u);
    EXPECT_EQ(object->m_impostorDist, INF);
    EXPECT_EQ(object->m_flags, flags);
    HandleClose(model);
}

// Walks one instance through a finite distance, the file's default, infinity and back, then tries
// a skeleton that allows no impostor.
TEST_F(MdlApiTest, ImpostorDistanceIsStoredSquaredWithItsSign) {
    CModelFile file = MinimalFile();
    file.skel.headerFlags |= 0x2;
    // Without this flag the setter returns early and none of the cases below would store anything.
    file.skel.m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    file.skel.impostorDistance = 3000;
    HModel model = Create(file);
    CModel* object = ModelObject(model);
    struct Case {
        float distance, stored;
    };
    // 10 times 10 is 100, -10 times 10 is -100, and 0 takes the file's 3000, stored as 9000000.
    // These values are exact in a float, so the test can compare for equality.
    const Case cases[] = {{10, 100}, {-10, -100}, {0, 3000.0f * 3000.0f}};
    for (const Case& c : cases) {
        ModelSetImpostorDistance(model, c.distance);
        EXPECT_EQ(object->m_impostorDist, c.stored) << c.distance;
    }
    // Puts the flags in the opposite state, so that both changes made by the infinite distance can
    // be seen.
    object->m_flags |= MODEL_FLAG_HAS_IMPOSTOR;
    object->m_flags &= ~MODEL_FLAG_DIRTY;
    ModelSetImpostorDistance(model, INF);
    EXPECT_EQ(object->m_impostorDist, INF);
    EXPECT_FALSE(object->m_flags & MODEL_FLAG_HAS_IMPOSTOR);
    EXPECT_TRUE(object->m_flags & MODEL_FLAG_DIRTY);
    // An impostor that exists may draw again.
    object->m_impostor = 7;
    // The setter only asks whether m_impostor is non-zero, so a made-up 7 will do for an impostor
    // that exists.
    ModelSetImpostorDistance(model, 20);
    EXPECT_TRUE(object->m_flags & MODEL_FLAG_HAS_IMPOSTOR);
    // No impostor stands behind the 7, so it is taken back before the model is closed.
    object->m_impostor = 0;
    HandleClose(model);

    // A skeleton that allows no impostor keeps none.
    model = Create(MinimalFile());
    ModelSetImpostorDistance(model, 10);
    EXPECT_EQ(ModelObject(model)->m_impostorDist, INF);
    HandleClose(model);
}

TEST_F(MdlApiTest, BlitTexturesAndParamsOfTheInstance) {
    HModel model = Create(MinimalFile());
    HGrTexture blit = nullptr, second = nullptr;
    // Slots without a texture give null in both outputs.
    ModelGetTexture(model, 2, &blit, &second);
    EXPECT_FALSE(blit);
    EXPECT_FALSE(second);
    // The instance's own blit texture comes back as a handle of the
    // caller's.
    const uint32_t argb = 0xFF00FF00;
    HGrTexture texture = GrTextureCreateSolidEx(&argb, 0);
    // The instance gets a duplicate of its own, so the test can close its handle while the model
    // keeps the texture.
    ModelObject(model)->m_blitTexs[2] = HandleDuplicate(texture);
    // Passing null for the second output checks that a caller may ask for just one.
    ModelGetTexture(model, 2, &blit, nullptr);
    ASSERT_TRUE(blit);
    EXPECT_NE(blit, texture);
    // The duplicate made by the getter is the caller's to close, apart from the handle the test
    // created.
    HandleClose(blit);
    HandleClose(texture);

    CModel* object = ModelObject(model);
    // Cleared first, so that the flag found afterwards is the work of ModelSetParam.
    object->m_flags &= ~MODEL_FLAG_COLORS_CHANGED;
    const float color[4] = {1, 0.5f, 0, 1};
    ModelSetParam(model, MODEL_PARAM_COLOR, color);
    EXPECT_TRUE(object->m_flags & MODEL_FLAG_COLORS_CHANGED);
    EXPECT_EQ(object->m_params[MODEL_PARAM_COLOR][1], 0.5f);
    HandleClose(model);
}

TEST_F(MdlApiTest, LayerGoesToTheGraphicsModels) {
    HModel model = Create(MinimalFile());
    ModelSetLayer(model, 3);
    // Read from the graphics model behind the handle, because the setter stores nothing in the
    // instance itself.
    EXPECT_EQ(IGrModelFromHandle(ModelObject(model)->m_grModel)->m_layer, 3u);
    HandleClose(model);
}

// Goes through the life of a display model: made, replaced by another kind, then removed by kind
// 0.
TEST_F(MdlApiTest, EffectReplacesTheDisplayModelByTheKindsOwn) {
    HModel handle = Create(MinimalFile());
    CModel* model = ModelObject(handle);
    // The model's own graphics models count too, so the checks below compare against this number
    // and not against zero.
    const uint32_t models = IGrModelLiveCount();
    // Raised by hand to show that choosing an effect lowers it again.
    model->m_flags |= MODEL_FLAG_EFFECT_POSE;
    ModelSetEffect(handle, MDL_DEBUG_CYLINDER_0);
    EXPECT_EQ(model->m_effect, MDL_DEBUG_CYLINDER_0);
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_EFFECT_POSE);
    ASSERT_TRUE(model->m_grEffectModel);
    EXPECT_EQ(IGrModelLiveCount(), models + 1);
    ModelSetEffect(handle, MDL_DEBUG_CYLINDER_1);
    EXPECT_EQ(model->m_effect, MDL_DEBUG_CYLINDER_1);
    // Still one more than at the start: a replacement that kept the old display model would make
    // it two.
    EXPECT_EQ(IGrModelLiveCount(), models + 1) << "the first display model was closed";
    // The layer reaches the display model too.
    ModelSetLayer(handle, 3);
    EXPECT_EQ(IGrModelFromHandle(model->m_grEffectModel)->m_layer, 3u);
    ModelSetEffect(handle, 0);
    EXPECT_EQ(model->m_effect, 0u);
    EXPECT_FALSE(model->m_grEffectModel);
    // Back at the starting number, so kind 0 closed the display model and did not merely forget
    // its handle.
    EXPECT_EQ(IGrModelLiveCount(), models);
    HandleClose(handle);
}

}  // namespace
